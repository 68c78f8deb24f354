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
  // (absolute paths, "..", symlinks pointing outside).
  static std::optional<std::filesystem::path> resolve(std::string_view resourcePath,
                                                      std::initializer_list<std::string_view> extensions);
  static std::optional<std::string> loadText(std::string_view resourcePath);

  // Templates made by content code, reachable by path like files.
  static void registerTemplate(std::string_view resourcePath, GameObject* templ);
  static GameObject* loadTemplate(std::string_view resourcePath);
  static void clearTemplates();
};

}  // namespace engine
