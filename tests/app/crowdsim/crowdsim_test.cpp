// The crowdsim tool run as a program: seeded runs repeat to the bit, its
// outputs (summary, JSON, CSV, screenshot) are complete, another population
// file and the overrides take effect, and bad arguments are refused with a
// message and exit code 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// What one run of the tool left behind. Tests pass `err` as the message of their exit-code checks,
// so a failed run shows its own complaint.
struct ToolRun {
  int exitCode = -1;  // -1: the process did not exit normally (a crash)
  std::string out, err;
  // The last line of the output, as JSON; null when it is not.
  json summary() const {
    // Example: for "t=1\n{}\n", `end` is 5 (the brace) and `start` is 3, so the text is taken from
    // index 4. The count may reach past `end` and take in the final newline, which the JSON parser
    // skips as white space.
    const auto end = out.find_last_not_of('\n');
    // Empty output, or nothing but newlines, has no last line; nullptr becomes a JSON null.
    if (end == std::string::npos) return nullptr;
    const auto start = out.rfind('\n', end);
    // With exceptions switched off, text that is not JSON gives a discarded value instead of a
    // throw. is_object() is false for it as for null, so callers test that before they read a key.
    return json::parse(out.substr(start == std::string::npos ? 0 : start + 1, end + 1), nullptr, false);
  }
};

using test_support::readText;
using test_support::shellQuote;

// A population file of the city's own kind: a few anchors on the pavements.
std::string populationFile(int quantity, const std::string& extraAdult = "") {
  std::string adults = "<Adultos_x003A_>Hivara/Characters/CitizenB</Adultos_x003A_>";
  // An optional second adult entry. One test passes a path that climbs out with "../" to see it
  // refused with a warning.
  if (!extraAdult.empty()) adults += "<Adultos_x003A_>" + extraAdult + "</Adultos_x003A_>";
  // The raw string is broken at the two places where values are spliced in. The test for a missing
  // quantity cuts the attribute and the space after it out of this text by exact match, so a
  // change of spelling or spacing here must be made there too.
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

// Runs the built tool as a child process from a scratch folder of the test's own. SetUp makes the
// folder and finds the program, crowdsim() runs it and collects its output, and TearDown removes
// everything the test wrote.
class CrowdsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side apart. Tests within one process
    // share the name, so each must be cleaned up before the next starts.
    dir = fs::temp_directory_path() / ("crowdsim_test_" + std::to_string(::getpid()));
    // "tmp" is kept apart from the test's own files: tests ask whether it is empty to learn if the
    // tool cleaned up, and out.txt or a script beside it must not count.
    fs::create_directories(dir / "tmp");
    // The link names the running test binary. Dropping its file name and then its folder leads to
    // the directory that also holds app/: /b/tests/x gives /b/app/crowdsim/crowdsim.
    tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "crowdsim" / "crowdsim";
    ASSERT_TRUE(fs::exists(tool)) << "build the crowdsim target first: " << tool;
  }
  // GoogleTest calls this even when SetUp failed or skipped the test, so the folder goes in those
  // cases too.
  void TearDown() override { fs::remove_all(dir); }

  // `prefix` goes before the program (a virtual display); TMPDIR is the test's own.
  ToolRun crowdsim(const std::string& args, const std::string& prefix = "") {
    // Both files are overwritten by the next run, which is why their text is copied into the
    // ToolRun before returning.
    const fs::path out = dir / "out.txt", err = dir / "err.txt";
    // `args` is pasted in unquoted so that the shell splits it into words; callers must shellQuote
    // the paths they put there. `prefix` stands among the arguments of env, so NAME=value pairs
    // work as it. Leak detection is off because a leak report at exit would change the exit code
    // under test.
    const std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 TMPDIR=" + shellQuote((dir / "tmp").string()) +
                            " " + prefix + " " + shellQuote(tool.string()) + " " + args + " >" +
                            shellQuote(out.string()) + " 2>" + shellQuote(err.string());
    const int status = std::system(cmd.c_str());
    ToolRun r;
    // WEXITSTATUS has a meaning only when WIFEXITED holds. Otherwise exitCode keeps its -1, which
    // matches none of the codes the tests expect.
    if (status != -1 && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    r.out = readText(out);
    r.err = readText(err);
    return r;
  }

  fs::path write(const std::string& name, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool run can read it. An existing file of that name is replaced.
    std::ofstream(dir / name) << text;
    return dir / name;
  }

  fs::path dir;
  fs::path tool;
};

}  // namespace

// Runs the same crowd three times, twice with seed 7 and once with seed 8, and compares the world
// hashes. The first run then serves to check the summary's keys, the CSV and the progress lines.
TEST_F(CrowdsimTest, ASeedRepeatsItsWorldAndAnotherSeedDoesNot) {
  const std::string args = "--citizens 40 --seconds 12 --every 4 --json";
  const fs::path csv = dir / "run.csv";
  // Only this run writes a CSV, so the comparison with the next one also shows that writing it
  // leaves the simulated world unchanged.
  const ToolRun a = crowdsim(args + " --seed 7 --csv " + shellQuote(csv.string()));
  ASSERT_EQ(a.exitCode, 0) << a.err;
  const ToolRun b = crowdsim(args + " --seed 7");
  const ToolRun c = crowdsim(args + " --seed 8");
  ASSERT_EQ(b.exitCode, 0) << b.err;
  ASSERT_EQ(c.exitCode, 0) << c.err;
  const json ja = a.summary(), jb = b.summary(), jc = c.summary();
  // Reading a key from a const json that is not an object throws, so the shape is asserted before
  // the lookups below.
  ASSERT_TRUE(ja.is_object()) << a.out;
  ASSERT_TRUE(jb.is_object() && jc.is_object());
  EXPECT_EQ(ja["world_hash"], jb["world_hash"]);
  EXPECT_EQ(ja["decision_cycles"], jb["decision_cycles"]);
  EXPECT_NE(ja["world_hash"], jc["world_hash"]);

  for (const char* key :
       {"seed",       "citizens_spawned", "producers",    "sim_seconds",   "frames",  "decision_cycles",
        "alive",      "zombies",          "rebirths",     "links_started", "trades",  "attacks",
        "matings",    "feedings",         "actions",      "states",        "shannon", "evenness",
        "log_errors", "log_warnings",     "wall_seconds", "world_hash", "threads", "steady_real_time_factor"})
    EXPECT_TRUE(ja.contains(key)) << key;
  EXPECT_GT(ja["steady_real_time_factor"].get<double>(), 0.0);
  EXPECT_EQ(ja["seed"], 7);
  EXPECT_EQ(ja["citizens_spawned"], 40);
  // 60 frames for each simulated second: 12 seconds make 720.
  EXPECT_EQ(ja["frames"], 12 * 60);
  // Every citizen spawned is counted once, as alive or as a zombie, so the two add up to the 40
  // asked for.
  EXPECT_EQ(ja["alive"].get<int>() + ja["zombies"].get<int>(), 40);
  EXPECT_EQ(ja["states"].size(), 13u);
  EXPECT_TRUE(ja["actions"].contains("COME_PRODUTOR"));
  // Finding no character outside the set means that the hash is written in lower-case hex digits
  // only.
  EXPECT_EQ(ja["world_hash"].get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);

  // A progress line per 4 seconds, and the same rows in the CSV.
  std::istringstream lines(readText(csv));
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) rows.push_back(line);
  // The header, then one row each at 4, 8 and 12 seconds.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            "time,alive,zombies,rebirths,mean_energy,mean_connectedness,decision_cycles,links_started,trades,"
            "attacks,matings,feedings,shannon,evenness");
  // The header names 14 columns, so a full row has 13 commas.
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 13) << rows[i];
  EXPECT_EQ(rows[3].substr(0, rows[3].find(',')), "12.000");
  std::size_t progress = 0;
  // The first search goes without the newline, since the first progress line may open the output.
  // Later ones need "t=" at the start of a line, so the same letters inside a line are not
  // counted.
  for (std::size_t p = a.out.find("t="); p != std::string::npos; p = a.out.find("\nt=", p + 1)) ++progress;
  EXPECT_EQ(progress, 3u) << a.out;
}

// Three runs: the file alone, the same file with overrides on the command line, and no citizens at
// all. The file asks for 6 citizens and names one resource path that leaves the root, which must
// cost a warning and not the run.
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

  // Zero is an accepted crowd size, not a bad argument: the run succeeds, and with nobody there no
  // decision is made.
  const ToolRun none = crowdsim("--seed 2 --seconds 2 --json --citizens 0");
  ASSERT_EQ(none.exitCode, 0) << none.err;
  EXPECT_EQ(none.summary()["citizens_spawned"], 0);
  EXPECT_EQ(none.summary()["decision_cycles"], 0);
}

// --citizens replaces the file's founding quantity whatever the file says,
// including none at all.
TEST_F(CrowdsimTest, CitizensReplaceAZeroNegativeOrMissingQuantity) {
  std::string missing = populationFile(1);
  // 13 is the length of `Quantos:="1" ` with its closing space, so the whole attribute disappears
  // and the rest of the tag stays well spaced.
  missing.replace(missing.find("Quantos:=\"1\" "), 13, "");
  for (const std::string& text : {populationFile(0), populationFile(-2), missing}) {
    // The first 120 characters reach past the quantity attribute, enough to tell the three files
    // apart in a failure message.
    SCOPED_TRACE(text.substr(0, 120));
    const fs::path file = write("quantity.xml", text);
    const ToolRun r =
        crowdsim("--seed 3 --seconds 2 --json --citizens 4 --population " + shellQuote(file.string()));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.summary()["citizens_spawned"], 4);
  }
}

// /dev/full opens like a normal file but refuses writes as if the disk were full. A run this short
// has little to write, which a buffered stream can hold back until it is flushed, so the error may
// show only at the very end. It must still give exit code 1.
TEST_F(CrowdsimTest, ShortRunsReportAFailedCsvAndAnEmptyCrowdHasNoNegativeZero) {
  const ToolRun r = crowdsim("--seconds 1 --citizens 0 --csv /dev/full");
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("writing the CSV file /dev/full failed"), std::string::npos) << r.err;
  // The summary is printed although the CSV failed. With nobody alive the entropy is zero, and
  // negating a zero sum would print as -0.0000, hence the check for the sign.
  EXPECT_NE(r.out.find("Shannon 0.0000,"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("-0.0"), std::string::npos) << r.out;
}

// A run stopped by SIGTERM ends like a finished one: summary printed and its
// private copy of the resources removed.
TEST_F(CrowdsimTest, SigtermEndsTheRunAndRemovesItsResourceCopy) {
  const fs::path file = write("small.xml", populationFile(3));
  const fs::path out = dir / "term.txt";
  // `exec` makes the shell replace itself with env, which in turn becomes the tool, so the pid
  // from fork is the tool's own. Without it the signal could stop a waiting shell and leave the
  // tool running.
  const std::string cmd =
      "exec env ASAN_OPTIONS=detect_leaks=0 TMPDIR=" + shellQuote((dir / "tmp").string()) + " " +
      shellQuote(tool.string()) + " --seconds 100000 --population " + shellQuote(file.string()) + " >" +
      shellQuote(out.string()) + " 2>&1";
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child must never return into the test: it becomes the shell, or ends at once with 127 if
  // that fails. _exit skips the exit handlers and stream buffers inherited from the test process.
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait for the copy to appear and the run to be under way.
  for (int i = 0; i < 600 && fs::is_empty(dir / "tmp"); ++i) ::usleep(50'000);
  // The wait above gives up after 600 turns of 50 ms, about 30 seconds. If the folder is still
  // empty then, the later check that it was emptied would prove nothing.
  EXPECT_FALSE(fs::is_empty(dir / "tmp"));
  ::usleep(500'000);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // This holds only if the process died of a signal. A tool that cleaned up and then returned an
  // ordinary exit code would fail here; it has to clean up first and still end by the signal.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM) << "the caller still sees why it ended";
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "the private resource folder is removed";
  EXPECT_NE(readText(out).find("world hash"), std::string::npos) << readText(out);
}

// Each case is a command line the tool must refuse before it simulates anything: exit code 2, a
// message on stderr that names the trouble, and no summary.
TEST_F(CrowdsimTest, BadArgumentsAreRefusedWithAMessageAndCode2) {
  const fs::path broken = write("broken.xml", "<populationDB><Population><ActorData Quantos:=\"x\"");
  // The XML itself is sound here; it is the founding quantity of one million that must be refused,
  // with the attribute named in the message.
  const fs::path huge = write("huge.xml", populationFile(1000000));
  int scripts = 0;
  // The whole table is built before the first run, so each script needs a file name of its own.
  // With a shared name, all script cases would read the text written last.
  auto script = [&](const std::string& text) {
    return "--script " + shellQuote(write("script" + std::to_string(++scripts) + ".txt", text).string());
  };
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
      {"--every 0.01", "--every must be at least one frame"},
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
      {"--script " + shellQuote((dir / "missing.txt").string()), "cannot read the script"},
      {script("soon click 1 2"), "line 1: \"soon\" is not a time"},
      {script("# a comment\n\n0.5 click 10"), "line 3: click takes a pixel"},
      {script("0.5 click 10 -3"), "click takes a pixel"},
      {script("0 key nosuchkey"), "\"nosuchkey\" is not a key name"},
      {script("0 jump"), "unknown step \"jump\""},
      {script("-1 key space"), "the time must lie between"},
      {script("0 drag sideways 1 2 3 4"), "drag takes a button"},
      {script("0 drag right 1 2 3 4 0"), "a drag lasts"},
      {script("0 wheel 0"), "wheel takes a whole number"},
      {script("1 state"), "state needs an argument"},
      {script("1 quit now"), "quit takes no argument"},
      {"--state " + shellQuote((dir / "state.json").string()), "--state needs the window"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args);
    const ToolRun r = crowdsim(k.args);
    // 2 is for bad arguments; a run that fails later, such as one without a display, gives 1.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << r.err;
    // rfind limited to position 0 can match only at the very start, so this asks whether the
    // message begins with the tool's name.
    EXPECT_EQ(r.err.rfind("crowdsim: ", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("world hash"), std::string::npos) << "nothing was run";
  }
}

// Takes a screenshot under a private display and judges the picture by its spread of colours, not
// against a stored image, so small changes in drawing do not break it. A second run, with a video
// driver that does not exist, must fail with a reason and leave no picture.
TEST_F(CrowdsimTest, TheScreenshotShowsTheCity) {
  const test_support::VirtualDisplay display("1280x720");
  const fs::path png = dir / "crowd.png";
  const fs::path stateFile = dir / "state.json";
  const ToolRun r = crowdsim("--seed 4 --citizens 60 --seconds 8 --screenshot " + shellQuote(png.string()) +
                                 " --state " + shellQuote(stateFile.string()),
                             display.environment());
  // Skipped only when the private display is not running and the tool says it could not open one.
  // Any other failure still fails the test below.
  if (r.exitCode != 0 && !display.running() && r.err.find("cannot open a display") != std::string::npos)
    GTEST_SKIP() << "no display (" << display.problem() << "): " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;

  int w = 0, h = 0, n = 0;
  // The final 3 asks for three channels whatever the PNG holds, so pixel i starts at px[3 * i].
  // The buffer belongs to the test until stbi_image_free.
  unsigned char* px = stbi_load(png.string().c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px) << "not a PNG: " << png;
  EXPECT_GE(w, 320);
  EXPECT_GE(h, 240);
  // Close shades share a bucket, so noise and smooth shading do not pass for many colours. Red
  // 255, green 128, blue 0 becomes 15, 8, 0, key 0xF80.
  std::map<int, int> buckets;  // 4 bits per channel
  const int total = w * h;
  for (int i = 0; i < total; ++i)
    ++buckets[(px[3 * i] >> 4) << 8 | (px[3 * i + 1] >> 4) << 4 | (px[3 * i + 2] >> 4)];
  stbi_image_free(px);
  int common = 0, largest = 0;
  for (const auto& [_, count] : buckets) {
    // A bucket counts as common from half a percent of the picture: 4608 pixels of 1280x720. The
    // comparison adds 1 or 0.
    common += count * 200 >= total;
    largest = std::max(largest, count);
  }
  EXPECT_GE(common, 8) << "too few distinct colours for a city";
  // The fullest bucket must hold less than 70 percent, which a blank or nearly blank window would
  // not meet.
  EXPECT_LT(largest * 10, total * 7) << "one colour covers most of the picture";
  const json state = json::parse(readText(stateFile), nullptr, false);
  ASSERT_TRUE(state.is_object()) << "the state is written with the screenshot";
  EXPECT_NEAR(state["sim_seconds"].get<double>(), 8.0, 1e-4) << "a screenshot does not run the crowd on";
  EXPECT_FALSE(state["citizens_on_screen"].empty());

  // Without any display the window fails cleanly: code 1 and a reason.
  const ToolRun noDisplay =
      crowdsim("--seconds 0 --citizens 0 --screenshot " + shellQuote((dir / "none.png").string()),
               "SDL_VIDEODRIVER=no-such-driver");
  EXPECT_EQ(noDisplay.exitCode, 1) << noDisplay.err;
  EXPECT_NE(noDisplay.err.find("crowdsim: no window"), std::string::npos) << noDisplay.err;
  EXPECT_FALSE(fs::exists(dir / "none.png"));
}

namespace {

// The viewer played by a script under a private display, as a player would
// use it; its state files are read back as JSON.
class CrowdsimViewerTest : public CrowdsimTest {
 protected:
  // The display is a member, so it is up before SetUp and lasts through each play() of the test. A
  // skip here keeps the test body from running.
  void SetUp() override {
    CrowdsimTest::SetUp();
    if (!display.running()) GTEST_SKIP() << "no display: " << display.problem();
  }

  // Runs the script (one "SECONDS STEP" per line) and fails the test when the viewer did.
  void play(const std::string& args, const std::string& script) {
    // The script file is replaced by each call. A failed assertion below leaves only play(), not
    // the test that called it, so tests check that the states they read are objects before using
    // them.
    const fs::path file = write("script.txt", script);
    const ToolRun r = crowdsim(args + " --script " + shellQuote(file.string()), display.environment());
    ASSERT_EQ(r.exitCode, 0) << r.err << "\nscript:\n" << script;
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  json state(const std::string& name) const { return json::parse(readText(dir / name), nullptr, false); }

  test_support::VirtualDisplay display{"1280x720"};
};

// at(0.3, "key 3") gives "0.300 key 3" and a newline. Each step brings its own line end, so steps
// are joined with a plain +.
std::string at(double seconds, const std::string& step) {
  char t[32];
  std::snprintf(t, sizeof t, "%.3f ", seconds);
  return t + step + "\n";
}

// Reported pixels may be fractional while a click names a whole one: [412.6, 87.2] becomes "413
// 87".
std::string pixelText(const json& p) {
  return std::to_string(std::lround(p[0].get<double>())) + " " +
         std::to_string(std::lround(p[1].get<double>()));
}

// Straight-line distance over as many coordinates as `a` has, so it serves both pixel pairs and
// world positions. `b` must have at least as many.
float dist(const json& a, const json& b) {
  float s = 0.f;
  for (int i = 0; i < static_cast<int>(a.size()); ++i) {
    const float d = a[i].get<float>() - b[i].get<float>();
    s += d * d;
  }
  return std::sqrt(s);
}

// The border counts as inside. The overlap checks between panels are looser: two that merely touch
// count as apart.
bool inside(const json& panel, float x, float y) {
  const float px = panel["x"], py = panel["y"], w = panel["w"], h = panel["h"];
  return x >= px && x <= px + w && y >= py && y <= py + h;
}

}  // namespace

// Plays the same seed twice. The first run only records where citizens and panels are, from which
// the test picks a still target, a bare spot and a walker. The second clicks on them at the
// matching moments and checks selection, overlays, follow camera and panels.
TEST_F(CrowdsimViewerTest, AClickInspectsACitizenEmptyGroundClearsItAndTheCameraFollows) {
  const std::string args = "--seed 3 --citizens 150 --seconds 20";
  // Both runs get the same input up to each click, so the crowd stands (or
  // walks) at the same pixels: paused first, then at 16x.
  const std::string common = at(0, "key space") + at(0.3, "key space") + at(0.3, "key 3");
  // Steps take effect by their time, not by their place in the text: the state at 0.2 falls
  // between the pause at 0 and the resume at 0.3. The two later states are taken at 16x, 0.1
  // seconds apart.
  play(args, common + at(0.2, "state " + file("paused.json")) + at(0.8, "state " + file("fast.json")) +
                 at(0.9, "state " + file("later.json")));
  const json paused = state("paused.json"), fast = state("fast.json"), later = state("later.json");
  ASSERT_TRUE(paused.is_object() && fast.is_object() && later.is_object());
  ASSERT_TRUE(paused["paused"]);
  ASSERT_EQ(fast["speed"], 16);
  const float cx = paused["viewport"][0].get<float>() / 2, cy = paused["viewport"][1].get<float>() / 2;

  // A still target: the clickable citizen nearest the middle.
  json still;
  // Starts above any distance on the screen, so the first clickable citizen is taken and nearer
  // ones replace it.
  float best = 1e9f;
  for (const json& c : paused["citizens_on_screen"])
    if (const float d = dist(c["pixel"], json::array({cx, cy})); c["clickable"] && d < best)
      best = d, still = c;
  ASSERT_TRUE(still.is_object()) << "no citizen to click in view";
  // Empty ground: the point of a grid clear of panels farthest from any citizen,
  // in the left half (the inspector will open on the right).
  float clearest = 0.f;
  // Each grid point is rated by its distance to the nearest citizen, and the point with the
  // highest rating wins. Points on a panel are left out, because a click there would not reach the
  // ground.
  json empty;
  for (float x = 20; x < cx; x += 20)
    for (float y = 20; y < 2 * cy; y += 20) {
      if (std::any_of(paused["panels"].begin(), paused["panels"].end(),
                      [&](const json& p) { return inside(p, x, y); }))
        continue;
      float nearest = 1e9f;
      for (const json& c : paused["citizens_on_screen"])
        nearest = std::min(nearest, dist(c["pixel"], json::array({x, y})));
      if (nearest > clearest) clearest = nearest, empty = json::array({x, y});
    }
  ASSERT_GT(clearest, 60.f) << "no empty ground in view";
  // A moving target: the clickable citizen that walks furthest just after.
  json walker;
  // Starting from 0.5 demands real movement: 0.1 seconds at 16x is 1.6 simulated seconds, and
  // someone who barely moved in that time is no test of picking a walker.
  float walked = 0.5f;
  for (const json& c : fast["citizens_on_screen"])
    for (const json& d : later["citizens_on_screen"])
      if (c["clickable"] && d["id"] == c["id"] && dist(c["position"], d["position"]) > walked)
        walked = dist(c["position"], d["position"]), walker = c;
  ASSERT_TRUE(walker.is_object()) << "nobody walks in view";

  // The walker is clicked at 0.8, the moment fast.json was recorded, because its pixel is right
  // only for that frame. The clicks and keys in between must not alter the crowd, or it would
  // stand elsewhere.
  play(args, common + at(0.1, "click " + pixelText(still["pixel"])) +
                 at(0.15, "state " + file("picked.json")) + at(0.16, "key o") +
                 at(0.17, "state " + file("overlays.json")) + at(0.18, "key o") +
                 at(0.2, "click " + pixelText(empty)) + at(0.25, "state " + file("cleared.json")) +
                 at(0.8, "click " + pixelText(walker["pixel"])) + at(0.85, "state " + file("moving.json")) +
                 at(0.85, "key f") + at(0.9, "state " + file("follow.json")) +
                 at(1.9, "state " + file("followed.json")) + at(1.9, "screenshot " + file("inspector.png")));

  const json picked = state("picked.json");
  ASSERT_TRUE(picked["selected"].is_object()) << picked.dump();
  EXPECT_EQ(picked["selected"]["id"], still["id"]);
  EXPECT_FALSE(picked["follow"]);
  const json& lines = picked["selected"]["inspector"];
  ASSERT_GE(lines.size(), 10u);
  // The space after the number matters: without it, citizen 1 would also match a line about
  // citizen 12.
  EXPECT_EQ(lines[0].get<std::string>().rfind("citizen " + std::to_string(still["id"].get<int>()) + " ", 0),
            0u)
      << lines[0];
  std::string all;
  for (const json& l : lines) all += l.get<std::string>() + "\n";
  for (const char* field : {"life state: ", "action: ", "energy: ", "connectedness: ", "chemicals: ",
                            "mood: ", "emotion: ", "personality: ", "genome: ", "interactions: "})
    EXPECT_NE(all.find(field), std::string::npos) << field << " missing from\n" << all;
  for (const char* part : {"pleasure ", "arousal ", "dominance ", "chemical 0 ", "chemical 2 "})
    EXPECT_NE(all.find(part), std::string::npos) << "the parts of a value are named: " << part;
  EXPECT_NE(all.find("life state: " + picked["selected"]["life_state"].get<std::string>()),
            std::string::npos);

  // The bare spot was chosen before the inspector was open. If the inspector now lay over it, the
  // click meant to clear the selection would land on a panel.
  for (const json& p : picked["panels"])
    ASSERT_FALSE(inside(p, empty[0], empty[1])) << "the ground is covered";
  ASSERT_TRUE(picked["selected"]["pixel"].is_array());
  for (const json& p : picked["panels"])
    EXPECT_FALSE(inside(p, picked["selected"]["pixel"][0], picked["selected"]["pixel"][1]))
        << p["name"] << " covers the citizen it describes";
  // The overlays show the inspected citizen's lines alone: its goal, and its link if any.
  const json overlays = state("overlays.json");
  EXPECT_TRUE(overlays["overlays"]);
  EXPECT_GE(overlays["crowd_lines"].get<int>(), 1);
  EXPECT_LE(overlays["crowd_lines"].get<int>(), 2);
  const json cleared = state("cleared.json");
  EXPECT_TRUE(cleared["selected"].is_null())
      << "a click on empty ground at " << empty << " clears the selection";

  // Picked at 16x: the click picks among the citizens as drawn, not as they stand a frame later.
  const json moving = state("moving.json");
  ASSERT_TRUE(moving["selected"].is_object())
      << "the walking citizen at " << walker["pixel"] << " was missed";
  EXPECT_EQ(moving["selected"]["id"], walker["id"]);
  EXPECT_EQ(moving["speed"], 16);

  const json follow = state("follow.json"), followed = state("followed.json");
  for (const json* s : {&follow, &followed}) {
    ASSERT_TRUE((*s)["selected"].is_object());
    EXPECT_EQ((*s)["selected"]["id"], walker["id"]);
    EXPECT_TRUE((*s)["follow"]);
    EXPECT_LT(dist((*s)["camera"]["target"], (*s)["selected"]["position"]), 1e-3f)
        << "the camera is on the citizen";
  }
  EXPECT_GT(dist(follow["selected"]["position"], followed["selected"]["position"]), 1.f) << "it walked on";
  // The states are one second apart, which is 60 drawn frames. At 16x each advances the crowd by
  // 16/60 second, so 16 simulated seconds pass.
  EXPECT_NEAR(followed["sim_seconds"].get<double>() - follow["sim_seconds"].get<double>(), 60 * 16 / 60.0,
              1e-3);

  // The three panels lie inside the window, apart, and show text.
  const json& panels = followed["panels"];
  ASSERT_EQ(panels.size(), 3u) << panels;
  const float w = followed["viewport"][0], h = followed["viewport"][1];
  int pw = 0, ph = 0, n = 0;
  unsigned char* px = stbi_load(file("inspector.png").c_str(), &pw, &ph, &n, 3);
  ASSERT_TRUE(px);
  for (std::size_t i = 0; i < panels.size(); ++i) {
    const json& p = panels[i];
    SCOPED_TRACE(p.dump());
    const float x = p["x"], y = p["y"], pw_ = p["w"], ph_ = p["h"];
    EXPECT_GE(x, 0.f);
    EXPECT_GE(y, 0.f);
    EXPECT_LE(x + pw_, w);
    EXPECT_LE(y + ph_, h);
    for (std::size_t j = i + 1; j < panels.size(); ++j) {
      const json& q = panels[j];
      // Two rectangles are apart when one lies wholly to the left, right, above or below the
      // other. Starting j at i + 1 compares each pair once.
      const bool apart = x + pw_ <= q["x"].get<float>() || q["x"].get<float>() + q["w"].get<float>() <= x ||
                         y + ph_ <= q["y"].get<float>() || q["y"].get<float>() + q["h"].get<float>() <= y;
      EXPECT_TRUE(apart) << "overlaps " << q.dump();
    }
    // Text is recognised as pixels above 190 in all three channels. They must make up over one
    // percent of the panel: more than 600 in one of 300 by 200. The loops also stop at the
    // picture's own size, so no read leaves the buffer.
    int bright = 0, total = 0;
    for (int yy = static_cast<int>(y); yy < static_cast<int>(y + ph_) && yy < ph; ++yy)
      for (int xx = static_cast<int>(x); xx < static_cast<int>(x + pw_) && xx < pw; ++xx, ++total) {
        const unsigned char* c = px + 3 * (yy * pw + xx);
        bright += c[0] > 190 && c[1] > 190 && c[2] > 190;
      }
    EXPECT_GT(bright * 100, total) << "hardly any text";
  }
  stbi_image_free(px);
}

// Shrunk, the window keeps a view: the panels stay inside it and apart, the
// plots fold away, and the inspector finds room beside the citizen in the
// middle instead of covering it.
TEST_F(CrowdsimViewerTest, InASmallWindowThePanelsReflowAndTheInspectorKeepsClearOfItsCitizen) {
  for (const char* size : {"1024x600", "800x600"}) {
    SCOPED_TRACE(size);
    const std::string args = std::string("--seed 3 --citizens 150 --seconds 20 --windowed --screensize ") + size;
    // Paused from the start, the crowd stands alike in both runs, so a pixel found in the first is
    // still right for the click in the second.
    const std::string pause = at(0, "key space");
    play(args, pause + at(0.2, "state " + file("small.json")));
    const json before = state("small.json");
    ASSERT_TRUE(before.is_object());
    const float w = before["viewport"][0], h = before["viewport"][1];
    json middle;
    float best = 1e9f;
    for (const json& c : before["citizens_on_screen"])
      if (const float d = dist(c["pixel"], json::array({w / 2, h / 2})); c["clickable"] && d < best)
        best = d, middle = c;
    ASSERT_TRUE(middle.is_object()) << "no citizen to click in view";
    // Within 256 pixels of the centre at 1024 wide, 200 at 800. A citizen near the edge would make
    // it too easy for the inspector to keep clear.
    ASSERT_LT(best, w / 4) << "nobody near the middle";

    // Writes over small.json, which is why `before` was read first.
    play(args, pause + at(0.2, "click " + pixelText(middle["pixel"])) + at(0.3, "state " + file("small.json")));
    const json after = state("small.json");
    ASSERT_TRUE(after["selected"].is_object());
    ASSERT_EQ(after["selected"]["id"], middle["id"]);
    const json& panels = after["panels"];
    ASSERT_EQ(panels.size(), 3u) << panels;
    for (std::size_t i = 0; i < panels.size(); ++i) {
      const json& p = panels[i];
      SCOPED_TRACE(p.dump());
      const float x = p["x"], y = p["y"], pw = p["w"], ph = p["h"];
      EXPECT_TRUE(x >= 0.f && y >= 0.f && x + pw <= w && y + ph <= h) << "inside the window";
      EXPECT_FALSE(inside(p, after["selected"]["pixel"][0], after["selected"]["pixel"][1]))
          << "covers the citizen it describes";
      for (std::size_t j = i + 1; j < panels.size(); ++j) {
        const json& q = panels[j];
        EXPECT_TRUE(x + pw <= q["x"].get<float>() || q["x"].get<float>() + q["w"].get<float>() <= x ||
                    y + ph <= q["y"].get<float>() || q["y"].get<float>() + q["h"].get<float>() <= y)
            << "overlaps " << q.dump();
      }
      if (p["name"] == "Population") {
        // 240 pixels in a window 600 high.
        EXPECT_LT(ph, h * 0.4f) << "the plots fold away";
      }
    }
  }
}

TEST_F(CrowdsimViewerTest, SpaceAndTheNumberKeysPauseAndSetTheSpeedAndOTogglesTheOverlays) {
  struct Row {
    const char* key;  // pressed before the row's two states, 30 frames apart
    bool paused;
    int speed;
    bool overlays;
  };
  // The rows build on each other, since one session plays them all. Pausing keeps the chosen
  // speed: after "3" and "space" it is still 16, and a second "space" resumes at it.
  const Row rows[] = {
      {nullptr, false, 1, false}, {"2", false, 4, false}, {"3", false, 16, false},
      {"space", true, 16, false}, {"o", true, 16, true},  {"space", false, 16, true},
      {"1", false, 1, true},      {"o", false, 1, false},
  };
  std::string script;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Rows start 0.8 seconds apart. Each presses its key, lets 0.1 seconds pass, then records two
    // states half a second apart; the last comes 0.2 seconds before the next key.
    const double t = 0.2 + 0.8 * static_cast<double>(i);
    if (rows[i].key) script += at(t, std::string("key ") + rows[i].key);
    script += at(t + 0.1, "state " + file("a" + std::to_string(i) + ".json"));
    script += at(t + 0.6, "state " + file("b" + std::to_string(i) + ".json"));
  }
  play("--seed 5 --citizens 60 --seconds 10", script);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(std::string("after key ") + (r.key ? r.key : "(none)"));
    const json a = state("a" + std::to_string(i) + ".json"), b = state("b" + std::to_string(i) + ".json");
    ASSERT_TRUE(a.is_object() && b.is_object());
    EXPECT_EQ(b["paused"], r.paused);
    EXPECT_EQ(b["speed"], r.speed);
    EXPECT_EQ(b["overlays"], r.overlays);
    // Nobody is inspected: the viewer's own lines wait for a selection.
    if (!r.overlays) {
      EXPECT_EQ(b["debug_lines"], 0);
    }
    EXPECT_EQ(b["crowd_lines"], 0);
    const double simulated = b["sim_seconds"].get<double>() - a["sim_seconds"].get<double>();
    // 30 frames of 1/60 second times the speed: 0.5 simulated seconds at 1x, 2 at 4x, 8 at 16x,
    // and none while paused.
    EXPECT_NEAR(simulated, r.paused ? 0.0 : 30.0 * r.speed / 60.0, 1e-3) << "30 drawn frames";
  }
}

TEST_F(CrowdsimViewerTest, MouseAndKeysOrbitPanAndZoomTheCameraButNotThroughAPanel) {
  struct Row {
    const char* what;
    std::vector<std::pair<double, std::string>> steps;  // seconds after the row's start
    float distanceFactor = 1.f;
    float yaw = 0.f, pitch = 0.f;  // degrees added
    float panPerMetre = 0.f;       // target moved, per metre of camera distance
  };
  // 0.729 is 0.9 cubed, a factor of 0.9 for each of three wheel steps. The right drag moves 100
  // pixels across and 40 up, at a quarter degree each: 25 and -10. The middle drag pans by 0.0015
  // of the camera distance per pixel. The last row keeps the defaults, so nothing may change.
  const Row rows[] = {
      {"wheel", {{0, "wheel 3"}}, 0.729f},
      {"right drag orbits", {{0, "drag right 600 400 700 360"}}, 1.f, 25.f, -10.f},
      {"middle drag pans", {{0, "drag middle 600 400 700 400"}}, 1.f, 0.f, 0.f, 0.15f},
      {"E held half a second zooms", {{0, "keydown e"}, {0.5, "keyup e"}}, 0.729f},
      {"D held half a second pans", {{0, "keydown d"}, {0.5, "keyup d"}}, 1.f, 0.f, 0.f, 0.4f},
      {"a drag that starts on a panel", {{0, "drag right 100 60 300 60"}, {0.5, "wheel 2"}}},
  };
  std::string script = at(0, "key space") + at(0.1, "state " + file("s0.json"));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Rows are one second apart and their last step comes at 0.5, so the state at 0.8 sees the
    // finished movement and nothing of the next row.
    const double t = 0.2 + static_cast<double>(i);
    for (const auto& [after, step] : rows[i].steps) script += at(t + after, step);
    script += at(t + 0.8, "state " + file("s" + std::to_string(i + 1) + ".json"));
  }
  play("--seed 5 --citizens 10 --seconds 1", script);
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.what);
    // Row i goes from state i to state i + 1. The camera is not reset between rows, so each is
    // measured against where the row before left it.
    const json before = state("s" + std::to_string(i) + ".json"),
               after = state("s" + std::to_string(i + 1) + ".json");
    ASSERT_TRUE(before.is_object() && after.is_object());
    const json &c0 = before["camera"], &c1 = after["camera"];
    EXPECT_NEAR(c1["distance"].get<float>(), c0["distance"].get<float>() * r.distanceFactor, 0.01f);
    EXPECT_NEAR(c1["yaw"].get<float>() - c0["yaw"].get<float>(), r.yaw, 0.01f);
    EXPECT_NEAR(c1["pitch"].get<float>() - c0["pitch"].get<float>(), r.pitch, 0.01f);
    // The pan is scaled by the distance before the row, so the same drag covers more ground when
    // the camera is far away.
    EXPECT_NEAR(dist(c1["target"], c0["target"]), r.panPerMetre * c0["distance"].get<float>(), 0.01f);
  }
  const json first = state("s0.json");
  // Confirms that the last row's drag really began on a panel. Were the panel to move from there,
  // that row would no longer test what it claims.
  const json& crowdPanel = first["panels"][0];
  EXPECT_TRUE(crowdPanel["name"] == "Crowd" && inside(crowdPanel, 100, 60)) << crowdPanel;
}
