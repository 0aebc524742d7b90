/*
 * Gives the shop screens their common helpers. The sprite functions turn an icon name into an
 * atlas sprite, Shown and ShowOnly together pick the status object that is visible, and LayOut
 * sizes a scroll content and places its children. PayGold changes the player's coins but grants
 * nothing, so the caller hands over the item after it returns true. The two floor calls pass an
 * index on to the floor's managers.
 */
#include "ui/manage/manage_common.h"

#include <algorithm>
#include <cmath>

#include "core/media/atlas_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "floor/restaurant_manager.h"
#include "floor/show_manager.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"

namespace manage {

std::string DecorationSprite(const std::string& name) {
  AtlasManager* atlas = AtlasManager::Instance();
  return atlas != nullptr ? atlas->GetDecoration(name) : name;
}

std::string MenuSprite(const std::string& name) {
  AtlasManager* atlas = AtlasManager::Instance();
  return atlas != nullptr ? atlas->GetMenu(name) : name;
}

std::string BgSprite(const std::string& name) {
  AtlasManager* atlas = AtlasManager::Instance();
  return atlas != nullptr ? atlas->GetBgSprite(name) : name;
}

// Changes the look alone: callers keep the true status for deciding what a tap does.
EManageItemStatus Shown(EManageItemStatus status) {
  if (status == EManageItemStatus::Lock && SDKManager::InAudit()) return EManageItemStatus::NotBuy;
  return status;
}

// Null entries are skipped but still hold their index; a status beyond the list hides every
// object.
void ShowOnly(const std::vector<engine::Node*>& objects, EManageItemStatus shown) {
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i] != nullptr) objects[i]->SetActive(static_cast<int>(i) == static_cast<int>(shown));
}

void LayOut(engine::Node* content, const std::vector<engine::Node*>& items, int columns, engine::Vec2 spacing,
            bool horizontal) {
  if (content == nullptr || items.empty() || items[0] == nullptr) return;
  const engine::Node* window = content->Parent();
  const engine::Vec2 view = window != nullptr ? window->Size() : content->Size();
  const engine::Vec2 cell = items[0]->Size();
  const int n = static_cast<int>(items.size());
  // One column per item makes the row count below come out as 1.
  if (horizontal) columns = n;
  columns = std::max(1, columns);
  // Rounds up, so 7 items in 3 columns take (7 + 2) / 3 = 3 rows.
  const int rows = (n + columns - 1) / columns;
  const float gridW = static_cast<float>(columns) * (cell.x + spacing.x) + spacing.x;
  const float gridH = static_cast<float>(rows) * (cell.y + spacing.y) + spacing.y;

  engine::Vec2 size = view;
  if (horizontal) {
    size.x = std::max(view.x, gridW);
  } else {
    size.y = std::max(view.y, gridH);
  }
  content->SetSize(size);
  // The start end of the content on the start edge of the window: the list shows its first items.
  content->SetLocalPosition(horizontal ? engine::Vec3{(size.x - view.x) / 2.0f, 0, 0}
                                       : engine::Vec3{0, (view.y - size.y) / 2.0f, 0});

  // Vertical grids stand in the middle across; a strip starts at its left end.
  const float left = horizontal ? -size.x / 2.0f : -gridW / 2.0f;
  // A strip is centred vertically on its single row, while a grid starts at the content's top
  // edge.
  const float top = horizontal ? gridH / 2.0f : size.y / 2.0f;
  for (int i = 0; i < n; ++i) {
    if (items[static_cast<size_t>(i)] == nullptr) continue;
    const int r = i / columns;
    const int c = i % columns;
    // Positions are cell centres measured from the content's middle. With 3 columns, cells 100
    // wide and gaps of 16, gridW is 364 and left is -182, which puts the columns at -116, 0 and
    // 116.
    const float x = left + spacing.x + static_cast<float>(c) * (cell.x + spacing.x) + cell.x / 2.0f;
    const float y = top - spacing.y - static_cast<float>(r) * (cell.y + spacing.y) - cell.y / 2.0f;
    items[static_cast<size_t>(i)]->SetLocalPosition({x, y, 0});
  }
}

bool PayGold(PlayerData& player, int64_t price) {
  // Having exactly the price is enough, and a price of 0 succeeds. A negative price is refused
  // before UseGold sees it.
  if (price < 0 || player.Gold < price) return false;
  player.UseGold(price);
  return true;
}

void RefreshFloorTable(int tableIndex) {
  if (RestaurantManager* floor = RestaurantManager::Instance()) {
    floor->RefreshTable(tableIndex);
  } else {
    engine::Log::Error("no floor to show the bought table " + std::to_string(tableIndex));
  }
}

void RefreshFloorRow(int row) {
  if (ShowManager* show = ShowManager::Instance()) {
    show->Refresh({row});
  } else {
    engine::Log::Error("no floor to show decoration row " + std::to_string(row));
  }
}

}  // namespace manage
