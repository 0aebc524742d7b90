// The toast and the message popup on the real main scene: a toast rises and fades after its hold,
// a new one takes over at once, and the popup holds its buttons while its feed advert plays.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/util/toast.h"
#include "ui/views/views_fixture.h"

namespace {

using engine::Node;

// Opens the real scene and keeps the label and backdrop of its tips object, so the tests can watch
// position and colour as time is stepped.
class Toasts : public ViewsFixture {
 protected:
  void SetUp() override {
    ViewsFixture::SetUp();
    Open();
    text = tips->TipsText;
    bg = tips->Bg;
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bg, nullptr);
    // The timing checks land at fractions of ShowTime with margins of 0.1 s; a very short fade
    // would be lost inside those margins.
    ASSERT_GT(tips->ShowTime, 0.2f);
  }
  float Y() const { return text->node()->LocalPosition().y; }

  engine::Label* text = nullptr;
  engine::Image* bg = nullptr;
};

TEST_F(Toasts, EveryToastOfTheGameShowsHere) {
  // Goes through the static entry point and not through tips, which shows that the scene's tips
  // object receives toasts raised elsewhere.
  Toast::Show("金币不足");
  EXPECT_TRUE(Shown(text));
  EXPECT_TRUE(Shown(bg));
  EXPECT_EQ(text->text(), "金币不足");

  // The argument list fills the gap in the text stored under the key, here the 5 in the seconds.
  tips->ShowByKey("adcdtiming", {5});
  EXPECT_EQ(text->text(), "视频冷却中，请5秒后再试");
}

TEST_F(Toasts, HoldsThenRisesAndFadesThenHides) {
  const float showTime = tips->ShowTime;
  tips->Show("你好", engine::Vec3{10.0f, 20.0f, 0.0f});
  EXPECT_EQ(text->color, (engine::Color{0, 0, 0, 1})) << "a toast at a position is black";
  EXPECT_EQ(bg->color, (engine::Color{1, 1, 1, 1}));

  // The hold: in place and opaque.
  Seconds(0.4f);
  EXPECT_FLOAT_EQ(Y(), 20.0f);
  EXPECT_FLOAT_EQ(text->node()->LocalPosition().x, 10.0f);
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);

  // Half way through the fade: half risen, half faded, label and backdrop together.
  Seconds(0.1f + showTime / 2.0f);
  // The two waits add up to 0.5 s of hold plus half of ShowTime. Half the fade means alpha 0.5 and
  // a rise of 60 from the starting height of 20; the tolerances allow for time moving in whole
  // frames.
  EXPECT_NEAR(Y(), 20.0f + 60.0f, 4.0f);
  EXPECT_NEAR(text->color.a, 0.5f, 0.05f);
  EXPECT_FLOAT_EQ(bg->color.a, text->color.a);
  EXPECT_EQ(bg->node()->LocalPosition(), text->node()->LocalPosition());
  EXPECT_TRUE(tips->Showing());

  Seconds(showTime / 2.0f + 0.1f);
  EXPECT_FALSE(tips->Showing());
  EXPECT_FALSE(Shown(text));
  EXPECT_FALSE(Shown(bg));
  // Hiding puts both nodes back to the origin, not to the {10, 20} this toast was shown at.
  EXPECT_EQ(text->node()->LocalPosition(), engine::Vec3{});
  EXPECT_EQ(bg->node()->LocalPosition(), engine::Vec3{});
  EXPECT_FLOAT_EQ(text->color.a, 1.0f) << "the next toast starts from an opaque colour";
}

TEST_F(Toasts, ASecondToastReplacesTheFirstAtOnceAndRunsItsOwnTime) {
  const float showTime = tips->ShowTime;
  tips->Show("第一条");
  // Half a second of hold and three quarters of the fade leave an alpha of about 0.25, safely
  // under the 0.5 asserted next.
  Seconds(0.5f + showTime * 0.75f);  // well into the first fade
  ASSERT_LT(text->color.a, 0.5f);

  tips->Show("第二条");
  EXPECT_EQ(text->text(), "第二条");
  EXPECT_FLOAT_EQ(text->color.a, 1.0f) << "not the first one's fading alpha";
  EXPECT_FLOAT_EQ(Y(), 0.0f) << "back at the start, not where the first had risen to";

  // Past the end the first would have had: the second still holds its ground.
  Seconds(showTime * 0.3f);
  // The first toast had a quarter of ShowTime left, so 0.3 of it is past its end. The second must
  // still be in its half-second hold, which needs a ShowTime below about 1.6 s.
  EXPECT_TRUE(Shown(text));
  EXPECT_FLOAT_EQ(Y(), 0.0f);
  EXPECT_FLOAT_EQ(text->color.a, 1.0f);

  Seconds(0.5f + showTime);
  EXPECT_FALSE(Shown(text));
}

// --- the message popup ---------------------------------------------------------------------------

struct HoldCase {
  const char* what;
  bool audit;
  // Both delays are text because they are written into the configuration as strings.
  const char* feedDelay;    // "FeedAdDelaySeconds"
  const char* adFeedDelay;  // "AdFeedAdDelaySeconds"
  // Outside audit mode this is the shorter of the two delays: 4 and 1 give 1, and 1 and 3 give 1
  // as well. In audit mode the feed delay alone counts, so 3 and 1 give 3.
  float sureBackAt;         // seconds after opening
  // Equal to feedDelay in each case, whatever the other delay says.
  float closeBackAt;
  bool feedAdShown;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.what; }

class TipsPageHold : public ViewsFixture, public ::testing::WithParamInterface<HoldCase> {
 protected:
  void SetUp() override {
    ViewsFixture::SetUp();
    const HoldCase& c = GetParam();
    // The delays and the audit flag are set before the scene opens, so the page finds them in
    // place from its start.
    SetConfig("FeedAdDelaySeconds", c.feedDelay);
    SetConfig("AdFeedAdDelaySeconds", c.adFeedDelay);
    SDKManager::SetInAudit(c.audit);
    Open();
    page = ViewAs<TipsPage>("ui_tipsView");
    ASSERT_NE(page, nullptr);
    // Drops the calls made while the scene started, so the advert count belongs to the popup
    // alone.
    host.Clear();
  }
  // Looks at the node and its whole subtree, inactive children included; a single grey image is
  // enough.
  static bool AnyGray(const Node* n) {
    for (const engine::Image* image : n->GetComponents<engine::Image>())
      if (image->gray()) return true;
    for (int i = 0; i < n->ChildCount(); ++i)
      if (AnyGray(n->GetChild(i))) return true;
    return false;
  }
  // Takes taps and no longer looks greyed out.
  bool SureFree() const { return page->SureBtn->interactable && !AnyGray(page->SureBtn->node()); }
  // The close button is held by being hidden, so being shown is what counts as free.
  bool CloseFree() const { return Shown(page->CloseBtn); }

  TipsPage* page = nullptr;
};

TEST_P(TipsPageHold, ButtonsComeBackWhenTheirHoldIsOver) {
  const HoldCase& c = GetParam();
  ui->ShowUI("ui_tipsView", {std::string("今日次数已用完")});
  EXPECT_EQ(page->DesLabel->text(), "今日次数已用完");
  // No tick has run since ShowUI, so the advert has to be requested during the call itself.
  EXPECT_EQ(host.CallsOf("showFeedAd").size(), c.feedAdShown ? 1u : 0u);
  EXPECT_FALSE(SureFree());
  EXPECT_FALSE(CloseFree());

  float t = 0.0f;
  const float step = 0.05f;
  float sureAt = -1.0f;
  float closeAt = -1.0f;
  // Steps time until both buttons have been seen free, for 10 s at most. A time of -1 means not
  // seen yet; a button that never returns keeps it and fails the comparison below.
  while (t < 10.0f && (sureAt < 0 || closeAt < 0)) {
    engine_->Tick(step);
    t += step;
    if (sureAt < 0 && SureFree()) sureAt = t;
    if (closeAt < 0 && CloseFree()) closeAt = t;
  }
  // The tolerance is two steps of 0.05 s with a little over for rounding.
  EXPECT_NEAR(sureAt, c.sureBackAt, 0.11f);
  EXPECT_NEAR(closeAt, c.closeBackAt, 0.11f);

  // Free again, either button closes the popup.
  ASSERT_TRUE(Tap(page->CloseBtn->node()));
  EXPECT_EQ(ui->CurrentUI(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, TipsPageHold,
    ::testing::Values(
        HoldCase{"the confirm button does not wait for the advert", false, "4", "1", 1.0f, 4.0f, true},
        HoldCase{"the advert ending first frees both", false, "1", "3", 1.0f, 1.0f, true},
        HoldCase{"audit mode: no advert, a timer holds both", true, "3", "1", 3.0f, 3.0f, false}),
    [](const ::testing::TestParamInfo<HoldCase>& tpi) { return "case" + std::to_string(tpi.index); });

using TipsPageFlow = ViewsFixture;

TEST_F(TipsPageFlow, ConfirmClosesBackToTheViewBeneath) {
  // Only this delay is shortened; the 0.6 s wait below takes the confirm button just past it.
  SetConfig("AdFeedAdDelaySeconds", "0.5");
  Open();
  // Opened first so that the popup has a view beneath it to return to.
  ui->ShowUI("ui_usercenter", {});
  ui->ShowUI("ui_tipsView", {std::string("提示")});
  auto* page = ViewAs<TipsPage>("ui_tipsView");
  ASSERT_NE(page, nullptr);
  ASSERT_FALSE(Tap(page->SureBtn->node())) << "held while the advert starts";
  EXPECT_EQ(ui->CurrentUI(), page);
  Seconds(0.6f);
  ASSERT_TRUE(Tap(page->SureBtn->node()));
  EXPECT_EQ(ui->CurrentUI(), ui->GetUI("ui_usercenter"));
  // The host is not cleared in this test, so the count covers everything since the scene opened:
  // the advert is closed once and not again.
  EXPECT_EQ(host.CallsOf("closeFeedAd").size(), 1u) << "the popup's advert goes with it";
}

}  // namespace
