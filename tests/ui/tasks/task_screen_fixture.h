#pragma once
// The task screen on the real main scene, opened from the main page's button, over a small task
// table whose rows are named by their ids (the task text is the id, so a row reads as its task).
#include <map>
#include <string>
#include <vector>

#include "engine/scroll_view.h"
#include "features/tasks/task_data.h"
#include "ui/main_page_fixture.h"
#include "ui/popups/get_reward_view.h"
#include "ui/popups/reward_view.h"
#include "ui/tasks/task_grid_item.h"
#include "ui/tasks/task_view.h"

// Daily tab: one task of each kind, so every one of them is shown; `sort` runs against the order
// a player would want, so the screen's order cannot come from it alone. Achievements: a customer
// chain a1 -> a2 -> a3 and a counter of daily tasks. Bonus: a sign task and one whose reward
// (time coins) cannot be taken here.
inline constexpr const char* kScreenTasks = R"([
  {"taskId":"d_late","preTaskId":"","tabType":1,"taskType":2,"needCount":5,"desc":"d_late","rewardType":2,"rewardCount":10,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 10","window":"","sort":1},
  {"taskId":"d_taken","preTaskId":"","tabType":1,"taskType":5,"needCount":1,"desc":"d_taken","rewardType":2,"rewardCount":20,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 20","window":"ui_roulette","sort":2},
  {"taskId":"d_early","preTaskId":"","tabType":1,"taskType":3,"needCount":2,"desc":"d_early","rewardType":2,"rewardCount":30,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 30","window":"ui_doubleprofit","sort":3},
  {"taskId":"d_done","preTaskId":"","tabType":1,"taskType":6,"needCount":1,"desc":"d_done","rewardType":1,"rewardCount":50,"rewardIcon":"ui_icon_hb_2","rewardName":"cash 50","window":"ui_sign","sort":5},
  {"taskId":"d_daily","preTaskId":"","tabType":1,"taskType":1,"needCount":3,"desc":"d_daily","rewardType":2,"rewardCount":70,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 70","window":"","sort":7},
  {"taskId":"d_ready","preTaskId":"","tabType":1,"taskType":4,"needCount":1000,"desc":"d_ready","rewardType":2,"rewardCount":90,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 90","window":"ui_charge","sort":9},
  {"taskId":"a1","preTaskId":"","tabType":2,"taskType":2,"needCount":2,"desc":"a1","rewardType":2,"rewardCount":11,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 11","window":"","sort":10},
  {"taskId":"a2","preTaskId":"a1","tabType":2,"taskType":2,"needCount":4,"desc":"a2","rewardType":2,"rewardCount":12,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 12","window":"","sort":11},
  {"taskId":"a3","preTaskId":"a2","tabType":2,"taskType":2,"needCount":6,"desc":"a3","rewardType":2,"rewardCount":13,"rewardIcon":"ui_icon_cp_6","rewardName":"coins 13","window":"","sort":12},
  {"taskId":"a_daily","preTaskId":"","tabType":2,"taskType":1,"needCount":2,"desc":"a_daily","rewardType":1,"rewardCount":14,"rewardIcon":"ui_icon_hb_2","rewardName":"cash 14","window":"","sort":4},
  {"taskId":"b_sign","preTaskId":"","tabType":3,"taskType":7,"needCount":1,"desc":"b_sign","rewardType":1,"rewardCount":40,"rewardIcon":"ui_icon_hb_2","rewardName":"cash 40","window":"ui_clock","sort":1},
  {"taskId":"b_time","preTaskId":"","tabType":3,"taskType":5,"needCount":1,"desc":"b_time","rewardType":3,"rewardCount":60,"rewardIcon":"ui_icon_timegold","rewardName":"time 60","window":"","sort":2}
])";

class TaskScreen : public MainPageFixture {
 public:
  struct State {
    int count = 0;
    bool rewarded = false;
  };
  using States = std::map<std::string, State>;

 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    SetTable("Task", kScreenTasks);
    // Apart, so the reward popup's holds are over in PastHolds.
    SetConfig("AdFeedAdDelaySeconds", "1");
    SetConfig("FeedAdDelaySeconds", "2");
  }

  // The main scene with the player's tasks as `states` says.
  void StartWith(const States& states) {
    Start([&](PlayerData& p) {
      for (const auto& [id, s] : states) {
        TaskItemData& item = p.TaskData.GetTask(id);
        item.Count = s.count;
        item.Rewarded = s.rewarded;
      }
    });
  }

  void OpenTasks() {
    Tap(page->TaskBtn);
    Frames(1);
    view = Must(View<TaskView>("ui_task"));
    Require(Current() == "ui_task", "the task button does not open the task screen");
  }
  void PastHolds() { Seconds(2.2f); }

  TaskTab* Tab(ETaskTabType kind) const {
    for (TaskTab* tab : view->Tabs)
      if (tab != nullptr && tab->TabType == kind) return tab;
    Require(false, "no tab of kind " + std::to_string(static_cast<int>(kind)));
    return nullptr;
  }

  // The ids of the rows, top to bottom as the player sees them (each row below the one before).
  std::vector<std::string> Rows() const {
    std::vector<std::string> ids;
    float above = 1e9f;
    for (TaskGridItem* item : view->Items()) {
      EXPECT_TRUE(item->node()->ActiveInHierarchy()) << item->TaskId();
      const float y = item->node()->WorldPosition().y;
      EXPECT_LT(y, above) << item->TaskId() << " is not below the row before it";
      above = y;
      ids.push_back(item->Desc->text());
    }
    return ids;
  }
  // What a row ends in: "go", "get" or "done" (the rewarded mark), or "?" when not exactly one.
  static std::string End(const TaskGridItem* item) {
    const bool go = Shown(item->GotoBtn), get = Shown(item->GetBtn);
    const bool done = item->RewardedObj != nullptr && item->RewardedObj->ActiveInHierarchy();
    if (go + get + done != 1) return "?";
    return go ? "go" : get ? "get" : "done";
  }
  std::vector<std::string> Ends() const {
    std::vector<std::string> out;
    for (TaskGridItem* item : view->Items()) out.push_back(End(item));
    return out;
  }
  TaskGridItem* Row(const std::string& id) const {
    for (TaskGridItem* item : view->Items())
      if (item->TaskId() == id) return item;
    Require(false, "no row for task " + id);
    return nullptr;
  }
  const TaskItemData& Entry(const std::string& id) { return Player().TaskData.GetTask(id); }

  // Scrolls the list until `button` stands inside its window, as a player's swipe would, then taps.
  void TapInList(engine::Button* button) {
    engine::Node* target = Must(button)->node();
    for (engine::Node* n = target->Parent(); n != nullptr; n = n->Parent()) {
      auto* scroll = n->GetComponent<engine::ScrollView>();
      if (scroll == nullptr) continue;
      for (int step = 0; step <= 20 && !engine::HitTest::Contains(*n, target->WorldPosition().XY()); ++step)
        scroll->SetNormalizedPosition({0.0f, 1.0f - static_cast<float>(step) / 20.0f});
    }
    Tap(button);
  }

  TaskView* view = nullptr;
};
