#pragma once
// Stored settings: integer, float and text keys kept in a JSON file in the
// user's configuration folder, written atomically on save. An unreadable or
// corrupt file is reported once and treated as empty.
#include <string>
#include <string_view>

namespace engine {

class StoredSettings {
 public:
  static int getInt(std::string_view key, int fallback = 0);
  static float getFloat(std::string_view key, float fallback = 0.f);
  static std::string getString(std::string_view key, std::string_view fallback = {});
  static void setInt(std::string_view key, int value);
  static void setFloat(std::string_view key, float value);
  static void setString(std::string_view key, std::string_view value);
  static bool hasKey(std::string_view key);
  static void deleteKey(std::string_view key);
  static void deleteAll();
  // Writes the file; also done at exit by the application. False when it failed (logged).
  static bool save();

  // The file in use (Application::configPath()/settings.json unless set).
  static std::string filePath();
  static void setFilePath(const std::string& path);
  // Drops what is in memory so the next access reads the file again.
  static void reload();
};

}  // namespace engine
