#pragma once
// A private data folder of its own for each test, with a fresh default
// record in the progress slot and the debug log captured.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "game/persistence/save_data.h"
#include "game/persistence/tallo_save_load.h"
#include "platform/app/application.h"
#include "platform/log/log.h"

class SaveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/taxi_save_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    engine::Application::setDataDir(dir.string());
    SaveData::Instance = std::make_shared<SaveData>();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  std::string savePath() const { return (dir / "SavedGame.json").string(); }
  std::string readSave() const {
    std::ifstream f(savePath(), std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  void writeSave(const std::string& text) const { std::ofstream(savePath(), std::ios::binary) << text; }

  std::filesystem::path dir;
  engine::ScopedCapture log;
};
