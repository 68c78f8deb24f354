#pragma once
// A private X server (Xvfb) for tests that open a window. It picks a free
// display number itself (-displayfd), so parallel tests never race for one,
// and it is stopped when the object goes. No wrapper script, no temporary
// auth files: clients connect over the local socket.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace test_support {

// A test process that draws through the system's OpenGL keeps allocations
// the leak checker cannot place (the software driver's compiled shaders,
// D-Bus from SDL's start-up), so such a process skips the final leak check;
// the same game code is leak-checked by the headless tests.
inline bool& drewThroughSystemGraphics() {
  static bool drew = false;
  return drew;
}

class VirtualDisplay {
 public:
  // "800x600": the screen size; the server has 24-bit colour.
  explicit VirtualDisplay(const std::string& size) {
    drewThroughSystemGraphics() = true;
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {
      problem_ = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      problem_ = "no pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        ::dup2(devnull, STDOUT_FILENO);
        ::dup2(devnull, STDERR_FILENO);
      }
      const std::string fd = std::to_string(fds[1]);
      const std::string screen = size + "x24";
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      problem_ = "cannot fork";
      return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char buf[16];
    while (::poll(&p, 1, 20000) > 0) {
      const ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
      problem_ = "Xvfb did not start";
      stop();
      return;
    }
    display_ = ":" + number;
  }
  ~VirtualDisplay() { stop(); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool running() const { return !display_.empty(); }
  // "DISPLAY=:N", for the front of an `env` command; empty when not running.
  std::string environment() const { return running() ? "DISPLAY=" + display_ : std::string(); }
  // ":N"; empty when not running.
  const std::string& name() const { return display_; }
  const std::string& problem() const { return problem_; }

 private:
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    display_.clear();
  }

  pid_t pid_ = -1;
  std::string display_;
  std::string problem_;
};

}  // namespace test_support

// Read by the leak checker at exit, when the tests are built with it.
extern "C" __attribute__((used, visibility("default"))) inline int __lsan_is_turned_off() {
  return test_support::drewThroughSystemGraphics() ? 1 : 0;
}
