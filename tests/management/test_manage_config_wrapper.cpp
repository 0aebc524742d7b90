/*
 * Checks the wrapper that brings decoration, menu and staff rows into one common form.
 * CreateWrapper takes a row and a status: the row supplies the name, icon, price and up to two
 * effects and is kept in a variant, while the family and the status together select the button
 * group. The status is passed in directly, so no purchase has to be made first.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "management/manage_config_wrapper.h"
#include "manage_fixture.h"

namespace manage_test {
namespace {

using WrapperTest = ManageFixture;

TEST_F(WrapperTest, TheButtonGroupDependsOnFamilyAndStatus) {
  const StaffConfig& staff = *TableManager::GetConfig<StaffTbl, StaffConfig>(2);
  // The position here is the position in Case::buttons, so the two must be reordered together.
  const EManageItemStatus statuses[] = {EManageItemStatus::Bought, EManageItemStatus::Using,
                                        EManageItemStatus::NotBuy, EManageItemStatus::Lock};
  struct Case {
    const char* family;
    int buttons[4];  // by status, in the order above
  };
  // Only owned items depend on the family: a bought decoration gives 0 and one in use 1, while a
  // bought menu or staff row gives 3 and one in use 0. NotBuy and Lock share group 2 in all three.
  const Case cases[] = {{"decoration", {0, 1, 2, 2}}, {"menu", {3, 0, 2, 2}}, {"staff", {3, 0, 2, 2}}};
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(std::string(c.family) + " status " + std::to_string(i));
      const std::string family = c.family;
      const ManageConfigWrapper w = family == "decoration" ? ManageConfigWrapper::CreateWrapper(Deco(5), statuses[i])
                                    : family == "menu"     ? ManageConfigWrapper::CreateWrapper(Menu(13), statuses[i])
                                                           : ManageConfigWrapper::CreateWrapper(staff, statuses[i]);
      EXPECT_EQ(w.btnIndex, c.buttons[i]);
    }
  }
}

TEST_F(WrapperTest, EachFamilyShowsItsOwnEffectsAndKeepsItsRow) {
  const ManageConfigWrapper d = ManageConfigWrapper::CreateWrapper(Deco(5), EManageItemStatus::NotBuy);
  EXPECT_EQ(d.type, EManageType::Decoration);
  EXPECT_EQ(d.name, "c300");
  EXPECT_EQ(d.icon, "d5");
  EXPECT_EQ(d.price, 10);
  // Both effects are optional: a decoration or staff row fills the first only, a menu fills both.
  // The assertion ends the test before an empty one is read.
  ASSERT_TRUE(d.effect1.has_value());
  EXPECT_EQ(d.effect1->type, 1);
  EXPECT_FLOAT_EQ(d.effect1->value, 300.0f);
  EXPECT_FALSE(d.effect2.has_value());
  // std::get throws when the variant holds another type, so the type is asserted first.
  ASSERT_TRUE(std::holds_alternative<DecorationConfig>(d.trueConfig));
  EXPECT_EQ(std::get<DecorationConfig>(d.trueConfig).id, 5);

  const ManageConfigWrapper m = ManageConfigWrapper::CreateWrapper(Menu(13), EManageItemStatus::Lock);
  EXPECT_EQ(m.type, EManageType::Menu);
  EXPECT_EQ(m.price, 300);
  ASSERT_TRUE(m.effect1.has_value() && m.effect2.has_value());
  // A menu's effects come from its eatTime (20) and gold (9) members, so their types are
  // EMenuEffectType values rather than an effect type stored in the row.
  EXPECT_EQ(m.effect1->type, static_cast<int>(EMenuEffectType::EatTime));
  EXPECT_FLOAT_EQ(m.effect1->value, 20.0f);
  EXPECT_EQ(m.effect2->type, static_cast<int>(EMenuEffectType::Gold));
  EXPECT_FLOAT_EQ(m.effect2->value, 9.0f);
  EXPECT_EQ(std::get<MenuConfig>(m.trueConfig).id, 13);

  const ManageConfigWrapper s =
      ManageConfigWrapper::CreateWrapper(*TableManager::GetConfig<StaffTbl, StaffConfig>(3), EManageItemStatus::Bought);
  EXPECT_EQ(s.type, EManageType::Staff);
  EXPECT_EQ(s.price, 400);
  ASSERT_TRUE(s.effect1.has_value());
  EXPECT_EQ(s.effect1->type, 1);
  EXPECT_FLOAT_EQ(s.effect1->value, 0.25f);  // a fraction, not truncated to a whole number
  EXPECT_FALSE(s.effect2.has_value());
  EXPECT_EQ(std::get<StaffConfig>(s.trueConfig).id, 3);
}

TEST_F(WrapperTest, AnUnknownStatusIsLoggedAndOffersTheBuyButton) {
  // The cast produces a status that is none of the four handled ones; it must fall back to group
  // 2, the one NotBuy and Lock use.
  const ManageConfigWrapper w = ManageConfigWrapper::CreateWrapper(Deco(5), static_cast<EManageItemStatus>(7));
  EXPECT_EQ(w.btnIndex, 2);
  EXPECT_FALSE(log.Errors().empty());
}

}  // namespace
}  // namespace manage_test
