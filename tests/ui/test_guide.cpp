// The first-play guide and the guide-task screen on the real main scene, tapped as a new player
// taps them, with the game closed and reopened in between where a player might.
#include <algorithm>
#include <string>
#include <vector>

#include "features/guide/guide_task.h"
#include "ui/main_page_fixture.h"
#include "ui/guide/guide_manager.h"
#include "ui/guide/guide_task_view.h"
#include "ui/withdraw/withdraw_view.h"

namespace {

constexpr int kGuideDecoration = 1011;
constexpr int kGuidePrice = 140;   // the decoration's price in the shipped table
constexpr int kFirstReward = 100;  // coins of the first guide task

template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  return info.param.name;
}

}  // namespace

class Guide : public MainPageFixture {
 protected:
  // A new record, in the guide as created, then `arrange`; the scene starts.
  void Begin(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Start([&](PlayerData& p) {
      p.InGuide = true;
      if (arrange) arrange(p);
    });
    guide = GuideManager::Instance();
    Require(guide != nullptr, "the main scene has no guide");
    startGold = Player().Gold;
  }

  // Closes the game and opens it again on the same store, the record as it was last saved.
  void Restart() {
    engine_.reset();
    engine_ = std::make_unique<engine::Engine>();
    root = engine_->Root();
    services = engine_->CreateNode("Services");
    sdk = services->AddComponent<SDKManager>();
    data = services->AddComponent<DataManager>();
    lang = services->AddComponent<LocalizationManager>();
    data->Init();
    scene = engine::SceneLoader::Load("main");
    Require(scene != nullptr, "the main scene does not load again");
    page = MainPage::Instance();
    ui = UIManager::Instance();
    floor = RestaurantManager::Instance();
    guide = GuideManager::Instance();
    Require(page && ui && floor && guide, "the main scene lacks its page, views, floor or guide");
    Frames(4);
  }

  // The overlay the player sees: its number, 0 for none.
  int ShownStep() const {
    if (!guide->node()->ActiveInHierarchy()) return 0;
    int shown = 0;
    for (size_t i = 0; i < guide->Steps.size(); ++i)
      if (guide->Steps[i]->ActiveInHierarchy()) shown = shown == 0 ? static_cast<int>(i) + 1 : -1;
    return shown;
  }

  engine::Button* StepButton(int step) const {
    switch (step) {
      case 1: return guide->GuideTaskBtn;
      case 2: return guide->GotoBuy;
      case 3: return guide->BuyBtn;
      case 4: return guide->ReceiveBtn;
      case 5: return guide->WithDrawBtn;
      default: return nullptr;
    }
  }

  // Taps the steps' buttons from `from` to `to`, checking each overlay shows first.
  void Follow(int from, int to) {
    for (int step = from; step <= to; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      ASSERT_EQ(ShownStep(), step);
      Tap(StepButton(step));
      Frames(2);
    }
  }

  bool Owned() { return Player().ManageData.DecorationData.IsUnlock(kGuideDecoration); }

  GuideManager* guide = nullptr;
  int64_t startGold = 0;
};

TEST_F(Guide, ANewPlayerCanPayTheFirstPurchase) {
  Begin();
  EXPECT_EQ(Player().Gold, Config::Get<int>("InitGold", 0));
  EXPECT_GE(Player().Gold, kGuidePrice) << "the guide would buy with coins the player does not have";
  EXPECT_EQ(ShownStep(), 1);
  ASSERT_EQ(adverts.Count("guide"), 1);
  EXPECT_EQ(std::get<int>(adverts.CallsOf("guide").front().args.at(0)), 1);
  TapRefused(page->ManageBtn);  // the overlay covers the page
}

// From a new record to the last step, closing the game before the tap of one step (0: never; 6:
// after the guide ended). Whatever the moment, the purchase is paid once, the first guide task
// is received once, and the guide ends where it ends without a restart.
class GuideRestart : public Guide, public ::testing::WithParamInterface<int> {};

TEST_P(GuideRestart, ResumesAtTheStoredStepWithoutPayingOrChargingTwice) {
  const int restartAt = GetParam();
  Begin();
  for (int step = 1; step <= 5; ++step) {
    if (step == restartAt) {
      Restart();
      EXPECT_EQ(ShownStep(), step) << "the guide resumes where it was";
    }
    Follow(step, step);
    if (HasFatalFailure()) return;
  }
  if (restartAt == 6) Restart();

  EXPECT_EQ(ShownStep(), 0);
  EXPECT_FALSE(Player().InGuide);
  EXPECT_TRUE(Owned());
  EXPECT_EQ(Player().Gold, startGold - kGuidePrice + kFirstReward);
  EXPECT_EQ(Player().GuideTaskId, 2) << "one task received, none skipped";
  EXPECT_GE(Player().Gold, 0);
  // The last step opens the withdrawal screen; once it is closed the page is free again.
  if (restartAt != 6) {
    EXPECT_EQ(Current(), "ui_withdraw");
  }
  if (Current() == "ui_withdraw") Tap(View<WithDrawView>("ui_withdraw")->CloseButton);
  Tap(page->TaskBtn);
}

INSTANTIATE_TEST_SUITE_P(AtEveryStep, GuideRestart, ::testing::Range(0, 7),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return p.param == 0 ? std::string("never") : "before_step_" + std::to_string(p.param);
                         });

// Records that reached the guide's steps in other ways: bought or received before the step was
// kept, or short of coins. The guide charges only what the player has and pays only what was done.
struct EarlierRecord {
  const char* name;
  int step;          // stored step
  bool owned;        // the decoration bought already
  int taskId;        // current guide task
  int64_t gold;      // coins on the record
  int64_t goldAfter;
  int taskIdAfter;
  bool ownedAfter;
};

class GuideEarlierRecords : public Guide, public ::testing::WithParamInterface<EarlierRecord> {};

TEST_P(GuideEarlierRecords, PayAndChargeOnlyWhatIsDue) {
  const EarlierRecord c = GetParam();
  Begin([&](PlayerData& p) {
    p.GuideStep = c.step;
    p.GuideTaskId = c.taskId;
    p.Gold = c.gold;
    if (c.owned) p.ManageData.DecorationData.Unlocked.push_back(kGuideDecoration);
  });
  Follow(c.step, 5);
  EXPECT_FALSE(Player().InGuide);
  EXPECT_EQ(Player().Gold, c.goldAfter);
  EXPECT_GE(Player().Gold, 0);
  EXPECT_EQ(Player().GuideTaskId, c.taskIdAfter);
  EXPECT_EQ(Owned(), c.ownedAfter);
  EXPECT_EQ(std::count(Player().ManageData.DecorationData.Unlocked.begin(),
                       Player().ManageData.DecorationData.Unlocked.end(), kGuideDecoration),
            c.ownedAfter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GuideEarlierRecords,
    ::testing::Values(EarlierRecord{"bought_before_the_step_was_kept", 1, true, 1, 500, 600, 2, true},
                      EarlierRecord{"received_before_the_step_was_kept", 1, true, 2, 500, 500, 2, true},
                      EarlierRecord{"short_of_coins", 3, false, 1, 100, 100, 1, false},
                      EarlierRecord{"exactly_the_price", 3, false, 1, 140, 100, 2, true}),
    CaseName<EarlierRecord>);

TEST_F(Guide, ShortOfCoinsTheBuyStepSaysSoAndMovesOn) {
  Begin([](PlayerData& p) {
    p.GuideStep = 3;
    p.Gold = 10;
  });
  Tap(guide->BuyBtn);
  EXPECT_EQ(Toast(), Localize("gold_not_enough"));
  EXPECT_EQ(Player().Gold, 10);
  EXPECT_EQ(ShownStep(), 4);
  Frames(4);
  // The task stays on the banner for later.
  EXPECT_TRUE(Shown(page->GuideTaskBtn));
}

TEST_F(Guide, TheReviewBuildNeverShowsItAndKeepsThePlayerInIt) {
  SDKManager::SetInAudit(true);
  Begin();
  Frames(10);
  EXPECT_FALSE(guide->Overlay->ActiveInHierarchy());
  EXPECT_TRUE(Player().InGuide);
  EXPECT_EQ(Player().GuideStep, 1);
  Tap(page->TaskBtn);  // nothing covers the page
  SDKManager::SetInAudit(false);
  Frames(2);
  EXPECT_EQ(ShownStep(), 1);
}

TEST_F(Guide, AStoredStepPastTheLastOverlayEndsTheGuide) {
  Begin([](PlayerData& p) { p.GuideStep = 99; });
  EXPECT_EQ(ShownStep(), 0);
  EXPECT_FALSE(Player().InGuide);
}

// --- the guide-task screen ----------------------------------------------------------------------

class GuideTaskScreen : public MainPageFixture {
 protected:
  void Show(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Start(arrange);
    Tap(page->GuideTaskBtn);
    Frames(2);
    view = View<GuideTaskView>("ui_guidetask");
    Require(view != nullptr && Current() == "ui_guidetask", "the banner does not open the guide-task screen");
  }
  static std::string Text(const engine::Label* l) { return l != nullptr ? l->text() : std::string(); }
  GuideTaskView* view = nullptr;
};

struct ScreenCase {
  const char* name;
  int taskId;
  bool done;
  std::string title, desc, progress, reward;
};

class GuideTaskScreenFill : public GuideTaskScreen, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(GuideTaskScreenFill, ShowsTheGoalItsProgressAndReward) {
  const ScreenCase c = GetParam();
  const GuideTaskConfig& task = *Must(Must(TableManager::GetTable<GuideTaskTbl>())->GetConfig(c.taskId));
  Show([&](PlayerData& p) {
    p.GuideTaskId = c.taskId;
    if (c.done) p.ManageData.DecorationData.Unlocked.push_back(task.targetId);
  });
  EXPECT_EQ(Text(view->Title), c.title);
  EXPECT_EQ(Text(view->Desc), c.desc);
  EXPECT_EQ(Text(view->Progress), c.progress);
  EXPECT_EQ(Text(view->RewardNum), c.reward);
  EXPECT_EQ(view->RewardIcon->sprite(), task.rewardIcon);
  EXPECT_EQ(Shown(view->GotoBtn), !c.done);
  EXPECT_EQ(Shown(view->ReceiveBtn), c.done);
}

INSTANTIATE_TEST_SUITE_P(
    Tasks, GuideTaskScreenFill,
    ::testing::Values(ScreenCase{"first_open", 1, false, "新手任务1：装修", "购买装修【松木柜台】", "进度：0/1", "+100"},
                      ScreenCase{"first_done", 1, true, "新手任务1：装修", "购买装修【松木柜台】", "进度：1/1", "+100"},
                      ScreenCase{"menu", 2, false, "新手任务2：菜品", "解锁菜品【韭菜鸡蛋水饺】", "进度：0/1", "+200"},
                      ScreenCase{"staff", 3, false, "新手任务3：员工", "店小二升到2级", "进度：0/1", "+300"}),
    CaseName<ScreenCase>);

struct GotoCase {
  const char* name;
  int taskType;
  int targetId;
  std::string opens;  // empty: nothing opens
  std::string error;
};

class GuideTaskScreenGoto : public GuideTaskScreen, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GuideTaskScreenGoto, LeadsToWhereTheGoalIsDone) {
  const GotoCase c = GetParam();
  SetTable("GuideTask", R"([{"id":1,"taskType":)" + std::to_string(c.taskType) + R"(,"targetId":)" +
                            std::to_string(c.targetId) + R"(,"rewardType":2,"rewardIcon":"ui_icon_cp_6","rewardNum":50}])");
  Show([](PlayerData& p) { p.GuideTaskId = 1; });
  engine::Log::ClearCaptured();
  Tap(view->GotoBtn);
  Frames(2);
  if (c.opens.empty()) {
    EXPECT_EQ(Current(), "ui_guidetask");
  } else {
    // The shop's screens ship: one that does not load is a fault, not a screen to come.
    EXPECT_EQ(Current(), c.opens);
    EXPECT_FALSE(log.Contains("ui not exist : " + c.opens));
  }
  if (!c.error.empty()) {
    EXPECT_TRUE(log.Contains(c.error));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GuideTaskScreenGoto,
    ::testing::Values(GotoCase{"decoration", 1, 1011, "ui_manageshow", ""}, GotoCase{"menu", 2, 2, "ui_manageshow", ""},
                      GotoCase{"staff", 3, 102, "ui_manage", ""},
                      GotoCase{"unknown_kind", 7, 1, "", "错误的引导类型: 7"}),
    CaseName<GotoCase>);

struct ReceiveCase {
  const char* name;
  int fullPercent;  // the full-screen chance of every menu
  int adverts;
};

class GuideTaskScreenReceive : public GuideTaskScreen, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(GuideTaskScreenReceive, PaysOnceMovesTheChainOnAndCloses) {
  const ReceiveCase c = GetParam();
  Chances(0, c.fullPercent);
  Show([](PlayerData& p) {
    p.GuideTaskId = 1;
    p.ManageData.DecorationData.Unlocked.push_back(kGuideDecoration);
  });
  const int64_t gold = Player().Gold;
  Tap(view->ReceiveBtn);
  Frames(2);
  EXPECT_EQ(Player().Gold, gold + kFirstReward);
  EXPECT_EQ(Player().GuideTaskId, 2);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(adverts.Count("playFullScreen"), c.adverts);
  // The banner moves on to the next task.
  Frames(4);
  EXPECT_NE(Text(page->GuideDesc).find("韭菜鸡蛋水饺"), std::string::npos) << Text(page->GuideDesc);
}

INSTANTIATE_TEST_SUITE_P(Chances, GuideTaskScreenReceive,
                         ::testing::Values(ReceiveCase{"no_advert", 0, 0}, ReceiveCase{"with_advert", 100, 1}),
                         CaseName<ReceiveCase>);

TEST_F(GuideTaskScreen, AnInterstitialComesWithTheChance) {
  Chances(100, 0);
  Show([](PlayerData& p) { p.GuideTaskId = 1; });
  Frames(2);
  EXPECT_EQ(adverts.Count("showInteractionAd"), 1);
}

TEST_F(GuideTaskScreen, AGoalWithoutARowIsLoggedAndOffersNothing) {
  Start([](PlayerData& p) { p.GuideTaskId = 1; });
  Player().GuideTaskId = 42;
  ui->ShowUI("ui_guidetask", {});
  view = View<GuideTaskView>("ui_guidetask");
  EXPECT_TRUE(log.Contains("不存在的引导任务: 42"));
  EXPECT_FALSE(Shown(view->GotoBtn));
  EXPECT_FALSE(Shown(view->ReceiveBtn));
}

TEST_F(GuideTaskScreen, TheCloseButtonCloses) {
  Show([](PlayerData& p) { p.GuideTaskId = 1; });
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(Player().GuideTaskId, 1);
}
