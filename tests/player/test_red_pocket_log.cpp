// The cash log stays small: credits fold into the day's entry of their source, withdrawals keep
// their own entries, old days go, and each day's sums stay what they were.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/types/reward_types.h"
#include "player/red_pocket_log.h"
#include "support/game_fixture.h"

namespace {

// The log stores its source as a plain int, so the enum values are converted once here.
constexpr int kEating = static_cast<int>(EGetMoneyType::Eating);
constexpr int kTask = static_cast<int>(EGetMoneyType::Task);
constexpr int kWithDraw = static_cast<int>(EGetMoneyType::WithDraw);

// The optional is dereferenced unchecked, so the text must be a readable date-time.
engine::DateTime At(const std::string& moment) { return *engine::ParseDateTime(moment); }

// A credit (amount >= 0) or a withdrawal (amount < 0) at a moment.
struct Step {
  const char* moment;
  float amount;
  int type;
};

// `before` and `after` list entries in log order, which is part of what is compared. An entry
// keeps the place of its first credit when later ones fold into it.
struct LogCase {
  const char* name;
  int keepDays;
  std::vector<RedPocketRecord> before;  // the log as loaded
  std::vector<Step> steps;
  std::vector<RedPocketRecord> after;
};

// Sizes are asserted first so the index stays in range for both lists. Amounts are compared
// exactly, which works because the cases use whole numbers that a float can hold.
void ExpectLog(const std::vector<RedPocketRecord>& got, const std::vector<RedPocketRecord>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].Time, want[i].Time);
    EXPECT_EQ(got[i].Rmb, want[i].Rmb);
    EXPECT_EQ(got[i].RedPocketType, want[i].RedPocketType);
  }
}

// keepDays counts days before today: with 3, on 2026-05-04, the entries of 05-01 stay and 04-30
// goes. In the last case 16777000 + 1000 would pass 16777216, beyond which a float no longer holds
// every whole number, so a second entry begins.
TEST(RedPocketLogRules, AddingFoldsCreditsAndKeepsWithdrawals) {
  const std::vector<LogCase> cases = {
      {"credits of one source on one day fold", 90, {},
       {{"2026-05-04 10:00:00", 10, kEating}, {"2026-05-04 23:59:59", 5, kEating}},
       {{"2026-05-04", 15, kEating}}},
      {"interleaved sources keep one entry each", 90, {},
       {{"2026-05-04 10:00:00", 10, kEating}, {"2026-05-04 10:00:01", 3, kTask},
        {"2026-05-04 10:00:02", 5, kEating}, {"2026-05-04 10:00:03", 1, kTask}},
       {{"2026-05-04", 15, kEating}, {"2026-05-04", 4, kTask}}},
      {"each withdrawal is an entry of its own", 90, {},
       {{"2026-05-04 10:00:00", 10, kEating}, {"2026-05-04 11:00:00", -7, kWithDraw},
        {"2026-05-04 12:00:00", 5, kEating}, {"2026-05-04 13:00:00", -7, kWithDraw}},
       {{"2026-05-04", 15, kEating}, {"2026-05-04", -7, kWithDraw}, {"2026-05-04", -7, kWithDraw}}},
      {"a new day starts new entries", 90, {{"2026-05-03", 8, kEating}},
       {{"2026-05-04 00:00:00", 5, kEating}},
       {{"2026-05-03", 8, kEating}, {"2026-05-04", 5, kEating}}},
      {"days before the kept ones go when a day begins", 3,
       {{"2026-04-30", 1, kEating}, {"2026-05-01", 2, kEating}, {"2026-05-01", -1, kWithDraw}},
       {{"2026-05-04 08:00:00", 5, kEating}},
       {{"2026-05-01", 2, kEating}, {"2026-05-01", -1, kWithDraw}, {"2026-05-04", 5, kEating}}},
      {"a sum past exact whole numbers starts another entry", 90, {},
       {{"2026-05-04 10:00:00", 16777000, kEating}, {"2026-05-04 10:00:01", 1000, kEating}},
       {{"2026-05-04", 16777000, kEating}, {"2026-05-04", 1000, kEating}}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RedPocketRecord> log = c.before;
    for (const Step& s : c.steps) {
      // The sign picks the call. AddSpend takes a positive amount and writes it to the log as a
      // negative one, hence the minus here.
      if (s.amount >= 0) RedPocketLog::AddCredit(log, At(s.moment), s.amount, s.type, c.keepDays);
      else RedPocketLog::AddSpend(log, At(s.moment), -s.amount, s.type, c.keepDays);
    }
    ExpectLog(log, c.after);
  }
}

// Folding reaches across other entries: 1, 3 and 4 from eating become one 8 at the first one's
// place, though a task credit and a withdrawal lie between them. With keepDays 2 the 05-01 entry
// goes, while days that cannot be read have no age and stay.
TEST(RedPocketLogRules, TidyingALoadedLogFoldsAndAges) {
  const std::vector<LogCase> cases = {
      {"one entry per credit from an older build", 90,
       {{"2026-05-03", 1, kEating}, {"2026-05-03", 2, kTask}, {"2026-05-03", 3, kEating},
        {"2026-05-03", -5, kWithDraw}, {"2026-05-03", 4, kEating}, {"2026-05-04", 1, kEating},
        {"2026-05-04", 2, kEating}},
       {},
       {{"2026-05-03", 8, kEating}, {"2026-05-03", 2, kTask}, {"2026-05-03", -5, kWithDraw},
        {"2026-05-04", 3, kEating}}},
      {"old days go, unreadable days stay", 2,
       {{"2026-05-01", 1, kEating}, {"garbled", 2, kEating}, {"", 3, kTask}, {"2026-05-02", 4, kEating},
        {"2026-05-02", 5, kEating}},
       {},
       {{"garbled", 2, kEating}, {"", 3, kTask}, {"2026-05-02", 9, kEating}}},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RedPocketRecord> log = c.before;
    RedPocketLog::Tidy(log, At("2026-05-04 10:00:00"), c.keepDays);
    ExpectLog(log, c.after);
  }
}

class RedPocketLogPlay : public GameFixture {};

TEST_F(RedPocketLogPlay, AYearOfBusyPlayKeepsTheRecordSmallAndTheDaysSums) {
  PlayerData& p = NewPlayer();
  HostReports::Install(nullptr);  // a year of reports would only fill the recording host
  p.RedRecordList.clear();
  // Read from the settings rather than written out, so the checks below follow whatever table is
  // loaded.
  const int keepDays = RedPocketLog::KeepDays();
  const engine::DateTime start = At("2026-01-01 00:00:00");
  // Every source that pays cash, the meals far more often than the rest.
  const std::vector<EGetMoneyType> sources = {
      EGetMoneyType::LevelUp, EGetMoneyType::Task, EGetMoneyType::Roulette, EGetMoneyType::Sign,
      EGetMoneyType::Board, EGetMoneyType::Clock, EGetMoneyType::Seven, EGetMoneyType::DailyBenifit,
      EGetMoneyType::Event};
  // A fixed seed gives the same year on every run, so a failure can be repeated.
  std::mt19937 rng(9);
  std::map<std::string, int64_t> credited;  // day -> sum of its credits
  std::map<std::string, int> withdrawals;   // day -> number of withdrawals
  const int64_t money = p.Money;
  int64_t expectedMoney = money;
  constexpr int kDays = 365;
  constexpr int kCreditsPerDay = 2000;  // a 24-hour busy day pays about 6,700 times: scaled down
  for (int day = 0; day < kDays; ++day) {
    for (int i = 0; i < kCreditsPerDay; ++i) {
      // The last credit comes at 1999 * 40 = 79960 seconds, or 22:12:40, so a day's credits never
      // spill into the next date.
      engine::Clock::Set(start.AddDays(day).AddSeconds(i * 40.0));
      // About seven credits in eight are meals; the rest are spread over the nine other sources.
      const EGetMoneyType type = rng() % 8 != 0 ? EGetMoneyType::Eating : sources[rng() % sources.size()];
      // From 1 to 300. Even 2000 credits of 300 make 600000 a day, far below the float limit, so
      // no source needs a second entry and the sums stay exact.
      const int64_t amount = 1 + static_cast<int64_t>(rng() % 300);
      p.AddMoney(amount, type);
      credited[engine::FormatDate(engine::Clock::Now())] += amount;
      expectedMoney += amount;
      // True at i = 899 and i = 1799, well after the day's credits have covered the 3000.
      if (i % 900 == 899) {  // two withdrawals a day
        p.UseMoney(3000.0f, EGetMoneyType::WithDraw);
        ++withdrawals[engine::FormatDate(engine::Clock::Now())];
        expectedMoney -= 3000;
      }
    }
  }
  EXPECT_EQ(p.Money, expectedMoney);

  // Every source pays every day here, so this is the most the kept days can hold: about twelve
  // entries a day. (Enciphered and in Base64 the stored text is a third larger.)
  const std::string text = DataManager::PlayerDataToText(p);
  EXPECT_LT(text.size(), 64u * 1024u) << p.RedRecordList.size() << " log entries";

  // The clock still stands on the last simulated day, so this is the oldest date that should
  // remain, itself included.
  const std::string firstKept = engine::FormatDate(engine::Clock::Now().Date().AddDays(-keepDays));
  std::map<std::string, int64_t> logged;
  std::map<std::string, int> loggedWithdrawals;
  std::map<std::pair<std::string, int>, int> creditEntries;
  for (const RedPocketRecord& e : p.RedRecordList) {
    // The sign tells the two kinds apart: credits are summed and counted by day and source,
    // withdrawals only counted, as each must still be whole.
    if (e.Rmb >= 0) {
      logged[e.Time] += static_cast<int64_t>(e.Rmb);
      ++creditEntries[{e.Time, e.RedPocketType}];
    } else {
      EXPECT_EQ(e.Rmb, -3000.0f);
      ++loggedWithdrawals[e.Time];
    }
  }
  // Folding has to leave one credit entry per source and day; a second would mean a credit missed
  // its entry.
  for (const auto& [key, count] : creditEntries) EXPECT_EQ(count, 1) << key.first << " source " << key.second;
  int keptDays = 0;
  for (const auto& [day, sum] : credited) {
    SCOPED_TRACE(day);
    // Dates written year first with leading zeros sort as text in calendar order, so a string
    // comparison is enough.
    if (day < firstKept) {
      EXPECT_FALSE(logged.contains(day)) << "older than the kept days";
      continue;
    }
    ++keptDays;
    // A day missing from the log reads as 0 here and fails against its sum. The same holds for the
    // withdrawals below.
    EXPECT_EQ(logged[day], sum);
    EXPECT_EQ(loggedWithdrawals[day], withdrawals[day]);
  }
  // The kept days plus today. This also proves the comparisons above ran for the full span and
  // were not skipped.
  EXPECT_EQ(keptDays, keepDays + 1);
}

TEST_F(RedPocketLogPlay, TheKeptDaysComeFromTheSettings) {
  struct Case {
    const char* setting;  // nullptr: no row
    int kept;             // days before today that remain
    bool logged;
  };
  // A missing row falls back to 90 quietly. "0" and "many" also give 90, but with an error naming
  // the setting.
  for (const Case& c : {Case{"5", 5, false}, Case{nullptr, 90, false}, Case{"0", 90, true}, Case{"many", 90, true}}) {
    SCOPED_TRACE(c.setting ? c.setting : "no row");
    // Reloads the tables, so the previous case's setting or emptied Config table does not carry
    // over.
    TableManager::Init();
    if (c.setting) SetConfig("RedRecordKeepDays", c.setting);
    else SetTable("Config", "[]");
    // A new capture for each case, so an error logged for one setting is not counted for the next.
    engine::LogCapture capture;
    PlayerData& p = NewPlayer();
    p.RedRecordList.clear();
    // 121 days, one credit each, is more than the 91 entries the longest case may keep, so old
    // days must be dropped in all four.
    for (int day = 0; day <= 120; ++day) {
      engine::Clock::Set(At("2026-01-01 12:00:00").AddDays(day));
      p.AddMoney(1, EGetMoneyType::Eating);
    }
    ASSERT_FALSE(p.RedRecordList.empty());
    EXPECT_EQ(p.RedRecordList.size(), static_cast<size_t>(c.kept + 1));
    // The last day is 2026-05-01, so with 5 kept days six entries remain and the oldest is
    // 2026-04-26.
    EXPECT_EQ(p.RedRecordList.front().Time, engine::FormatDate(engine::Clock::Now().AddDays(-c.kept)));
    EXPECT_EQ(capture.Contains("RedRecordKeepDays", engine::LogLevel::Error), c.logged);
  }
}

TEST_F(RedPocketLogPlay, ALogFromAnOlderBuildLoadsFolded) {
  PlayerData& p = NewPlayer();
  p.RedRecordList.clear();
  float sum = 0;
  for (int i = 0; i < 500; ++i) {
    // Written straight into the list, because AddMoney would fold the credits at once and leave
    // nothing for the load to do.
    p.RedRecordList.push_back({"2026-05-04", static_cast<float>(i % 7), kEating});
    sum += static_cast<float>(i % 7);
  }
  data->SavePlayerData();
  data->Init();
  // The 500 entries share one day and one source, so loading leaves a single entry with their sum:
  // 71 rounds of 21, plus 0 + 1 + 2, is 1494.
  ASSERT_EQ(Player().RedRecordList.size(), 1u);
  EXPECT_EQ(Player().RedRecordList[0].Rmb, sum);
}

}  // namespace
