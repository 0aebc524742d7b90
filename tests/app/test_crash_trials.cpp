// Crash trials: the built game plays a busy headless session on one data directory and is killed
// without warning (SIGKILL) at a random moment, then started again from the same directory, many
// times over. After every kill the record in the store must be one the game wrote: the last one
// whose save had returned, or the one whose save the kill interrupted; never an older one, never
// one that does not load, and the restart must load it rather than set it aside. Its last good
// copy (the second file) never moves back and never runs ahead of the store's record.
//
// The game follows its own saves in a save trace (--save-trace, see src/app/headless/save_trace.h), which
// holds even across the kill. Parameters (environment): DUMPLING_SOAK_TRIALS (200), the most
// milliseconds of play before a kill DUMPLING_SOAK_WINDOW_MS (120), one trial in
// DUMPLING_SOAK_BOOT_EVERY (4) is killed at any moment from its launch (boot and load included)
// instead of during play, and DUMPLING_SOAK_SEED (20261224) picks the moments and the games.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/headless/save_trace.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/node.h"
#include "player/data_manager.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int Parameter(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(v, &end, 10);
  return *end == '\0' && n > 0 && n < 1'000'000 ? static_cast<int>(n) : fallback;
}

// The trace as the killed run left it, read through a mapping of its file.
struct Trace {
  int64_t started = 0, loadedRecord = 0, frames = 0, clockTicks = 0, saving = 0;
  uint64_t writingHash = 0, storedHash = 0;
  int64_t writingFrame = 0, storedFrame = 0, stored = 0, failed = 0;
};

std::optional<Trace> ReadTrace(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The run sizes the file right after making it: a shorter one is not mapped (reading past its
  // end would fault).
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(SaveTraceData))) {
    ::close(fd);
    return std::nullopt;
  }
  void* at = ::mmap(nullptr, sizeof(SaveTraceData), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (at == MAP_FAILED) return std::nullopt;
  const auto* d = static_cast<const SaveTraceData*>(at);
  std::optional<Trace> t;
  if (d->magic.load() == SaveTraceData::kMagic) {
    t = Trace{d->started.load(),     d->loadedRecord.load(), d->frames.load(),      d->clockTicks.load(),
              d->saving.load(),      d->writingHash.load(),  d->storedHash.load(),  d->writingFrame.load(),
              d->storedFrame.load(), d->stored.load(),       d->failed.load()};
  }
  ::munmap(at, sizeof(SaveTraceData));
  return t;
}

// What the store holds after a kill, read from a copy of its files so that the restart meets them
// exactly as the kill left them.
struct Found {
  bool record = false;         // Player_KEPA is there, as text
  bool loads = false;          // it deciphers and parses
  uint64_t hash = 0;
  int64_t saveCount = 0;       // of the record, when it loads
  int unreadableKeys = 0;      // records set aside
  std::string problem;
};

Found Inspect(const fs::path& dataDir, const fs::path& scratch, const DataManager& cipher) {
  Found f;
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  std::error_code ec;
  for (const char* name : {"prefs.db", "prefs.db-wal", "prefs.db-shm"})
    if (fs::exists(dataDir / name, ec)) fs::copy_file(dataDir / name, scratch / name, ec);
  if (!fs::exists(scratch / "prefs.db", ec)) return f;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((scratch / "prefs.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    f.problem = std::string("the store does not open: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return f;
  }
  sqlite3_stmt* st = nullptr;
  const char* sql = "SELECT key, typeof(value), value FROM prefs WHERE key = 'Player_KEPA' OR key LIKE 'Player_KEPA_unreadable_%'";
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    // A store killed before it made its table holds nothing yet.
    if (std::string(sqlite3_errmsg(db)).find("no such table") == std::string::npos)
      f.problem = std::string("the store cannot be read: ") + sqlite3_errmsg(db);
    sqlite3_close(db);
    return f;
  }
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const std::string key = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    if (key != DataManager::kPlayerKey) {
      ++f.unreadableKeys;
      continue;
    }
    if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))) != "text") {
      f.problem = "the record is not text";
      continue;
    }
    const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)),
                           static_cast<size_t>(sqlite3_column_bytes(st, 2)));
    f.record = true;
    f.hash = SaveTraceData::Hash(text);
    const auto plain = cipher.decrypt(text);
    const auto loaded = plain ? DataManager::PlayerDataFromText(*plain) : std::nullopt;
    f.loads = loaded.has_value();
    if (loaded) f.saveCount = loaded->SaveCount;
  }
  if (rc != SQLITE_DONE) f.problem = std::string("the store cannot be read through: ") + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::remove_all(scratch, ec);
  return f;
}

// The save count of the last good copy as the kill left it (read from a copy of its file);
// nothing while there is none that loads.
std::optional<int64_t> LastGoodCount(const fs::path& dataDir, const fs::path& scratch, const DataManager& cipher) {
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  std::error_code ec;
  for (const char* name : {"prefs-lastgood.db", "prefs-lastgood.db-wal", "prefs-lastgood.db-shm"})
    if (fs::exists(dataDir / name, ec)) fs::copy_file(dataDir / name, scratch / name, ec);
  std::optional<int64_t> count;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (fs::exists(scratch / "prefs-lastgood.db", ec) &&
      sqlite3_open_v2((scratch / "prefs-lastgood.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, DataManager::kPlayerBackupKey, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
      const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                             static_cast<size_t>(sqlite3_column_bytes(st, 0)));
      const auto plain = cipher.decrypt(text);
      if (const auto loaded = plain ? DataManager::PlayerDataFromText(*plain) : std::nullopt) count = loaded->SaveCount;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  fs::remove_all(scratch, ec);
  return count;
}

std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The next trial's clock: a second after the moment the last one reached, in whole seconds.
std::string NextClock(int64_t ticks, const std::string& fallback) {
  if (ticks <= 0) return fallback;
  const int64_t seconds = ticks / engine::kTicksPerSecond + 2;
  return engine::FormatDateTime(engine::DateTime::FromTicks(seconds * engine::kTicksPerSecond));
}

// Standard output and error into `output`, for when a trial fails.
test_support::Child::Options Into(const fs::path& output) {
  test_support::Child::Options o;
  o.output = output;
  o.errorsIntoOutput = true;
  return o;
}

TEST(CrashTrials, EveryKillLeavesTheLastCompletedSaveAndTheRestartLoadsIt) {
  const int trials = Parameter("DUMPLING_SOAK_TRIALS", 200);
  const int windowMs = Parameter("DUMPLING_SOAK_WINDOW_MS", 120);
  const int bootEvery = Parameter("DUMPLING_SOAK_BOOT_EVERY", 4);
  const auto seed = static_cast<uint32_t>(Parameter("DUMPLING_SOAK_SEED", 20261224));

  const test_support::TempDir work("soak");
  const fs::path data = work / "data", trace = work / "trace", output = work / "output.txt";
  std::mt19937 rng(seed);

  engine::Engine cipherHost;  // the test reads the records with the game's own cipher
  const DataManager& cipher = *cipherHost.CreateNode("Services")->AddComponent<DataManager>();

  std::string clock = "2026-06-01 09:00:00";
  std::optional<uint64_t> expected;  // the record the last trial left, once there is one
  int64_t lastGoodBefore = 0;        // the save count of the last good copy the last trial left
  int insideSave = 0, inFlightLanded = 0, duringBoot = 0, restartsLoaded = 0;
  int64_t worstFrames = 0, framesPlayed = 0, savesStored = 0;

  for (int trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial) + " (clock " + clock + ")");
    fs::remove(trace);  // so that the wait below never reads the last run's trace
    test_support::Child game(DUMPLING_BIN,
                             {"--headless", "--bot", "collect,clean", "--data-dir", data.string(), "--seed",
                              std::to_string(seed + static_cast<uint32_t>(trial)), "--clock", clock, "--for", "168h",
                              "--save-trace", trace.string()},
                             Into(output));
    ASSERT_TRUE(game.Started());
    const auto launched = Clock::now();
    const bool anyMoment = trial % bootEvery == 0;
    const auto pause = std::chrono::microseconds(std::uniform_int_distribution<int>(0, windowMs * 1000)(rng));
    auto killAt = launched + pause;
    bool exited = false;
    if (!anyMoment) {
      // Waits for play to begin however the game boots (a start scene, a load), then kills
      // within the window.
      const auto giveUp = launched + std::chrono::seconds(60);
      for (;;) {
        if (!game.Running()) {
          exited = true;
          break;
        }
        const auto t = ReadTrace(trace.string());
        if (t && t->started && t->frames > 0) break;
        if (Clock::now() > giveUp) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      killAt = Clock::now() + pause;
    }
    if (!exited) {
      std::this_thread::sleep_until(killAt);
      exited = !game.Running();
      if (!exited) game.Kill();
    }
    ASSERT_FALSE(exited) << "the game ended on its own before the kill (exit code " << game.Wait().code
                         << ", signal " << game.Wait().signal << "):\n"
                         << FileText(output);

    const std::optional<Trace> t = ReadTrace(trace.string());
    const Found found = Inspect(data, work / "copy", cipher);
    ASSERT_TRUE(found.problem.empty()) << found.problem;
    EXPECT_EQ(found.unreadableKeys, 0) << "a record was set aside as unreadable";
    std::error_code none;  // a kill before the game made its folder leaves none to look in
    for (const auto& entry : fs::directory_iterator(data, none))
      EXPECT_EQ(entry.path().filename().string().find("unreadable"), std::string::npos) << entry.path();

    const bool traced = t.has_value();
    if (!traced || !t->started) ++duringBoot;
    if (traced && t->started && expected) {
      EXPECT_EQ(t->loadedRecord, 1) << "the restart did not load the stored record";
      restartsLoaded += t->loadedRecord == 1 ? 1 : 0;
    }
    const bool inSave = traced && t->saving == 1;
    insideSave += inSave ? 1 : 0;

    if (traced && (t->stored > 0 || inSave)) {
      ASSERT_TRUE(found.record) << "no record after a run that saved";
      ASSERT_TRUE(found.loads) << "the record does not load";
      const bool last = t->stored > 0 && found.hash == t->storedHash;
      const bool inFlight = inSave && found.hash == t->writingHash;
      const bool before = t->stored == 0 && expected && found.hash == *expected;
      ASSERT_TRUE(last || inFlight || before)
          << "the record is neither the last one stored nor the one in flight (" << t->stored << " stored, "
          << (inSave ? "a save in flight" : "no save in flight") << ")";
      if (inFlight && !last) ++inFlightLanded;
      const int64_t savedAt = inFlight ? t->writingFrame : last ? t->storedFrame : 0;
      if (last || inFlight) worstFrames = std::max(worstFrames, t->frames - savedAt);
      savesStored += t->stored;
    } else if (expected) {
      // Killed before this run wrote anything: the store holds what the last one left.
      ASSERT_TRUE(found.record && found.loads) << "the record was lost before the run wrote anything";
      EXPECT_EQ(found.hash, *expected) << "the record changed though this run wrote nothing";
    }
    if (found.record) expected = found.hash;
    // The copy is written after the record it copies, so a kill between the two leaves it one
    // save behind, never ahead; and nothing ever writes an older copy over a newer one.
    if (const auto lastGood = LastGoodCount(data, work / "copy", cipher)) {
      EXPECT_GE(*lastGood, lastGoodBefore) << "the last good copy moved back";
      if (found.loads) {
        EXPECT_LE(*lastGood, found.saveCount) << "the last good copy is ahead of the stored record";
      }
      lastGoodBefore = *lastGood;
    }
    if (traced) {
      framesPlayed += t->frames;
      clock = NextClock(t->clockTicks, clock);
    }
  }

  // The last restart, played to its end, loads the record too, and nothing was ever set aside.
  test_support::Child last(DUMPLING_BIN,
                           {"--headless", "--data-dir", data.string(), "--clock", clock, "--for", "1s", "--save-trace",
                            trace.string()},
                           Into(output));
  EXPECT_EQ(last.Wait().code, 0) << FileText(output);
  const std::optional<Trace> end = ReadTrace(trace.string());
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->loadedRecord, expected ? 1 : 0);
  const std::string log = FileText(data / "dumpling.log.1") + FileText(data / "dumpling.log");
  for (const char* unwanted : {"玩家存档损坏", "damaged", "moved aside", "存档未保存"})
    EXPECT_EQ(log.find(unwanted), std::string::npos) << "the log says: " << unwanted;

  const double fps = 60;
  std::cout << "crash trials: " << trials << " kills (" << duringBoot << " before play began), " << insideSave
            << " inside a save of the record (" << inFlightLanded << " of them with the interrupted save stored), "
            << restartsLoaded << " restarts loaded the stored record; every record found was the last stored save "
            << "or the one in flight; worst loss 0 completed saves, at most " << worstFrames << " frames ("
            << static_cast<double>(worstFrames) / fps << " s of game time) between the record found and the kill; "
            << framesPlayed << " frames played, " << savesStored << " saves stored" << std::endl;
  RecordProperty("kills", trials);
  RecordProperty("kills_inside_a_save", insideSave);
  RecordProperty("worst_frames_since_record", static_cast<int>(worstFrames));
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers a frame is slow next to a save (about 3 kills in 200 land inside one), so
  // a run with none is a matter of chance there, not a sign that the trials show nothing.
  constexpr bool kSavesAreRareTargets = true;
#else
  constexpr bool kSavesAreRareTargets = false;
#endif
  if (trials >= 100 && !kSavesAreRareTargets) {
    EXPECT_GT(insideSave, 0) << "no kill landed inside a save: the trials show nothing";
  }
}

}  // namespace
