// The daily-benefits screen on the real main scene: opened from the main page's button, its coin
// button used through the day, its advert button filling the cash items, and the close button held
// while the feed advert plays.
#include <functional>
#include <string>
#include <vector>

#include "features/benefits/withdraw_video_data.h"
#include "ui/main_page_fixture.h"
#include "player/daily_benefits.h"
#include "ui/benefits/daily_benefits_item.h"
#include "ui/benefits/daily_benefits_view.h"
#include "ui/views/tips_page.h"

namespace {

template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  // Serves any case struct with a name member. GoogleTest makes it part of the test's name, so
  // names must be unique within a suite and use only letters, digits and underscores.
  return info.param.name;
}

// Item 3 fills in one advert and can be taken twice; item 4 never (no withdrawals).
constexpr const char* kItems = R"([
  {"id":1,"amount":0.3,"randomRatioMin":0.25,"randomRatioMax":0.4,"number":1},
  {"id":3,"amount":0.5,"randomRatioMin":1.0,"randomRatioMax":1.0,"number":2},
  {"id":4,"amount":1.0,"randomRatioMin":0.6,"randomRatioMax":0.6,"number":0}
])";

// Tests change tables and settings after SetUp but before Start or Show, which begins the game.
// Show also opens the screen and waits for its items; a test about the first moments after opening
// calls Start and Open itself.
class BenefitsScreen : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    SetTable("WithDrawVideo", kItems);
    SetConfig("DailyGoldBtnCD", "30");
    SetConfig("DailyGoldTime", "10");
    // A chance of 1 takes the luck out of the adverts, so a test can name the one it expects.
    SetConfig("DailyGoldFSADPro", "1");
    SetConfig("FeedAdDelaySeconds", "2.5");
  }

  // Opens the screen and waits until its items are filled.
  void Show(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Start([&](PlayerData& p) {
      Income(p, 7);  // 70 coins a use
      if (arrange) arrange(p);
    });
    Open();
    // The items come a tenth of a second after opening, so this is just past it.
    Seconds(0.2f);
  }
  void Open() {
    // Also used to open the screen a second time after it was closed; view is looked up anew on
    // each opening.
    Tap(page->DailyBenefitBtn);
    view = View<DailyBenefitsView>("ui_withDrawVideo");
    Require(view != nullptr && Current() == "ui_withDrawVideo", "the daily-benefit button does not open the screen");
  }

  DailyBenefitsItem* Row(int id) const {
    // Returns null after recording a failure, so a caller that goes on to use the row should
    // assert on it first.
    for (DailyBenefitsItem* item : view->Items())
      if (item->Id() == id) return item;
    ADD_FAILURE() << "no row for item " << id;
    return nullptr;
  }
  // Looks the entry up on each call, so a check made after LoadPlayerData reads the list as it is
  // then. Do not hold the reference across a load.
  WithDrawVideoData& Item(int id) { return *Must(DailyBenefits::FindItem(Player().WithDrawVideoDataList, id)); }

  DailyBenefitsView* view = nullptr;
};

// --- the coin button ---------------------------------------------------------------------------

struct GoldStep {
  float wait;          // seconds of game time before the tap
  const char* result;  // "gold", "wait N" (the cool-down toast with N seconds), "none"
  const char* advert;  // "full", "inter" or ""
};

struct GoldCase {
  const char* name;
  int count;     // uses left today
  float chance;  // DailyGoldFSADPro
  // Played one after another on a single showing, so each wait counts from the step before and
  // cool-down and advert turn carry over.
  std::vector<GoldStep> steps;
};

class BenefitsGold : public BenefitsScreen, public ::testing::WithParamInterface<GoldCase> {};

TEST_P(BenefitsGold, GrantsCoinsAfterItsCoolDownAndAlternatesTheAdverts) {
  const GoldCase c = GetParam();
  SetConfig("DailyGoldFSADPro", std::to_string(c.chance));
  Show([&](PlayerData& p) { p.DailyGoldCount = c.count; });
  Seconds(3.0f);  // past the feed advert's hold
  int step = 0;
  for (const GoldStep& s : c.steps) {
    SCOPED_TRACE("step " + std::to_string(++step));
    Seconds(s.wait);
    // Coins, uses and advert calls are noted before the tap, so each step is judged by what it
    // alone changed.
    const int64_t gold = Player().Gold;
    const int full = Count("playFullScreen");
    const int inter = Count("showInteractionAd");
    const int left = Player().DailyGoldCount;
    const std::string result = s.result;
    // A greyed button takes no tap, so it needs the helper that expects a refusal. A button in its
    // cool-down is still tapped normally and answers with a toast.
    if (result == "none") {
      TapRefused(view->GoldBtn);
    } else {
      Tap(view->GoldBtn);
    }
    Frames(1);
    if (result == "gold") {
      EXPECT_EQ(Player().Gold - gold, 70);
      EXPECT_EQ(Player().DailyGoldCount, left - 1);
      EXPECT_EQ(Toast(), LocalizeFormat("withdrawvideo_rewardenergy", {70}));
    } else {
      EXPECT_EQ(Player().Gold, gold);
      EXPECT_EQ(Player().DailyGoldCount, left);
      if (result == "none") {
        EXPECT_FALSE(Live(view->GoldBtn));
      } else {
        // The number starts after the five characters of "wait ", so "wait 19" expects a toast
        // with 19.
        EXPECT_EQ(Toast(), LocalizeFormat("withdrawvideo_cd", {std::stoi(result.substr(5))}));
      }
    }
    const std::string advert = s.advert;
    // Both kinds are checked at every step, so an advert of the wrong kind, or one shown on a
    // refused tap, fails too.
    EXPECT_EQ(Count("playFullScreen") - full, advert == "full" ? 1 : 0);
    EXPECT_EQ(Count("showInteractionAd") - inter, advert == "inter" ? 1 : 0);
  }
}

// In cool_down the second tap comes 10.5 s after the first, leaving 19.5 of the 30 seconds, shown
// as 19. Another 19.7 s makes 30.2, so the third tap pays: the refused one neither restarted the
// cool-down nor used up the advert turn, as the next advert is still "inter". Elsewhere 30.1 is
// just past the cool-down.
INSTANTIATE_TEST_SUITE_P(
    Days, BenefitsGold,
    ::testing::Values(
        GoldCase{"adverts_take_turns",
                 5,
                 1.0f,
                 {{0, "gold", "full"}, {30.1f, "gold", "inter"}, {30.1f, "gold", "full"}, {30.1f, "gold", "inter"}}},
        // The remaining seconds are cut to whole ones.
        GoldCase{"cool_down", 5, 1.0f, {{0, "gold", "full"}, {10.5f, "wait 19", ""}, {19.7f, "gold", "inter"}}},
        GoldCase{"no_advert_chance", 5, 0.0f, {{0, "gold", ""}, {30.1f, "gold", ""}}},
        // After the day's last use the button greys and takes no tap.
        GoldCase{"last_use_of_the_day", 1, 1.0f, {{0, "gold", "full"}, {30.1f, "none", ""}}},
        GoldCase{"none_left", 0, 1.0f, {{0, "none", ""}}}),
    CaseName<GoldCase>);

TEST_F(BenefitsScreen, TheAdvertTurnIsTheScreensOwnAndOutlivesItsShowings) {
  Show([](PlayerData& p) { p.DailyGoldCount = 5; });
  Seconds(3.0f);
  Tap(view->GoldBtn);
  EXPECT_EQ(Count("playFullScreen"), 1);
  // False after a full-screen advert: the next turn belongs to the other kind.
  EXPECT_FALSE(view->PlayFull());
  ui->CloseTop();
  // Lets the 30-second cool-down run out while the screen is closed, so the tap after reopening
  // pays.
  Seconds(31.0f);
  Open();
  Seconds(3.0f);
  Tap(view->GoldBtn);
  // Had closing the screen reset the turn, this tap would have shown a second full-screen advert
  // instead.
  EXPECT_EQ(Count("showInteractionAd"), 1);
  EXPECT_TRUE(view->PlayFull());
}

// --- the close button's hold ---------------------------------------------------------------------

struct HoldCase {
  const char* name;
  float wait;
  bool shown;
};

class BenefitsHold : public BenefitsScreen, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(BenefitsHold, TheCloseButtonWaitsForTheFeedAdvert) {
  // Show would not do here: its extra 0.2 s would turn the 2.4 of just_before into 2.6, past the
  // 2.5-second hold.
  Start();
  Open();
  EXPECT_EQ(Count("showFeedAd"), 1);
  Seconds(GetParam().wait);
  EXPECT_EQ(Shown(view->CloseBtn), GetParam().shown);
}

// The waits lie a tenth of a second on either side of the 2.5 set in SetUp.
INSTANTIATE_TEST_SUITE_P(Moments, BenefitsHold,
                         ::testing::Values(HoldCase{"at_once", 0, false}, HoldCase{"just_before", 2.4f, false},
                                           HoldCase{"just_after", 2.6f, true}),
                         CaseName<HoldCase>);

// Counted from the first opening, its follow-up is due at 2.5 s. The screen closes at 1 s and
// opens again at 2 s, which moves the release to 4.5 s. The checks fall at 3 s, when only the old
// follow-up has passed, and at 4.6 s.
TEST_F(BenefitsScreen, AnEarlierShowingsFollowUpDoesNotFreeTheCloseButtonEarly) {
  Start();
  Open();
  Seconds(1.0f);
  ui->CloseTop();
  Seconds(1.0f);
  Open();                 // held again until 2.5 s from now
  Seconds(1.0f);          // the first showing's follow-up has come and gone
  EXPECT_FALSE(Shown(view->CloseBtn));
  Seconds(1.6f);
  EXPECT_TRUE(Shown(view->CloseBtn));
  Tap(view->CloseBtn);
  EXPECT_EQ(Current(), "");
}

// --- the cash items ------------------------------------------------------------------------------

TEST_F(BenefitsScreen, TheItemsComeATenthOfASecondAfterOpeningAndTheirEntriesAreStored) {
  Start();
  Open();
  // Checked before any game time passes: the list is still empty and cannot be scrolled, though
  // its title and the advert button are already there.
  EXPECT_TRUE(view->Items().empty());
  EXPECT_FALSE(view->Scroll->enabled());
  EXPECT_TRUE(view->ListTitle->ActiveInHierarchy());
  EXPECT_TRUE(Shown(view->AdBtn));
  Seconds(0.2f);
  EXPECT_TRUE(view->Scroll->enabled());
  ASSERT_EQ(view->Items().size(), 3u);
  // Amounts are written without needless decimals, so 1.0 reads as 1.
  const char* prices[] = {"0.3元", "0.5元", "1元"};
  const std::vector<WithDrawVideoConfig>& rows = Must(TableManager::GetTable<WithDrawVideoTbl>())->list;
  // Rows have to follow the order of the table, as each is compared with the entry at the same
  // index.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    const DailyBenefitsItem* item = view->Items()[i];
    EXPECT_EQ(item->Id(), rows[i].id);
    EXPECT_EQ(item->PriceText->text(), prices[i]);
    EXPECT_EQ(item->ProgressText->text(), LocalizeFormat("withdrawvideo_showProgressText", {rows[i].amount}));
  }
  // Loading again replaces what is in memory, so the entries checked below must have been saved
  // when the items were made.
  data->LoadPlayerData();
  ASSERT_EQ(Player().WithDrawVideoDataList.size(), 3u);
  // A new entry starts with the table's number as its uses left: 2 for item 3 and 0 for item 4.
  EXPECT_EQ(Item(3).LeaveCount, 2);
  EXPECT_EQ(Item(4).LeaveCount, 0);
}

TEST_F(BenefitsScreen, ARowAddedToTheTableGetsItsEntryOnTheNextShowingAfterARestart) {
  Show([](PlayerData& p) {
    // The saved list lacks item 4. The entries already there must stay as they were: item 3 keeps
    // its 1 use left, though the table would give a new entry 2.
    p.WithDrawVideoDataList = {{1, 0.5f, false, 1}, {3, 0.0f, false, 1}};
  });
  ASSERT_EQ(view->Items().size(), 3u);
  EXPECT_FLOAT_EQ(Item(1).Progress, 0.5f);
  EXPECT_EQ(Item(3).LeaveCount, 1);
  EXPECT_EQ(Item(4).LeaveCount, 0);
  EXPECT_FLOAT_EQ(Row(1)->ProgressBar->value(), 0.5f);
}

struct ItemCase {
  const char* name;
  // The values are the id, the progress, a flag that is true only in the finished case, and the
  // withdrawals left.
  WithDrawVideoData data;  // of item 3
  float bar;
  // fill is whether FilObj is active, live whether the withdraw button can be used.
  bool fill, live;
  bool done;  // every withdrawal used: the done mark instead of the button, and a line saying so
};

class BenefitsItem : public BenefitsScreen, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(BenefitsItem, ShowsItsProgressAndOffersTheWithdrawalOnlyWhenFull) {
  const ItemCase c = GetParam();
  Show([&](PlayerData& p) { p.WithDrawVideoDataList = {c.data}; });
  DailyBenefitsItem* row = Row(3);
  ASSERT_NE(row, nullptr);
  EXPECT_FLOAT_EQ(row->ProgressBar->value(), c.bar);
  EXPECT_EQ(row->FilObj->ActiveSelf(), c.fill);
  EXPECT_EQ(Live(row->WithDrawBtn), c.live);
  ASSERT_NE(row->DoneObj, nullptr);
  EXPECT_EQ(row->DoneObj->ActiveSelf(), c.done);
  EXPECT_EQ(row->WithDrawBtn->node()->ActiveSelf(), !c.done);
  // The 0.5 is item 3's amount from the table, not its progress, so the line is the same in every
  // case that is not done.
  EXPECT_EQ(row->ProgressText->text(),
            c.done ? Localize("withdrawvideo_done") : LocalizeFormat("withdrawvideo_showProgressText", {0.5f}));
}

// The bar stops at 1, so 1.2 draws as full, while 0.999 is not enough for a withdrawal. In
// full_with_none_left the button stays visible but dead: the done mark follows the flag, not the
// count of uses left.
INSTANTIATE_TEST_SUITE_P(
    Records, BenefitsItem,
    ::testing::Values(ItemCase{"empty", {3, 0.0f, false, 2}, 0.0f, false, false, false},
                      ItemCase{"half", {3, 0.5f, false, 2}, 0.5f, true, false, false},
                      ItemCase{"just_short", {3, 0.999f, false, 2}, 0.999f, true, false, false},
                      ItemCase{"full", {3, 1.0f, false, 2}, 1.0f, true, true, false},
                      ItemCase{"over_full", {3, 1.2f, false, 2}, 1.0f, true, true, false},
                      ItemCase{"finished", {3, 0.0f, true, 0}, 0.0f, false, false, true},
                      ItemCase{"full_with_none_left", {3, 1.0f, false, 0}, 1.0f, true, false, false}),
    CaseName<ItemCase>);

TEST_F(BenefitsScreen, AWatchedAdvertFillsEveryItemAndSaysSo) {
  Show();
  Seconds(3.0f);
  TapAndAnswer(view->AdBtn);
  const std::vector<HostCallRecord> videos = adverts.CallsOf("playVideoAd");
  ASSERT_EQ(videos.size(), 1u);
  // The host is told which advert place this is by the first argument.
  EXPECT_EQ(std::get<int>(videos[0].args[0]), static_cast<int>(AdType::ADWithDrawVideoHB));
  EXPECT_EQ(Current(), "ui_tipsView");
  EXPECT_EQ(View<TipsPage>("ui_tipsView")->DesLabel->text(), Localize("withdrawvideo_showtip"));
  // Item 1 draws its step between 0.25 and 0.4, so only a range can be checked. The other two have
  // equal limits and land on exact values.
  EXPECT_GE(Item(1).Progress, 0.25f);
  EXPECT_LE(Item(1).Progress, 0.4f);
  EXPECT_FLOAT_EQ(Item(3).Progress, 1.0f);
  EXPECT_FLOAT_EQ(Item(4).Progress, 0.6f);
  // Reads the progress back from storage, to show that the advert's reward was saved and not just
  // displayed.
  data->LoadPlayerData();
  EXPECT_FLOAT_EQ(Item(3).Progress, 1.0f);
  EXPECT_FLOAT_EQ(Item(4).Progress, 0.6f);

  // The tips page lies over the benefits screen, so it has to go before the rows can be checked
  // and the advert button tapped again.
  ui->CloseTop();
  Seconds(0.2f);
  ASSERT_EQ(Current(), "ui_withDrawVideo");
  EXPECT_TRUE(Live(Row(3)->WithDrawBtn));
  EXPECT_TRUE(Row(4)->FilObj->ActiveSelf());
  // An item that can never be withdrawn stops short of full.
  Seconds(3.0f);
  TapAndAnswer(view->AdBtn);
  // A second step of 0.6 would make 1.2, but with a number of 0 in the table the progress is held
  // at 0.99, so the item never looks ready to withdraw.
  EXPECT_FLOAT_EQ(Item(4).Progress, 0.99f);
}

TEST_F(BenefitsScreen, AnAbandonedAdvertFillsNothing) {
  // Set before the advert is asked for, so the host answers it as one left before its end.
  adverts.adverts = HostAdverts::Abandon;
  Show();
  Seconds(3.0f);
  TapAndAnswer(view->AdBtn);
  EXPECT_EQ(Current(), "ui_withDrawVideo");
  // An exact comparison is right here, as progress that was never added to is still the zero it
  // started with.
  for (const WithDrawVideoData& item : Player().WithDrawVideoDataList) EXPECT_EQ(item.Progress, 0.0f);
}

// The review build's table has no cash item: only the coin button is offered.
TEST_F(BenefitsScreen, WithoutCashItemsOnlyTheCoinButtonIsOffered) {
  // Replaces the table from SetUp, which works because the game has not started yet.
  SetTable("WithDrawVideo", "[]");
  Show([](PlayerData& p) { p.DailyGoldCount = 5; });
  EXPECT_TRUE(view->Items().empty());
  EXPECT_FALSE(view->ListTitle->ActiveInHierarchy());
  EXPECT_FALSE(Shown(view->AdBtn));
  Seconds(3.0f);
  Tap(view->GoldBtn);
  // The coin button still works without the list: one tap takes the day's uses from 5 to 4.
  EXPECT_EQ(Player().DailyGoldCount, 4);
}

}  // namespace
