/*
 * Makes a run read a chosen population file by pointing the resource root at a temporary copy that
 * contains it. The file is checked first, then the tree is copied and the file added, and only
 * then is the root switched. The destructor switches back and deletes the copy, so the object must
 * outlive whatever still loads resources from it.
 */
#include "content/crowd_scene/population_override.h"

#include <stdlib.h>

#include <fstream>

#include "crowd/population/xml_loader.h"
#include "platform/files/atomic_file.h"
#include "platform/resources/resources.h"

namespace content {
namespace {

namespace fs = std::filesystem;

// Copies the root's plain files and folders, leaving out its own population
// file and any symbolic link (a link could lead outside the root).
bool copyResourceTree(const fs::path& from, const fs::path& to, std::string& error) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = fs::relative(it->path(), from, ec);
    if (ec) break;
    if (it->is_symlink(ec)) {
      // Keeps the walk from entering a linked folder.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory(ec)) {
      // The walk meets a folder before its contents, so the target folder exists when its files
      // are copied.
      fs::create_directories(to / relative, ec);
    } else if (it->is_regular_file(ec)) {
      // Compared without the extension, so Hivara/population.xml is skipped, as is the same name
      // with another ending.
      if (fs::path(relative).replace_extension() == fs::path("Hivara") / "population") continue;
      fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing, ec);
    }
    // Leaves before the loop's increment can overwrite the error.
    if (ec) break;
  }
  if (ec) error = "cannot copy the resources from " + from.string() + ": " + ec.message();
  return !ec;
}

}  // namespace

PopulationOverride::~PopulationOverride() {
  if (!active()) return;
  // Before the deletion, so the root never names a folder that is gone.
  engine::Resources::setRoot(previousRoot_);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

bool PopulationOverride::check(const std::string& text, std::string& error) {
  std::string why;
  Crowd::PopulationFileReport report;
  const auto db = Crowd::XMLLoader::parse(text, &why, &report);
  if (!db) {
    error = "not a population file: " + why;
    return false;
  }
  // The game lowers or leaves out counts beyond the limits; a file chosen for
  // a run is refused instead, so the run is the one asked for.
  if (!report.beyondLimits.empty()) {
    error = "a count beyond the limits: " + report.beyondLimits;
    return false;
  }
  return true;
}

bool PopulationOverride::use(const fs::path& file, std::string& error) {
  const std::string name = file.string();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    error = "population file " + name + (fs::exists(file, ec) ? ": not a plain file" : ": no such file");
    return false;
  }
  // Checked before reading, so an oversized file is never loaded into memory.
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxFileBytes) {
    error = "population file " + name + ": " + (ec ? ec.message() : "larger than 16 MB");
    return false;
  }
  std::string why;
  const auto text = engine::readWholeFile(name, &why);
  if (!text) {
    error = "population file " + name + ": " + why;
    return false;
  }
  if (!check(*text, why)) {
    error = "population file " + name + ": " + why;
    return false;
  }

  // mkdtemp replaces the X's in place, so this string holds the folder's real name afterwards.
  std::string pattern = (fs::temp_directory_path() / "crowdsim-resources-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    error = "cannot make a folder for the population file under " + fs::temp_directory_path().string();
    return false;
  }
  const fs::path folder = pattern;
  const fs::path root = engine::Resources::root();
  if (!copyResourceTree(root, folder, error) ||
      !engine::writeFileAtomically((folder / "Hivara" / "population.xml").string(), *text, &why)) {
    if (error.empty()) error = "cannot serve the population file: " + why;
    // Removes a half-made copy; the root has not been touched yet.
    fs::remove_all(folder, ec);
    return false;
  }
  // Recorded only once the copy is complete; the previous root is what the destructor restores.
  folder_ = folder;
  previousRoot_ = root;
  engine::Resources::setRoot(folder_);
  return true;
}

}  // namespace content
