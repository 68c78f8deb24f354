#include "platform/resources/resources.h"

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
  if (p.find('\0') != std::string_view::npos) return "contains a NUL character";
  if (p.find('\\') != std::string_view::npos) return "contains a backslash";
  if (p.front() == '/') return "absolute path";
  std::size_t start = 0;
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
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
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
    const fs::path candidate = root / (std::string(resourcePath) + std::string(ext));
    std::error_code e;
    if (!fs::is_regular_file(candidate, e)) return std::nullopt;
    // Symlinks (the file's or a folder's on the way) may point anywhere.
    const fs::path real = fs::canonical(candidate, e);
    if (e) return std::nullopt;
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
  const auto file = resolve(resourcePath, {".xml", ".json", ".txt", ".bytes", ""});
  if (!file) return std::nullopt;
  std::string error;
  auto text = readWholeFile(file->string(), &error);
  if (!text) Debug::warning("resource \"" + std::string(resourcePath) + "\" could not be read: " + error);
  return text;
}

void Resources::registerTemplate(std::string_view resourcePath, GameObject* templ) {
  auto& t = state().templates;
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
  return g && !g->isDestroyPending() ? g : nullptr;
}

void Resources::clearTemplates() { state().templates.clear(); }

}  // namespace engine
