/*
 * Plays the floor by clicking its own buttons and pickups; cleaning keeps no state between calls,
 * so whichever view is on top decides the next step.
 */
#include "app/headless/headless_bot.h"

#include "engine/button.h"
#include "engine/node.h"
#include "floor/eating_money.h"
#include "floor/restaurant_manager.h"
#include "floor/table.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"
#include "ui/popups/clean_table_view.h"
#include "ui/views/ui_manager.h"

void HeadlessBot::Collect() {
  RestaurantManager* floor = RestaurantManager::Instance();
  if (floor == nullptr) return;
  for (EatingMoney* m : floor->EatingMoneys())
    if (m->node()->ActiveInHierarchy()) m->OnClick();
}

void HeadlessBot::Clean() {
  UIManager* ui = UIManager::Instance();
  RestaurantManager* floor = RestaurantManager::Instance();
  if (ui == nullptr || floor == nullptr) return;
  if (const SDKManager* sdk = SDKManager::Instance(); sdk != nullptr && sdk->VideoPending()) return;
  if (auto* view = dynamic_cast<CleanTableView*>(ui->CurrentUI())) {
    // Click() does nothing on a button that is hidden or held back.
    if (view->GetBtn != nullptr && view->GetBtn->Click()) return;
    // Checked after GetBtn, so a running cool-down holds back CleanBtn but not the reward.
    if (const DataManager* data = DataManager::Instance(); data != nullptr && data->ADCDTimes() > 0) return;
    if (view->CleanBtn != nullptr) view->CleanBtn->Click();
    return;
  }
  if (ui->ShowingUI()) return;
  // A refused click moves on to the next table; the first accepted one ends the call, so other
  // dirty tables wait for a later one.
  for (Table* table : floor->Tables)
    if (table != nullptr && table->CleanBtn != nullptr && table->CleanBtn->Click()) return;
}
