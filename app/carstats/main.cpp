// Measures every car of the catalogue on flat ground and writes its stat bars
// into the vehicle list of the selection screen (or, with --check, only says
// whether the list still tells the truth).
#include <cstdio>

#include "content/game/car_stats.h"
#include "platform/app/command_line.h"
#include "platform/engine.h"
#include "platform/files/atomic_file.h"

// Exit codes: 0 when the list was written, the check passed or help was shown, 1 when a file fails
// or the check finds bars that are off, 2 for bad flags. Every car is loaded and measured before
// the list is compared or rewritten, so one bad car file stops the run with the list untouched.
int main(int argc, char** argv) {
  engine::CommandLine cl(engine::withEngineFlags({
      {"list", engine::FlagKind::String, "the vehicle list to rewrite (default content/menus/vehicles.json)"},
      {"cars", engine::FlagKind::String, "the car catalogue (default content/vehicles/cars.json)"},
      {"check", engine::FlagKind::Switch, "compare only; exit 1 when a bar is off by more than 3"},
      {"help", engine::FlagKind::Switch, "show the flags"},
  }));
  if (!cl.parse(argc, argv)) {
    std::fprintf(stderr, "carstats: %s\n%s", cl.error().c_str(), cl.usage().c_str());
    return 2;
  }
  if (cl.has("help")) {
    std::printf("usage: carstats [flags]\n%s", cl.usage().c_str());
    return 0;
  }
  engine::applyEngineFlags(cl);
  // Keeps the engine's log off the console, where the table of cars is printed.
  engine::Debug::setConsoleEnabled(false);
  const std::filesystem::path list = cl.getString("list", content::defaultVehicleListPath().string());
  const std::filesystem::path catalogue =
      cl.getString("cars", (std::filesystem::path(TAXI_CONTENT_DIR) / "vehicles" / "cars.json").string());

  std::string error;
  const auto names = engine::loadCarCatalogue(catalogue.string(), &error);
  if (!names) {
    std::fprintf(stderr, "carstats: %s\n", error.c_str());
    return 1;
  }
  const auto text = engine::readWholeFile(list.string(), &error);
  if (!text) {
    std::fprintf(stderr, "carstats: %s: %s\n", list.c_str(), error.c_str());
    return 1;
  }
  std::vector<content::CarMeasurement> cars;
  for (const std::string& n : *names) {
    // Catalogue entries are file names relative to the catalogue's own folder, so --cars can point
    // at another folder with its own cars.
    const auto def = engine::loadCarDefinition((catalogue.parent_path() / n).string(), &error);
    if (!def) {
      std::fprintf(stderr, "carstats: %s\n", error.c_str());
      return 1;
    }
    cars.push_back(content::measureCar(*def));
    const content::CarMeasurement& m = cars.back();
    // These bars are only for the printed table; the check and the rewrite below work from the
    // measurements in cars.
    const content::StatBars b = content::barsFor(m);
    std::printf(
        "%-14s top %5.1f km/h  0-100 %5.2f s  circle %5.2f m  ->  Speed %3d  Handling %3d  Acceleration "
        "%3d\n",
        m.name.c_str(), m.topSpeedKmh, m.zeroToHundredSeconds, m.turningCircleMetres, b.Speed, b.Handling,
        b.Acceleration);
  }
  if (cl.has("check")) {
    // The 3 is the tolerance promised in the help text of --check; change both together.
    const std::vector<std::string> off = content::barsOffBy(*text, cars, 3);
    for (const std::string& line : off) std::printf("carstats: %s\n", line.c_str());
    std::printf("carstats: %s %s\n", list.c_str(),
                off.empty() ? "tells the truth" : "needs its bars rewritten");
    return off.empty() ? 0 : 1;
  }
  // The new text is made in memory from the old one, so a failure here leaves the file as it was.
  const auto rewritten = content::rewriteBars(*text, cars, error);
  if (!rewritten) {
    std::fprintf(stderr, "carstats: %s: %s\n", list.c_str(), error.c_str());
    return 1;
  }
  // The atomic write means a reader finds either the old list or the new one, not half of each.
  if (!engine::writeFileAtomically(list.string(), *rewritten, &error)) {
    std::fprintf(stderr, "carstats: %s: %s\n", list.c_str(), error.c_str());
    return 1;
  }
  std::printf("carstats: wrote %s\n", list.c_str());
  return 0;
}
