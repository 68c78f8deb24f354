#pragma once
// Whole-file reads and crash-safe writes. A write goes to a temporary file in
// the same folder, is flushed to disk, and replaces the target by rename, so
// the previous contents survive a crash or a full disk mid-write.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Creates missing parent folders. On failure returns false, leaves the old
// file untouched and, when `error` is given, says why. A successful write
// removes the temporaries that killed writes of the same file left behind (a
// write of that file running at the same moment in another process would
// then fail and say so: one file has one writer).
bool writeFileAtomically(const std::string& path, std::string_view contents, std::string* error = nullptr);
// The whole file, or nothing when it does not exist or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);
// The same from a file already open; takes the descriptor and closes it.
// `name` names the file in the error.
std::optional<std::string> readOpenFile(int fd, const std::string& name, std::string* error = nullptr);

}  // namespace engine
