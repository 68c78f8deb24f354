// The crowdsim tool run as a program: seeded runs repeat to the bit, its
// outputs (summary, JSON, CSV, screenshot) are complete, another population
// file and the overrides take effect, and bad arguments are refused with a
// message and exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/program_run.h"
#include "support/virtual_display.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct ToolRun {
  int exitCode = -1;  // -1: the process did not exit normally (a crash)
  std::string out, err;
  // The last line of the output, as JSON; null when it is not.
  json summary() const {
    const auto end = out.find_last_not_of('\n');
    if (end == std::string::npos) return nullptr;
    const auto start = out.rfind('\n', end);
    return json::parse(out.substr(start == std::string::npos ? 0 : start + 1, end + 1), nullptr, false);
  }
};

using test_support::readText;
using test_support::shellQuote;

// A population file of the city's own kind: a few anchors on the pavements.
std::string populationFile(int quantity, const std::string& extraAdult = "") {
  std::string adults = "<Adultos_x003A_>Hivara/Characters/CitizenB</Adultos_x003A_>";
  if (!extraAdult.empty()) adults += "<Adultos_x003A_>" + extraAdult + "</Adultos_x003A_>";
  return R"(<?xml version="1.0" encoding="utf-8"?>
<populationDB><Population><ActorData Quantos:=")" +
         std::to_string(quantity) + R"(" AnchorRadius:="6">
  <Citizens>)" +
         adults + R"(</Citizens>
  <Children><Criancas_x003A_>Hivara/Characters/Child</Criancas_x003A_></Children>
  <Position_x003A_>
    <Anchors_x003A_><x>-6</x><y>0.15</y><z>6</z></Anchors_x003A_>
    <Anchors_x003A_><x>64</x><y>0.15</y><z>64</z></Anchors_x003A_>
  </Position_x003A_>
  <Trabalhador_x003A_/>
</ActorData></Population></populationDB>
)";
}

class CrowdsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("crowdsim_test_" + std::to_string(::getpid()));
    fs::create_directories(dir / "tmp");
    tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "crowdsim" / "crowdsim";
    ASSERT_TRUE(fs::exists(tool)) << "build the crowdsim target first: " << tool;
  }
  void TearDown() override { fs::remove_all(dir); }

  // `prefix` goes before the program (a virtual display); TMPDIR is the test's own.
  ToolRun crowdsim(const std::string& args, const std::string& prefix = "") {
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    const std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 TMPDIR=" + shellQuote((dir / "tmp").string()) +
                            " " + prefix + " " + shellQuote(tool.string()) + " " + args + " >" +
                            shellQuote(out.string()) + " 2>" + shellQuote(err.string());
    const int status = std::system(cmd.c_str());
    ToolRun r;
    if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = readText(out);
    r.err = readText(err);
    return r;
  }

  fs::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  }

  fs::path dir;
  fs::path tool;
};

}  // namespace

TEST_F(CrowdsimTest, ASeedRepeatsItsWorldAndAnotherSeedDoesNot) {
  const std::string args = "--citizens 40 --seconds 12 --every 4 --json";
  const fs::path csv = dir / "run.csv";
  const ToolRun a = crowdsim(args + " --seed 7 --csv " + shellQuote(csv.string()));
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const ToolRun b = crowdsim(args + " --seed 7");
  const ToolRun c = crowdsim(args + " --seed 8");
  ASSERT_EQ(b.exitCode, 0) << b.err;
  ASSERT_EQ(c.exitCode, 0) << c.err;
  const json ja = a.summary(), jb = b.summary(), jc = c.summary();
  ASSERT_TRUE(ja.is_object()) << a.out;
  ASSERT_TRUE(jb.is_object() && jc.is_object());
  EXPECT_EQ(ja["world_hash"], jb["world_hash"]);
  EXPECT_EQ(ja["decision_cycles"], jb["decision_cycles"]);
  EXPECT_NE(ja["world_hash"], jc["world_hash"]);

  for (const char* key :
       {"seed",       "citizens_spawned", "producers",    "sim_seconds",   "frames",  "decision_cycles",
        "alive",      "zombies",          "rebirths",     "links_started", "trades",  "attacks",
        "matings",    "feedings",         "actions",      "states",        "shannon", "evenness",
        "log_errors", "log_warnings",     "wall_seconds", "world_hash"})
    EXPECT_TRUE(ja.contains(key)) << key;
  EXPECT_EQ(ja["seed"], 7);
  EXPECT_EQ(ja["citizens_spawned"], 40);
  EXPECT_EQ(ja["frames"], 12 * 60);
  EXPECT_EQ(ja["alive"].get<int>() + ja["zombies"].get<int>(), 40);
  EXPECT_EQ(ja["states"].size(), 13u);
  EXPECT_TRUE(ja["actions"].contains("COME_PRODUTOR"));
  EXPECT_EQ(ja["world_hash"].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);

  // A progress line per 4 seconds, and the same rows in the CSV.
  std::istringstream lines(readText(csv));
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            "time,alive,zombies,rebirths,mean_energy,mean_connectedness,decision_cycles,links_started,trades,"
            "attacks,matings,feedings,shannon,evenness");
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 13) << rows[i];
  EXPECT_EQ(rows[3].substr(0, rows[3].find(',')), "12.000");
  std::size_t progress = 0;
  for (std::size_t p = a.out.find("t="); p != std::string::npos; p = a.out.find("\nt=", p + 1)) ++progress;
  EXPECT_EQ(progress, 3u) << a.out;
}

TEST_F(CrowdsimTest, AnotherPopulationFileAndTheOverridesTakeEffect) {
  const fs::path file = write("small.xml", populationFile(6, "../../outside/Thing"));
  const ToolRun fromFile = crowdsim("--seed 2 --seconds 3 --json --population " + shellQuote(file.string()));
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
  const json j = fromFile.summary();
  EXPECT_EQ(j["citizens_spawned"], 6) << "the file's quantity";
  EXPECT_GE(j["producers"].get<int>(), 1) << "the scene's own producers stay";
  EXPECT_GE(j["log_warnings"].get<int>(), 1) << "a path leaving the resource root is refused";
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the file's private resource folder is removed";

  const ToolRun overridden = crowdsim(
      "--seed 2 --seconds 3 --json --citizens 3 --no-producers --population " + shellQuote(file.string()));
  ASSERT_EQ(overridden.exitCode, 0) << overridden.err;
  EXPECT_EQ(overridden.summary()["citizens_spawned"], 3) << "--citizens wins over the file";
  EXPECT_EQ(overridden.summary()["producers_enabled"], false);

  const ToolRun none = crowdsim("--seed 2 --seconds 2 --json --citizens 0");
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.summary()["citizens_spawned"], 0);
  EXPECT_EQ(none.summary()["decision_cycles"], 0);
}

TEST_F(CrowdsimTest, BadArgumentsAreRefusedWithAMessageAndCode2) {
  const fs::path broken = write("broken.xml", "<populationDB><Population><ActorData Quantos:=\"x\"");
  const fs::path huge = write("huge.xml", populationFile(1000000));
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"--citizens many", "--citizens"},
      {"--citizens -4", "--citizens"},
      {"--citizens 20000", "--citizens"},
      {"--seconds -1", "--seconds"},
      {"--every 0", "--every"},
      {"--seed", "--seed"},
      {"--speed 4", "unknown flag"},
      {"run", "unexpected argument"},
      {"--json=yes", "--json"},
      {"--csv ''", "--csv"},
      {"--population " + shellQuote((dir / "missing.xml").string()), "no such file"},
      {"--population " + shellQuote(dir.string()), "not a plain file"},
      {"--population " + shellQuote(broken.string()), "not a population file"},
      {"--population " + shellQuote(huge.string()), "Quantos:"},
      {"--seconds 1 --csv " + shellQuote((dir / "no" / "such" / "folder.csv").string()),
       "cannot write the CSV file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const ToolRun r = crowdsim(k.args);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("crowdsim: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("world hash"), std::string::npos) << "nothing was run";
  }
}

TEST_F(CrowdsimTest, TheScreenshotShowsTheCity) {
  const test_support::VirtualDisplay display("1280x720");
  const fs::path png = dir / "crowd.png";
  const ToolRun r = crowdsim("--seed 4 --citizens 60 --seconds 8 --screenshot " + shellQuote(png.string()),
                             display.environment());
  if (r.exitCode != 0 && !display.running() && r.err.find("cannot open a display") != std::string::npos)
    GTEST_SKIP() << "no display (" << display.problem() << "): " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;

  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px) << "not a PNG: " << png;
  EXPECT_GE(w, 320);
  EXPECT_GE(h, 240);
  std::map<int, int> buckets;  // 4 bits per channel
  const int total = w * h;
  for (int i = 0; i < total; ++i)
    ++buckets[(px[3 * i] >> 4) << 8 | (px[3 * i + 1] >> 4) << 4 | (px[3 * i + 2] >> 4)];
  stbi_image_free(px);
  int common = 0, largest = 0;
  for (const auto& [_, count] : buckets) {
    common += count * 200 >= total;
    largest = std::max(largest, count);
  }
  EXPECT_GE(common, 8) << "too few distinct colours for a city";
  EXPECT_LT(largest * 10, total * 7) << "one colour covers most of the picture";

  // Without any display the window fails cleanly: code 1 and a reason.
  const ToolRun noDisplay =
      crowdsim("--seconds 0 --citizens 0 --screenshot " + shellQuote((dir / "none.png").string()),
               "SDL_VIDEODRIVER=no-such-driver");
  EXPECT_EQ(noDisplay.exitCode, 1) << noDisplay.err;
  EXPECT_NE(noDisplay.err.find("crowdsim: no window"), std::string::npos) << noDisplay.err;
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}
