#include "floor/show_manager.h"

#include <algorithm>
#include <string>

#include "core/media/spine_play.h"
#include "player/data_manager.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "floor/restaurant_manager.h"
#include "floor/table.h"
#include "management/manage_tables.h"
#include "player/player_data.h"

namespace {

void MoveUnder(engine::Node* node, engine::Node* parent) {
  if (node != nullptr && parent != nullptr) node->SetParent(parent, true);
}

void MoveUnder(const std::vector<engine::Image*>& images, engine::Node* parent) {
  for (engine::Image* image : images)
    if (image != nullptr) MoveUnder(image->node(), parent);
}

void ShowSprite(engine::Image* image, const std::string& sprite) {
  if (image == nullptr) return;
  image->SetSprite(sprite);
  image->node()->SetActive(true);
}

}  // namespace

void ShowManager::Awake() {
  DataManager* data = DataManager::Instance();
  if (data != nullptr && data->PlayerData() != nullptr) {
    _data = &data->PlayerData()->ManageData.DecorationData;
  } else {
    engine::Log::Error("the depth sorter started before the player record was loaded");
  }
  _sortList.clear();
  StartRoutine(SetUp());
  Refresh({});
}

engine::Routine ShowManager::SetUp() {
  if (SortContent == nullptr) {
    engine::Log::Warn("the depth sorter has no SortContent");
    co_return;
  }
  MoveUnder(BgDoor, SortContent);
  MoveUnder(SigleImages, SortContent);
  MoveUnder(Flowers, SortContent);
  MoveUnder(Plants, SortContent);
  if (Staff != nullptr) MoveUnder(Staff->node(), SortContent);
  // The tables bind themselves when the floor starts; their pictures follow a frame later.
  co_await engine::NextFrame();
  if (RestaurantManager* floor = RestaurantManager::Instance()) {
    for (Table* table : floor->Tables)
      if (table != nullptr && table->TableImage != nullptr) MoveUnder(table->TableImage->node(), SortContent);
  }
  NeedSort = true;
}

void ShowManager::Refresh(const std::vector<int>& rows) {
  if (_data == nullptr) return;
  std::vector<int> all;
  const std::vector<int>* use = &rows;
  if (rows.empty()) {
    for (int r = 1; r <= 15; ++r) all.push_back(r);
    use = &all;
  }
  for (int r : *use) {
    auto used = std::find_if(_data->UsingData.begin(), _data->UsingData.end(),
                             [r](const DecorationUsingData& u) { return u.row == r; });
    if (used == _data->UsingData.end()) continue;
    const DecorationConfig* config = TableManager::GetConfig<DecorationTbl, DecorationConfig>(used->id);
    if (config == nullptr) continue;
    if (r == static_cast<int>(ERow::Plant)) {
      for (engine::Image* image : Plants) ShowSprite(image, config->icon);
    } else if (r == static_cast<int>(ERow::Flower)) {
      for (engine::Image* image : Flowers) ShowSprite(image, config->icon);
    } else if (r >= 0 && r < static_cast<int>(SigleImages.size())) {
      ShowSprite(SigleImages[static_cast<size_t>(r)], config->icon);
    } else {
      engine::Log::Error("no floor picture for decoration row " + std::to_string(r));
    }
  }
}

void ShowManager::Update(float dt) {
  _sortTime += dt;
  if (_sortTime < kSortInterval || !NeedSort) return;
  NeedSort = false;
  _sortTime = 0.0f;
  Sort();
}

void ShowManager::Sort() {
  if (SortContent == nullptr) return;
  _sortList.clear();
  for (int i = 0; i < SortContent->ChildCount(); ++i) {
    engine::Node* child = SortContent->GetChild(i);
    // The height is read once per sort, not once per comparison.
    if (child->ActiveSelf()) _sortList.push_back({child->WorldPosition().y, child});
  }
  // Higher on the screen first, so lower figures are drawn later, in front; of two at one height
  // the one drawn first stays first. The children come in the order of the last sort, so only the
  // few figures that passed each other move: an insertion sort (stable, as the order must be) does
  // that in one pass and needs no buffer, where a merge sort would take one every tenth of a second.
  for (size_t i = 1; i < _sortList.size(); ++i) {
    const SortEntry entry = _sortList[i];
    size_t at = i;
    for (; at > 0 && _sortList[at - 1].height < entry.height; --at) _sortList[at] = _sortList[at - 1];
    _sortList[at] = entry;
  }
  for (size_t i = 0; i < _sortList.size(); ++i) _sortList[i].node->SetSiblingIndex(static_cast<int>(i));
}

void ShowManager::BindScene(engine::SceneBinder& binder) {
  binder.Refs("SigleImages", SigleImages, engine::SceneBinder::ListKind::Numbered);
  binder.Refs("Flowers", Flowers);
  binder.Refs("Plants", Plants);
  binder.Ref("Staff", Staff);
  binder.Node("BgDoor", BgDoor);
  binder.Node("MoneyContent", MoneyContent);
  binder.Node("SortContent", SortContent);
}

DH_SCENE_COMPONENT(ShowManager)
