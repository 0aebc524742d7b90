#pragma once
// A whole game core in a test: in-memory store, manual clock, seeded random generator, the
// shipped tables and texts, and the record owner, text service and host bridge on one node.
#include <gtest/gtest.h>

#include <string>

#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "engine/clock.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "online/bridge/sdk_manager.h"
#include "support/recording_host.h"
#include "support/require.h"

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::PrefsStore::SetCurrent(&store);
    SetNow("2026-05-04 10:00:00");
    engine::Random::Seed(1);
    engine::Device::SetUniqueIdentifier("");
    SDKManager::SetActivity(&host);
    SDKManager::SetInAudit(false);
    TableManager::Init();
    engine_ = std::make_unique<engine::Engine>();
    root = engine_->Root();
    services = engine_->CreateNode("Services");
    sdk = services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    lang = services->AddComponent<LocalizationManager>();
  }

  void TearDown() override {
    engine_.reset();
    SDKManager::SetActivity(nullptr);
    engine::PrefsStore::SetCurrent(nullptr);
    engine::Clock::UseSystem();
  }

  // Loads (or, on an empty store, creates) the player record the way the start flow does.
  PlayerData& NewPlayer() {
    data->Init();
    return *data->PlayerData();
  }
  PlayerData& Player() { return *data->PlayerData(); }

  static void SetNow(const std::string& moment) {
    auto t = engine::ParseDateTime(moment);
    Require(t.has_value(), "not a date-time: " + moment);
    engine::Clock::Set(*t);
  }
  static engine::DateTime Now() { return engine::Clock::Now(); }

  // Replaces one table for a small fixture; a fixture table that does not parse stops the test
  // (the shipped table would otherwise stay and the test would check something else).
  static void SetTable(const std::string& name, const std::string& json) {
    Require(TableManager::RefreshTbl(name, json), "the fixture table " + name + " does not parse");
  }

  // Sets one settings row, keeping the others.
  static void SetConfig(const std::string& key, const std::string& value) {
    std::vector<ConfigConfig> rows;
    if (auto* table = TableManager::GetTable<ConfigTbl>()) rows = table->list;
    bool found = false;
    for (ConfigConfig& row : rows)
      if (row.key == key) { row.value = value; found = true; }
    if (!found) rows.push_back({key, value, ""});
    Require(TableManager::RefreshTbl("Config", engine::ToJsonText(rows)), "the settings table does not parse");
  }

  // Steps frames of `dt` until `seconds` of game time have passed.
  void Tick(float seconds, float dt = 0.1f) {
    const int frames = static_cast<int>(seconds / dt + 0.5f);
    for (int i = 0; i < frames; ++i) engine_->Tick(dt);
  }

  engine::MemoryPrefsStore store;
  RecordingHost host;
  engine::LogCapture log;
  std::unique_ptr<engine::Engine> engine_;
  engine::Node* root = nullptr;
  engine::Node* services = nullptr;
  SDKManager* sdk = nullptr;
  DataManager* data = nullptr;
  LocalizationManager* lang = nullptr;
};
