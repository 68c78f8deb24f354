// The crowd's parallel passes: one seed gives the same world on any number of threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The "world hash" line of a headless run; empty when the program failed.
std::string worldHash(const std::string& args) {
  const fs::path tool =
      fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "crowdsim" / "crowdsim";
  const std::string cmd = "env ASAN_OPTIONS=detect_leaks=0 '" + tool.string() + "' " + args + " 2>/dev/null";
  std::FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  if (::pclose(p) != 0) return "";
  const std::string key = "world hash ";
  const auto at = out.find(key);
  return at == std::string::npos ? "" : out.substr(at + key.size(), out.find('\n', at) - at - key.size());
}

}  // namespace

TEST(CrowdsimThreads, OneSeedGivesTheSameWorldOnOneAndFourThreads) {
  // Enough citizens that every pass is split into several chunks; the lean
  // steering runs the agents' own passes on the threads too.
  for (const char* steering : {"", " --reference-steering"}) {
    SCOPED_TRACE(*steering ? "DetourCrowd's update" : "lean steering");
    const std::string args = std::string("--citizens 400 --seconds 25 --every 25 --seed 11") + steering;
    const std::string one = worldHash(args + " --threads 1");
    ASSERT_FALSE(one.empty());
    EXPECT_EQ(worldHash(args + " --threads 4"), one);
    EXPECT_EQ(worldHash(args + " --threads 2"), one);
  }
}
