// The save file of `dumpling --export-save` and `--import-save` (`ReadSaveFile`, then `ImportSave`:
// the checksum, the format, the header, the cipher, the record, the player's id), on a data
// directory that holds an older record of another player. The first byte picks the case:
//   0  the file as the input has it;
//   1  the input is everything above the closing line, which the harness writes (so the checksum
//      matches and what is behind it is reached);
//   2  the input is a player record's text: enciphered as the game stores it, exported by
//      ExportSave, then imported into another data directory;
//   3  the input is a header's player id and time and a record's text, written into a file with
//      the record enciphered and the checksum right.
// Bit 3 of the first byte is `--force`.
//
// Properties: an import either replaces the stored record with the file's record exactly (the file
// reads, its record deciphers and parses and is the header's player, and the record it replaced is
// kept as a backup) or refuses with an error line naming the file and leaves the store and the
// backups as they were; a record that loads exports (and only such a record), and its file reads
// back to the same stored text, player and time and imports back as the same record.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/tools/save_commands.h"
#include "engine/clock.h"
#include "engine/crypto.h"
#include "engine/log.h"
#include "engine/prefs_store.h"
#include "fuzz_support.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "player/save_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kNow = "2026-05-04 10:00:00";

struct Dirs {
  Dirs() {
    fuzz::Setup();
    engine::Clock::Set(*engine::ParseDateTime(kNow));
    const fs::path shm = "/dev/shm";
    std::error_code ec;
    const fs::path base = fs::is_directory(shm, ec) && ::access("/dev/shm", W_OK) == 0 ? shm : fs::temp_directory_path();
    root = (base / "dumpling-fuzz-save-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr) std::abort();
    // The record already there: another player's, saved a day before the fuzzer's clock.
    PlayerData older = PlayerData::CreatePlayerData();
    older.Id = "100000001";
    older.EndTime = engine::ParseDateTime("2026-05-03 10:00:00")->Ticks();
    DataManager records;
    stored = records.encrypt(DataManager::PlayerDataToText(older));
  }
  ~Dirs() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A data directory holding `record` as its stored record (none when empty), and nothing else.
  std::string Fresh(const std::string& name, const std::string& record) const {
    const std::string dir = root + "/" + name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    if (!record.empty()) {
      engine::SqlitePrefsStore store(dir + "/prefs.db");
      store.SetString(DataManager::kPlayerKey, record);
      store.Flush();
    }
    return dir;
  }

  std::string root;
  std::string stored;
};

// The stored record of a data directory, and how many backups it has.
struct Looked {
  std::string record;
  size_t backups = 0;
  std::string lastGood;
};

Looked Look(const std::string& dir) {
  Looked out;
  {
    engine::SqlitePrefsStore store(dir + "/prefs.db");
    out.record = store.LookupString(DataManager::kPlayerKey).value;
  }
  std::error_code ec;
  if (fs::exists(dir + "/prefs-lastgood.db", ec)) {
    engine::SqlitePrefsStore last(dir + "/prefs-lastgood.db");
    out.lastGood = last.LookupString(DataManager::kPlayerKey).value;
  }
  for (const auto& e : fs::directory_iterator(dir + "/backups", ec)) {
    (void)e;
    ++out.backups;
  }
  return out;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string Closed(std::string body) {
  const std::string sum = engine::Sha256Hex(body);
  return body + "sha256 " + sum + "\n";
}

// Whether an error line of the import names `file`.
bool Refused(const engine::LogCapture& log, const std::string& file) {
  for (const std::string& line : log.Errors())
    if (line.find("import-save: ") != std::string::npos && line.find(file) != std::string::npos) return true;
  return false;
}

// The import of `file` over the older record, with its property.
void Import(const Dirs& d, const std::string& file, bool force) {
  const std::string dir = d.Fresh("import", d.stored);
  engine::LogCapture log;
  const int code = ImportSave(dir, file, force);
  const Looked after = Look(dir);
  const std::string shown = fuzz::Shown(Slurp(file));
  if (code != 0) {
    FUZZ_CHECK(Refused(log, file), "a refused import said nothing about the file: " + shown);
    FUZZ_CHECK(after.record == d.stored, "a refused import changed the stored record: " + shown);
    FUZZ_CHECK(after.backups == 0 && after.lastGood.empty(), "a refused import left a backup behind: " + shown);
    return;
  }
  const SaveFileRead read = ReadSaveFile(file);
  FUZZ_CHECK(read.Ok(), "an import took a file that does not read (" + read.why + "): " + shown);
  DataManager records;
  const std::optional<std::string> plain = records.decrypt(read.file.record);
  const std::optional<PlayerData> record = plain ? DataManager::PlayerDataFromText(*plain) : std::nullopt;
  FUZZ_CHECK(record.has_value(), "an import took a record that does not load: " + shown);
  FUZZ_CHECK(record->Id == read.file.player, "an import took the record of player " + fuzz::Shown(record->Id) +
                                                 " from a file that names " + fuzz::Shown(read.file.player));
  FUZZ_CHECK(force || record->EndTime >= engine::ParseDateTime("2026-05-03 10:00:00")->Ticks(),
             "an import went back in time without --force: " + shown);
  FUZZ_CHECK(after.record == read.file.record, "the imported record is not the file's: " + shown);
  // The same record again replaces nothing and keeps nothing.
  const size_t kept = read.file.record == d.stored ? 0 : 1;
  FUZZ_CHECK(after.backups == kept, "the replaced record was not kept as one backup: " + shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static Dirs d;
  if (size == 0) return 0;
  const bool force = (bytes[0] & 8) != 0;
  const std::string rest(fuzz::Text(bytes + 1, size - 1));
  const std::string file = d.root + "/in.dhsave";
  switch (bytes[0] % 4) {
    case 0: Write(file, rest); break;
    case 1: Write(file, Closed(rest)); break;
    case 2: {
      DataManager records;
      const std::string stored = records.encrypt(rest);
      const std::string from = d.Fresh("export", stored);
      const std::string exported = d.root + "/out.dhsave";
      std::error_code ec;
      fs::remove(exported, ec);
      const std::optional<PlayerData> record = DataManager::PlayerDataFromText(rest);
      const int code = ExportSave(from, exported);
      FUZZ_CHECK((code == 0) == record.has_value(),
                 "export gave " + std::to_string(code) + " for the record " + fuzz::Shown(rest));
      if (!record) {
        FUZZ_CHECK(!fs::exists(exported, ec), "a record that does not load was exported: " + fuzz::Shown(rest));
        return 0;
      }
      const SaveFileRead read = ReadSaveFile(exported);
      FUZZ_CHECK(read.Ok(), "an exported file does not read back (" + read.why + "): " + fuzz::Shown(rest));
      FUZZ_CHECK(read.file.record == stored, "the exported record is not the stored text: " + fuzz::Shown(rest));
      FUZZ_CHECK(read.file.player == record->Id, "the exported file names player " + fuzz::Shown(read.file.player) +
                                                     ", the record is " + fuzz::Shown(record->Id));
      FUZZ_CHECK(engine::FormatDateTime(read.file.time) == kNow, "the exported file's time is " +
                                                                     engine::FormatDateTime(read.file.time));
      const std::string into = d.Fresh("import", d.stored);
      FUZZ_CHECK(ImportSave(into, exported, true) == 0, "an exported file does not import: " + fuzz::Shown(rest));
      const Looked after = Look(into);
      FUZZ_CHECK(after.record == stored, "the exported record imported as another text: " + fuzz::Shown(rest));
      return 0;
    }
    default: {
      FuzzedDataProvider in(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
      nlohmann::json header;
      header["time"] = in.ConsumeBool() ? std::string(kNow) : in.ConsumeRandomLengthString(24);
      header["player"] = in.ConsumeRandomLengthString(24);
      DataManager records;
      const std::string record = records.encrypt(in.ConsumeRemainingBytesAsString());
      Write(file, Closed("DumplingHouse save 1\n" +
                         header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n" + record + "\n"));
      break;
    }
  }
  Import(d, file, force);
  return 0;
}
