// The small presentation services on their own: greying buttons, sprite lookup, the audit-mode
// sprite switch, the height follower and the scroll view inside a scroll view.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "core/media/atlas_manager.h"
#include "core/media/audit_sprite.h"
#include "core/media/custom_scroll_rect.h"
#include "core/media/ui_resize.h"
#include "engine/hit_test.h"
#include "engine/widgets.h"
#include "support/game_fixture.h"

namespace {

using engine::Node;
using engine::Vec2;
using engine::Vec3;

// Puts an AtlasManager on the services node and adds two audit sprites to the sprite catalog.
// AuditSprites and NestedScroll build on this set-up as well.
class Media : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    atlas = services->AddComponent<AtlasManager>();
    // The size given here is the sprite's natural size: the audit cases expect a 50 x 50 object to
    // become 200 x 80 once it takes this sprite.
    engine::SpriteCatalog::Register("ui_logo_audit", {200.0f, 80.0f});
    engine::SpriteCatalog::Register("bg_audit", {720.0f, 300.0f});
  }
  void TearDown() override {
    // The audit flag and the catalog are reached through static calls and so outlive the fixture.
    // Without these two resets a later test could start in audit mode or find the sprites
    // registered here.
    SDKManager::SetInAudit(false);
    engine::SpriteCatalog::Reload();
    GameFixture::TearDown();
  }
  AtlasManager* atlas = nullptr;
};

TEST_F(Media, ADisabledButtonTakesNoTapAndEveryImageOnItGoesGrey) {
  Node* btn = root->CreateChild("BuyBtn");
  btn->SetSize({200, 80});
  auto* own = btn->AddComponent<engine::Image>();
  auto* button = btn->AddComponent<engine::Button>();
  auto* icon = btn->CreateChild("Icon")->AddComponent<engine::Image>();
  Node* hiddenNode = btn->CreateChild("Badge");
  auto* hidden = hiddenNode->AddComponent<engine::Image>();
  // Switched off before the button is disabled, so the grey check further down proves that
  // inactive children are covered too.
  hiddenNode->SetActive(false);
  // A sibling of the button, there to catch greying that spills out of the button's own subtree.
  auto* outside = root->CreateChild("Elsewhere")->AddComponent<engine::Image>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });

  AtlasManager::SetButtonEnable(button, false);
  // The button was never moved from the root's origin, so a tap at {0, 0} lands in its middle. The
  // same tap has to fail now and succeed once the button is enabled again.
  EXPECT_FALSE(engine::HitTest::Tap(root, {0, 0}));
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(own->gray());
  EXPECT_TRUE(icon->gray());
  EXPECT_TRUE(hidden->gray()) << "a badge shown later must not pop up in colour";
  EXPECT_FALSE(outside->gray());

  AtlasManager::SetButtonEnable(button, true);
  EXPECT_TRUE(engine::HitTest::Tap(root, {0, 0}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(own->gray());
  EXPECT_FALSE(icon->gray());
  EXPECT_FALSE(hidden->gray());

  AtlasManager::SetButtonEnable(nullptr, false);  // logged, nothing else
  EXPECT_FALSE(log.Errors().empty());
}

TEST_F(Media, SpriteLookupGivesKnownNamesOnly) {
  struct Case {
    const char* name;
    const char* want;
  };
  // The one known name is registered in SetUp. An empty name and an unknown one both have to come
  // back as an empty string, and the five getters must agree on each.
  for (const Case& c : {Case{"ui_logo_audit", "ui_logo_audit"}, Case{"", ""}, Case{"no_such_sprite", ""}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(atlas->GetSprite(c.name), c.want);
    EXPECT_EQ(atlas->GetBgSprite(c.name), c.want);
    EXPECT_EQ(atlas->GetMenu(c.name), c.want);
    EXPECT_EQ(atlas->GetDecoration(c.name), c.want);
    EXPECT_EQ(atlas->GetCharacter(c.name), c.want);
  }
}

// --- AuditSprite ---------------------------------------------------------------------------------

struct AuditCase {
  const char* what;
  bool audit;
  EAuditSpriteType type;
  const char* spriteName;
  // Read only in audit mode, as normalHide is only in normal mode. The cases set the flag of the
  // other mode too and still expect the object to be visible.
  bool hide;
  bool normalHide;
  bool move;
  bool reparent;
  // What the object looks like after it starts.
  bool visible;
  const char* sprite;
  Vec2 size;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description in place
// of the struct's raw bytes.
void PrintTo(const AuditCase& c, std::ostream* os) { *os << c.what; }

class AuditSprites : public Media, public ::testing::WithParamInterface<AuditCase> {};

TEST_P(AuditSprites, StartInTheirModesLook) {
  const AuditCase& c = GetParam();
  SDKManager::SetInAudit(c.audit);
  Node* panel = root->CreateChild("Panel");
  // Panel, target and new parent stand in three different places, so a wrong move cannot pass by
  // chance. The logo starts at the panel's origin, world (100, 0, 0). Under the new parent at (10,
  // 10, 0) it keeps that place only if its local position becomes (90, -10, 0).
  panel->SetLocalPosition({100, 0, 0});
  Node* target = root->CreateChild("Target");
  target->SetLocalPosition({-50, 300, 0});
  Node* newParent = root->CreateChild("Other");
  newParent->SetLocalPosition({10, 10, 0});

  Node* logo = panel->CreateChild("Logo");
  logo->SetSize({50, 50});
  logo->SetActive(false);  // everything set before it wakes, as a scene would
  auto* image = logo->AddComponent<engine::Image>();
  image->SetSprite("ui_logo");
  auto* audit = logo->AddComponent<AuditSprite>();
  audit->SpriteType = c.type;
  audit->SpriteName = c.spriteName;
  audit->Hide = c.hide;
  audit->NormalHide = c.normalHide;
  audit->MoveTo = c.move ? target : nullptr;
  audit->ChangeParent = c.reparent ? newParent : nullptr;
  // Wakes the image and the AuditSprite together, with the fields already filled in.
  logo->SetActive(true);
  // Taken before the tick, so a shift made during the tick shows up against it.
  const Vec3 worldBefore = logo->WorldPosition();
  engine_->Tick(0.016f);

  EXPECT_EQ(logo->ActiveSelf(), c.visible);
  EXPECT_EQ(image->sprite(), c.sprite);
  EXPECT_EQ(logo->Size(), c.size);
  // Outside audit mode the audit placement is not looked at.
  EXPECT_EQ(logo->Parent(), c.audit && c.reparent ? newParent : panel);
  // The condition groups as (audit and move), so a case with move set but audit off still expects
  // the old place. No audit case sets both move and reparent, so the two are checked separately.
  EXPECT_EQ(logo->WorldPosition(), c.audit && c.move ? target->WorldPosition() : worldBefore)
      << "re-parenting keeps the place on screen";
}

// The first case sets hide, move and reparent with audit off, to show that normal mode ignores all
// three. Test names come from the index because the descriptions contain spaces and punctuation,
// which GoogleTest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Modes, AuditSprites,
    ::testing::Values(
        AuditCase{"normal mode shows the object as it is, where it is", false, EAuditSpriteType::Normal, "ui_logo_audit", true,
                  false, true, true, true, "ui_logo", {50, 50}},
        AuditCase{"normal mode may hide it", false, EAuditSpriteType::Normal, "ui_logo_audit", false, true, false,
                  false, false, "ui_logo", {50, 50}},
        AuditCase{"audit mode swaps the sprite at its natural size", true, EAuditSpriteType::Normal,
                  "ui_logo_audit", false, true, false, false, true, "ui_logo_audit", {200, 80}},
        AuditCase{"audit mode may hide it", true, EAuditSpriteType::Normal, "ui_logo_audit", true, false, false,
                  false, false, "ui_logo_audit", {200, 80}},
        AuditCase{"a background keeps its sprite", true, EAuditSpriteType::Bg, "bg_audit", false, false, false,
                  false, true, "ui_logo", {50, 50}},
        AuditCase{"no audit name: the sprite and size stay", true, EAuditSpriteType::Normal, "", false, false,
                  false, false, true, "ui_logo", {50, 50}},
        AuditCase{"audit mode moves it", true, EAuditSpriteType::Normal, "", false, false, true, false, true,
                  "ui_logo", {50, 50}},
        AuditCase{"audit mode re-parents it", true, EAuditSpriteType::Normal, "", false, false, false, true, true,
                  "ui_logo", {50, 50}}),
    [](const ::testing::TestParamInfo<AuditCase>& tpi) { return "case" + std::to_string(tpi.index); });

// --- UIResize ------------------------------------------------------------------------------------

TEST_F(Media, UIResizeFollowsHalfTheParentsHeightEveryFrame) {
  Node* parent = root->CreateChild("Panel");
  parent->SetSize({600, 800});
  Node* child = parent->CreateChild("Half");
  child->SetSize({300, 10});
  // Height is half the parent's plus ExtraHeight: 800 / 2 + 24 = 424, then 1000 / 2 + 24 = 524.
  // The starting height of 10 plays no part, and the width of 300 must stay. The second change is
  // seen only after another tick.
  child->AddComponent<UIResize>()->ExtraHeight = 24.0f;
  engine_->Tick(0.016f);
  EXPECT_EQ(child->Size(), (Vec2{300, 424}));
  parent->SetSize({600, 1000});
  engine_->Tick(0.016f);
  EXPECT_EQ(child->Size(), (Vec2{300, 524}));
}

// --- CustomScrollRect ----------------------------------------------------------------------------

class NestedScroll : public Media {
 protected:
  void SetUp() override {
    Media::SetUp();
    // A horizontal pager of two pages; the first page holds a tall vertical list.
    Node* pagerNode = root->CreateChild("Pager");
    // The pager shows 600 of its 1200 wide content and the list 800 of its 2000 high rows, so each
    // has room to scroll along its own axis.
    pagerNode->SetSize({600, 800});
    Node* pages = pagerNode->CreateChild("Pages");
    pages->SetSize({1200, 800});
    Node* listNode = pages->CreateChild("List");
    listNode->SetSize({600, 800});
    Node* rows = listNode->CreateChild("Rows");
    rows->SetSize({600, 2000});

    // Keeps both scroll views asleep while their content and axis flags are set. They wake
    // together when the pager is switched on again; the tests then read direction and parent
    // without running a tick first.
    pagerNode->SetActive(false);
    pager = pagerNode->AddComponent<CustomScrollRect>();
    pager->content = pages;
    pager->horizontal = true;
    pager->vertical = false;
    list = listNode->AddComponent<CustomScrollRect>();
    list->content = rows;
    list->horizontal = false;
    list->vertical = true;
    pagerNode->SetActive(true);
  }
  float PagerX() const { return pager->content->LocalPosition().x; }
  float ListY() const { return list->content->LocalPosition().y; }

  CustomScrollRect* pager = nullptr;
  CustomScrollRect* list = nullptr;
};

TEST_F(NestedScroll, EachViewKnowsItsDirectionAndItsParent) {
  // Parent() gives the enclosing scroll view, not the parent node: the list's node sits under
  // Pages, which has no scroll view, and the search has to go past it to the pager.
  EXPECT_EQ(list->Parent(), pager);
  EXPECT_EQ(pager->Parent(), nullptr);
  EXPECT_EQ(list->ScrollDirection(), CustomScrollRect::Direction::Vertical);
  EXPECT_EQ(pager->ScrollDirection(), CustomScrollRect::Direction::Horizontal);
}

TEST_F(NestedScroll, ASwipeOnTheListGoesWhereItMostlyPoints) {
  // The larger absolute component of the first movement decides: {-40, 10} is sideways since 40 >
  // 10, {10, 40} is vertical, and {30, 30} falls to the list.
  struct Case {
    const char* what;
    Vec2 first;  // the movement that starts the drag
    bool pagerMoves;
    bool listMoves;
  };
  for (const Case& c : {Case{"mostly sideways: the pager", {-40, 10}, true, false},
                        Case{"mostly up: the list", {10, 40}, false, true},
                        Case{"a tie counts as vertical", {30, 30}, false, true}}) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so both contents go back to zero or the last case's scroll
    // would count as movement in this one.
    pager->content->SetLocalPosition({0, 0, 0});
    list->content->SetLocalPosition({0, 0, 0});
    // Every event goes to the list, as it would with the finger on it; the pager can move only if
    // the list passes the drag on.
    list->OnBeginDrag(c.first);
    // Both components are equally large, so whichever view owns the drag is bound to move along
    // its axis.
    list->OnDrag({-20, 20});  // later movement does not change who owns the drag
    list->OnEndDrag({0, 0});
    // An exact comparison with zero works here: the position was set to exactly zero, and a view
    // left out of the drag must not touch it.
    EXPECT_EQ(PagerX() != 0.0f, c.pagerMoves);
    EXPECT_EQ(ListY() != 0.0f, c.listMoves);
    // The end of the drag must also reach the view it was handed to, or the pager would stay in
    // its dragging state.
    EXPECT_FALSE(pager->dragging());
    EXPECT_FALSE(list->dragging());
  }
}

TEST_F(NestedScroll, TheOutermostViewScrollsAsUsual) {
  // Mostly vertical, which a nested view would judge as not sideways. With no parent the pager has
  // to keep the drag, and the next movement of -30 pulls its pages to the left.
  pager->OnBeginDrag({10, 40});  // it has nobody to hand a drag to
  pager->OnDrag({-30, 0});
  EXPECT_LT(PagerX(), 0.0f);
}

}  // namespace
