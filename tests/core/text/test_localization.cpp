/*
 * Covers localized text from parsing to labels. ByteReader turns lines into a dictionary,
 * LocalizationManager fills itself from the stored server copy or the shipped file, and labels and
 * the day countdown take their patterns from it. The Texts fixture sets the preferences store
 * before a test adds the manager, because loading happens at that moment. Texts that yield no
 * entries are refused both at start and on a refresh, but with different fallbacks.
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
  // The value of d holds a backslash followed by an n, not a real line end; reading turns the pair
  // into one newline. The value of c keeps its second equals sign because the line is split at the
  // first.
  const std::string lf = "// texts\na = 1\n\n\tb=2\nno equals here\nc = x = y\nd = line\\nbreak\na = 3\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += "\r\n";
    else crlf.push_back(c);
  }
  for (const std::string& text : {lf, crlf}) {
    auto dic = ByteReader(text).ReadDictionary();
    EXPECT_EQ(dic.size(), 4u);
    EXPECT_EQ(dic["a"], "3");  // a later line replaces an earlier one
    EXPECT_EQ(dic["b"], "2");
    EXPECT_EQ(dic["c"], "x = y");
    EXPECT_EQ(dic["d"], "line\nbreak");
  }
}

TEST(ByteReader, ByteOrderMarkIsNotPartOfTheFirstKey) {
  // The literal is split after the mark because a hex escape takes in all hex digits that follow:
  // joined up, the a of the first key would become part of the last escape.
  for (const char* text : {"\xEF\xBB\xBF" "a = 1\nb = 2", "\xEF\xBB\xBF" "a = 1\r\nb = 2\r\n"}) {
    auto dic = ByteReader(text).ReadDictionary();
    // Checked before the lookup below, since operator[] would insert a missing key and change the
    // size.
    EXPECT_EQ(dic.size(), 2u);
    EXPECT_EQ(dic["a"], "1");
  }
}

TEST(ByteReader, ReadLineStopsAtTheEnd) {
  ByteReader r("one\r\n\r\ntwo");
  EXPECT_EQ(r.ReadLine(), "one");
  // The empty line between the two is skipped, not returned as an empty string.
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
  EXPECT_EQ(log.Errors().size(), 2u);
  EXPECT_EQ(log.Errors()[0], "can not find key in zhhans.txt, key : nope");
  // A key with an empty value is shown like a missing one, as the key itself.
  EXPECT_EQ(lang->GetStringFormat("empty", {1}), "empty");
}

TEST_F(Texts, StoredServerCopyIsUsedAtTheNextStart) {
  store.SetString(LocalizationManager::kTextName, "offline_time = 新的{0}");
  auto* lang = node->AddComponent<LocalizationManager>();
  EXPECT_EQ(lang->GetStringFormat("offline_time", {5}), "新的5");
  lang->SwitchAudit();
  EXPECT_NE(lang->GetString("offline_time"), "新的{0}");
}

// A stored copy with no text in it would blank every label at every start.
TEST_F(Texts, AStoredCopyWithoutTextsGivesWayToTheShippedFile) {
  // Added while the store is still empty; the loop then calls Init again to replay a start with
  // each bad copy.
  auto* lang = node->AddComponent<LocalizationManager>();
  for (const char* empty : {"", "\n\r\n", "// only a comment\n", "no equals sign"}) {
    SCOPED_TRACE(testing::PrintToString(empty));
    // Set again in each pass, because Init deletes a copy that yields no entries.
    store.SetString(LocalizationManager::kTextName, empty);
    engine::Log::ClearCaptured();
    lang->Init();
    EXPECT_TRUE(lang->HasKey("offline_time"));
    EXPECT_TRUE(log.Contains("服务器下发的文本没有内容，已删除并改用包内文本 zhhans", engine::LogLevel::Error));
    EXPECT_FALSE(store.HasKey(LocalizationManager::kTextName));
  }
}

TEST_F(Texts, ARefreshWithoutTextsKeepsTheCurrentOnes) {
  auto* lang = node->AddComponent<LocalizationManager>();
  lang->RefreshDic("k = 值");
  // Unlike a start, a refresh does not go back to the shipped file: the texts already in memory
  // stay, so k keeps its value.
  lang->RefreshDic("");
  EXPECT_EQ(lang->GetString("k"), "值");
  EXPECT_TRUE(log.Contains("服务器下发的文本没有内容，保留当前文本", engine::LogLevel::Error));
}

TEST_F(Texts, AStoredCopyWithAByteOrderMarkReads) {
  store.SetString(LocalizationManager::kTextName, "\xEF\xBB\xBF" "offline_time = 新的{0}");
  auto* lang = node->AddComponent<LocalizationManager>();
  EXPECT_EQ(lang->GetStringFormat("offline_time", {5}), "新的5");
}

}  // namespace

#include "core/text/ui_localize.h"
#include "core/util/utils.h"
#include "engine/label.h"

namespace {

TEST_F(Texts, LabelsWithAKeyShowItsTextWhenTheyStart) {
  auto* lang = node->AddComponent<LocalizationManager>();
  lang->RefreshDic("hello = 你好");
  engine::Node* labelNode = eng.CreateNode("Title");
  auto* label = labelNode->AddComponent<engine::Label>();
  auto* localize = labelNode->AddComponent<UILocalize>();
  localize->LanguageKey = "hello";
  // The label gets its text when the component starts, which this first tick brings about.
  // LanguageKey therefore has to be set before it.
  eng.Tick(0.016f);
  EXPECT_EQ(label->text(), "你好");
}

TEST_F(Texts, DayCountDownUsesTheLocalizedPattern) {
  auto* lang = node->AddComponent<LocalizationManager>();
  lang->RefreshDic("qrmb_5 = {0}天{1}小时");
  struct Case { int s; const char* text; };
  // Exactly 86400 seconds still shows as 0 days 24 hours, while 90000 is 86400 + 3600 and gives 1
  // day 1 hour. 3599 is one second short of an hour and is rounded down to 0.
  for (const Case& c : {Case{86400, "0天24小时"}, Case{90000, "1天1小时"}, Case{3599, "0天0小时"}}) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(TimeUtils::GetDayCountDownTime(c.s), c.text);
  }
}

}  // namespace
