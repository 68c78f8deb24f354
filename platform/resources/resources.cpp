/*
 * Turns slash-separated resource names into files below one root folder, and keeps a table of
 * game-object templates under the same kind of name. A lookup checks the text of the name, then
 * compares canonical paths; a read walks down again from the root folder's descriptor, so it does
 * not rely on the earlier check still holding. Root, templates and the names already reported live
 * in one shared state. A missing file just gives an empty optional, while refused names and reads
 * that fail in readFile() are also logged.
 */
#include "platform/resources/resources.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "platform/core/game_object.h"
#include "platform/core/handle.h"
#include "platform/core/world.h"
#include "platform/files/atomic_file.h"
#include "platform/log/log.h"

namespace engine {
namespace {
namespace fs = std::filesystem;

struct ResourceState {
  // Kept as given, not canonical: resolve() and readBeneathRoot() canonicalise it on every call,
  // so a new root counts from the next lookup.
  fs::path root = fs::path(TAXI_CONTENT_DIR) / "Resources";
  std::map<std::string, Ref<GameObject>, std::less<>> templates;
  std::set<std::string, std::less<>> reported;  // unsafe paths already logged
};

ResourceState& state() {
  static ResourceState s;
  return s;
}

void reportUnsafe(std::string_view resourcePath, std::string_view why) {
  auto& reported = state().reported;
  if (reported.count(resourcePath)) return;
  reported.emplace(resourcePath);
  Debug::warning("resource path \"" + std::string(resourcePath) + "\" rejected: " + std::string(why));
}

// Why a path can never be resolved, or empty when it may be.
std::string_view unsafeReason(std::string_view p) {
  if (p.empty()) return "empty";
  // c_str() ends at a NUL, so the name opened would be shorter than the name checked.
  if (p.find('\0') != std::string_view::npos) return "contains a NUL character";
  if (p.find('\\') != std::string_view::npos) return "contains a backslash";
  // Joining an absolute path with operator/ would replace the root instead of extending it.
  if (p.front() == '/') return "absolute path";
  std::size_t start = 0;
  // With <=, a name ending in a slash gets one last, empty segment. Whole segments are compared:
  // "a/../b" is refused at its second segment, "a..b" passes.
  while (start <= p.size()) {
    const std::size_t slash = p.find('/', start);
    const std::string_view seg = p.substr(start, slash == std::string_view::npos ? p.npos : slash - start);
    if (seg == "..") return "contains a \"..\" segment";
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

// True when `inner` is `outer` or lies below it; both canonical.
bool within(const fs::path& inner, const fs::path& outer) {
  // Compared part by part, because a string prefix would accept /data/res2 as lying below
  // /data/res; here "res2" differs from "res".
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}
// Opens `relative` below the folder `dirFd` without following any link.
// openat2 does it in one call where the kernel has it; elsewhere each folder
// on the way is opened in turn with O_NOFOLLOW.
int openNoLinks(int dirFd, const fs::path& relative) {
#ifdef SYS_openat2
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, dirFd, relative.c_str(), &how, sizeof how);
  // ENOSYS means the kernel lacks the call, and a sandbox's call filter may answer EPERM. Other
  // errors are final, so a link refused here is not tried again below.
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
#endif
  // The loop closes each descriptor it steps on from; the duplicate leaves dirFd open for the
  // caller.
  int at = ::dup(dirFd);
  if (at < 0) return -1;
  // Needs a non-empty path, which readBeneathRoot() has checked.
  const auto last = std::prev(relative.end());
  for (auto part = relative.begin(); part != relative.end(); ++part) {
    const bool final = part == last;
    // For "Hivara/population.xml", "Hivara" must open as a folder, then the file is opened
    // relative to it.
    const int next =
        ::openat(at, part->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (final ? O_NONBLOCK : O_DIRECTORY));
    // close() may change errno, which the caller turns into its message.
    const int saved = errno;
    ::close(at);
    errno = saved;
    if (next < 0) return -1;
    at = next;
  }
  return at;
}

}  // namespace

void Resources::setRoot(const fs::path& root) { state().root = root; }
const fs::path& Resources::root() { return state().root; }

bool Resources::isSafePath(std::string_view resourcePath) { return unsafeReason(resourcePath).empty(); }

std::optional<fs::path> Resources::resolve(std::string_view resourcePath,
                                           std::initializer_list<std::string_view> extensions) {
  if (const std::string_view why = unsafeReason(resourcePath); !why.empty()) {
    reportUnsafe(resourcePath, why);
    return std::nullopt;
  }
  std::error_code ec;
  const fs::path root = fs::canonical(state().root, ec);
  if (ec) return std::nullopt;  // no resource root: nothing resolves
  auto tryOne = [&](std::string_view ext) -> std::optional<fs::path> {
    // The extension is appended, not substituted: "map.v2" with ".xml" looks for "map.v2.xml".
    const fs::path candidate = root / (std::string(resourcePath) + std::string(ext));
    std::error_code e;
    if (!fs::is_regular_file(candidate, e)) return std::nullopt;
    // Symlinks (the file's or a folder's on the way) may point anywhere.
    const fs::path real = fs::canonical(candidate, e);
    if (e) return std::nullopt;
    // Refuses only this candidate; the remaining extensions are still tried.
    if (!within(real, root)) {
      reportUnsafe(resourcePath, "leads outside the resource root");
      return std::nullopt;
    }
    return real;
  };
  if (extensions.size() == 0) return tryOne("");
  for (std::string_view ext : extensions)
    if (auto found = tryOne(ext)) return found;
  return std::nullopt;
}

std::optional<std::string> Resources::loadText(std::string_view resourcePath) {
  return readFile(resourcePath, {".xml", ".json", ".txt", ".bytes", ""});
}

std::optional<std::string> Resources::readFile(std::string_view resourcePath,
                                               std::initializer_list<std::string_view> extensions) {
  const auto file = resolve(resourcePath, extensions);
  if (!file) return std::nullopt;
  std::string error;
  auto text = readBeneathRoot(*file, &error);
  // An absent file has already returned silently above; this reports one that was found but could
  // not be read.
  if (!text) Debug::warning("resource \"" + std::string(resourcePath) + "\" could not be read: " + error);
  return text;
}

std::optional<std::string> Resources::readBeneathRoot(const fs::path& file, std::string* error) {
  auto failed = [&](const std::string& why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::error_code ec;
  const fs::path root = fs::canonical(state().root, ec);
  if (ec) return failed("no resource root: " + ec.message());
  // Purely textual, so the file must be given below the canonical root. With root /c/Res,
  // /c/Res/a/b.xml gives a/b.xml, /c/x.txt gives ../x.txt and the root itself gives "."; the last
  // two are refused.
  const fs::path relative = file.lexically_relative(root);
  if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || relative == ".")
    return failed(file.string() + " is not below the resource root");
  const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return failed("cannot open the resource root: " + std::string(std::strerror(errno)));
  const int fd = openNoLinks(rootFd, relative);
  const int saved = errno;
  ::close(rootFd);
  if (fd < 0)
    return failed("cannot open " + file.string() + " without following a link: " + std::strerror(saved));
  // Not blocking on a pipe swapped in for the file: only a plain file is read.
  struct stat st {};
  // Asks the open descriptor rather than the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failed(file.string() + " is not a plain file");
  }
  return readOpenFile(fd, file.string(), error);
}

void Resources::registerTemplate(std::string_view resourcePath, GameObject* templ) {
  auto& t = state().templates;
  // A null template removes the entry.
  if (!templ) {
    if (auto it = t.find(resourcePath); it != t.end()) t.erase(it);
    return;
  }
  // Resources outlive the scene that happened to be loaded when they were made.
  templ->world().dontDestroyOnLoad(templ);
  t.insert_or_assign(std::string(resourcePath), Ref<GameObject>(templ));
}

GameObject* Resources::loadTemplate(std::string_view resourcePath) {
  auto& t = state().templates;
  auto it = t.find(resourcePath);
  if (it == t.end()) return nullptr;
  GameObject* g = it->second.get();
  // An object waiting to be destroyed counts as gone, though its entry stays until it is replaced
  // or cleared.
  return g && !g->isDestroyPending() ? g : nullptr;
}

void Resources::clearTemplates() { state().templates.clear(); }

}  // namespace engine
