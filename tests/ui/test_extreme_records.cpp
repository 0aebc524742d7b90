// Saved records at the limits of their numbers: balances at the 64-bit edge, counters at the int
// edge, moments at the start and end of time. Each is stored, loaded the way a start does, played
// for a minute with every pickup taken, every rule that moves its numbers run and every popup
// tapped through. Nothing may wrap: the balances stay at their limit, and under the sanitizer
// build no operation may overflow.
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>

#include "player/data_manager.h"
#include "engine/clock.h"
#include "features/benefits/withdraw_video_data.h"
#include "features/guide/guide_task.h"
#include "player/daily_benefits.h"
#include "player/guide_task_rules.h"
#include "features/levelup/level_up_reward_data.h"
#include "floor/eating_money.h"
#include "main_page_fixture.h"
#include "core/tables/level_up_table.h"
#include "ui/popups/get_reward_param.h"

namespace {

constexpr int64_t kTop64 = std::numeric_limits<int64_t>::max();
// The lowest value has no positive counterpart, so negating it, or subtracting a positive amount
// from it, already overflows.
constexpr int64_t kBottom64 = std::numeric_limits<int64_t>::min();

// `set` edits the record before it is stored, and `check` reads it after the final reload. `check`
// may be null; such a case asks only that the play runs through without overflow.
struct ExtremeRecord {
  const char* name;
  std::function<void(PlayerData&)> set;
  // What must still hold after the play; the play itself must not overflow.
  std::function<void(const PlayerData&)> check;
};

void PrintTo(const ExtremeRecord& record, std::ostream* os) { *os << record.name; }

// The loops reach only entries that already exist in the record, so the task list has to be filled
// before this is called. The withdrawal list is replaced outright by two entries that carry `v`.
void EveryCounter(PlayerData& p, int v) {
  p.AdCoin = p.AdConut = p.TotalADCount = v;
  p.DoubleProfitCount = p.PublicityLeaveCount = p.PublicityAdCount = p.EventCount = v;
  p.OfflineIncomDoubleCount = p.DailyGoldCount = p.GuideTaskId = v;
  p.ClockData.ClockCount = p.SignData.SignCount = p.RouletteData.TodayCount = v;
  p.ManageData.ChargeIncome = v;
  p.SevenGoalDatas.CurrentProgress = v;
  for (TableData& t : p.RestaurantData.TableList) t.DirtyDegree = v;
  for (TaskItemData& t : p.TaskData.Tasks) t.Count = v;
  for (SevenGoalItemData& g : p.SevenGoalDatas.Goals) g.CurrentProgress = v;
  for (StaffLevelData& s : p.ManageData.StaffData.StaffLevelDataList) s.level = v;
  for (WithDrawVideoData& w : p.WithDrawVideoDataList) w.LeaveCount = v;
  p.WithDrawData.WithDrawList = {{1, v}, {2, v}};
}

// An exact comparison with the limit is used where a value must stop there. A sign check such as
// `EXPECT_GE(p.Exp, 0)` is used where it may move but must not wrap: one step past INT_MAX would
// show up as a negative number.
const ExtremeRecord kRecords[] = {
    {"GoldAtTheTop", [](PlayerData& p) { p.Gold = kTop64; }, [](const PlayerData& p) { EXPECT_EQ(p.Gold, kTop64); }},
    {"GoldAtTheBottom", [](PlayerData& p) { p.Gold = kBottom64; }, nullptr},
    {"MoneyAtTheTop", [](PlayerData& p) { p.Money = kTop64; }, [](const PlayerData& p) { EXPECT_EQ(p.Money, kTop64); }},
    {"MoneyAtTheBottom", [](PlayerData& p) { p.Money = kBottom64; },
     [](const PlayerData& p) { EXPECT_LT(p.Money, 0); }},
    {"ExpAtTheTop", [](PlayerData& p) { p.Exp = INT_MAX; }, [](const PlayerData& p) { EXPECT_GE(p.Exp, 0); }},
    {"ExpAtTheBottom", [](PlayerData& p) { p.Exp = INT_MIN; }, nullptr},
    {"LevelAtTheTop", [](PlayerData& p) { p.PlayerLevel = INT_MAX; },
     [](const PlayerData& p) { EXPECT_EQ(p.PlayerLevel, INT_MAX); }},
    {"LevelAtTheBottom", [](PlayerData& p) { p.PlayerLevel = INT_MIN; }, nullptr},
    {"SavedAtTheStartOfTime", [](PlayerData& p) { p.EndTime = kBottom64; }, nullptr},
    {"SavedAtTheEndOfTime", [](PlayerData& p) { p.EndTime = kTop64; }, nullptr},
    {"OfflineForEver", [](PlayerData& p) { p.EndTime = 0; p.OfflineTime = kTop64; }, nullptr},
    {"OfflineBeforeEver", [](PlayerData& p) { p.EndTime = 0; p.OfflineTime = kBottom64; }, nullptr},
    {"DoubleProfitUntilTheEndOfTime", [](PlayerData& p) { p.DoubleProfitTime = kTop64; },
     [](const PlayerData& p) { EXPECT_GT(p.DoubleProfitTimeLeft(), 0); }},
    {"DoubleProfitSinceTheStartOfTime", [](PlayerData& p) { p.DoubleProfitTime = kBottom64; }, nullptr},
    {"SignedAndClockedAtTheStartOfTime",
     [](PlayerData& p) { p.SignData.LastSignTime = p.ClockData.LastClockTime = kBottom64; }, nullptr},
    {"SignedAndClockedAtTheEndOfTime",
     [](PlayerData& p) { p.SignData.LastSignTime = p.ClockData.LastClockTime = kTop64; }, nullptr},
    {"CountersAtTheTop", [](PlayerData& p) { EveryCounter(p, INT_MAX); },
     [](const PlayerData& p) {
       EXPECT_EQ(p.AdCoin, INT_MAX);
       EXPECT_EQ(p.TotalADCount, INT_MAX);
       // These two may end lower than they started, so only a wrap into the negative is ruled out.
       EXPECT_GE(p.EventCount, 0);
       EXPECT_GE(p.PublicityAdCount, 0);
     }},
    {"CountersAtTheBottom", [](PlayerData& p) { EveryCounter(p, INT_MIN); }, nullptr},
    {"EverythingAtTheTop",
     [](PlayerData& p) {
       EveryCounter(p, INT_MAX);
       // A chained assignment hands the value on from field to field, so the 64-bit fields stay
       // apart from the int fields below. An int in this chain would cut the value down for every
       // field to its left.
       p.Gold = p.Money = p.DoubleProfitTime = p.SignData.LastSignTime = p.ClockData.LastClockTime = kTop64;
       p.Exp = p.PlayerLevel = INT_MAX;
     },
     [](const PlayerData& p) {
       EXPECT_EQ(p.Gold, kTop64);
       EXPECT_EQ(p.Money, kTop64);
     }},
};

class ExtremeRecords : public MainPageFixture, public ::testing::WithParamInterface<ExtremeRecord> {
 protected:
  // The base fixture comes first, because the settings below are laid over what it prepares.
  void SetUp() override {
    MainPageFixture::SetUp();
    // Customers come, eat and pay: the meal is where the balances grow.
    SetConfig("CustomerMinGenerateTime", "1");
    SetConfig("CustomerMaxGenerateTime", "2");
    // Gives both kinds of advert, the interstitial and the full-screen one, a chance of 50, so the
    // play can pass through views with and without them.
    Chances(50, 50);
  }

  // The record as the reader gets it from the store at the next start.
  void Store(const ExtremeRecord& c) {
    data->Init();
    // Works on a copy of a freshly initialised record, so every field the case does not touch
    // keeps an ordinary value.
    PlayerData record = *data->PlayerData();
    // Without this the task list could lack entries, and the loop over the tasks in `EveryCounter`
    // would set nothing for them.
    record.TaskData.EnsureAllTasks();
    c.set(record);
    // Written straight to the store in the form the loader expects, not through `SavePlayerData`,
    // so the extreme values arrive exactly as the case set them.
    store.SetString(DataManager::kPlayerKey, data->encrypt(DataManager::PlayerDataToText(record)));
    store.Flush();
  }

  void PlayAMinute() {
    // 1800 frames, which make a minute at 30 frames a second. Pickups are looked up anew after
    // each frame, since they come and go during play, and inactive ones are not clicked.
    for (int frame = 0; frame < 60 * 30; ++frame) {
      Frames(1);
      for (EatingMoney* pickup : floor->EatingMoneys())
        if (pickup->node()->ActiveSelf()) pickup->OnClick();
    }
  }

  // Every rule that moves a balance, a counter or a moment, with ordinary amounts.
  void RunTheRules() {
    PlayerData& p = Player();
    // Adding comes before using, so a full balance is pushed against its ceiling and an empty one
    // against its floor. Whatever is spent here has to be earned back later, because the final
    // check wants exactly the limit.
    p.AddGold(1000);
    p.UseGold(1000);
    p.AddMoney(1000, EGetMoneyType::Eating);
    // The amount is a float. The largest 64-bit integer rounds up to 2^63 when converted to float,
    // which no longer fits back into 64 signed bits, so mixed arithmetic on a full balance is a
    // case of its own.
    p.UseMoney(3000.0f, EGetMoneyType::WithDraw);
    p.AddExp(50);
    (void)p.TotalExp();
    p.AddDoubleProfit();
    (void)p.DoubleProfitTimeLeft();
    p.AddAdCount();
    p.AddPublicityCount(3);
    p.DailyRefresh();
    p.SignData.Sign();
    for (int day = 1; day <= 7; ++day) (void)p.SignData.DayStatus(day);
    (void)p.SignData.SignOffer();
    p.ClockData.CheckReset();
    (void)p.ClockData.TryAutoClock(p.DailyAdCoin);
    p.ClockData.Clock();
    (void)p.ClockData.TodayNeedCount();
    (void)p.ClockData.CurrentMilestoneIndex();
    (void)p.RouletteData.CheckReset(engine::Clock::Now().Hour());
    (void)p.RouletteData.LeaveCount();
    (void)p.RouletteData.IsAdRoulette();
    // A start can yield no result, and only an actual result is turned into a reward.
    if (auto result = p.RouletteData.StartRoulette(engine::Clock::Now().Hour())) (void)p.GetEndReward(*result);
    for (int type = 1; type <= 7; ++type) p.TaskData.AddTaskCount(static_cast<ETaskType>(type), 5);
    for (const std::string& id : p.TaskData.ShownTasks(ETaskTabType::DailyTask)) (void)p.TaskData.ClaimOffer(id);
    for (int type = SevenGoalType::Ad; type <= SevenGoalType::Sign; ++type) p.SevenGoalDatas.AddTaskProgress(type, 5);
    (void)p.SevenGoalDatas.NowDay();
    for (int day = 1; day <= 7; ++day) (void)p.SevenGoalDatas.GetDayContents(day);
    (void)p.SevenGoalDatas.GetSevenDraw();
    (void)p.isCanWithDraw(1, 1);
    (void)p.isCanWithDraw(2, 1);
    (void)DailyBenefits::GetGold(p, 60);
    DailyBenefits::OnVideoWatched(p);
    // Entries whose id has no table row are skipped, since the rule needs the row itself.
    for (const WithDrawVideoData& item : p.WithDrawVideoDataList)
      if (const auto* row = TableManager::GetConfig<WithDrawVideoTbl, WithDrawVideoConfig>(item.Id))
        (void)DailyBenefits::WithDrawId(*row, item);
    // Iterates over a copy, so the loop stays valid even if an upgrade changes the list it came
    // from.
    for (const StaffLevelData& s : std::vector<StaffLevelData>(p.ManageData.StaffData.StaffLevelDataList))
      p.ManageData.StaffData.Upgrade(s.type);
    (void)p.ManageData.StaffData.StaffEffectValue();
    (void)p.ManageData.DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome);
    for (const LevelUpConfig* row : LevelUpRewardData::RewardLevels()) {
      (void)LevelUpRewardData::Progress(row->Level, p.TotalExp());
      (void)p.LevelUpRewardData.ClaimOffer(row->Level, p.PlayerLevel);
    }
    (void)GuideTaskRules::Receive(p);
    for (size_t i = 0; i < p.RestaurantData.TableList.size(); ++i) p.RestaurantData.AddDirty(static_cast<int>(i), 3);
  }

  // Opens each popup and taps whatever it offers, as an impatient player would.
  void TapThroughThePopups() {
    // The views receive pointers to these two locals. They live until the function returns, longer
    // than any popup opened in the loop below.
    GetRewardParam offer(true, 5000, ERewardType::Gold, EGetMoneyType::Board, nullptr, true, nullptr);
    GetRewardParam cash(false, 5000, ERewardType::Money, EGetMoneyType::Sign, nullptr, false, nullptr);
    const std::pair<const char*, UIArgs> views[] = {
        {"ui_charge", {}},         {"ui_doubleprofit", {}},          {"ui_publicity", {}},
        {"ui_event", {}},          {"ui_offlineincome", {300}},      {"ui_getreward", {&offer}},
        {"ui_getreward", {&cash}}, {"ui_reward", {ERewardType::Gold, 100, true}}, {"ui_usercenter", {}},
        {"ui_sign", {}},           {"ui_clock", {}},
    };
    for (const auto& [name, args] : views) {
      SCOPED_TRACE(name);
      ui->ShowUI(name, args);
      Seconds(4);
      // A tap may close the popup or bring up another, so each round asks again for the current
      // view and stops once none is left. What is still open after three rounds is closed before
      // the next entry.
      for (int round = 0; round < 3; ++round) {
        UIBase* view = ui->CurrentUI();
        if (view == nullptr) break;
        // The buttons are gathered before any is clicked, because a click can change the node tree
        // while it is being walked.
        std::vector<engine::Button*> buttons;
        UIManager::Traverse(view->node(), [&buttons](engine::Node* n) {
          if (auto* b = n->GetComponent<engine::Button>(); b != nullptr && b->node()->ActiveInHierarchy()) buttons.push_back(b);
        });
        for (engine::Button* b : buttons) {
          b->Click();
          Seconds(1);
        }
      }
      while (ui->CloseTop()) Frames(2);
    }
  }
};

// The record has to be stored before `Start`, which loads it. The second minute of play runs on
// whatever the rules and popups left behind, so their results must also be fit to play on.
TEST_P(ExtremeRecords, PlayAndEveryRuleStayInsideTheNumbers) {
  const ExtremeRecord& c = GetParam();
  Store(c);
  Start();
  PlayAMinute();
  RunTheRules();
  TapThroughThePopups();
  PlayAMinute();
  data->SavePlayerData();
  // The checks read the record after this reload, so a limit that is held in memory but damaged by
  // saving or loading fails too.
  data->Init();  // the record, saved at its limits, loads again
  if (c.check) c.check(Player());
}

// The record names consist of letters alone, so they serve as case names unchanged. A new record
// needs a unique name without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(AtTheLimits, ExtremeRecords, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<ExtremeRecord>& row) { return row.param.name; });

}  // namespace
