// A disk that fails under the store: every write, sync and truncation that one save of the record
// and one checkpoint make (and the closing checkpoint) is failed in turn, with ENOSPC and with EIO,
// once or from then on. Whatever fails, the last committed record stays readable, the game goes on
// in memory, the failure is logged once however many frames it lasts, the next frame that changes
// the record tries again, and the first save that gets through stores everything.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "engine/component.h"
#include "engine/crypto.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/settings.h"
#include "player/data_manager.h"
#include "support/faulty_vfs.h"
#include "support/require.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Op = FaultyVfs::Op;
using Errno = FaultyVfs::Errno;
using Threads = FaultyVfs::Threads;

// Game code that changes the record in the frames it is told to, and once, when asked, a value of
// another part that is written for the record's next commit (as the version check does).
class Playing : public engine::ComponentOf<Playing> {
 public:
  bool change = false;
  int version = 0;  // written with the next change, then left alone

 protected:
  void Update(float) override {
    if (!change) return;
    change = false;
    DataManager* data = DataManager::Instance();
    data->PlayerData()->Gold += 1;
    if (version != 0) data->SetVersion(std::exchange(version, 0));
    SaveRequest::Request();
  }
};

// A save; the first save after a checkpoint, which starts the log over (and cuts it back to
// its size limit); a checkpoint on the store's own thread; the last checkpoint, when the game closes.
enum class Phase { Save, Restart, Checkpoint, Close };

struct Fault {
  Phase phase;
  Op op;
  Errno error;
  bool sticky;  // the disk stays full / failing until the test frees it
};

std::string Name(const Fault& f) {
  static const char* const kPhases[] = {"save", "save after a checkpoint", "checkpoint", "close"};
  std::string s = kPhases[static_cast<int>(f.phase)];
  s += f.op == Op::Write ? " write" : f.op == Op::Sync ? " sync" : " truncate";
  s += f.error == Errno::NoSpace ? " ENOSPC" : " EIO";
  s += f.sticky ? " from then on" : " once";
  return s;
}

class DiskFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::canonical(scratch.Path());
    vfs.emplace((dir / "prefs.db").string());
    // A log cut back to one page when it starts over, so that starting over truncates it.
    engine::Settings::Set("store.journal_size_limit", "1024");
    TableManager::Init();
  }
  void TearDown() override {
    CloseGame();
    vfs.reset();
    engine::Settings::Set("store.journal_size_limit", journalLimit);
  }

  void OpenGame() {
    store = std::make_unique<engine::SqlitePrefsStore>((dir / "prefs.db").string());
    backup = std::make_unique<engine::SqlitePrefsStore>((dir / "prefs-lastgood.db").string());
    engine::PrefsStore::SetCurrent(store.get());
    engine::PrefsStore::SetBackup(backup.get());
    game = std::make_unique<engine::Engine>();
    data = game->CreateNode("Services")->AddComponent<DataManager>();
    data->Init();
    player = game->CreateNode("player")->AddComponent<Playing>();
  }
  void CloseGame() {
    game.reset();
    data = nullptr;
    player = nullptr;
    engine::PrefsStore::SetBackup(nullptr);
    engine::PrefsStore::SetCurrent(nullptr);
    backup.reset();
    store.reset();
  }
  void Fresh() {
    CloseGame();
    for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    OpenGame();
  }

  // One frame; `change`: the record changes in it.
  void Frame(bool change, Phase phase) {
    player->change = change;
    game->Tick(1.0f / 60);
    if (phase == Phase::Checkpoint) store->WaitForCheckpoints();
  }

  // The save cipher, without a record owner (there is none between a close and the next start).
  static std::optional<std::string> Decipher(std::string_view stored) {
    const engine::AesEcb cipher(engine::Settings::Get("save_key"));
    const auto bytes = engine::Base64Decode(stored);
    return bytes ? cipher.Decrypt(*bytes) : std::nullopt;
  }

  // The record as another connection reads it from the files: what a restart would find.
  struct Committed {
    std::string text;  // deciphered; empty when it does not load
    int version = -1;
  };
  Committed ReadCommitted() const {
    Committed c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dir / "prefs.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT key, value FROM prefs WHERE key IN ('Player_KEPA', 'Version_KEPA')", -1, &st,
                             nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
          const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
          if (key == DataManager::kVersionKey) {
            c.version = sqlite3_column_int(st, 1);
          } else if (auto plain = Decipher(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))) {
            if (DataManager::PlayerDataFromText(*plain)) c.text = *plain;
          }
        }
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return c;
  }
  std::string InMemory() const { return DataManager::PlayerDataToText(*data->PlayerData()); }

  // A game that has played a while: the record committed, the log holding a few saves.
  void Played(Phase phase) {
    Fresh();
    // Checkpoints only when the test asks for one, so that each one is counted whole.
    store->SetCheckpointBytes(int64_t{1} << 40);
    player->version = 100;
    for (int i = 0; i < 5; ++i) Frame(true, Phase::Save);
    Frame(false, Phase::Save);
    if (phase == Phase::Checkpoint) store->SetCheckpointBytes(1);  // the next commit asks for one
    if (phase == Phase::Restart) {
      store->SetCheckpointBytes(1);
      Frame(true, Phase::Checkpoint);
      store->SetCheckpointBytes(int64_t{1} << 40);
      Require(store->BackgroundCheckpoints() == 1, "the checkpoint before the log starts over did not run");
    }
  }

  // Counts the calls of `op` that the phase makes.
  int CallsIn(Phase phase, Op op) {
    Played(phase);
    vfs->Count(phase == Phase::Checkpoint ? Threads::Other : Threads::Own);
    if (phase == Phase::Close) CloseGame();
    else Frame(true, phase);
    return vfs->Calls(op);
  }

  test_support::TempDir scratch{"disk-faults"};
  fs::path dir;  // the real path: the file layer watches the names SQLite opens
  const std::string journalLimit = engine::Settings::Get("store.journal_size_limit");
  std::optional<FaultyVfs> vfs;
  std::unique_ptr<engine::SqlitePrefsStore> store;
  std::unique_ptr<engine::SqlitePrefsStore> backup;
  std::unique_ptr<engine::Engine> game;
  DataManager* data = nullptr;
  Playing* player = nullptr;
};

int ErrorLines() {
  int n = 0;
  for (const auto& line : engine::Log::Captured()) n += line.level == engine::LogLevel::Error ? 1 : 0;
  return n;
}

TEST_F(DiskFaults, EveryFailingCallOfASaveOrACheckpointLosesNothing) {
  std::vector<Fault> faults;
  for (const Phase phase : {Phase::Save, Phase::Restart, Phase::Checkpoint, Phase::Close})
    for (const Op op : {Op::Write, Op::Sync, Op::Truncate})
      for (const Errno error : {Errno::NoSpace, Errno::Io})
        for (const bool sticky : {false, true}) faults.push_back({phase, op, error, sticky});

  int cases = 0;
  for (const Fault& fault : faults) {
    const int calls = CallsIn(fault.phase, fault.op);
    if (fault.error == Errno::NoSpace && !fault.sticky) std::cout << "disk faults: " << Name(fault).substr(0, Name(fault).find(" EN")) << ": " << calls << " calls\n";
    for (int n = 1; n <= calls; ++n) {
      SCOPED_TRACE(Name(fault) + ", call " + std::to_string(n) + " of " + std::to_string(calls));
      ++cases;
      Played(fault.phase);
      const Committed before = ReadCommitted();
      ASSERT_FALSE(before.text.empty());
      engine::LogCapture log;
      const Threads threads = fault.phase == Phase::Checkpoint ? Threads::Other : Threads::Own;
      vfs->Arm(fault.op, n, fault.error, fault.sticky, threads);

      if (fault.phase == Phase::Close) {
        CloseGame();
        EXPECT_GE(vfs->Failed(), 1);
        vfs->Disarm();
        EXPECT_EQ(ReadCommitted().text.empty(), false) << "the record does not load after a failed close";
        OpenGame();
        EXPECT_FALSE(data->PlayerData()->IsNewPlayer);
        EXPECT_EQ(data->PlayerData()->Gold, DataManager::PlayerDataFromText(before.text)->Gold);
        EXPECT_EQ(data->Version(), before.version);
        continue;
      }

      const int64_t gold = data->PlayerData()->Gold;
      player->version = before.version + 1;
      Frame(true, fault.phase);
      Frame(false, fault.phase);  // the frame after: what a checkpoint met is handled here
      EXPECT_GE(vfs->Failed(), 1) << "the fault was not reached";
      const int errorsAfterOne = ErrorLines();
      int frames = 1;
      if (fault.sticky) {
        for (; frames < 6; ++frames) Frame(true, fault.phase);
        Frame(false, fault.phase);
        EXPECT_EQ(ErrorLines(), errorsAfterOne) << "a failure that lasts is logged again in later frames";
      }
      EXPECT_LE(errorsAfterOne, 2) << "store and record owner each say it once";

      // The last committed record is still there and loads; the game played on in memory.
      const Committed during = ReadCommitted();
      EXPECT_FALSE(during.text.empty()) << "the last committed record does not load";
      EXPECT_EQ(data->PlayerData()->Gold, gold + frames);

      // The disk works again: a frame with no change writes nothing, the next change saves it all.
      vfs->Disarm();
      vfs->Count(threads);
      Frame(false, fault.phase);
      EXPECT_EQ(vfs->Calls(Op::Write), 0) << "a frame with no change wrote";
      Frame(true, fault.phase);
      const Committed after = ReadCommitted();
      EXPECT_TRUE(after.text == InMemory()) << "the first save that got through does not hold everything";
      EXPECT_EQ(after.version, before.version + 1) << "a value written for a failed commit was lost";
      if (fault.phase == Phase::Checkpoint) {
        EXPECT_GT(store->BackgroundCheckpoints(), 0u) << "no checkpoint got through after the disk came back";
      }

      // And a restart finds the same.
      const std::string kept = InMemory();
      CloseGame();
      OpenGame();
      EXPECT_EQ(data->PlayerData()->Gold, DataManager::PlayerDataFromText(kept)->Gold);
      EXPECT_EQ(data->Version(), before.version + 1);
    }
  }
  std::cout << "disk faults: " << cases << " failing calls tried" << std::endl;
  EXPECT_GT(cases, 20);
}

}  // namespace
