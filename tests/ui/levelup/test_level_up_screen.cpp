// The level-up reward screen as the player meets it: the rows in the order of the first showing,
// what each shows, the refusals, and taking a reward with the rows refreshed where they stand.
#include <ostream>
#include <string>
#include <vector>

#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "ui/main_page_fixture.h"
#include "support/toast_recorder.h"
#include "ui/levelup/level_up_reward_view.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/reward_view.h"

namespace {

// Rewards at 3 (coins 100), 5 (cash 50), 6 (time coins: never taken here) and 8 (coins 300).
// Total experience to reach: 3 -> 30, 5 -> 100, 6 -> 150, 8 -> 280.
constexpr const char* kLevels = R"([
  {"Level":1,"LevelUpExp":0,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":2,"LevelUpExp":10,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":3,"LevelUpExp":20,"LevelUpRewardType":2,"LevelUpRewardCount":100},
  {"Level":4,"LevelUpExp":30,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":5,"LevelUpExp":40,"LevelUpRewardType":1,"LevelUpRewardCount":50},
  {"Level":6,"LevelUpExp":50,"LevelUpRewardType":3,"LevelUpRewardCount":10},
  {"Level":7,"LevelUpExp":60,"LevelUpRewardType":0,"LevelUpRewardCount":0},
  {"Level":8,"LevelUpExp":70,"LevelUpRewardType":2,"LevelUpRewardCount":300},
  {"Level":9,"LevelUpExp":80,"LevelUpRewardType":0,"LevelUpRewardCount":0}
])";

template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  std::string name = info.param.what;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

}  // namespace

class LevelUpScreen : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    SetTable("LevelUp", kLevels);
    SetConfig("AdFeedAdDelaySeconds", "1");
    SetConfig("FeedAdDelaySeconds", "2");
  }

  // A player at `level` with `exp` beyond it and the rewards of `taken` already taken.
  void StartAt(int level, int exp, std::vector<int> taken = {}) {
    Start([&](PlayerData& p) {
      p.PlayerLevel = level;
      p.Exp = exp;
      p.LevelUpRewardData.RewardRecords = taken;
    });
  }
  void OpenRewards() {
    Tap(page->LevelUpBtn);
    Frames(1);
    view = Must(View<LevelUpRewardView>("ui_levelupreward"));
    Require(Current() == "ui_levelupreward", "the level-up button does not open the reward screen");
  }
  void PastHolds() { Seconds(2.2f); }

  // The levels of the rows, top to bottom as the player sees them.
  std::vector<int> Rows() const {
    std::vector<int> levels;
    float above = 1e9f;
    for (LevelUpRewardItem* item : view->Items()) {
      const float y = item->node()->WorldPosition().y;
      EXPECT_LT(y, above) << "level " << item->Config().Level << " is not below the row before it";
      above = y;
      levels.push_back(item->Config().Level);
    }
    return levels;
  }
  LevelUpRewardItem* Row(int level) const {
    for (LevelUpRewardItem* item : view->Items())
      if (item->Config().Level == level) return item;
    Require(false, "no row for level " + std::to_string(level));
    return nullptr;
  }

  LevelUpRewardView* view = nullptr;
};

// --- what the rows show --------------------------------------------------------------------------

// One row as the player sees it.
struct RowLook {
  int level = 0;
  std::string end;   // "taken" (the finished mark), "ready" (the bright button) or "ahead" (grey)
  std::string desc;  // the missing experience, as the row says it
  float bar = 0;
  std::string progress;
  std::string icon;  // "cash", "coins" or empty for none
  bool operator==(const RowLook&) const = default;
};
std::ostream& operator<<(std::ostream& os, const RowLook& r) {
  return os << "{" << r.level << " " << r.end << " \"" << r.desc << "\" bar " << r.bar << " " << r.progress
            << " icon " << (r.icon.empty() ? "none" : r.icon) << "}";
}

// A row of a case: as RowLook, with the missing experience as a number.
struct RowCase {
  int level;
  const char* end;
  int missing;
  float bar;
  const char* progress;
  const char* icon;
};

struct ListCase {
  const char* what;
  bool audit;
  int level, exp;
  std::vector<int> taken;
  std::vector<RowCase> rows;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class LevelUpList : public LevelUpScreen, public ::testing::WithParamInterface<ListCase> {
 protected:
  static RowLook Expected(const RowCase& r) {
    return {r.level, r.end, LocalizeFormat("levelup_reward_desc", {r.missing}), r.bar, r.progress, r.icon};
  }
  static RowLook Look(const LevelUpRewardItem* item) {
    RowLook r;
    r.level = item->Config().Level;
    const bool taken = item->Finished->ActiveInHierarchy();
    const bool button = Shown(item->GetBtn);
    const auto* image = Must(item->GetBtn->node()->GetComponent<engine::Image>());
    const bool bright = !image->gray() && image->sprite() == "ui_btn_lq";
    r.end = taken == button ? "?" : taken ? "taken" : bright ? "ready" : "ahead";
    r.desc = item->Desc->text();
    r.bar = item->Progress->value();
    r.progress = item->ProgressText->text();
    if (Shown(item->RewardIcon)) {
      const std::string& sprite = item->RewardIcon->sprite();
      // Coins first: the review build's texts may name the coin sprite for both.
      r.icon = sprite == Localize("reward_icon_gold_small")    ? "coins"
               : sprite == Localize("reward_icon_money_small") ? "cash"
                                                                : sprite;
    }
    EXPECT_EQ(item->Level->text(), LocalizeFormat("levelup_level", {r.level}));
    return r;
  }
};

TEST_P(LevelUpList, RowsOpenFirstThenTakenEachShowingWhatIsMissing) {
  const ListCase& c = GetParam();
  SDKManager::SetInAudit(c.audit);
  StartAt(c.level, c.exp, c.taken);
  OpenRewards();
  std::vector<int> levels;
  std::vector<RowLook> expected;
  for (const RowCase& r : c.rows) {
    levels.push_back(r.level);
    expected.push_back(Expected(r));
  }
  EXPECT_EQ(Rows(), levels);
  std::vector<RowLook> looks;
  for (LevelUpRewardItem* item : view->Items()) looks.push_back(Look(item));
  EXPECT_EQ(looks, expected);
  EXPECT_EQ(Row(5)->RewardNum->text(), LocalizeFormat("levelupreward_rewardtype", {50}));
}

INSTANTIATE_TEST_SUITE_P(
    LevelUp, LevelUpList,
    ::testing::Values(
        ListCase{"a new player",
                 false, 1, 0, {},
                 {{3, "ahead", 30, 0.0f, "0/30", "coins"},
                  {5, "ahead", 100, 0.0f, "0/100", "cash"},
                  {6, "ahead", 150, 0.0f, "0/150", ""},
                  {8, "ahead", 280, 0.0f, "0/280", "coins"}}},
        // Level 5 with 50 beyond it: 150 gathered in all.
        ListCase{"level 5 with level 3 taken",
                 false, 5, 50, {3},
                 {{5, "ready", 0, 1.0f, "150/100", "cash"},
                  {6, "ahead", 0, 1.0f, "150/150", ""},
                  {8, "ahead", 130, 150.0f / 280.0f, "150/280", "coins"},
                  {3, "taken", 0, 1.0f, "150/30", "coins"}}},
        ListCase{"taken in another order keeps table order",
                 false, 9, 0, {8, 3},
                 {{5, "ready", 0, 1.0f, "360/100", "cash"},
                  {6, "ready", 0, 1.0f, "360/150", ""},
                  {3, "taken", 0, 1.0f, "360/30", "coins"},
                  {8, "taken", 0, 1.0f, "360/280", "coins"}}},
        ListCase{"far more experience than any level needs",
                 false, 9, 100000, {},
                 {{3, "ready", 0, 1.0f, "100360/30", "coins"},
                  {5, "ready", 0, 1.0f, "100360/100", "cash"},
                  {6, "ready", 0, 1.0f, "100360/150", ""},
                  {8, "ready", 0, 1.0f, "100360/280", "coins"}}},
        // The review build pays coins for every reward and shows them so.
        ListCase{"review build",
                 true, 5, 0, {},
                 {{3, "ready", 0, 1.0f, "100/30", "coins"},
                  {5, "ready", 0, 1.0f, "100/100", "coins"},
                  {6, "ahead", 50, 100.0f / 150.0f, "100/150", "coins"},
                  {8, "ahead", 180, 100.0f / 280.0f, "100/280", "coins"}}}),
    CaseName<ListCase>);

// --- the reward button ---------------------------------------------------------------------------

struct RefusalCase {
  const char* what;
  int level;          // the row tapped
  const char* toast;  // empty: none
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class LevelUpRefusal : public LevelUpScreen, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LevelUpRefusal, OpensNothingAndTakesNothing) {
  const RefusalCase& c = GetParam();
  ToastRecorder toasts;
  StartAt(6, 0);
  OpenRewards();
  const std::vector<int> order = Rows();
  const int64_t money = Player().Money, gold = Player().Gold;
  Tap(Row(c.level)->GetBtn);
  EXPECT_EQ(Current(), "ui_levelupreward");
  EXPECT_EQ(toasts.Take(), *c.toast ? std::vector<std::string>{Localize(c.toast)} : std::vector<std::string>{});
  EXPECT_TRUE(Player().LevelUpRewardData.RewardRecords.empty());
  EXPECT_EQ(Player().Money, money);
  EXPECT_EQ(Player().Gold, gold);
  EXPECT_EQ(Rows(), order);
  EXPECT_TRUE(Shown(Row(c.level)->GetBtn));
}

INSTANTIATE_TEST_SUITE_P(LevelUp, LevelUpRefusal,
                         ::testing::Values(RefusalCase{"a level ahead", 8, "levelupreward_cannotreward"},
                                           RefusalCase{"a kind that cannot be taken here", 6, ""}),
                         CaseName<RefusalCase>);

// --- taking a reward -----------------------------------------------------------------------------

TEST_F(LevelUpScreen, ATakenRewardKeepsItsPlaceAndShowsItsMarkThere) {
  StartAt(5, 0);
  OpenRewards();
  EXPECT_EQ(Count("showBannerAd"), 1);
  ASSERT_EQ(Rows(), (std::vector<int>{3, 5, 6, 8}));
  const std::vector<LevelUpRewardItem*> rows = view->Items();

  Tap(Row(5)->GetBtn);
  ASSERT_EQ(Current(), "ui_getreward");
  auto* offer = View<GetRewardView>("ui_getreward");
  PastHolds();
  // No advert for level rewards: only the plain take.
  EXPECT_TRUE(Live(offer->GetBtn));
  EXPECT_FALSE(Shown(offer->AdGetBtn));
  EXPECT_FALSE(Shown(offer->SmallGetBtn));
  EXPECT_EQ(offer->RewardNum->text(), "+50");
  const int64_t money = Player().Money;
  Tap(offer->GetBtn);
  ASSERT_EQ(Current(), "ui_reward");
  EXPECT_EQ(Player().Money - money, 50);
  EXPECT_EQ(Player().LevelUpRewardData.RewardRecords, std::vector<int>{5});
  Frames(1);
  data->LoadPlayerData();
  EXPECT_EQ(Player().LevelUpRewardData.RewardRecords, std::vector<int>{5}) << "not saved";

  PastHolds();
  Tap(View<RewardView>("ui_reward")->SureButton);
  ASSERT_EQ(Current(), "ui_levelupreward");
  EXPECT_EQ(view->Items(), rows) << "the rows were made again";
  EXPECT_EQ(Rows(), (std::vector<int>{3, 5, 6, 8})) << "the order of the first showing";
  EXPECT_TRUE(Row(5)->Finished->ActiveInHierarchy());
  EXPECT_FALSE(Shown(Row(5)->GetBtn));

  // Taking the other one, closing and coming back after a level-up: still the first order, and the
  // level reached since shows its bright button.
  Tap(Row(3)->GetBtn);
  PastHolds();
  Tap(View<GetRewardView>("ui_getreward")->GetBtn);
  PastHolds();
  Tap(View<RewardView>("ui_reward")->SureButton);
  Tap(view->CloseBtn);
  ASSERT_EQ(Current(), "");
  Player().PlayerLevel = 8;
  OpenRewards();
  EXPECT_EQ(Rows(), (std::vector<int>{3, 5, 6, 8}));
  EXPECT_TRUE(Row(3)->Finished->ActiveInHierarchy());
  const auto* eight = Must(Row(8)->GetBtn->node()->GetComponent<engine::Image>());
  EXPECT_EQ(eight->sprite(), "ui_btn_lq");
  EXPECT_FALSE(eight->gray());
  EXPECT_EQ(Row(8)->Desc->text(), LocalizeFormat("levelup_reward_desc", {0}));
}

TEST_F(LevelUpScreen, ClosingTheOfferTakesNothing) {
  StartAt(5, 0);
  OpenRewards();
  Tap(Row(3)->GetBtn);
  PastHolds();
  Tap(View<GetRewardView>("ui_getreward")->CloseBtn);
  EXPECT_EQ(Current(), "ui_levelupreward");
  EXPECT_TRUE(Player().LevelUpRewardData.RewardRecords.empty());
  EXPECT_TRUE(Shown(Row(3)->GetBtn));
}
