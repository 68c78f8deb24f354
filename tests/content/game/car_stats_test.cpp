// The selection screen's stat bars are the cars' own: every car of the
// catalogue is measured again and the shipped list must show its bars within
// 3 points. The rewrite touches only the bars.
#include "content/game/car_stats.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/files/atomic_file.h"

namespace {

namespace fs = std::filesystem;

std::vector<content::CarMeasurement> measureShippedCars() {
  const fs::path dir = fs::path(TAXI_CONTENT_DIR) / "vehicles";
  std::string error;
  const auto names = engine::loadCarCatalogue((dir / "cars.json").string(), &error);
  EXPECT_TRUE(names) << error;
  std::vector<content::CarMeasurement> cars;
  for (const std::string& n : names.value_or(std::vector<std::string>{})) {
    const auto def = engine::loadCarDefinition((dir / n).string(), &error);
    EXPECT_TRUE(def) << error;
    if (def) cars.push_back(content::measureCar(*def));
  }
  return cars;
}

TEST(CarStats, TheShippedBarsAreWhatTheCarsDo) {
  engine::Debug::setConsoleEnabled(false);
  const std::vector<content::CarMeasurement> cars = measureShippedCars();
  ASSERT_EQ(cars.size(), 4u);
  for (const content::CarMeasurement& m : cars) {
    SCOPED_TRACE(m.name);
    // Figures of a car, not of a broken run.
    EXPECT_GT(m.topSpeedKmh, 100.f);
    EXPECT_LT(m.topSpeedKmh, 300.f);
    EXPECT_GT(m.zeroToHundredSeconds, 2.f);
    EXPECT_LT(m.zeroToHundredSeconds, 30.f);
    EXPECT_GT(m.turningCircleMetres, 6.f);
    EXPECT_LT(m.turningCircleMetres, 20.f);
  }
  const auto text = engine::readWholeFile(content::defaultVehicleListPath().string());
  ASSERT_TRUE(text);
  for (const std::string& off : content::barsOffBy(*text, cars, 3))
    ADD_FAILURE() << off << ": run app/carstats";
}

TEST(CarStats, TheRewriteChangesTheBarsAndNothingElse) {
  const std::string list = R"({
  "comment": "kept",
  "vehicles": [
    { "Name": "Fast \"One\"", "Info": "Speed: 1", "Speed": 10, "Handling": 20,
      "Acceleration": 30, "Locked": true, "Color": [1, 0, 0] },
    { "Name": "Other", "Speed": 1, "Handling": 2, "Acceleration": 3 }
  ]
})";
  content::CarMeasurement fast{"Fast \"One\"", 125.f, 12.f, 12.5f};
  std::string error;
  const auto out = content::rewriteBars(list, {fast}, error);
  ASSERT_TRUE(out) << error;
  const content::StatBars b = content::barsFor(fast);
  EXPECT_EQ(b.Speed, 50);
  EXPECT_EQ(b.Acceleration, 50);
  EXPECT_EQ(b.Handling, 50);
  std::string expected = list;
  expected.replace(expected.find("\"Speed\": 10"), 11, "\"Speed\": 50");
  expected.replace(expected.find("\"Handling\": 20"), 14, "\"Handling\": 50");
  expected.replace(expected.find("\"Acceleration\": 30"), 18, "\"Acceleration\": 50");
  EXPECT_EQ(*out, expected) << "the layout, the other car and the other members as they were";
  EXPECT_TRUE(content::barsOffBy(*out, {fast}, 0).empty());
  EXPECT_EQ(content::barsOffBy(list, {fast}, 3).size(), 3u);

  // A car without an entry, an entry without its bars, and a file that is not a list are refused.
  EXPECT_FALSE(content::rewriteBars(list, {{"Missing", 100.f, 10.f, 10.f}}, error));
  EXPECT_NE(error.find("Missing"), std::string::npos);
  EXPECT_FALSE(content::rewriteBars(R"({"vehicles": [{"Name": "Other", "Speed": 1}]})",
                                    {{"Other", 100.f, 10.f, 10.f}}, error));
  EXPECT_NE(error.find("Handling"), std::string::npos);
  EXPECT_FALSE(content::rewriteBars("[1, 2", {}, error));
}

}  // namespace
