/*
 * Tests the path from raw text to displayed string: ByteReader splits "key = value" lines into a
 * dictionary, and LocalizationManager looks keys up in it and fills in placeholders. The reader
 * tests need no setup. The Texts fixture installs an in-memory preferences store first, because
 * the manager consults the stored server copy as soon as it is added to a node.
 */
#include <gtest/gtest.h>

#include "core/text/byte_reader.h"
#include "core/text/localization_manager.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"

namespace {

TEST(ByteReader, LineEndsBlanksAndCommentsReadAlike) {
  const std::string lf = "// texts\na = 1\n\n\tb=2\nno equals here\nc = x = y\nd = line\\nbreak\na = 3\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += "\r\n";
    else crlf.push_back(c);
  }
  for (const std::string& text : {lf, crlf}) {
    auto dic = ByteReader(text).ReadDictionary();
    // The entries are a, b, c and d: the comment, the blank line and the line without an equals
    // sign add none.
    EXPECT_EQ(dic.size(), 4u);
    EXPECT_EQ(dic["a"], "3");  // a later line replaces an earlier one
    EXPECT_EQ(dic["b"], "2");
    EXPECT_EQ(dic["c"], "x = y");
    EXPECT_EQ(dic["d"], "line\nbreak");
  }
}

TEST(ByteReader, ReadLineStopsAtTheEnd) {
  ByteReader r("one\r\n\r\ntwo");
  EXPECT_EQ(r.ReadLine(), "one");
  EXPECT_EQ(r.ReadLine(), "two");
  EXPECT_FALSE(r.ReadLine().has_value());
}

class Texts : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::PrefsStore::SetCurrent(&store);
    node = eng.CreateNode("Lang");
  }
  void TearDown() override { engine::PrefsStore::SetCurrent(nullptr); }
  engine::MemoryPrefsStore store;
  engine::Engine eng;
  engine::Node* node = nullptr;
  engine::LogCapture log;
};

TEST_F(Texts, ShippedTextsLoadAndFormat) {
  auto* lang = node->AddComponent<LocalizationManager>();
  ASSERT_TRUE(lang->HasKey("offline_time"));
  const std::string text = lang->GetStringFormat("offline_time", {30});
  EXPECT_NE(text.find("30"), std::string::npos) << text;
  EXPECT_EQ(text.find("{0"), std::string::npos) << text;
}

TEST_F(Texts, MissingKeysShowAsTheKeyAndAreLoggedEachTime) {
  auto* lang = node->AddComponent<LocalizationManager>();
  lang->RefreshDic("k = 值\nempty =\n");
  EXPECT_EQ(lang->GetString("k"), "值");
  EXPECT_EQ(lang->GetString("nope"), "nope");
  EXPECT_EQ(lang->GetString("nope"), "nope");
  // Two reads of the same missing key give two errors, so a miss is not silenced after its first
  // report.
  EXPECT_EQ(log.Errors().size(), 2u);
  EXPECT_EQ(log.Errors()[0], "can not find key in zhhans.txt, key : nope");
  EXPECT_EQ(lang->GetStringFormat("empty", {1}), "empty");
}

TEST_F(Texts, StoredServerCopyIsUsedAtTheNextStart) {
  // Stored before the component is added, since adding it is what loads the texts.
  store.SetString(LocalizationManager::kTextName, "offline_time = 新的{0}");
  auto* lang = node->AddComponent<LocalizationManager>();
  EXPECT_EQ(lang->GetStringFormat("offline_time", {5}), "新的5");
  lang->SwitchAudit();
  EXPECT_NE(lang->GetString("offline_time"), "新的{0}");
}

}  // namespace
