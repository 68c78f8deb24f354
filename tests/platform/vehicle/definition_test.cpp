/*
 * Tests the loading of car definitions and of the catalogue that lists them, and what spawning
 * does with a definition that breaks the rules. Good input is the shipped files; bad input is
 * written to a temporary folder, mostly as the taxi's JSON with one thing changed. A refusal must
 * return nothing and also leave a message that names the file, or the car when it is spawned, and
 * the reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/support/temp_folder.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_definition.h"
#include "vehicle_fixture.h"

namespace vehicle_test {
namespace {

using nlohmann::json;
using testing_support::readText;
using testing_support::TempFolder;
using testing_support::writeText;

TEST(CarDefinitions, EveryShippedCarLoadsWithItsOwnNameAndTheCatalogueListsThemStarterFirst) {
  std::string error;
  const auto files = loadCarCatalogue(carFile("cars.json"), &error);
  ASSERT_TRUE(files) << error;
  // The count is exact, so adding a car to the catalogue means changing it here too.
  ASSERT_EQ(files->size(), 4u);
  EXPECT_EQ(files->front(), carFile("taxi.json"));
  std::vector<std::string> names;
  for (const std::string& file : *files) {
    auto def = loadCarDefinition(file, &error);
    ASSERT_TRUE(def) << error;
    // The search runs before this car's own name is added, so a match can come only from an
    // earlier file.
    EXPECT_EQ(std::find(names.begin(), names.end(), def->name), names.end())
        << "two cars named " << def->name;
    names.push_back(def->name);
  }
}

TEST(CarDefinitions, ACatalogueNamesOnlyFilesBesideIt) {
  TempFolder folder;
  const std::string path = (folder / "cars.json").string();
  // The first three entries point up, down and to an absolute path, and are refused for where they
  // lead. The rest have the wrong type, an empty list, the wrong top level or JSON that breaks
  // off.
  for (const char* bad : {R"({"cars": ["../secret.json"]})", R"({"cars": ["sub/taxi.json"]})",
                          R"({"cars": ["/etc/passwd"]})", R"({"cars": [3]})", R"({"cars": []})", "[]", "{"}) {
    SCOPED_TRACE(bad);
    writeText(path, bad);
    // Declared inside the loop, so a message left by the previous case cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(loadCarCatalogue(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

// Each bad file: not loaded, and the message names the file and what is wrong.
TEST(CarDefinitions, BadFilesAreRefusedWithTheFileAndTheReason) {
  const json taxi = json::parse(readText(carFile("taxi.json")));
  struct Case {
    const char* what;
    std::function<std::string()> text;
    const char* reason;
  };
  // Returns a function that makes the text later, when the case runs. It captures by value because
  // edit is a parameter and is gone by then, and it edits a fresh copy of the taxi, so changes do
  // not add up from case to case.
  auto edited = [&](std::function<void(json&)> edit) {
    return [=] {
      json j = taxi;
      edit(j);
      return j.dump(2);
    };
  };
  const Case cases[] = {
      {"syntax", [] { return std::string("{\n  \"name\": \"Broken\",\n  \"mass\": ,\n}"); }, "line 3"},
      {"empty", [] { return std::string(); }, "parse error"},
      {"top-level array", [] { return std::string("[1, 2]"); }, "expected an object"},
      {"mass as text", edited([](json& j) { j["mass"] = "heavy"; }), "mass: expected a number"},
      {"mass too large for a float", [] { return std::string("{\"name\": \"X\", \"mass\": 1e400}"); },
       "number overflow"},
      {"no engine", edited([](json& j) { j.erase("engine"); }), "engine: missing"},
      {"three wheels", edited([](json& j) { j["wheels"].erase(3); }), "4 wheels, found 3"},
      {"wheel without position", edited([](json& j) { j["wheels"][1].erase("position"); }),
       "wheels[1].position: missing"},
      {"negative radius", edited([](json& j) { j["wheels"][2]["radius"] = -0.3; }), "wheels[2].radius"},
      {"nothing driven", edited([](json& j) {
         // The flag is cleared on all the wheels, since one driven wheel would be enough to avoid
         // this error.
         for (auto& w : j["wheels"]) w["driven"] = false;
       }),
       "no wheel is driven"},
      {"gears rising", edited([](json& j) {
         j["gearbox"]["ratios"] = {1.0, 2.0};
       }),
       "must fall"},
      {"gears hunting", edited([](json& j) { j["engine"]["downshiftRpm"] = 5000; }),
       "engine.downshiftRpm: too high"},
      {"torque curve backwards", edited([](json& j) {
         // The inner pairs start with numbers, so the JSON library builds an array of arrays here
         // and not an object.
         j["engine"]["torqueCurve"] = {{3000, 100}, {1000, 100}};
       }),
       "rpm must rise"},
      {"steering lock", edited([](json& j) { j["steering"]["lock"] = 120; }), "steering.lock"},
      {"paint", edited([](json& j) { j["paint"] = "yellow"; }), "paint: must be a colour"},
      {"name empty", edited([](json& j) { j["name"] = ""; }), "name: must not be empty"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's name becomes the file's name, so names must be unique and free of characters a
    // path cannot hold.
    const std::string path = (folder / (std::string(c.what) + ".json")).string();
    writeText(path, c.text());
    std::string error;
    EXPECT_FALSE(loadCarDefinition(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  const std::string missing = (folder / "nowhere.json").string();
  EXPECT_FALSE(loadCarDefinition(missing, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_FALSE(loadCarDefinition(missing, nullptr));  // no message wanted: still no crash
}

TEST(CarDefinitions, AnInvalidDefinitionSpawnsNothingAndSaysWhy) {
  auto log = std::make_shared<CaptureSink>();
  Debug::addSink(log);
  World world;
  CarDefinition def = shippedCar("taxi.json");
  // Only this copy loses a wheel, which leaves three.
  def.wheels.pop_back();
  const std::size_t before = world.objectCount();
  EXPECT_EQ(CarController::spawn(world, def, Vec3(0.f), identityRotation()), nullptr);
  // An equal count shows that no half-built car was left in the world.
  EXPECT_EQ(world.objectCount(), before);
  EXPECT_TRUE(log->contains("City Taxi")) << "the message names the car";
  EXPECT_TRUE(log->contains("4 wheels"));
  // The sink was added to the shared log, so it is taken out again before later tests run.
  Debug::removeSink(log);
}

}  // namespace
}  // namespace vehicle_test
