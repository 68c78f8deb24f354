#pragma once
// Resources by path ("Hivara/population", "Hivara/Animators/Mercadeiro"):
// files under the resource root (content/Resources by default) and templates
// registered by content code. A path read from a data file can never reach
// outside the resource root.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class GameObject;

class Resources {
 public:
  static void setRoot(const std::filesystem::path& root);
  static const std::filesystem::path& root();

  // The file for a resource path, trying each extension in order (".xml",
  // ".json", ...); nothing when absent or when the path would leave the root
  // (absolute paths, "..", backslashes, NUL, symlinks pointing outside).
  // Unsafe paths are reported once each through the debug log.
  static std::optional<std::filesystem::path> resolve(std::string_view resourcePath,
                                                      std::initializer_list<std::string_view> extensions);
  // A text resource: the first of resourcePath + ".xml", ".json", ".txt",
  // ".bytes", or the path as given, that exists.
  static std::optional<std::string> loadText(std::string_view resourcePath);
  // The contents of the file resolve() finds, read from the very file that
  // was checked: opened from the root's folder down, following no link, so a
  // link swapped in after the check is refused rather than read.
  static std::optional<std::string> readFile(std::string_view resourcePath,
                                             std::initializer_list<std::string_view> extensions);
  // A file under the root by its path as resolve() gives it (below the
  // canonical root), opened from the root's folder following no link on the
  // way; nothing, with the reason in *error, when that is not possible.
  static std::optional<std::string> readBeneathRoot(const std::filesystem::path& file, std::string* error);
  // False when the path could never be resolved, whatever the root holds.
  static bool isSafePath(std::string_view resourcePath);

  // Templates made by content code, reachable by path like files. A
  // registered template survives scene loads; loadTemplate gives nullptr when
  // none is registered under the path or it has been destroyed.
  static void registerTemplate(std::string_view resourcePath, GameObject* templ);
  static GameObject* loadTemplate(std::string_view resourcePath);
  static void clearTemplates();
};

}  // namespace engine
