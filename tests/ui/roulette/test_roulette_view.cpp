// The prize wheel as the player meets it: where it stops for every segment, how it speeds up and
// slows down, the advert spin, the mask, the sound, and what the prize does to the record.
#include <string>
#include <vector>

#include "roulette_fixture.h"

namespace {

using State = RouletteView::State;

// --- the stop angle ------------------------------------------------------------------------------

class StopAngle : public RouletteFixture, public ::testing::WithParamInterface<int> {};

// Segment i is drawn: the wheel passes i x 45 + 1080 degrees still speeding up, slows down from
// there, and rests at exactly i x 45 + 1800 with that segment's picture upright under the pointer.
TEST_P(StopAngle, TheWheelRestsExactlyOnTheDrawnSegment) {
  const int index = GetParam();
  OnlySegment(index);
  Start();
  OpenWheel();
  const RouletteConfig drawn = Segment(index);
  const int gold = static_cast<int>(Player().Gold);
  const int64_t money = Player().Money;
  Tap(wheel->GoBtn);
  ASSERT_EQ(wheel->state(), State::Start);
  EXPECT_EQ(wheel->index(), index);

  const float passAt = static_cast<float>(index) * 45.0f + 1080.0f;
  const float restAt = static_cast<float>(index) * 45.0f + 1800.0f;
  float before = Angle();
  float switchedAt = -1.0f;
  for (int frame = 0; frame < 2000 && wheel->state() != State::Stop; ++frame) {
    const State was = wheel->state();
    Frames(1);
    if (wheel->state() == State::Stop) break;
    ASSERT_GT(Angle(), before) << "the wheel turns one way only";
    ASSERT_GE(wheel->speed(), wheel->MinSpeed);
    ASSERT_LE(wheel->speed(), wheel->MaxSpeed);
    if (was == State::Start && wheel->state() == State::End) {
      switchedAt = Angle();
      EXPECT_LT(before, passAt) << "slowed down too early";
    }
    if (wheel->state() == State::Start) {
      EXPECT_LT(Angle(), passAt) << "still speeding up past " << passAt;
    }
    before = Angle();
  }
  ASSERT_EQ(wheel->state(), State::Stop);
  EXPECT_GE(switchedAt, passAt);
  EXPECT_EQ(Angle(), restAt);
  EXPECT_FLOAT_EQ(Turn(Must(wheel->Items[static_cast<size_t>(index)])->node()->WorldRotation()), 0.0f)
      << "the drawn segment is not the one under the pointer";
  EXPECT_FALSE(Masked());

  // The prize is offered, and taken it lands in the record.
  ASSERT_EQ(Current(), "ui_getreward");
  auto* offer = Must(View<GetRewardView>("ui_getreward"));
  EXPECT_EQ(Must(offer->RewardNum)->text(), PlusAmount(drawn.count));
  Seconds(5.0f);
  engine::Button* take = drawn.Ad() ? offer->AdGetBtn : offer->GetBtn;
  TapAndAnswer(take);
  if (drawn.rewardType == static_cast<int>(ERewardType::Gold)) {
    EXPECT_EQ(Player().Gold, gold + drawn.count);
  } else {
    EXPECT_GT(Player().Money, money);
  }
  EXPECT_EQ(RouletteTaskCount(), 1);
  EXPECT_EQ(Record().TodayCount, 1);
}

INSTANTIATE_TEST_SUITE_P(EverySegment, StopAngle, ::testing::Range(0, 8),
                         [](const ::testing::TestParamInfo<int>& p) { return "Segment" + std::to_string(p.param); });

// A row the table leaves out (a prize below nothing) empties its own segment only: every other
// segment keeps its prize, and the wheel still rests on the prize it pays.
TEST_F(RouletteFixture, ARowLeftOutOfTheTableEmptiesOnlyItsOwnSegment) {
  std::vector<RouletteConfig> rows = Must(TableManager::GetTable<RouletteTbl>())->list;
  for (RouletteConfig& r : rows) {
    r.weight = r.index == 5 ? 1 : 0;
    if (r.index == 3) r.count = -300;
  }
  ASSERT_TRUE(TableManager::RefreshTbl("Roulette", engine::ToJsonText(rows)));
  EXPECT_TRUE(log.Contains("表格数值超出范围，已舍弃该行 RouletteTbl 第4行 count: -300 (at least 0)",
                           engine::LogLevel::Error));
  Start();
  OpenWheel();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    RouletteItem* item = Must(wheel->Items[i]);
    if (i == 3) {
      EXPECT_FALSE(Shown(item));
      continue;
    }
    EXPECT_TRUE(Shown(item));
    EXPECT_EQ(Must(item->Name)->text(), rows[i].rewardName);
  }
  Tap(wheel->GoBtn);
  ASSERT_TRUE(SpinToRest());
  EXPECT_EQ(Angle(), 5 * 45.0f + 1800.0f);
  EXPECT_EQ(Must(Must(View<GetRewardView>("ui_getreward"))->RewardNum)->text(), PlusAmount(rows[5].count));
}

// --- the turn ------------------------------------------------------------------------------------

// While it turns the mask takes every tap (the back button too) and the go button does nothing;
// the sound plays once per spin.
TEST_F(RouletteFixture, WhileTheWheelTurnsNothingElseIsTaken) {
  OnlySegment(2);
  Start();
  const int banners = Count("showBannerAd");
  OpenWheel();
  EXPECT_EQ(Count("showBannerAd"), banners + 1);
  EXPECT_FALSE(Masked());
  Tap(wheel->GoBtn);
  EXPECT_TRUE(Masked());
  EXPECT_EQ(audio.CountOf("turntable"), 1);
  EXPECT_EQ(LeftLabel(), "4") << "the count is taken before the wheel turns";
  EXPECT_EQ(Record().TodayCount, 1);
  Frames(10);
  TapRefused(wheel->BackBtn);
  TapRefused(wheel->GoBtn);
  wheel->OnGo();  // even reached, the go button waits for the wheel to rest
  EXPECT_EQ(Record().TodayCount, 1);
  EXPECT_EQ(audio.CountOf("turntable"), 1);
  EXPECT_EQ(Current(), "ui_roulette");
  ASSERT_TRUE(SpinToRest());
  EXPECT_FALSE(Masked());
}

// Prizes the popup cannot pay (time coins, customers) leave the wheel resting where it stopped:
// the next spin starts from that angle, at the speed the last one ended with.
TEST_F(RouletteFixture, ASecondSpinStartsFromTheRestingAngleAtTheSpeedTheFirstEndedWith) {
  OnlySegment(3, [](RouletteConfig& r) { r.rewardType = static_cast<int>(ERewardType::Customer); });
  Start();
  OpenWheel();
  Tap(wheel->GoBtn);
  ASSERT_TRUE(SpinToRest());
  EXPECT_EQ(Current(), "ui_roulette") << "nothing to offer for customers";
  EXPECT_EQ(Angle(), 3 * 45.0f + 1800.0f);
  EXPECT_EQ(RouletteTaskCount(), 1) << "counted for tasks all the same";
  EXPECT_EQ(LeftLabel(), "4");
  const float endSpeed = wheel->speed();
  EXPECT_GE(endSpeed, wheel->MinSpeed);

  OnlySegment(5, [](RouletteConfig& r) { r.rewardType = static_cast<int>(ERewardType::TimeGold); });
  Tap(wheel->GoBtn);
  Frames(1);
  const float step = Angle() - 135.0f;
  EXPECT_GT(step, 0.0f) << "started from 0 instead of the resting 135 degrees";
  EXPECT_LE(step, (endSpeed + wheel->Acceleration * kFrame) * kFrame + 0.01f);
  ASSERT_TRUE(SpinToRest());
  EXPECT_EQ(Angle(), 5 * 45.0f + 1800.0f);
  EXPECT_EQ(RouletteTaskCount(), 2);
  EXPECT_EQ(audio.CountOf("turntable"), 2);
}

// The popup of a paid prize opens over the wheel; coming back the wheel stands at 0 again.
TEST_F(RouletteFixture, BackFromThePrizeTheWheelStandsAtZero) {
  OnlySegment(1);
  Start();
  OpenWheel();
  Tap(wheel->GoBtn);
  ASSERT_TRUE(SpinToRest());
  ASSERT_EQ(Current(), "ui_getreward");
  Seconds(5.0f);
  TapAndAnswer(Must(View<GetRewardView>("ui_getreward"))->GetBtn);
  ASSERT_EQ(Current(), "ui_reward");
  ui->CloseUI();
  ASSERT_EQ(Current(), "ui_roulette");
  EXPECT_EQ(Angle(), 0.0f);
  EXPECT_EQ(LeftLabel(), "4");
  EXPECT_TRUE(Live(wheel->GoBtn));
}

// Another view opened over a turning wheel (the Escape key closes views too, mask or not) does not
// lose the spin: back on screen the wheel turns on, still masked, and the prize comes.
TEST_F(RouletteFixture, ASpinCutShortByAnotherViewTurnsOnWhenTheWheelComesBack) {
  OnlySegment(7);
  Start();
  OpenWheel();
  Tap(wheel->GoBtn);
  Frames(20);
  const float angle = Angle();
  ui->ShowUI("ui_usercenter", {});
  Frames(30);
  ui->CloseUI();
  ASSERT_EQ(Current(), "ui_roulette");
  EXPECT_EQ(Angle(), angle) << "the wheel was set back";
  EXPECT_NE(wheel->state(), State::Stop);
  EXPECT_TRUE(Masked());
  ASSERT_TRUE(SpinToRest());
  EXPECT_EQ(Angle(), 7 * 45.0f + 1800.0f);
  EXPECT_EQ(Current(), "ui_getreward");
  EXPECT_EQ(Record().TodayCount, 1);
}

// --- spins per period ----------------------------------------------------------------------------

// Five spins a period, the fourth one paid with a video: the go button's label makes room for the
// video mark exactly then; after the fifth the button is grey and takes no tap.
TEST_F(RouletteFixture, FiveSpinsThenTheGoButtonIsGreyUntilTheNextPeriod) {
  OnlySegment(0, [](RouletteConfig& r) { r.rewardType = static_cast<int>(ERewardType::Customer); });
  Start();
  OpenWheel();
  const bool advert[] = {false, false, false, true, false};
  for (int spin = 1; spin <= 5; ++spin) {
    SCOPED_TRACE("spin " + std::to_string(spin));
    EXPECT_EQ(LeftLabel(), std::to_string(6 - spin));
    EXPECT_EQ(GoLabelX(), advert[spin - 1] ? 18.0f : 3.0f);
    EXPECT_EQ(Must(wheel->AdIcon)->ActiveSelf(), advert[spin - 1]);
    const int videos = Count("playVideoAd");
    TapAndAnswer(wheel->GoBtn);
    EXPECT_EQ(Count("playVideoAd"), videos + (advert[spin - 1] ? 1 : 0));
    ASSERT_TRUE(SpinToRest());
    EXPECT_EQ(Record().TodayCount, spin);
  }
  EXPECT_EQ(LeftLabel(), "0");
  EXPECT_FALSE(Live(wheel->GoBtn));
  EXPECT_TRUE(Must(wheel->GoBtn->node()->GetComponent<engine::Image>())->gray());
  TapRefused(wheel->GoBtn);
  wheel->OnGo();
  EXPECT_EQ(Toast(), Localize("roulette_nocount"));
  EXPECT_EQ(Record().TodayCount, 5);

  // 11:59 is still the morning; at 12:00 the count is back.
  SetNow("2026-05-04 11:59:00");
  Tap(wheel->BackBtn);
  OpenWheel();
  EXPECT_EQ(LeftLabel(), "0");
  SetNow("2026-05-04 12:00:00");
  Tap(wheel->BackBtn);
  OpenWheel();
  EXPECT_EQ(LeftLabel(), "5");
  EXPECT_TRUE(Live(wheel->GoBtn));
}

// --- the advert spin -----------------------------------------------------------------------------

struct AdvertCase {
  const char* what;
  HostAdverts host;
  bool spins;
};

class AdvertSpin : public RouletteFixture, public ::testing::WithParamInterface<AdvertCase> {};

// The fourth spin of a period needs a video of kind Roulette. Watched, the wheel turns; closed
// early or never answered (given up on after "host.videoTimeoutSeconds"), nothing turns, nothing is
// spent, and the go button is there for another try.
TEST_P(AdvertSpin, OnlyAWatchedVideoTurnsTheWheel) {
  const AdvertCase c = GetParam();
  engine::Settings::Set("host.videoTimeoutSeconds", "5");
  OnlySegment(6);
  Start([](PlayerData& p) { p.RouletteData.TodayCount = 3; });
  OpenWheel();
  adverts.adverts = c.host;
  EXPECT_EQ(GoLabelX(), 18.0f);
  TapAndAnswer(wheel->GoBtn);
  const std::vector<HostCallRecord> asked = adverts.CallsOf("playVideoAd");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(std::get<int>(asked[0].args.at(0)), static_cast<int>(AdType::Roulette));
  if (c.host == HostAdverts::Never) {
    EXPECT_EQ(wheel->state(), State::Stop) << "turning before the host answered";
    Seconds(6.0f);
    EXPECT_EQ(Toast(), Localize("rewardadfail"));
  }
  if (!c.spins) {
    EXPECT_EQ(wheel->state(), State::Stop);
    EXPECT_EQ(Record().TodayCount, 3);
    EXPECT_EQ(LeftLabel(), "2");
    EXPECT_FALSE(Masked());
    EXPECT_EQ(audio.CountOf("turntable"), 0);
    EXPECT_EQ(engine::HitTest::TopmostButtonAt(root, wheel->GoBtn->node()->WorldPosition().XY()), wheel->GoBtn)
        << "the go button is not free for another try";
    // A host that was only very slow: its late "watched" changes nothing.
    if (c.host == HostAdverts::Never) {
      adverts.AnswerLate(HostAdverts::Watch);
      Frames(3);
      EXPECT_EQ(wheel->state(), State::Stop);
      EXPECT_EQ(Record().TodayCount, 3);
    }
    return;
  }
  EXPECT_EQ(wheel->state(), State::Start);
  EXPECT_EQ(Record().TodayCount, 4);
  EXPECT_TRUE(Masked());
  ASSERT_TRUE(SpinToRest());
  EXPECT_EQ(Angle(), 6 * 45.0f + 1800.0f);
  EXPECT_EQ(Current(), "ui_getreward");
}

INSTANTIATE_TEST_SUITE_P(Host, AdvertSpin,
                         ::testing::Values(AdvertCase{"watched", HostAdverts::Watch, true},
                                           AdvertCase{"abandoned", HostAdverts::Abandon, false},
                                           AdvertCase{"never_answered", HostAdverts::Never, false}),
                         [](const ::testing::TestParamInfo<AdvertCase>& p) { return std::string(p.param.what); });

// --- the record ----------------------------------------------------------------------------------

// The spin is in the store before the wheel turns: a restart mid-spin keeps it spent.
TEST_F(RouletteFixture, TheSpinIsSavedBeforeTheWheelTurns) {
  OnlySegment(4);
  Start();
  OpenWheel();
  Tap(wheel->GoBtn);
  Frames(1);
  data->LoadPlayerData();
  EXPECT_EQ(Player().RouletteData.TodayCount, 1);
}

// The prize's popup closed without an answer (the Escape key closes the view on top): the prize is
// still owed, and the go button offers it again before it takes another spin.
TEST_F(RouletteFixture, APrizeLeftUnansweredComesBeforeTheNextSpin) {
  OnlySegment(2);
  Start();
  OpenWheel();
  Tap(wheel->GoBtn);
  ASSERT_TRUE(SpinToRest());
  ASSERT_EQ(Current(), "ui_getreward");
  ASSERT_TRUE(ui->CloseTop());
  ASSERT_EQ(Current(), "ui_roulette");
  ASSERT_NE(Record().DuePrize(), nullptr);
  Tap(wheel->GoBtn);
  EXPECT_EQ(wheel->state(), State::Stop) << "a new spin over an owed prize";
  EXPECT_EQ(Record().TodayCount, 1);
  EXPECT_EQ(RouletteTaskCount(), 1);
  ASSERT_EQ(Current(), "ui_getreward");
  const int64_t gold = Player().Gold;
  Seconds(5.0f);
  TapAndAnswer(Must(View<GetRewardView>("ui_getreward"))->GetBtn);
  EXPECT_EQ(Player().Gold, gold + Segment(2).count);
  EXPECT_EQ(Record().DuePrize(), nullptr);
}

// A player who always plays in the same slot: the next day's first start gives the spins back,
// though the slot is the same.
TEST_F(RouletteFixture, TheNextDayInTheSameSlotGivesTheSpinsBack) {
  SetNow("2026-05-04 13:00:00");
  OnlySegment(0, [](RouletteConfig& r) { r.rewardType = static_cast<int>(ERewardType::Customer); });
  Start([](PlayerData& p) { p.RouletteData.TodayCount = 5; p.RouletteData.LastResetHour = 12; });
  OpenWheel();
  EXPECT_EQ(LeftLabel(), "0");
  SetNow("2026-05-05 13:00:00");
  data->LoadPlayerData();  // the next day's start
  Tap(wheel->BackBtn);
  OpenWheel();
  EXPECT_EQ(LeftLabel(), "5");
  EXPECT_TRUE(Live(wheel->GoBtn));
}

}  // namespace
