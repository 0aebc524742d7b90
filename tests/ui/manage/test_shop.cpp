// The shop as the player meets it on the real main scene: tabs, what each item shows, buying a
// table, putting a decoration in use, upgrading staff, and what a refused purchase costs (nothing).
#include <cctype>
#include <functional>
#include <string>

#include "core/text/localization_manager.h"
#include "floor/customer.h"
#include "floor/show_manager.h"
#include "floor/table.h"
#include "management/manage_config_wrapper.h"
#include "shop_fixture.h"

namespace {

// The statuses are cast to plain int because the expected rows in the cases are vectors of int,
// compared directly with what Shown and ShownStatus return.
constexpr int kUsing = static_cast<int>(EManageItemStatus::Using);
constexpr int kBought = static_cast<int>(EManageItemStatus::Bought);
constexpr int kNotBuy = static_cast<int>(EManageItemStatus::NotBuy);
constexpr int kLock = static_cast<int>(EManageItemStatus::Lock);

// GoogleTest accepts only letters, digits and underscores in a parameterized test's name, so each
// other character of the label becomes an underscore: "level 0 has no row" turns into
// level_0_has_no_row. Labels within one suite must still differ after this step, since duplicate
// names are rejected.
template <class P>
std::string CaseName(const ::testing::TestParamInfo<P>& info) {
  std::string name = info.param.what;
  // The cast to unsigned char matters because std::isalnum has undefined behaviour for a negative
  // char, which a non-ASCII label could contain.
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The second table (decoration 1030, restaurant table 1) at a price the test names.
void PriceSecondTable(int price) {
  // This is a copy of all the rows. The refresh takes the text of a whole table, so the edited row
  // goes back together with its neighbours; sending 1030 alone would leave the other decorations
  // out of the text.
  std::vector<DecorationConfig> rows = Must(TableManager::GetTable<DecorationTbl>())->list;
  for (DecorationConfig& d : rows)
    if (d.id == 1030) d.price = price;
  Require(TableManager::RefreshTbl("Decoration", engine::ToJsonText(rows)), "the decoration table does not parse");
}

// Expected prices and icons are looked up here instead of being written into the tests, so a
// retuned decoration table does not break the comparisons.
const DecorationConfig& Deco(int id) { return *Must(TableManager::GetConfig<DecorationTbl, DecorationConfig>(id)); }

}  // namespace

// --- tabs ----------------------------------------------------------------------------------------

TEST_F(ShopFixture, TabsShowOnePageAndTheScreenKeepsTheLastOne) {
  Start();
  OpenShop();
  // One call checks all three tabs, both marker and page, so it fails when the right page is open
  // but another one was left on as well. The trace names the tab, since the loop shares the same
  // lines.
  auto expectTab = [&](int on) {
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("tab " + std::to_string(i));
      EXPECT_EQ(shop->Tabs[static_cast<size_t>(i)]->SelectedObj->ActiveSelf(), i == on);
      EXPECT_FALSE(shop->Tabs[static_cast<size_t>(i)]->RedPointObj->ActiveSelf());
      EXPECT_EQ(shop->Contents[static_cast<size_t>(i)]->ActiveSelf(), i == on);
    }
  };
  expectTab(0);
  Tap(shop->Tabs[2]->Button);
  expectTab(2);
  Tap(shop->CloseBtn);
  EXPECT_EQ(Current(), "");
  // Reopening through the page's button passes no tab from the test, so landing on tab 2 again
  // shows that the choice survived the closing.
  Tap(page->ManageBtn);
  expectTab(2);
  Tap(shop->CloseBtn);
  // An explicit tab argument wins over the remembered one: the screen was left on tab 2 and must
  // now open on tab 1.
  ui->ShowUI("ui_manage", {EManageTabType::Menu});
  expectTab(1);
}

// --- what each item shows ------------------------------------------------------------------------

struct LookCase {
  const char* what;
  bool audit;
  std::vector<int> tables;     // row 2 (1020 in use, 1021, 1022)
  std::vector<int> menus;      // the first three dishes (the first one unlocked)
  bool lockedDishNamed;        // the third dish shows its own name
};

class Looks : public ShopFixture, public ::testing::WithParamInterface<LookCase> {};

TEST_P(Looks, StatesAndTheLockedTaps) {
  const LookCase c = GetParam();
  // The build flag is set before Start so that the scene and the shop are created with it already
  // in force.
  SDKManager::SetInAudit(c.audit);
  // The coins are plentiful so that buying 1021 further down cannot fail for lack of money; this
  // test is about locks and looks.
  Start([](PlayerData& p) { p.Gold = 100000; });
  OpenShop();
  DecorationScroll* strip = Strip(2);
  EXPECT_EQ(strip->TypeName->text(), lang->GetString("decoration_type_name_2"));
  EXPECT_EQ(Shown(strip->Items()), c.tables);
  EXPECT_EQ(Piece(1020)->Bg->sprite(), "ui_bg_ctgl_3") << "the piece in use stands out";
  EXPECT_EQ(Piece(1021)->Bg->sprite(), "ui_bg_ctgl_2");
  EXPECT_EQ(Piece(1021)->Price->text(), std::to_string(Deco(1021).price));

  // Locked is locked, whatever it looks like.
  TapItem(Piece(1022)->Btn);
  // In the review case 1022 is drawn as NotBuy, yet the tap must give the same refusal. The popup
  // therefore has to be guarded by the real lock and not by the status on display.
  EXPECT_EQ(Toast(), lang->GetString("decoration_need_unlock_before"));
  EXPECT_FALSE(Shown(Popup()));

  // Buying the next piece moves the lock along the row.
  TapItem(Piece(1021)->Btn);
  ASSERT_TRUE(Shown(Popup()));
  Tap(Popup()->BuyBtn);
  Tap(Popup()->CloseBtn);
  // Buying does not put a piece in use: 1020 stays Using and 1021 becomes Bought. In the normal
  // case 1022 goes from Lock to NotBuy, because the piece before it is now owned; in the review
  // case it looked that way from the start.
  EXPECT_EQ(Shown(strip->Items()), (std::vector<int>{kUsing, kBought, kNotBuy}));

  Tap(shop->Tabs[1]->Button);
  std::vector<int> menus = Shown(Menus()->Items());
  // The dish list is cut to its first three entries, the ones the case describes, so dishes added
  // further down do not matter.
  menus.resize(3);
  EXPECT_EQ(menus, c.menus);
  MenusItem* third = Menus()->Items()[2];
  // Comparing two booleans lets one line serve both builds: the name must match the config row
  // when the case says so, and must differ from it otherwise. The placeholder text itself is
  // checked just below.
  EXPECT_EQ(third->Name->text() == third->GetConfig().name, c.lockedDishNamed);
  if (!c.lockedDishNamed) {
    EXPECT_EQ(third->Name->text(), lang->GetString("menu_lock_name"));
  }
  TapItem(third->Btn);
  EXPECT_EQ(Toast(), lang->GetString("menu_need_unlock_before"));
  EXPECT_FALSE(Shown(Popup()));
}

INSTANTIATE_TEST_SUITE_P(
    Shop, Looks,
    ::testing::Values(LookCase{"normal", false, {kUsing, kNotBuy, kLock}, {kBought, kNotBuy, kLock}, false},
                      // The review build shows nothing locked: the next pieces look buyable.
                      LookCase{"review build", true, {kUsing, kNotBuy, kNotBuy}, {kBought, kNotBuy, kNotBuy}, true}),
    CaseName<LookCase>);

// --- buying a table ------------------------------------------------------------------------------

struct BuyCase {
  const char* what;
  int gold;
  bool bought;
  const char* missing;  // what the popup says is missing; empty when nothing is
};

class BuyTable : public ShopFixture, public ::testing::WithParamInterface<BuyCase> {};

TEST_P(BuyTable, PaidOnceAndOnTheFloorAtOnce) {
  const BuyCase c = GetParam();
  // The fixed price gives the cases their meaning: 100 coins are 50 short, 150 is the exact
  // boundary that must still succeed, and 1000 leaves 850.
  PriceSecondTable(150);
  Start([&](PlayerData& p) { p.Gold = c.gold; });
  Table* second = Must(floor->Tables[1]);
  // Without this precondition the later check that the table is visible could pass with no
  // purchase having had any effect.
  ASSERT_FALSE(second->Content->ActiveInHierarchy());
  OpenShop();
  TapItem(Piece(1030)->Btn);
  ManageShowView* popup = Popup();
  ASSERT_TRUE(Shown(popup));
  EXPECT_TRUE(popup->Btns[2]->ActiveSelf()) << "the buy button";
  EXPECT_EQ(popup->Price->text(), "150");
  // Only the first character is looked at, so a text such as "50" means that the notice must be
  // visible and its amount is then compared.
  EXPECT_EQ(popup->NoMoneyObj->ActiveSelf(), *c.missing != 0);
  if (*c.missing) {
    EXPECT_EQ(popup->NeedMoney->text(), c.missing);
  }

  Tap(popup->BuyBtn);
  EXPECT_EQ(Player().Gold, c.bought ? c.gold - 150 : c.gold);
  // One purchase has to change several records together: the coins, the decoration's unlock and
  // the restaurant's own table entry. A refused one must leave them all as they were, which is why
  // each line uses the same flag.
  EXPECT_EQ(Player().ManageData.DecorationData.IsUnlock(1030), c.bought);
  EXPECT_EQ(Player().RestaurantData.TableList[1].Unlock, c.bought);
  EXPECT_EQ(second->Content->ActiveInHierarchy(), c.bought) << "the floor shows the table without waiting a frame";
  EXPECT_EQ(Toast(), c.bought ? "" : lang->GetString("gold_not_enough"));
  // Bought, the popup stays and offers to put the new table in use.
  EXPECT_TRUE(Shown(popup));
  // Button 0 is the use button and button 2 the buy button. Exactly one of the two is expected, so
  // the popup must redraw itself after a successful purchase.
  EXPECT_EQ(popup->Btns[0]->ActiveSelf(), c.bought);
  EXPECT_EQ(popup->Btns[2]->ActiveSelf(), !c.bought);

  // A second tap (the button is gone once bought; a stale one is refused) never pays again.
  popup->ClickBuy();
  EXPECT_EQ(Player().Gold, c.bought ? c.gold - 150 : c.gold);
}

INSTANTIATE_TEST_SUITE_P(Shop, BuyTable,
                         ::testing::Values(BuyCase{"too few coins", 100, false, "50"},
                                           BuyCase{"just enough", 150, true, ""},
                                           BuyCase{"plenty", 1000, true, ""}),
                         CaseName<BuyCase>);

// --- the stand-alone popup and owned items -------------------------------------------------------

struct OwnedCase {
  const char* what;
  // May be null when the new record needs no preparation; the test checks for that before calling
  // it.
  std::function<void(PlayerData&)> arrange;
  // A factory and not a finished wrapper, because GoogleTest creates the parameters before any
  // fixture is set up, while the config rows can be looked up only once the tables are there. The
  // test calls it after Start.
  std::function<ManageConfigWrapper()> item;
  int charged;
  int closings;  // how often the guide's action ran
};

class StandAlone : public ShopFixture, public ::testing::WithParamInterface<OwnedCase> {};

TEST_P(StandAlone, APurchaseTheRecordRefusesCostsNothing) {
  const OwnedCase& c = GetParam();
  Start([&](PlayerData& p) {
    p.Gold = 100000;
    if (c.arrange) c.arrange(p);
  });
  const int64_t before = Player().Gold;
  int closings = 0;
  ui->ShowUI("ui_manageshow", {true, c.item(), std::function<void()>([&closings] { ++closings; })});
  auto* popup = Must(View<ManageShowView>("ui_manageshow"));
  ASSERT_EQ(Current(), "ui_manageshow");
  // Each wrapper is built with the status NotBuy, even for something the record already owns, so
  // the buy button is on offer. The refusal then has to come from the purchase itself and not from
  // a hidden button.
  ASSERT_TRUE(popup->Btns[2]->ActiveSelf());
  Tap(popup->BuyBtn);
  EXPECT_EQ(before - Player().Gold, c.charged);
  EXPECT_EQ(closings, c.closings);
  // A successful purchase runs the callback once and closes the popup. A refused one does neither,
  // so the popup is still the current screen.
  EXPECT_EQ(Current(), c.closings > 0 ? "" : "ui_manageshow");
}

INSTANTIATE_TEST_SUITE_P(
    Shop, StandAlone,
    ::testing::Values(
        OwnedCase{"a dish bought", nullptr,
                  [] { return ManageConfigWrapper::CreateWrapper(*TableManager::GetConfig<MenuTbl, MenuConfig>(2), EManageItemStatus::NotBuy); },
                  200, 1},
        OwnedCase{"a dish already unlocked", nullptr,
                  [] { return ManageConfigWrapper::CreateWrapper(*TableManager::GetConfig<MenuTbl, MenuConfig>(1), EManageItemStatus::NotBuy); },
                  0, 0},
        OwnedCase{"a decoration already owned", [](PlayerData& p) { p.ManageData.DecorationData.Unlocked.push_back(1011); },
                  [] { return ManageConfigWrapper::CreateWrapper(Deco(1011), EManageItemStatus::NotBuy); }, 0, 0},
        OwnedCase{"a staff level already passed",
                  [](PlayerData& p) { p.ManageData.StaffData.StaffLevelDataList = {StaffLevelData{1, 2}}; },
                  [] {
                    // The row offered is level 1 while the arranged record already stands at level
                    // 2, so a purchase that went through would charge for a step already taken.
                    return ManageConfigWrapper::CreateWrapper(*Must(TableManager::GetTable<StaffTbl>())->GetConfig(1, 1),
                                                              EManageItemStatus::NotBuy);
                  },
                  0, 0}),
    CaseName<OwnedCase>);

// --- putting a decoration in use -----------------------------------------------------------------

struct UseCase {
  const char* what;
  // Index into the floor's SigleImages. It has to belong to the piece being used: row 2 goes with
  // 1021 and row 14 with 1141.
  int row;
  std::vector<int> owned;  // besides the new record's own
  int use;
};

class UseDecoration : public ShopFixture, public ::testing::WithParamInterface<UseCase> {};

TEST_P(UseDecoration, TheFloorRowChangesAtOnce) {
  const UseCase c = GetParam();
  Start([&](PlayerData& p) {
    for (int id : c.owned) p.ManageData.DecorationData.Unlocked.push_back(id);
  });
  // The picture is fetched before the shop opens, so the checks at the end prove that this same
  // image was changed in place.
  engine::Image* picture = Must(ShowManager::Instance()->SigleImages[static_cast<size_t>(c.row)]);
  OpenShop();
  DecorationItem* item = Piece(c.use);
  ASSERT_EQ(ShownStatus(item->Status), kBought);
  TapItem(item->Btn);
  ASSERT_TRUE(Popup()->Btns[0]->ActiveSelf()) << "an owned piece offers the use button";
  Tap(Popup()->UseBtn);
  // Using a piece closes the popup, unlike buying one, which leaves it open.
  EXPECT_FALSE(Shown(Popup()));
  EXPECT_TRUE(Player().ManageData.DecorationData.IsUsing(Deco(c.use)));
  EXPECT_EQ(picture->sprite(), Deco(c.use).icon);
  // A row that had nothing in use needs its picture made visible as well as given a sprite, so the
  // sprite check alone would not be enough.
  EXPECT_TRUE(Shown(picture));
  EXPECT_EQ(ShownStatus(item->Status), kUsing) << "the strip is bound again on closing";
  EXPECT_EQ(item->Bg->sprite(), "ui_bg_ctgl_3");
}

INSTANTIATE_TEST_SUITE_P(Shop, UseDecoration,
                         ::testing::Values(UseCase{"table one instead of its first", 2, {1021}, 1021},
                                           // Far down the list and sideways along its strip.
                                           UseCase{"a hanging where none was", 14, {1140, 1141}, 1141}),
                         CaseName<UseCase>);

// --- staff ---------------------------------------------------------------------------------------

class StaffFixture : public ShopFixture {
 protected:
  void SetUp() override {
    ShopFixture::SetUp();
    // Fast walking gets the customer to the meal well within the frame limit of FirstCountdown.
    SetConfig("CustomerMoveSpeed", "900");
    // The price of an upgrade stands on the row of the current level: going from 1 to 2 costs 100
    // and from 2 to 3 costs 200. Level 3 is the last row, so nothing follows it. The expected
    // amounts in the staff tests depend on these numbers.
    SetTable("Staff", R"([{"id":1,"type":1,"level":1,"name":"伙计","icon":"staff_waiter_apprentice","price":100,"effectType":1,"effectValue":0.0},
                          {"id":2,"type":1,"level":2,"name":"伙计","icon":"staff_waiter_apprentice","price":200,"effectType":1,"effectValue":0.5},
                          {"id":3,"type":1,"level":3,"name":"大伙计","icon":"staff_waiter_skilled","price":0,"effectType":1,"effectValue":0.75}])");
    // A single dish with an eating time of 10 leaves no choice to chance. The meal lasts 10
    // seconds at level 1 and 10 * (1 - 0.5) = 5 at level 2.
    SetTable("Menu", R"([{"id":1,"name":"饺子","icon":"menu_zhurou_baicai","price":0,"eatTime":10,"gold":1,"money":0,"fullAdPro":0,"interAdPro":0,"init":1}])");
  }
  void StartAt(int level, int gold) {
    Start([&](PlayerData& p) {
      p.Gold = gold;
      p.ManageData.StaffData.StaffLevelDataList = {StaffLevelData{1, level}};
      p.ManageData.StaffData.NowStaffType = 1;
    });
  }
  // The first countdown of the next customer's meal.
  std::string FirstCountdown() {
    floor->AddCustomer(1);
    // Checking after each single frame catches the countdown when it first appears, before it has
    // run down, so the text gives the full length of the meal. The rfind call with position 0 is a
    // prefix test.
    for (int i = 0; i < 30 * 60; ++i) {
      Frames(1);
      for (Character* ch : floor->Characters())
        if (auto* c = dynamic_cast<Customer*>(ch); c != nullptr && c->StateTxt->text().rfind("还剩", 0) == 0)
          return c->StateTxt->text();
    }
    // After 1800 frames without a countdown the empty text makes the caller's comparison fail
    // instead of letting the test hang.
    return "";
  }
};

struct UpgradeCase {
  const char* what;
  int gold;
  int level;
  const char* countdown;
};

class Upgrade : public StaffFixture, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(Upgrade, TheMealShortensWithTheLevel) {
  const UpgradeCase c = GetParam();
  StartAt(1, c.gold);
  OpenShop(EManageTabType::Staff);
  StaffView* staff = Staff();
  EXPECT_EQ(staff->Name->text(), "伙计 Lv.1");
  EXPECT_EQ(staff->Effect->text(), "用餐速度提升0%");
  EXPECT_EQ(staff->NextEffect->text(), "用餐速度提升50%");
  EXPECT_EQ(staff->NoMoneyObj->ActiveSelf(), c.gold < 100);
  Tap(staff->Upgrade);
  EXPECT_EQ(Player().ManageData.StaffData.GetStaffLevel(1), c.level);
  // The 100 coins are the price on the level 1 row: 150 becomes 50, while 50 coins stay untouched
  // and the level stays at 1.
  EXPECT_EQ(Player().Gold, c.level == 2 ? c.gold - 100 : c.gold);
  EXPECT_EQ(Toast(), c.level == 2 ? "" : lang->GetString("gold_not_enough"));
  Tap(shop->CloseBtn);
  EXPECT_EQ(FirstCountdown(), c.countdown);
}

INSTANTIATE_TEST_SUITE_P(Shop, Upgrade,
                         ::testing::Values(UpgradeCase{"paid", 150, 2, "还剩5秒"},
                                           UpgradeCase{"too few coins", 50, 1, "还剩10秒"}),
                         CaseName<UpgradeCase>);

struct StaffPageCase {
  const char* what;
  int level;
  bool next;
  bool upgrade;
  bool logged;  // the page says the level has no row
  bool top;     // the page says the staff is at its top level instead
};

class StaffPage : public StaffFixture, public ::testing::WithParamInterface<StaffPageCase> {};

TEST_P(StaffPage, LevelsWithoutARowOfferNothing) {
  const StaffPageCase c = GetParam();
  StartAt(c.level, 100000);
  // Errors logged while the scene started are dropped, so that the count below covers just the
  // staff page and the upgrade attempt.
  engine::Log::ClearCaptured();
  OpenShop(EManageTabType::Staff);
  StaffView* staff = Staff();
  EXPECT_EQ(staff->NextObj->ActiveSelf(), c.next);
  EXPECT_EQ(staff->Upgrade->node()->ActiveSelf(), c.upgrade);
  EXPECT_FALSE(staff->NoMoneyObj->ActiveSelf());
  ASSERT_NE(staff->MaxLevelText, nullptr);
  EXPECT_EQ(staff->MaxLevelText->node()->ActiveSelf(), c.top);
  if (c.top) {
    EXPECT_EQ(staff->MaxLevelText->text(), lang->GetString("staff_max_level"));
  }
  // The handler is called directly since the button is hidden in two of the cases. Even then a
  // level without a successor must neither rise nor cost anything.
  staff->ClickUpgrade();
  EXPECT_EQ(Player().ManageData.StaffData.GetStaffLevel(1), c.upgrade ? c.level + 1 : c.level);
  EXPECT_EQ(Player().Gold, c.upgrade ? 100000 - 200 : 100000);
  int noRow = 0;
  for (const std::string& line : log.Errors()) noRow += line.find("no staff row") != std::string::npos;
  // The test asks whether the message appeared and not how often, since both opening the page and
  // the upgrade attempt may log it.
  EXPECT_EQ(noRow > 0, c.logged);
}

// Level 0 has no row but level 1 does, so the next effect shows. Level 3 has its row and no
// successor, which is the top level and no error. Level 9 has neither row, so it is logged and
// offers nothing.
INSTANTIATE_TEST_SUITE_P(Shop, StaffPage,
                         ::testing::Values(StaffPageCase{"a level with its row", 2, true, true, false, false},
                                           StaffPageCase{"the top level", 3, false, false, false, true},
                                           StaffPageCase{"level 0 has no row", 0, true, false, true, false},
                                           StaffPageCase{"past the table", 9, false, false, true, false}),
                         CaseName<StaffPageCase>);

// --- the interstitial ----------------------------------------------------------------------------

class PopupAdverts : public ShopFixture, public ::testing::WithParamInterface<int> {};

TEST_P(PopupAdverts, TheItemPopupPlaysTheInterstitialByChance) {
  const int chance = GetParam();
  Start();
  // Chances of 0 and 100 take the randomness out of the draw, so the expected number of adverts is
  // exact.
  Chances(chance, 0);
  OpenShop();
  TapItem(Piece(1021)->Btn);
  Frames(2);
  EXPECT_EQ(Count("showInteractionAd"), chance == 100 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Shop, PopupAdverts, ::testing::Values(0, 100));
