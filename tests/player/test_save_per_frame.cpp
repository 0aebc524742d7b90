// The record is written once at the end of a frame in which it changed, at the end of the next
// frame when it changes between frames, at once before the first frame, and a reload fills the
// record object the game already holds.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/services.h"
#include "engine/component.h"
#include "support/game_fixture.h"

namespace {

// Game code in a frame: runs `onUpdate` in its Update.
class Actor : public engine::ComponentOf<Actor> {
 public:
  std::function<void()> onUpdate;

 protected:
  void Update(float) override {
    if (onUpdate) onUpdate();
  }
};

// Holds the record the way the floor and the pages do: the pointer is taken once, at Start.
class RecordHolder : public engine::ComponentOf<RecordHolder> {
 public:
  ::PlayerData* held = nullptr;
  int64_t seenGold = -1;

 protected:
  void Start() override { held = DataManager::Instance()->PlayerData(); }
  void Update(float) override { seenGold = held->Gold; }
};

class SavePerFrame : public GameFixture {
 protected:
  std::optional<PlayerData> Stored() {
    auto plain = data->decrypt(store.GetString(DataManager::kPlayerKey));
    if (!plain) return std::nullopt;
    return DataManager::PlayerDataFromText(*plain);
  }
  Actor* AddActor() { return engine_->CreateNode("actor")->AddComponent<Actor>(); }
};

TEST_F(SavePerFrame, ChangesOfAFrameAreWrittenOnceAtItsEnd) {
  NewPlayer();
  Actor* actor = AddActor();
  int writesSeenInFrame = -1;
  actor->onUpdate = [&] {
    const int before = store.Flushes();
    // A meal: the coins, the customer count, the task, the experience, each asking for a save.
    for (int i = 0; i < 4; ++i) {
      Player().Gold += 10;
      SaveRequest::Request();
    }
    writesSeenInFrame = store.Flushes() - before;
    EXPECT_TRUE(data->SavePending());
  };
  const int before = store.Flushes();
  const int64_t gold = Player().Gold;
  engine_->Tick(0.1f);
  EXPECT_EQ(writesSeenInFrame, 0) << "nothing is written while the frame runs";
  EXPECT_EQ(store.Flushes() - before, 1) << "one write for the whole frame";
  EXPECT_FALSE(data->SavePending());
  ASSERT_TRUE(Stored().has_value());
  EXPECT_EQ(Stored()->Gold, gold + 40) << "the write happened before Tick returned (before drawing)";

  actor->onUpdate = nullptr;
  const int quiet = store.Flushes();
  Tick(1.0f);
  EXPECT_EQ(store.Flushes(), quiet) << "a frame without a change writes nothing";
}

TEST_F(SavePerFrame, ChangesOutsideAFrameAreWrittenAtOnce) {
  NewPlayer();
  const int before = store.Flushes();
  Player().Gold = 4321;  // a host answer between frames, or start-up
  SaveRequest::Request();
  EXPECT_EQ(store.Flushes() - before, 1);
  EXPECT_FALSE(data->SavePending());
  EXPECT_EQ(Stored()->Gold, 4321);
}

// Taps land between frames. A tap that changes the record joins the write of the next frame's end,
// together with what that frame changes; one that must survive a kill before that frame (a spin
// with its prize, money paid out) writes at once, also when it was asked for inside a batch.
TEST_F(SavePerFrame, BetweenFramesOnlyTheChangesThatMustNotBeLostWriteAtOnce) {
  struct Case {
    const char* what;
    bool now;
    bool batched;
    int writesAtOnce;
  };
  const Case cases[] = {
      {"a pickup tapped", false, false, 0},
      {"a reward credited and marked taken", false, true, 0},
      {"a wheel spun", true, false, 1},
      {"a payout applied inside a batch", true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewPlayer();
    Actor* actor = AddActor();
    engine_->Tick(0.1f);  // the game is running: this is between two frames
    const int before = store.Flushes();
    Player().Gold = 777;
    {
      std::optional<SaveRequest::Batch> together;
      if (c.batched) together.emplace();
      if (c.now)
        SaveRequest::RequestNow();
      else
        SaveRequest::Request();
    }
    EXPECT_EQ(store.Flushes() - before, c.writesAtOnce);
    EXPECT_EQ(data->SavePending(), c.writesAtOnce == 0);
    actor->onUpdate = [&] {
      Player().Gold += 1;  // the next frame changes the record too
      SaveRequest::Request();
    };
    engine_->Tick(0.1f);
    EXPECT_EQ(store.Flushes() - before, c.writesAtOnce + 1) << "the next frame's end writes it, once";
    EXPECT_FALSE(data->SavePending());
    ASSERT_TRUE(Stored().has_value());
    EXPECT_EQ(Stored()->Gold, 778);
    engine::Destroy(actor->node());
    engine_->Tick(0.1f);
  }
}

TEST_F(SavePerFrame, APostedHostAnswerIsWrittenAtTheEndOfItsFrame) {
  NewPlayer();
  engine::Engine::Post([this] {
    Player().Gold = 55;
    SaveRequest::Request();
  });
  const int before = store.Flushes();
  engine_->Tick(0.1f);
  EXPECT_EQ(store.Flushes() - before, 1);
  EXPECT_EQ(Stored()->Gold, 55);
}

TEST_F(SavePerFrame, APendingChangeIsWrittenWhenTheOwnerGoes) {
  NewPlayer();
  Actor* actor = AddActor();
  actor->onUpdate = [&] {
    Player().Gold = 987;
    SaveRequest::Request();
    engine::Destroy(services);
    actor->onUpdate = nullptr;
  };
  engine_->Tick(0.1f);
  engine_->Tick(0.1f);  // the owner's end-of-frame callback went with it
  data = engine_->CreateNode("next owner")->AddComponent<DataManager>();
  data->Init();
  EXPECT_EQ(Player().Gold, 987);
}

// A reload fills the record object in place: replacing it would leave every holder with a freed
// one (a heap-use-after-free under ASan).
TEST_F(SavePerFrame, AReloadFillsTheRecordThatComponentsHold) {
  NewPlayer();
  auto* holder = engine_->CreateNode("holder")->AddComponent<RecordHolder>();
  engine_->Tick(0.1f);
  ASSERT_EQ(holder->held, data->PlayerData());

  Player().Gold = 42;
  data->SavePlayerData();
  Player().Gold = 7;  // not saved: the reload brings back 42
  data->LoadPlayerData();
  engine_->Tick(0.1f);
  EXPECT_EQ(holder->held, data->PlayerData());
  EXPECT_EQ(holder->seenGold, 42);

  // A first start over an empty store makes a new record, in the same object too.
  store.DeleteKey(DataManager::kPlayerKey);
  store.DeleteKey(DataManager::kPlayerBackupKey);
  data->Init();
  engine_->Tick(0.1f);
  EXPECT_EQ(holder->held, data->PlayerData());
  EXPECT_TRUE(Player().IsNewPlayer);
  EXPECT_EQ(holder->seenGold, Player().Gold);
}

}  // namespace
