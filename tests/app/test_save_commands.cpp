// `dumpling --export-save` and `--import-save` as a player runs them: the record goes out and comes
// back byte for byte; a damaged, foreign or newer file, an import over a newer record, and a data
// directory held by a running game are refused with the stored record untouched; a replaced record
// is kept as a backup that imports back. Neither command starts the game.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/crypto.h"
#include "frontend_support.h"
#include "support/run.h"
#include "player/save_file.h"

namespace {

using namespace frontend_test;

// What one run of the game gives a test to check. Game fills it from a finished process;
// PrintedRecord digs JSON out of the same text that Says searches.
struct Outcome {
  int code = -1;
  std::string out;  // stdout and stderr
  // A case-sensitive substring search over both streams, so a wanted text may stand in the middle
  // of a longer message. A match says nothing of how often or where the text appears.
  bool Says(const std::string& text) const { return out.find(text) != std::string::npos; }
};

using test_support::Args;
using test_support::operator+;

// The game without a display, its standard output and error read back; `input` on its standard
// input, in `cwd` when given.
Outcome Game(const Args& args, const std::string& input = {}, const fs::path& cwd = {}) {
  test_support::RunOptions o;
  o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  // Refusals can then be checked without knowing which of the two streams the game writes them to.
  o.errorsIntoOutput = true;
  o.input = input;
  o.cwd = cwd;
  const test_support::RunResult r = test_support::Run(DUMPLING_BIN, args, o);
  return {r.code, r.out};
}

// Two arguments to append to a command line with `+`. The moment set here ends up in what the
// tests compare, such as the time in a save file's header and the name of a replaced record's
// backup.
Args Clock(const std::string& moment) { return {"--clock", moment}; }

// A text in one of the store's files as the game left it; empty when there is none.
std::string Stored(const std::string& dbFile, const std::string& key) {
  // Starts null because the close below runs even when opening failed: SQLite may hand back a
  // handle that still has to be closed, and closing a null one does nothing.
  sqlite3* db = nullptr;
  std::string value;
  // Opened read-only, so looking at a store that is not there cannot create it. The path goes into
  // the URI as it is and must hold no `?`, `#` or `%`.
  const std::string uri = "file:" + dbFile + "?mode=ro";
  const std::string sql = "SELECT value FROM prefs WHERE key = '" + key + "'";
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    // The order matters: stepping needs a prepared statement, and the text must be copied before
    // the finalize below, which ends the life of the column's memory. Finalizing a statement that
    // was never prepared is harmless.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
      value.assign(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return value;
}

// The text comes back enciphered, just as the store holds it, so tests compare it as opaque bytes
// and turn to PrintedRecord when they need its members.
std::string StoredRecord(const std::string& dataDir) { return Stored(dataDir + "/prefs.db", "Player_KEPA"); }

// A file that cannot be opened reads as an empty string, the same as an empty file; a test that
// cares about the difference has to check existence itself.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteAll(const std::string& path, const std::string& text) {
  // The temporary stream is flushed and closed at the end of this statement, so a command started
  // next sees the whole text. An existing file is replaced, not appended to.
  std::ofstream(path, std::ios::binary) << text;
}

// The record a `print record` line printed, as JSON.
nlohmann::json PrintedRecord(const Outcome& r) {
  const size_t from = r.out.find("{\n");
  // The closing brace must stand alone at the start of its line, so the indented braces of nested
  // objects do not end the record early.
  const size_t to = r.out.find("\n}\n", from);
  Require(from != std::string::npos && to != std::string::npos, "no record printed: " + r.out);
  // The `+ 2` takes in the newline and the brace but not the newline after it: for "{\n}\n",
  // `from` is 0 and `to` is 1, which gives the three characters "{\n}".
  return nlohmann::json::parse(r.out.substr(from, to + 2 - from));
}

// Paths of the backups an import made of records it replaced, sorted because a directory is listed
// in no set order. The date and time in the names make that order oldest first.
std::vector<std::string> Replaced(const std::string& dataDir) {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code form, a missing backups folder ends the loop at once and gives an empty
  // list instead of an exception; tests rely on that before the first backup is made.
  for (fs::directory_iterator it(dataDir + "/backups", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("replaced-", 0) == 0) files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Permission bits alone, without the file type. A file that cannot be examined gives 0, which
// fails a comparison with 0600 just as wrong permissions do.
mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// A data directory with a record a minute of play made.
void Play(const std::string& dataDir, const std::string& moment, const Args& extra = {}) {
  // Seed, length and bot are fixed, and the moment comes from the caller. Playing again in the
  // same directory carries on from what is stored there, which is how tests get a newer record
  // than one they exported earlier.
  const Outcome r =
      Game(Args{"--headless", "--seed", "7", "--for", "60s", "--bot", "collect", "--data-dir", dataDir} + Clock(moment) + extra);
  Require(r.code == 0, "the game did not play: " + r.out);
}

TEST(SaveCommands, ARecordGoesOutAndComesBackAsItWas) {
  TempDir dir("roundtrip");
  const std::string data = dir.File("data");
  const std::string file = dir.File("my save.dhsave");
  Play(data, "2026-12-24 10:00:00");
  const nlohmann::json before = PrintedRecord(Game(Args{"--headless", "--data-dir", data} + Clock("2026-12-24 11:00:00") + Args{"--script", "-"}, "print record\n"));
  // Read after the printing run above, not before it, so anything that run saved is already part
  // of the text the export is compared with.
  const std::string stored = StoredRecord(data);
  ASSERT_FALSE(stored.empty());

  const Outcome out = Game(Args{"--export-save", file, "--data-dir", data} + Clock("2026-12-24 12:00:00"));
  ASSERT_EQ(out.code, 0) << out.out;
  EXPECT_TRUE(out.Says("exported the record of player " + before["Id"].get<std::string>())) << out.out;
  EXPECT_FALSE(out.Says("summary:")) << "the game ran: " << out.out;
  EXPECT_EQ(StoredRecord(data), stored) << "exporting changed the store";
  EXPECT_EQ(Mode(file), 0600u);
  const SaveFileRead read = ReadSaveFile(file);
  ASSERT_TRUE(read.Ok()) << read.why;
  EXPECT_EQ(read.file.record, stored) << "the record goes out enciphered, as stored";
  EXPECT_EQ(read.file.player, before["Id"]);
  EXPECT_EQ(engine::FormatDateTime(read.file.time), "2026-12-24 12:00:00");

  // With the whole directory gone, the import has to build the store afresh, and no trace of the
  // old record can make the checks below pass by itself. There is no newer record in the way
  // either, so --force is not needed.
  fs::remove_all(data);
  const Outcome in = Game({"--import-save", file, "--data-dir", data});
  ASSERT_EQ(in.code, 0) << in.out;
  EXPECT_TRUE(in.Says("imported the record of player " + before["Id"].get<std::string>())) << in.out;
  EXPECT_FALSE(in.Says("summary:")) << "the game ran: " << in.out;
  EXPECT_EQ(StoredRecord(data), stored);

  // The clock is set to the same moment as for the first print, so that a difference in the
  // members below cannot come from time having passed in the game.
  const nlohmann::json after = PrintedRecord(Game(Args{"--headless", "--data-dir", data} + Clock("2026-12-24 11:00:00") + Args{"--script", "-"}, "print record\n"));
  for (const char* member : {"Id", "NickName", "Gold", "Money", "Exp", "PlayerLevel", "GUID"}) {
    SCOPED_TRACE(member);
    EXPECT_EQ(after[member], before[member]);
  }
}

// Each file is refused with its reason, and nothing in the data directory changes.
TEST(SaveCommands, ADamagedForeignOrNewerFileIsRefused) {
  TempDir dir("refused");
  const std::string good = dir.File("good.dhsave");
  const std::string data = dir.File("data");
  Play(data, "2026-12-24 10:00:00");
  ASSERT_EQ(Game({"--export-save", good, "--data-dir", data}).code, 0);
  const std::string text = ReadAll(good);
  // A save file is a line with the format, a line of JSON, the record and a checksum line. The
  // inner search finds the end of the first line and the outer one the end of the second, so this
  // is the record's first byte.
  const size_t recordAt = text.find('\n', text.find('\n') + 1) + 1;
  // Searched from the end, because the checksum line is the last one.
  const size_t sumAt = text.rfind("sha256 ");

  // A record of another game: the same engine and file form, another save key.
  const std::string other = dir.File("other");
  // Given both when playing and when exporting, so that file is whole in itself, with a matching
  // checksum, and fails on import at deciphering alone.
  const Args otherKey = {"--set", "save_key=0123456789abcdef0123456789abcdef"};
  Play(other, "2026-12-24 10:00:00", otherKey);
  ASSERT_EQ(Game(Args{"--export-save", dir.File("other.dhsave"), "--data-dir", other} + otherKey).code, 0);

  // Changes one bit and keeps the length: 'a' (0x61) becomes 'A' (0x41), and the digit '1' (0x31)
  // becomes the control character 0x11. The byte is therefore certain to differ from what was
  // exported.
  const auto flipped = [&](size_t at) {
    std::string t = text;
    t[at] = static_cast<char>(t[at] ^ 0x20);
    return t;
  };
  // The checksum is worked out over the body, final newline included, so it matches. The refusal
  // must then come from the format number and not from damage.
  const auto newer = [&] {
    std::string body = "DumplingHouse save 2\n{\"time\":\"2027-01-01 00:00:00\",\"player\":\"1\"}\nwhatever 2 holds\n";
    return body + "sha256 " + engine::Sha256Hex(body) + "\n";
  };
  struct Case {
    const char* name;
    std::string file;
    const char* says;
  };
  // The cuts and flips are placed by the offsets above. For example, `sumAt + 20` is past the
  // seven characters of "sha256 " and lands inside the digest, and `recordAt - 10` is near the end
  // of the header line. Where the expected text is just "is damaged", the exact reason is left
  // open.
  const std::vector<Case> cases = {
      {"cut inside the header", text.substr(0, 30), "is damaged: it is cut short"},
      {"cut inside the record", text.substr(0, recordAt + 40), "is damaged"},
      {"cut by its last byte", text.substr(0, text.size() - 1), "is damaged"},
      {"a byte flipped in the header", flipped(recordAt - 10), "is damaged: its checksum does not match"},
      {"a byte flipped in the record", flipped(recordAt + 100), "is damaged: its checksum does not match"},
      {"a byte flipped in the checksum", flipped(sumAt + 20), "is damaged: its checksum does not match"},
      {"a byte flipped in the format version", flipped(std::string(SaveFile::kMagic).size()), "is damaged"},
      {"another game's save", "{\"level\": 12, \"coins\": 5000}\n", "is not a Dumpling House save file"},
      {"nothing at all", "", "is not a Dumpling House save file"},
      {"a record under another game's key", ReadAll(dir.File("other.dhsave")),
       "comes from another game: its record does not decipher with this game's save key"},
      {"a newer format", newer(), "comes from a newer version of the game: it was written in save format 2"},
  };
  // Taken once, after the last run that plays in this directory, so each refusal is measured
  // against the same text and a change made by one case would show in the next ones too.
  const std::string stored = StoredRecord(data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File("case.dhsave");
    WriteAll(file, c.file);
    const Outcome r = Game({"--import-save", file, "--data-dir", data});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << r.out;
    EXPECT_TRUE(r.Says("nothing was replaced")) << r.out;
    EXPECT_FALSE(r.Says("summary:")) << r.out;
    EXPECT_EQ(StoredRecord(data), stored);
    EXPECT_TRUE(Replaced(data).empty());
  }
  // The directory does hold a record here, so the failure can be put down to the file; the words
  // in brackets are the system's own for a missing file.
  const Outcome missing = Game({"--import-save", dir.File("no such file"), "--data-dir", data});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.Says("cannot be read (No such file or directory)")) << missing.out;
}

TEST(SaveCommands, AnImportOverANewerRecordWantsForceAndKeepsTheReplacedRecord) {
  TempDir dir("newer");
  const std::string data = dir.File("data");
  const std::string older = dir.File("older.dhsave");
  Play(data, "2026-12-24 10:00:00");
  ASSERT_EQ(Game({"--export-save", older, "--data-dir", data}).code, 0);
  Play(data, "2026-12-25 10:00:00");
  const std::string newer = StoredRecord(data);
  // Guards the rest of the test: if the second minute of play had left the same record, neither
  // the refusal nor the replacement could be told from nothing happening.
  ASSERT_NE(newer, ReadSaveFile(older).file.record);

  const Outcome refused = Game({"--import-save", older, "--data-dir", data});
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_TRUE(refused.Says("is newer than the one in " + older)) << refused.out;
  EXPECT_TRUE(refused.Says("add --force to replace it anyway")) << refused.out;
  EXPECT_EQ(StoredRecord(data), newer);
  EXPECT_TRUE(Replaced(data).empty());

  // The moment given here is what names the backup: 2026-12-25 12:00:00 becomes
  // `replaced-2026-12-25-120000.dhsave`.
  const Outcome forced = Game(Args{"--import-save", older, "--force", "--data-dir", data} + Clock("2026-12-25 12:00:00"));
  ASSERT_EQ(forced.code, 0) << forced.out;
  EXPECT_EQ(StoredRecord(data), ReadSaveFile(older).file.record);
  const std::vector<std::string> kept = Replaced(data);
  // Must stop the test when it fails, since the lines below index the first element.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::path(kept[0]).filename().string(), "replaced-2026-12-25-120000.dhsave");
  EXPECT_TRUE(forced.Says("the replaced record is kept as " + kept[0])) << forced.out;
  EXPECT_EQ(ReadSaveFile(kept[0]).file.record, newer);
  EXPECT_EQ(Mode(kept[0]), 0600u);

  // The backup is a save file like any other: it brings the newer record back, no --force needed.
  const Outcome back = Game({"--import-save", kept[0], "--data-dir", data});
  ASSERT_EQ(back.code, 0) << back.out;
  EXPECT_EQ(StoredRecord(data), newer);
}

TEST(SaveCommands, ADataDirectoryHeldByARunningGameIsLeftAlone) {
  TempDir dir("held");
  const std::string data = dir.File("data");
  const std::string file = dir.File("save.dhsave");
  Play(data, "2026-12-24 10:00:00");
  ASSERT_EQ(Game({"--export-save", file, "--data-dir", data}).code, 0);
  // Makes the stored record differ from the one in the file. An import that got past the lock
  // would then change the store, and the comparison at the end would notice.
  Play(data, "2026-12-25 10:00:00");
  const std::string stored = StoredRecord(data);
  const std::string other = dir.File("other.dhsave");

  // The test itself plays the running game by holding its lock file. `flock` locks belong to an
  // open file, so the command's own opening of the same path conflicts with this one.
  const int fd = ::open((data + "/dumpling.lock").c_str(), O_RDWR | O_CREAT, 0600);
  // Non-blocking, so a lock already held fails the test instead of hanging it. A failed open is
  // caught here too, as `flock` on -1 returns an error.
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  // The import is tried with --force to show that it overrides the age of a record but not the
  // lock.
  for (const Args& args : {Args{"--export-save", other}, Args{"--import-save", file, "--force"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Outcome r = Game(args + Args{"--data-dir", data});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(r.Says("another game is already running on the data directory")) << r.out;
  }
  ::close(fd);
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(StoredRecord(data), stored);
  EXPECT_TRUE(Replaced(data).empty());
}

void SetStored(const std::string& file, const std::string& key, const std::string& value) {
  sqlite3* db = nullptr;
  Require(sqlite3_open(file.c_str(), &db) == SQLITE_OK, "cannot open " + file);
  const std::string sql = "UPDATE prefs SET value = '" + value + "' WHERE key = '" + key + "'";
  // Exactly one row must change: an UPDATE whose key matches nothing still succeeds in SQLite, and
  // the test would go on with an undamaged record. Key and value are put in unescaped, so neither
  // may hold a single quote.
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(db) == 1;
  // Closed before the result is checked, so a failure does not leave the store open.
  sqlite3_close(db);
  Require(ok, "cannot change " + key + " in " + file);
}

// The game would load the last good copy of a record that does not load: that is what goes out.
TEST(SaveCommands, AnUnreadableRecordExportsItsLastGoodCopyOrNothing) {
  TempDir dir("unreadable");
  const std::string data = dir.File("data");
  Play(data, "2026-12-24 10:00:00");
  Play(data, "2026-12-24 11:00:00");  // this load makes the last good copy
  // The copy lives in a store of its own under a key of its own, so damaging the main record below
  // leaves it whole.
  const std::string lastGood = Stored(data + "/prefs-lastgood.db", "Player_KEPA_lastgood");
  ASSERT_FALSE(lastGood.empty());
  SetStored(data + "/prefs.db", "Player_KEPA", "%%% not a record %%%");

  const Outcome copy = Game({"--export-save", dir.File("copy.dhsave"), "--data-dir", data});
  ASSERT_EQ(copy.code, 0) << copy.out;
  EXPECT_TRUE(copy.Says("this is its last good copy")) << copy.out;
  const SaveFileRead read = ReadSaveFile(dir.File("copy.dhsave"));
  ASSERT_TRUE(read.Ok()) << read.why;
  EXPECT_EQ(read.file.record, lastGood);
  EXPECT_EQ(StoredRecord(data), "%%% not a record %%%") << "exporting set nothing aside";

  // Now both are damaged, and the command has nothing left that loads: it must fail without
  // leaving a file behind.
  SetStored(data + "/prefs-lastgood.db", "Player_KEPA_lastgood", "%%% nor this %%%");
  const Outcome none = Game({"--export-save", dir.File("none.dhsave"), "--data-dir", data});
  EXPECT_EQ(none.code, 1) << none.out;
  EXPECT_TRUE(none.Says("does not load, and neither does its last good copy")) << none.out;
  EXPECT_FALSE(fs::exists(dir.File("none.dhsave")));
}

TEST(SaveCommands, CommandLinesThatCannotWork) {
  TempDir dir("usage");
  struct Case {
    Args args;
    // 2 where the command line itself is turned down, 1 where it is well formed but the work
    // cannot be done.
    int code;
    const char* says;
  };
  // Nothing is ever played in this directory, which the "no stored record" case depends on.
  const Args data = {"--data-dir", dir.File("data")};
  // Gives the last case a record to export, so it gets as far as writing, where its target is a
  // folder and not a file.
  Play(dir.File("played"), "2026-12-24 10:00:00");
  // The first case leaves out the data directory so that --export-save stands last, with nothing
  // after it that could pass for its value.
  const std::vector<Case> cases = {
      {{"--export-save"}, 2, "--export-save needs a value"},
      {Args{"--import-save", ""} + data, 2, "--import-save wants a file"},
      {Args{"--export-save", "a", "--import-save", "b"} + data, 2, "go one at a time"},
      {Args{"--force"} + data, 2, "--force goes with --import-save"},
      {Args{"--export-save", "a", "--headless"} + data, 2, "do not start the game"},
      {Args{"--import-save", "a", "--screenshot", "x.png"} + data, 2, "do not start the game"},
      {Args{"--export-save", dir.File("out.dhsave")} + data, 1, "there is no stored record"},
      {{"--export-save", dir.Path(), "--data-dir", dir.File("played")}, 1, "cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Outcome r = Game(c.args);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_TRUE(r.Says(c.says)) << r.out;
  }
}

// Every file under `folder` but the log (each command appends to it) with what it holds.
std::map<std::string, std::string> Files(const std::string& folder) {
  // Keyed by path with whole contents as values, so comparing two of these maps shows a file
  // added, removed or changed. An empty folder does not appear.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().filename() != "dumpling.log") files[e.path().string()] = ReadAll(e.path().string());
  }
  return files;
}

// An export onto a file the game keeps in its data directory would replace what it loads next;
// each way of naming one is refused, and nothing there changes.
TEST(SaveCommands, AnExportOntoTheDataDirectorysOwnFilesIsRefused) {
  TempDir dir("own-files");
  const std::string data = dir.File("data");
  Play(data, "2026-12-24 10:00:00");
  Play(data, "2026-12-24 11:00:00");  // this load takes the day's backup
  const std::string backup = data + "/backups/daily-2026-12-24.dhsave";
  Require(fs::exists(backup) && fs::exists(data + "/server/server.db"), "the played data directory lacks its backup or server");
  fs::create_directory_symlink(data, dir.File("linked"));
  fs::create_symlink(data + "/prefs.db", dir.File("to-the-store"));
  // A relative link is resolved from the folder it lies in, so this leads to the data directory's
  // settings. It dangles, as that file does not exist: a check that first asks whether the target
  // exists would miss it.
  fs::create_symlink("data/settings.json", dir.File("to-settings-not-made-yet"));

  struct Case {
    const char* name;
    std::string target;
  };
  // Some targets exist and others do not, so the refusal cannot rest on finding a file there. The
  // roundabout path goes into `backups`, back up, into `server`, back up again, and so ends at
  // `prefs.db` in the data directory.
  const std::vector<Case> cases = {
      {"the store", data + "/prefs.db"},
      {"the store's journal", data + "/prefs.db-wal"},
      {"the store's shared memory", data + "/prefs.db-shm"},
      {"the last good copy", data + "/prefs-lastgood.db"},
      {"the last good copy's journal", data + "/prefs-lastgood.db-wal"},
      {"the log", data + "/dumpling.log"},
      {"the lock", data + "/dumpling.lock"},
      {"the settings, not there yet", data + "/settings.json"},
      {"a backup", backup},
      {"a new name among the backups", data + "/backups/mine.dhsave"},
      {"the backups folder", data + "/backups"},
      {"the game server's store", data + "/server/server.db"},
      {"the store by a roundabout path", data + "/backups/../server/.././prefs.db"},
      {"the store through a linked folder", dir.File("linked") + "/prefs.db"},
      {"a link to the store", dir.File("to-the-store")},
      {"a link to settings not made yet", dir.File("to-settings-not-made-yet")},
  };
  // Taken after both plays and before the first export; every refusal below is held against this
  // one state.
  const std::map<std::string, std::string> before = Files(data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Game({"--export-save", c.target, "--data-dir", data});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(r.Says("is one of the game's own files in the data directory")) << r.out;
    EXPECT_TRUE(r.Says("nothing was exported")) << r.out;
    EXPECT_TRUE(Files(data) == before) << "the data directory changed";
    // Files leaves the log out, so it gets its own check: it may have grown, but must not begin
    // the way a save file does. Searching backwards from position 0 tests the beginning alone.
    EXPECT_EQ(ReadAll(data + "/dumpling.log").rfind(SaveFile::kMagic, 0), std::string::npos);
  }
  // Relative to where the command runs, as a player types it.
  const Outcome relative = Game({"--export-save", "data/./prefs.db", "--data-dir", "data"}, {}, dir.Path());
  EXPECT_EQ(relative.code, 1) << relative.out;
  EXPECT_TRUE(relative.Says("is one of the game's own files")) << relative.out;
  EXPECT_TRUE(Files(data) == before);

  // A file of the player's own beside them is theirs to write.
  const Outcome mine = Game({"--export-save", data + "/my save.dhsave", "--data-dir", data});
  EXPECT_EQ(mine.code, 0) << mine.out;
  EXPECT_TRUE(ReadSaveFile(data + "/my save.dhsave").Ok());
}

// Someone else's link planted where the export's temporary would go, named after the process as a
// guess: the export goes where it was asked to, and what the link leads to stays as it was.
TEST(SaveCommands, AnExportFollowsNoLinkPlantedBesideItsFile) {
  TempDir dir("planted");
  const std::string data = dir.File("data");
  Play(data, "2026-12-24 10:00:00");
  const std::string victim = dir.File("victim");
  WriteAll(victim, "someone else's file\n");
  const std::string out = dir.File("out.dhsave");
  // `exec` keeps the shell's process id, which the link is named after.
  test_support::RunOptions o;
  o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  o.errorsIntoOutput = true;
  // In the script `$1` is the victim and `$2` the export's target, so the link is
  // `out.dhsave.tmp-` plus the shell's process id. `shift 2` drops those two, leaving the game and
  // its arguments for `exec`; the lone "sh" fills `$0`.
  const test_support::RunResult ran = test_support::Run(
      "/bin/sh", {"-c", "ln -s \"$1\" \"$2.tmp-$$\" && shift 2 && exec \"$@\"", "sh", victim, out, DUMPLING_BIN,
                  "--export-save", out, "--data-dir", data},
      o);
  const Outcome r = {ran.code, ran.out};
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadAll(victim), "someone else's file\n");
  // The export must leave a real file here: a planted link moved into place under this name would
  // still read well through it.
  EXPECT_FALSE(fs::is_symlink(out));
  const SaveFileRead read = ReadSaveFile(out);
  ASSERT_TRUE(read.Ok()) << read.why;
  EXPECT_EQ(read.file.record, StoredRecord(data));
}

}  // namespace
