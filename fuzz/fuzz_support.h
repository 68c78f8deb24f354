#pragma once
// What every fuzz target shares: a quiet log and a scratch folder of its own,
// in memory where the system has one (the atomic writer flushes to disk on
// every write, which would make a disk-backed run crawl).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/log/log.h"

namespace fuzz {

namespace fs = std::filesystem;

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Created on first use, removed at exit; one per process.
inline const fs::path& scratch() {
  static const fs::path dir = [] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "taxi-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code e;
      fs::remove_all(scratch(), e);
    });
    return fs::path(pattern);
  }();
  return dir;
}

// Empties the scratch folder between inputs.
inline void clearScratch() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch(), ec)) fs::remove_all(e.path(), ec);
}

inline void writeFile(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Messages about bad input are the point of most inputs; keep them off the console.
inline void quietLog() { engine::Debug::setConsoleEnabled(false); }

// A broken promise of the code under test: a finding, like a crash.
inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace fuzz
