#pragma once
// Another population file in place of the resource "Hivara/population".
// The crowd's start-up reads that resource and nothing else, so the file is
// served from a private copy of the resource root, which the object restores
// when it goes. The file is the user's own choice and is opened as given;
// what it names (templates) still resolves only inside the resource root.
#include <filesystem>
#include <string>

namespace content {

class PopulationOverride {
 public:
  // Bounds a file must keep to before a run uses it: a typing slip in a
  // count must not make the crowd spawn for ever.
  static constexpr std::size_t kMaxFileBytes = 16u << 20;
  static constexpr int kMaxFounders = 16383;  // the navigation crowd's capacity
  static constexpr int kMaxProducersPerDefinition = 1000;

  PopulationOverride() = default;
  ~PopulationOverride();
  PopulationOverride(const PopulationOverride&) = delete;
  PopulationOverride& operator=(const PopulationOverride&) = delete;

  // Reads and checks the file, then serves it; false with the reason (and
  // the resource root untouched) when it cannot be used.
  bool use(const std::filesystem::path& file, std::string& error);
  bool active() const { return !folder_.empty(); }

  // The file's text if it is a population file a run can use, else the reason.
  static bool check(const std::string& text, std::string& error);

 private:
  std::filesystem::path folder_;        // the private resource root
  std::filesystem::path previousRoot_;  // restored on destruction
};

}  // namespace content
