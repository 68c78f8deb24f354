#pragma once
// A world for one menu test: its own data and configuration folders, the
// log captured, recording advertising and consent services, and helpers to
// run game time and press buttons by handler name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/services/ads_manager.h"
#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/runner.h"
#include "platform/loop/time.h"
#include "platform/services/recording.h"
#include "platform/services/services.h"
#include "platform/settings/stored_settings.h"
#include "platform/ui/handler_registry.h"

// A new empty folder under /tmp; empty when it cannot be made.
inline std::filesystem::path tempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  return ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

class MenuWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = tempFolder("taxi_menu_test");
    ASSERT_FALSE(dir.empty());
    engine::Application::setDataDir((dir / "data").string());
    engine::Application::setConfigDir((dir / "config").string());
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directories(dir / "config");
    engine::StoredSettings::setFilePath((dir / "config" / "settings.json").string());
    engine::Application::setHeadless(true);
    engine::Time::reset();
    world = std::make_unique<engine::World>();
    auto ads = std::make_unique<engine::RecordingAdvertising>();
    auto consent = std::make_unique<engine::RecordingConsent>();
    this->ads = ads.get();
    this->consent = consent.get();
    world->system<engine::Services>().setAds(std::move(ads));
    world->system<engine::Services>().setConsent(std::move(consent));
    // The advertising wrapper lives across scene loads, as in the game.
    engine::GameObject* wrapper = world->createObject("AdsManager");
    world->dontDestroyOnLoad(wrapper);
    wrapper->addComponent<AdsManager>();
  }
  void TearDown() override {
    world.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  // Runs frames of `frameTime` until `seconds` of game time have passed.
  void run(double seconds, float frameTime = 1.f / 60.f) {
    const auto frames = static_cast<std::int64_t>(seconds / frameTime + 0.5);
    engine::HeadlessRunner(*world, frameTime).runFrames(frames);
  }
  void frame() { run(1.0 / 60.0); }
  bool press(std::string_view handler) { return engine::ui::HandlerRegistry::invoke(*world, handler); }
  std::string savePath() const { return (dir / "data" / "SavedGame.json").string(); }

  std::filesystem::path dir;
  engine::ScopedCapture log;
  std::unique_ptr<engine::World> world;
  engine::RecordingAdvertising* ads = nullptr;
  engine::RecordingConsent* consent = nullptr;
};
