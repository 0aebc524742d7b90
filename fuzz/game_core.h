#pragma once
// The part of a game the record targets load into: an in-memory store made new for every input,
// a fixed clock and seed, the shipped tables, and the record owner on a node of its own.
#include <memory>
#include <optional>
#include <string>

#include "core/tables/table_manager.h"
#include "engine/clock.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/prefs_store.h"
#include "engine/random.h"
#include "fuzz_support.h"
#include "player/data_manager.h"

namespace fuzz {

class GameCore {
 public:
  GameCore() {
    Setup();
    engine::Clock::Set(*engine::ParseDateTime("2026-05-04 10:00:00"));
    engine::Random::Seed(1);
    engine::Device::SetUniqueIdentifier("");
    TableManager::Init();
    _engine = std::make_unique<engine::Engine>();
    services = _engine->CreateNode("Services");
    data = services->AddComponent<DataManager>();
  }

  engine::Engine& Engine() { return *_engine; }

  // A store with nothing in it, as on a first start.
  engine::MemoryPrefsStore& FreshStore() {
    _store = std::make_unique<engine::MemoryPrefsStore>();
    engine::PrefsStore::SetCurrent(_store.get());
    engine::PrefsStore::SetBackup(nullptr);
    return *_store;
  }

  // Where a stored record that did not load is set aside at this (fixed) moment.
  static std::string AsideKey() {
    return DataManager::kUnreadablePrefix + std::to_string(engine::Clock::Now().Ticks());
  }

  engine::Node* services = nullptr;  // the record owner's node, for other services a target needs
  DataManager* data = nullptr;

 private:
  std::unique_ptr<engine::Engine> _engine;
  std::unique_ptr<engine::MemoryPrefsStore> _store;
};

}  // namespace fuzz
