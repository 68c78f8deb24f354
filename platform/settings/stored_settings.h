#pragma once
// Stored settings: integer, float and text keys kept in a JSON file in the
// user's configuration folder, written atomically on save. A file that cannot
// be read as settings (unreadable, not JSON, numbers out of range) is reported
// once and treated as empty; it is left in place until a save is asked for,
// and then moved aside to "<file>.bad" rather than lost. Entries of the wrong
// kind or out of range are ignored with one warning. Floats are finite: a NaN
// or an infinity is refused when set.
//
// The three kinds are separate: a key holds one kind at a time, a setter of
// another kind replaces it, and a getter of another kind returns its fallback.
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
  // Writes the file; the application calls it at exit. False when it failed
  // (logged); what is in memory is kept either way.
  static bool save();
  // Changes in memory that save() has not written yet.
  static bool hasUnsavedChanges();

  // The file in use (Application::configPath()/settings.json unless set).
  // Moving to another file (here or through the configuration folder) drops
  // what is in memory and reads the new file on the next access.
  static std::string filePath();
  static void setFilePath(const std::string& path);
  // Drops what is in memory so the next access reads the file again.
  static void reload();
};

}  // namespace engine
