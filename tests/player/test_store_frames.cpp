// A game saving every frame on the real store: the frames never run a checkpoint themselves (the
// store's own thread does), and the log stays bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "engine/component.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "player/data_manager.h"
#include "support/counting_vfs.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class EveryFrame : public engine::ComponentOf<EveryFrame> {
 public:
  std::function<void()> onUpdate;

 protected:
  void Update(float) override {
    if (onUpdate) onUpdate();
  }
};

TEST(StoreFrames, FramesThatSaveNeverCheckpointThemselves) {
  const test_support::TempDir dir("store-frames");
  const std::string path = (dir / "prefs.db").string();
  constexpr int64_t kCheckpointBytes = 64 * 1024;
  CountingVfs vfs;
  {
    engine::SqlitePrefsStore store(path);
    store.SetCheckpointBytes(kCheckpointBytes);
    engine::PrefsStore::SetCurrent(&store);
    TableManager::Init();
    {
      engine::Engine game;
      engine::Node* services = game.CreateNode("Services");
      auto* data = services->AddComponent<DataManager>();
      data->Init();
      auto* play = game.CreateNode("play")->AddComponent<EveryFrame>();
      play->onUpdate = [data] {
        data->PlayerData()->Gold += 3;  // a meal paid, every frame
        SaveRequest::Request();
      };
      vfs.Reset();
      int64_t largest = 0;
      for (int frame = 0; frame < 600; ++frame) {
        game.Tick(1.0f / 60);
        // Lets the thread finish what it was asked, so the bound below holds on a slow machine too.
        if (frame % 10 == 9) store.WaitForCheckpoints();
        std::error_code ec;
        largest = std::max(largest, static_cast<int64_t>(fs::file_size(path + "-wal", ec)));
      }
      store.WaitForCheckpoints();
      EXPECT_EQ(vfs.OnOwnThread(), 0) << "a frame wrote the database file: it ran a checkpoint";
      EXPECT_GT(store.BackgroundCheckpoints(), 0u);
      // Ten frames of saves at most beyond the checkpoint size.
      EXPECT_LE(largest, kCheckpointBytes + 10 * 20 * 1024);
    }
    engine::PrefsStore::SetCurrent(nullptr);
  }
}

}  // namespace
