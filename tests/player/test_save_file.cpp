// The save file that exports, imports and backups share: every way a file can be cut or have a
// byte altered is told apart from an intact file, a foreign file and a file of a newer format.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/crypto.h"
#include "engine/json.h"
#include "player/save_file.h"
#include "support/require.h"
#include "support/temp_dir.h"

namespace {

SaveFile Sample() {
  return SaveFile{*engine::ParseDateTime("2026-12-24 10:00:00"), "123456789",
                  engine::Base64Encode(std::string(96, '\x5a'))};
}

const char* Name(SaveFileProblem p) {
  switch (p) {
    case SaveFileProblem::None: return "None";
    case SaveFileProblem::CannotRead: return "CannotRead";
    case SaveFileProblem::NotOurs: return "NotOurs";
    case SaveFileProblem::Damaged: return "Damaged";
    case SaveFileProblem::Newer: return "Newer";
  }
  return "?";
}

// The text of a file in another format version, closed as every format is closed.
std::string InFormat(const std::string& version, const std::string& rest) {
  std::string body = SaveFile::kMagic;
  body += version;
  body += "\n";
  body += rest;
  std::string text = body;
  text += "sha256 ";
  text += engine::Sha256Hex(body);
  text += "\n";
  return text;
}

TEST(SaveFileText, ReadsBackWhatWasWritten) {
  const SaveFile file = Sample();
  const SaveFileRead read = ReadSaveFileText(file.ToText());
  ASSERT_TRUE(read.Ok()) << read.why;
  EXPECT_EQ(read.format, SaveFile::kFormat);
  EXPECT_EQ(read.file.time, file.time);
  EXPECT_EQ(read.file.player, file.player);
  EXPECT_EQ(read.file.record, file.record);

  // A record that is not Base64 (a stored text that did not load, kept as it was) survives too.
  SaveFile odd = file;
  odd.record = std::string("line one\nline two\n\0\xff", 20);
  odd.player.clear();
  const SaveFileRead oddRead = ReadSaveFileText(odd.ToText());
  ASSERT_TRUE(oddRead.Ok()) << oddRead.why;
  EXPECT_EQ(oddRead.file.record, odd.record);
}

TEST(SaveFileText, EveryCutIsDamage) {
  const std::string text = Sample().ToText();
  for (size_t length = 1; length < text.size(); ++length) {
    SCOPED_TRACE(Numbered("cut to ", static_cast<long long>(length)));
    EXPECT_STREQ(Name(ReadSaveFileText(text.substr(0, length)).problem), "Damaged");
  }
  // Nothing at all is no save file, rather than a damaged one.
  EXPECT_STREQ(Name(ReadSaveFileText("").problem), "NotOurs");
}

TEST(SaveFileText, EveryAlteredByteIsDamageOrNotOurs) {
  const std::string text = Sample().ToText();
  const size_t magic = std::string(SaveFile::kMagic).size();
  for (size_t at = 0; at < text.size(); ++at) {
    for (const unsigned char flip : {0x01, 0x80, 0xff}) {
      std::string altered = text;
      altered[at] = static_cast<char>(static_cast<unsigned char>(altered[at]) ^ flip);
      SCOPED_TRACE(Numbered("byte ", static_cast<long long>(at)) + " ^ " + std::to_string(flip));
      // Inside the first words the file no longer says whose it is.
      EXPECT_STREQ(Name(ReadSaveFileText(altered).problem), at < magic ? "NotOurs" : "Damaged");
    }
  }
}

// A header whose extra member nests arrays so deep that the header nests `depth` levels.
std::string HeaderNested(int depth) {
  const auto levels = static_cast<size_t>(depth - 1);
  return "{\"time\":\"2026-12-24 10:00:00\",\"player\":\"1\",\"more\":" + std::string(levels, '[') +
         std::string(levels, ']') + "}\nRECORD\n";
}

TEST(SaveFileText, FormatsAndForeignFiles) {
  const std::string header = "{\"time\":\"2026-12-24 10:00:00\",\"player\":\"1\"}\nRECORD\n";
  const int cap = engine::JsonMaxDepth();
  struct Case {
    const char* name;
    std::string text;
    SaveFileProblem problem;
  };
  const Case cases[] = {
      {"format 1 by hand", InFormat("1", header), SaveFileProblem::None},
      {"a newer format", InFormat("2", header), SaveFileProblem::Newer},
      // A newer format may change everything but its closing line.
      {"a newer format laid out otherwise", InFormat("17", "<whatever format 17 holds>\n"), SaveFileProblem::Newer},
      {"format 0", InFormat("0", header), SaveFileProblem::Damaged},
      {"a version that is no number", InFormat("one", header), SaveFileProblem::Damaged},
      {"no record", InFormat("1", "{\"time\":\"2026-12-24 10:00:00\",\"player\":\"1\"}\n\n"), SaveFileProblem::Damaged},
      {"a header without a time", InFormat("1", "{\"player\":\"1\"}\nRECORD\n"), SaveFileProblem::Damaged},
      {"a header that is not JSON", InFormat("1", "time=now\nRECORD\n"), SaveFileProblem::Damaged},
      {"a player id of the wrong kind", InFormat("1", "{\"time\":\"2026-12-24 10:00:00\",\"player\":1}\nR\n"),
       SaveFileProblem::Damaged},
      {"a header with more members, as deep as JSON may nest", InFormat("1", HeaderNested(cap)), SaveFileProblem::None},
      {"a header nested one level deeper", InFormat("1", HeaderNested(cap + 1)), SaveFileProblem::Damaged},
      {"a header nested 100,000 deep", InFormat("1", HeaderNested(100000)), SaveFileProblem::Damaged},
      {"another game's save", "{\"level\": 12, \"gold\": 5000}\n", SaveFileProblem::NotOurs},
      {"a picture", std::string("\x89PNG\r\n\x1a\n", 8), SaveFileProblem::NotOurs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SaveFileRead read = ReadSaveFileText(c.text);
    EXPECT_STREQ(Name(read.problem), Name(c.problem)) << read.why;
  }
  EXPECT_EQ(ReadSaveFileText(InFormat("2", header)).format, 2);
}

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Another user's link, planted where a temporary named after the process would go: the write
// must neither follow it (overwriting what it leads to) nor leave anything of its own behind.
TEST(SaveFileWrite, FollowsNoLinkPlantedBesideTheTarget) {
  const test_support::TempDir dir("save-write");
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "not yours";
  const fs::path target = dir / "out.dhsave";
  fs::create_symlink(victim, dir / ("out.dhsave.tmp-" + std::to_string(::getpid())));

  std::string error;
  ASSERT_TRUE(WriteSaveFile(target.string(), Sample(), error)) << error;
  EXPECT_EQ(ReadAll(victim), "not yours");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadAll(target), Sample().ToText());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by the owner only";
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3) << "the victim, the planted link and the save file; no temporary left";
}

}  // namespace
