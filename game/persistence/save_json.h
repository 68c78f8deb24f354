#pragma once
// The text of the save file. The digest covers this exact text, so the layout
// is written out here rather than left to a library's pretty-printer, whose
// output could change between versions and reset every player's progress.
#include <string>
#include <string_view>

#include "game/persistence/save_data.h"

// Members in file order, one per line, four-space indent; an absent digest
// is written as the empty string.
std::string serializeSaveData(const SaveData& record);

// Overlays the members found in `text` on `record`: missing members keep
// their values, unknown members are ignored. The digest is taken from the
// file only, so a file without one never matches a digest left in memory.
// False, with `record` unchanged, when the text is not a JSON object or a
// member has the wrong type or an out-of-range value.
bool overlaySaveData(std::string_view text, SaveData& record);
