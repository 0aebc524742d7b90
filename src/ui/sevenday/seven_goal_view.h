#pragma once
// The seven-day goals screen "ui_sevengoal": the countdown to the event's end, the event's cash
// withdrawal (its score bar and the draw button), the calendar of seven day markers with their red
// points, and the goal rows of the day shown, claimable first. Every showing starts on today's day;
// from day 5 the calendar starts scrolled so the later days show. The review build offers no
// withdrawal: its blocks move to the review layout and the withdrawal part is hidden.
//
// The withdrawal is paid by the game server: the draw button sends the item's payout and is held
// until the answer; only the server's success marks the item withdrawn.
//
// Opening arguments: none. Scene values: "CloseBtn", "DrawBtn", "DrawBlock" (the withdrawal part),
// "AuditTip" (shown in its place in the review build), "CountDownText", "ScoreBar", "ScoreText",
// "MiddleBlock", "AuditBg", "BottomBlock" (the blocks the review build moves; their review
// places are local to their parents), "DayStrip" (the markers' row, inside its scroll window),
// "DayObj" (the marker template), "DaySpacing", "Content" (the goal list's content, inside
// BottomBlock, its scroll window), "ItemObj" (the row template), "Spacing".
#include <vector>

#include "engine/math.h"
#include "features/sevenday/seven_goal_data.h"
#include "ui/views/game_view.h"
#include "ui/views/screen_payout.h"

class DayItem;
class SevenGoalItem;
namespace engine {
class Button;
class Label;
class Node;
class SceneBinder;
class Slider;
}  // namespace engine

class SevenGoalView : public engine::ComponentOf<SevenGoalView, GameView> {
 public:
  // The calendar's shift from day 5 on, and the review layout: fixed by design.
  static constexpr float kLaterDaysShift = 270.0f;
  static constexpr engine::Vec2 kAuditMiddlePos{0, 178};
  static constexpr engine::Vec2 kAuditBgPos{0, -92};
  static constexpr float kAuditBgHeight = 793.0f;
  static constexpr engine::Vec2 kAuditBottomPos{0, 241};
  static constexpr float kAuditBottomHeight = 766.0f;

  engine::Button* CloseBtn = nullptr;
  engine::Button* DrawBtn = nullptr;
  engine::Node* DrawBlock = nullptr;
  engine::Node* AuditTip = nullptr;
  engine::Label* CountDownText = nullptr;
  engine::Slider* ScoreBar = nullptr;
  engine::Label* ScoreText = nullptr;
  engine::Node* MiddleBlock = nullptr;
  engine::Node* AuditBg = nullptr;
  engine::Node* BottomBlock = nullptr;
  engine::Node* DayStrip = nullptr;
  DayItem* DayObj = nullptr;
  engine::Vec2 DaySpacing{10, 3};
  engine::Node* Content = nullptr;
  SevenGoalItem* ItemObj = nullptr;
  engine::Vec2 Spacing{0, 10};

  // No arguments.
  void OnEnter(const UIArgs& parms) override;

  // A day marker's tap: a day not yet reached is refused outside the review build.
  void OnClickDay(int day);
  // The rows' buttons.
  void OnClickGo(const SevenGoalItemContent& content);
  void OnClickGet(const SevenGoalItemContent& content);
  // The draw button.
  void GotoDraw();

  int ShownDay() const { return _shownDay; }
  float CountDown() const { return _countDown; }
  const std::vector<DayItem*>& Days() const { return _days; }
  // The goal rows now shown, top to bottom.
  const std::vector<SevenGoalItem*>& Items() const { return _items; }
  bool PayoutInFlight() const { return _payout.InFlight(); }

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Update(float dt) override;

 private:
  void MakeDays();
  void InitData();
  void ShowTaskByDay(int day);
  void ClearItems();
  void RefreshRedPoints();
  void RefreshDrawButton();
  void ShowCountDown();
  // An advert watched from the advert goal's row: counted, saved, that row shows it.
  void OnGoalVideoWatched();

  SevenGoalData* _data = nullptr;
  int _shownDay = 0;
  float _countDown = 0;
  int _countDownShown = -1;
  float _dayStripX = 0;
  std::vector<DayItem*> _days;
  std::vector<SevenGoalItem*> _items;
  ScreenPayout _payout;
};
