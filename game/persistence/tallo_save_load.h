#pragma once
// The save file: SaveData::Instance written as JSON with a SHA-256 digest of
// its contents, so that a hand-edited file resets the progress on the next
// load. The digest has no key: it detects edits, it cannot stop someone who
// recomputes it.
#include <string>
#include <string_view>

#include "game/persistence/save_data.h"

class Tallo_SaveLoad {
 public:
  // Replaces the file atomically, so a crash or a full disk mid-save keeps
  // the previous progress. False (and an error in the log) when nothing was
  // written: the slot is empty, the write failed, or the file could not be
  // read at the last load (it is kept as it is for the rest of the run).
  static bool SaveProgress();
  // Fills SaveData::Instance from the file (a default record is put in an
  // empty slot first), or creates the file. A file that does not parse or
  // match its digest is treated as edited: defaults, file rewritten, warning.
  // A file that cannot be read is left alone: defaults for this run only.
  // False (with an error in the log) when the progress in the slot is not
  // stored: the file could not be read, or the new or reset file could not
  // be written.
  static bool LoadProgress();
  static void DeleteProgress();
  static std::string GetSavePath();
  // 64 lowercase hexadecimal digits of the SHA-256 of `saveContent`'s bytes.
  static std::string HashGenerator(std::string_view saveContent);
  // The current record without its digest.
  static SaveData SaveObjectCreator();
};
