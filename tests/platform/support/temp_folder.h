#pragma once
// Test helpers for anything that touches files: a fresh folder per test, the
// application folders pointed at it, and a folder that refuses writes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/app/application.h"

namespace testing_support {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "taxi-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  fs::path path_;
};

// A fresh folder that the application uses as its data and config folders.
class AppFolders {
 public:
  AppFolders() {
    engine::Application::setDataDir((folder_ / "data").string());
    engine::Application::setConfigDir((folder_ / "config").string());
  }
  ~AppFolders() {
    engine::Application::setDataDir("");
    engine::Application::setConfigDir("");
  }
  const fs::path& root() const { return folder_.path(); }
  fs::path data() const { return folder_ / "data"; }
  fs::path config() const { return folder_ / "config"; }

 private:
  TempFolder folder_;
};

inline void writeText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string readText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Makes a folder refuse new entries and renames for as long as it lives. The
// tests may run as root, which ignores permission bits, so the immutable
// flag is set as well where the file system allows it.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& dir) : dir_(dir) {
    ::chmod(dir_.c_str(), 0555);
    if (::geteuid() == 0) immutable_ = setImmutable(true);
    const fs::path probe = dir_ / ".probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
    } else {
      active_ = true;
    }
  }
  ~ReadOnlyFolder() {
    if (immutable_) setImmutable(false);
    ::chmod(dir_.c_str(), 0755);
  }
  // False where this system cannot make a folder read-only for this user.
  bool active() const { return active_; }

 private:
  bool setImmutable(bool on) {
    const int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  fs::path dir_;
  bool immutable_ = false;
  bool active_ = false;
};

}  // namespace testing_support
