/*
 * Runs the SQLite preference store against real files in a temporary folder: plain use, reopening,
 * values of the wrong kind, and files that are foreign, damaged, cut short or read-only. Many
 * tests open a store in an inner block, so that its destructor saves and closes the file before
 * the next step edits it raw or opens it again. Trouble is judged from three sides: what the store
 * answers, what a LogCapture holds, and how many set-aside files lie in the folder. The last test
 * holds the in-memory store to the same rules about kinds.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/log.h"
#include "engine/prefs_store.h"
#include "support/temp_dir.h"
#include "support/without_write_access.h"

namespace {

namespace fs = std::filesystem;

class SqliteStore : public ::testing::Test {
 protected:
  // Only the path is made here, not the file, so each test decides what the store finds there:
  // nothing, a foreign file or a damaged database.
  void SetUp() override {
    path = (dir / "prefs.db").string();
  }
  test_support::TempDir dir{"prefs"};
  std::string path;
};

TEST_F(SqliteStore, ValuesSurviveReopenOnlyOnceFlushed) {
  {
    engine::SqlitePrefsStore store(path);
    ASSERT_TRUE(store.IsOpen());
    store.SetInt("sound", 1);
    store.SetString("Player_KEPA", "committed");
    store.Flush();
    // Left unflushed, so the reopened store below can have this value only through the destructor.
    store.SetString("Player_KEPA", "pending");
    EXPECT_EQ(store.GetString("Player_KEPA"), "pending");  // reads see the open transaction
  }
  // The destructor flushes, as a normal exit does.
  engine::SqlitePrefsStore store(path);
  EXPECT_EQ(store.GetInt("sound"), 1);
  EXPECT_EQ(store.GetString("Player_KEPA"), "pending");
}

TEST_F(SqliteStore, KindsDoNotMixAndMissingKeysGiveDefaults) {
  engine::SqlitePrefsStore store(path);
  store.SetInt("n", 5);
  store.SetString("t", "饺子");
  // Nothing is converted between kinds: "n" holds the integer 5, yet reading it as text gives the
  // caller's default, and reading the text under "t" as an integer gives -1.
  EXPECT_EQ(store.GetString("n", "def"), "def");
  EXPECT_EQ(store.GetInt("t", -1), -1);
  EXPECT_EQ(store.GetString("t"), "饺子");
  EXPECT_TRUE(store.HasKey("n"));
  EXPECT_FALSE(store.HasKey("absent"));
  EXPECT_EQ(store.GetInt("absent", 9), 9);
  store.DeleteKey("n");
  EXPECT_FALSE(store.HasKey("n"));
  // Empty text is a stored value and not an absence, so the default "x" must not come back.
  store.SetString("empty", "");
  EXPECT_TRUE(store.HasKey("empty"));
  EXPECT_EQ(store.GetString("empty", "x"), "");
}

TEST_F(SqliteStore, AFileThatIsNotADatabaseIsSetAsideNotOverwritten) {
  { std::ofstream(path) << "this is not sqlite, but it is someone's file"; }
  // The capture has to exist before the store, because the set-aside happens and is logged in the
  // store's constructor.
  engine::LogCapture log;
  engine::SqlitePrefsStore store(path);
  EXPECT_TRUE(store.IsOpen());
  EXPECT_TRUE(log.Contains("moved aside", engine::LogLevel::Error));
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find("prefs.db.unreadable-") == 0) ++aside;
  EXPECT_EQ(aside, 1);
  // The path now leads to a new, working database, while the foreign file waits under its other
  // name.
  store.SetInt("k", 1);
  store.Flush();
  EXPECT_EQ(store.GetInt("k"), 1);
}

// Writes one row the way another program (or an older build) might have, bypassing the store.
void RawExec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // ASSERT_EQ returns from this helper only, not from the test that called it, and needs the
  // function to return void.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  // sqlite3_exec allocates the message. It stays null on success, and sqlite3_free does nothing
  // with null.
  sqlite3_free(err);
  sqlite3_close(db);
}

// Counts incidents rather than files: a database set aside together with its "-wal" log adds one,
// because names holding "-wal" are passed over.
int CountAside(const fs::path& dir) {
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find("prefs.db.unreadable-") == 0 &&
        e.path().filename().string().find("-wal") == std::string::npos)
      ++aside;
  return aside;
}

// One stored value and the answer it must give. For the wrong kinds, `value` is what the lookup
// still hands back: the integer 5 as "5", a blob byte for byte, NULL as empty text.
struct LookupCase {
  const char* name;
  const char* stored;  // SQL literal, or nullptr for no row
  engine::PrefsStatus status;
  std::string value;
};

class SqliteLookup : public SqliteStore, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SqliteLookup, TellsMissingFromNotTextFromText) {
  { engine::SqlitePrefsStore create(path); }
  if (GetParam().stored)
    RawExec(path, std::string("INSERT INTO prefs (key, value) VALUES ('k', ") + GetParam().stored + ")");
  // Opened only after the raw insert. The first store was there to create the file with its table,
  // and is closed by now.
  engine::SqlitePrefsStore store(path);
  const engine::PrefsText found = store.LookupString("k");
  EXPECT_EQ(found.status, GetParam().status);
  EXPECT_EQ(found.value, GetParam().value);
  // The simple reading keeps its old meaning: the text, or the default for anything else.
  EXPECT_EQ(store.GetString("k", "def"), found.Found() ? GetParam().value : "def");
}

// The blob's expected text is built with an explicit length of 3, because its last byte is zero
// and a plain C string would end before it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SqliteLookup,
    ::testing::Values(LookupCase{"Text", "'饺子'", engine::PrefsStatus::Found, "饺子"},
                      LookupCase{"EmptyText", "''", engine::PrefsStatus::Found, ""},
                      LookupCase{"NoRow", nullptr, engine::PrefsStatus::Missing, ""},
                      LookupCase{"Integer", "5", engine::PrefsStatus::WrongKind, "5"},
                      LookupCase{"Real", "2.5", engine::PrefsStatus::WrongKind, "2.5"},
                      LookupCase{"Blob", "x'41ff00'", engine::PrefsStatus::WrongKind, std::string("A\xff\0", 3)},
                      LookupCase{"Null", "NULL", engine::PrefsStatus::WrongKind, ""}),
    [](const auto& p) { return std::string(p.param.name); });

// Pages of a closed store zeroed one at a time, as a failing disk or a stray write would leave
// them: whatever the damage, the store never answers "missing" for a key while keeping the damaged
// file, and saving works again by the second try.
TEST_F(SqliteStore, DamageFoundAfterOpenIsNotAMissingKeyAndSavingRecovers) {
  const std::string big(9000, 'b');  // spans overflow pages
  {
    engine::SqlitePrefsStore store(path);
    store.SetString("Player_KEPA", big);
    for (int i = 0; i < 200; ++i) store.SetString("key" + std::to_string(i), std::string(40, 'a' + i % 26));
    store.SetInt("sound", 1);
    ASSERT_TRUE(store.Flush());
  }
  // The sound copy lies in the same folder as the store, so the clean-up in each round has to
  // spare it by name.
  const fs::path pristine = dir / "pristine";
  fs::copy_file(path, pristine);
  const auto pages = fs::file_size(pristine) / 4096;
  ASSERT_GE(pages, 4u);
  // Reading first finds damage in a query; writing first finds it in the write or the commit
  // (before, such a store never saved again, logging only "malformed" commits).
  for (const bool readFirst : {true, false}) {
    for (uintmax_t page = 0; page < pages; ++page) {
      SCOPED_TRACE((readFirst ? "read first, page " : "write first, page ") + std::to_string(page));
      // Set-aside files from an earlier round would add to CountAside, which must speak for this
      // round alone.
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != pristine) fs::remove(e.path());
      fs::copy_file(pristine, path);
      {
        // Opening for both reading and writing keeps the other pages; opening for output alone
        // would empty the file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(page * 4096));
        const std::string zeros(4096, '\0');
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      }
      engine::LogCapture log;
      {
        engine::SqlitePrefsStore store(path);
        ASSERT_TRUE(store.IsOpen());
        if (readFirst) {
          for (const char* key : {"Player_KEPA", "key7", "key150"}) {
            const engine::PrefsText found = store.LookupString(key);
            // "Missing" is a true answer only once the damaged file has been set aside and a new
            // one stands in its place.
            if (found.status == engine::PrefsStatus::Missing) {
              EXPECT_EQ(CountAside(dir), 1) << key;
            }
          }
        }
        store.SetString("key150", "after damage");
        // A commit that fails must have set the file aside. The value is then set again, and this
        // second flush has to succeed.
        if (!store.Flush()) {
          EXPECT_EQ(CountAside(dir), 1);
          store.SetString("key150", "after damage");
          EXPECT_TRUE(store.Flush());
        }
      }
      // Being set aside is not required: a zeroed page that none of these calls touch can go
      // unnoticed. If it does happen, it must be logged as an error.
      if (CountAside(dir) > 0) {
        EXPECT_TRUE(log.Contains("moved aside", engine::LogLevel::Error));
      }
      engine::SqlitePrefsStore reopened(path);
      EXPECT_EQ(reopened.GetString("key150"), "after damage");
    }
  }
}

TEST_F(SqliteStore, ValuesThatStillReadAreKeptWhenTheFileIsSetAside) {
  {
    engine::SqlitePrefsStore store(path);
    store.SetInt("sound", 1);
    store.SetString("Version_KEPA_text", "v");
    ASSERT_TRUE(store.Flush());
  }
  // A file cut short: its header claims more pages than there are, and the last row's overflow
  // pages are gone. SQLite refuses such a file whole; the rows before the cut are still good.
  RawExec(path, "INSERT INTO prefs (key, value) VALUES ('zz', '" + std::string(20000, 'z') + "')");
  fs::resize_file(path, fs::file_size(path) - 4096);
  engine::LogCapture log;
  engine::SqlitePrefsStore store(path);
  // Either of the other two answers will do for the row that was cut; only a claim to have found
  // it would be wrong.
  EXPECT_NE(store.LookupString("zz").status, engine::PrefsStatus::Found);
  EXPECT_EQ(CountAside(dir), 1);
  EXPECT_EQ(store.GetInt("sound"), 1);
  EXPECT_EQ(store.GetString("Version_KEPA_text"), "v");
  EXPECT_TRUE(log.Contains("values kept from the damaged file"));
}

TEST_F(SqliteStore, AReadOnlyStoreIsPlayedFromMemoryAndLeftAsItWas) {
  {
    engine::SqlitePrefsStore store(path);
    store.SetString("Player_KEPA", "progress");
    store.SetInt("sound", 1);
  }
  ::chmod(path.c_str(), 0444);
  // SQLite keeps its log files beside the database, so the folder is closed to writing as well as
  // the file.
  WithoutWriteAccess(dir, [&] {
    engine::LogCapture log;
    engine::SqlitePrefsStore store(path);
    EXPECT_TRUE(store.ReadOnly());
    EXPECT_EQ(store.GetString("Player_KEPA"), "progress");
    EXPECT_EQ(store.GetInt("sound"), 1);
    for (int i = 0; i < 3; ++i) {
      store.SetString("Player_KEPA", "played " + std::to_string(i));
      EXPECT_TRUE(store.Flush());
    }
    EXPECT_EQ(store.GetString("Player_KEPA"), "played 2");
    // Three saves have reported success by now, and the log still holds a single error: the
    // trouble is told once, not at every flush.
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Contains("can only be read", engine::LogLevel::Error));
  });
  engine::SqlitePrefsStore store(path);
  EXPECT_EQ(store.GetString("Player_KEPA"), "progress");
}

TEST_F(SqliteStore, ARenameThatFailsIsNotReportedAsMovedAside) {
  const std::string content = "not sqlite, and the folder cannot be written";
  { std::ofstream(path) << content; }
  WithoutWriteAccess(dir, [&] {
    engine::LogCapture log;
    engine::SqlitePrefsStore store(path);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(log.Contains("moved aside to"));
    EXPECT_TRUE(log.Contains("cannot be moved aside", engine::LogLevel::Error));
    // Even a store that could not open its file keeps values for the session, so the game can go
    // on.
    store.SetInt("k", 1);
    EXPECT_EQ(store.GetInt("k"), 1);
  });
  std::ifstream in(path, std::ios::binary);
  // The buffer is 16 bytes longer than the content, so anything added to the file's end would show
  // up in the comparison.
  std::string left(content.size() + 16, '\0');
  in.read(left.data(), static_cast<std::streamsize>(left.size()));
  left.resize(static_cast<size_t>(in.gcount()));
  EXPECT_EQ(left, content);
  EXPECT_EQ(CountAside(dir), 0);
}

TEST(MemoryStore, BehavesLikeTheFileStore) {
  engine::MemoryPrefsStore store;
  store.SetInt("a", 1);
  store.SetString("b", "x");
  EXPECT_EQ(store.GetInt("b", 7), 7);
  EXPECT_EQ(store.GetString("a", "d"), "d");
  EXPECT_TRUE(store.Flush());
  EXPECT_EQ(store.Flushes(), 1);
  EXPECT_EQ(store.LookupString("a").status, engine::PrefsStatus::WrongKind);
  EXPECT_EQ(store.LookupString("b").status, engine::PrefsStatus::Found);
  EXPECT_EQ(store.LookupString("c").status, engine::PrefsStatus::Missing);
}

}  // namespace
