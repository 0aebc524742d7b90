/*
 * Shows the decorations as strips of items and works out whether each piece is in use, owned, for
 * sale or locked. Binding runs downward: the page makes a strip per table row, and the strip makes
 * its items, binds each to a config and then sets its status. A click runs back up: the item opens
 * the popup of the current ManageView and hands it a callback that rebinds the whole strip,
 * because buying one piece puts the next one up for sale. Clones are kept and reused by later
 * bindings.
 */
#include "ui/manage/decoration_view.h"

#include <algorithm>
#include <functional>
#include <string>

#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "management/manage_config_wrapper.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/manage/manage_show_view.h"
#include "ui/manage/manage_view.h"
#include "ui/views/ui_manager.h"

namespace {

// Null when there is no data manager or no player record; the strip then treats every piece as not
// owned.
const DecorationData* Decorations() {
  DataManager* data = DataManager::Instance();
  ::PlayerData* player = data != nullptr ? data->PlayerData() : nullptr;
  return player != nullptr ? &player->ManageData.DecorationData : nullptr;
}

ManageView* CurrentManageView() {
  UIManager* ui = UIManager::Instance();
  // The cast gives null when the current screen is not a ManageView, so callers have to test the
  // result.
  return ui != nullptr ? dynamic_cast<ManageView*>(ui->CurrentUI()) : nullptr;
}

// A copy of `templ` next to nothing else, shown, with its component of type T.
template <class T>
T* Make(const T* templ, engine::Node* parent) {
  // Null stands for a missing template or parent here, and below for a copy without a T. Callers
  // test for it before they use the item.
  if (templ == nullptr || parent == nullptr) return nullptr;
  engine::Node* copy = engine::Instantiate(*templ->node(), parent);
  copy->SetActive(true);
  return copy->GetComponent<T>();
}

}  // namespace

// --- item ----------------------------------------------------------------------------------------

void DecorationItem::Awake() {
  UIItemBase::Awake();
  if (Btn != nullptr) _connections.Add(*Btn, [this] { Click(); });
}

void DecorationItem::OnDestroy() {
  _connections.Clear();
}

void DecorationItem::BindValue(const DecorationConfig& config, DecorationScroll* scroll) {
  _config = config;
  _scroll = scroll;
  if (Name != nullptr) Name->SetText(config.name);
  if (Icon != nullptr) {
    Icon->SetSprite(manage::DecorationSprite(config.icon));
    Icon->node()->SetLocalScale({config.size, config.size, 1});
    Icon->node()->SetLocalPosition({0, config.offsetY, 0});
    // Has to follow SetSprite, because the native size is that of the sprite just set.
    Icon->SetNativeSize();
  }
  _manageView = CurrentManageView();
  // Puts the plain background back, since a reused item may still carry the one for Using.
  // SetStatus must therefore come after BindValue, or the background it chose would be
  // overwritten.
  if (Bg != nullptr) Bg->SetSprite(manage::BgSprite("ui_bg_ctgl_2"));
}

// Keeps the real status for Click and the popup, but draws what manage::Shown makes of it. The two
// can differ, so decisions have to go by _status. The price comes from _config, which BindValue
// must have filled before.
void DecorationItem::SetStatus(EManageItemStatus status) {
  _status = status;
  const EManageItemStatus shown = manage::Shown(status);
  manage::ShowOnly(Status, shown);
  if (shown == EManageItemStatus::Using && Bg != nullptr) Bg->SetSprite(manage::BgSprite("ui_bg_ctgl_3"));
  if (shown == EManageItemStatus::NotBuy && Price != nullptr) Price->SetText(std::to_string(_config.price));
}

void DecorationItem::Click() {
  // Locked stays locked in the review build too, where it only looks buyable.
  if (_status == EManageItemStatus::Lock) {
    Toast::ShowByKey("decoration_need_unlock_before");
    return;
  }
  ::ManageShowView* popup = _manageView != nullptr ? _manageView->ManageShowView : nullptr;
  if (popup == nullptr) {
    engine::Log::Error("decoration " + std::to_string(_config.id) + ": no shop popup to show it in");
    return;
  }
  popup->node()->SetActive(true);
  // Copied to a local so that the callback holds the strip and not this item.
  DecorationScroll* scroll = _scroll;
  popup->OnEnter({false, ManageConfigWrapper::CreateWrapper(_config, _status),
                  std::function<void()>([scroll] {
                    if (scroll != nullptr) scroll->BindValue();
                  })});
}

void DecorationItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Btn", Btn);
  binder.Ref("Bg", Bg);
  binder.Ref("Name", Name);
  binder.Ref("Icon", Icon);
  binder.Ref("Price", Price);
  binder.Nodes("Status", Status, engine::SceneBinder::ListKind::Numbered);
}

DH_SCENE_COMPONENT(DecorationItem)

// --- strip ---------------------------------------------------------------------------------------

void DecorationScroll::BindValue() {
  if (TypeName != nullptr) TypeName->SetText(Localize("decoration_type_name_" + std::to_string(Row)));
  const DecorationTbl* table = TableManager::GetTable<DecorationTbl>();
  std::vector<DecorationConfig> rows = table != nullptr ? table->GetByRow(Row) : std::vector<DecorationConfig>{};
  // The order by id is also the buying order, as the loop below offers the first piece that is not
  // owned.
  std::sort(rows.begin(), rows.end(), [](const DecorationConfig& a, const DecorationConfig& b) { return a.id < b.id; });

  // Items are only added, never removed. When the table has fewer pieces than before, the surplus
  // items are hidden below; when a copy fails, the strip shows as many pieces as it has items.
  if (_all.size() < rows.size()) {
    // A table refreshed from the server may bring more pieces than the strip was made for.
    while (_all.size() < rows.size()) {
      DecorationItem* item = Make(ItemObj, Content);
      if (item == nullptr) {
        engine::Log::Error("decoration row " + std::to_string(Row) + ": no item template");
        break;
      }
      _all.push_back(item);
    }
    // Old and new items are laid out together, so the added ones continue the same line.
    std::vector<engine::Node*> nodes;
    for (DecorationItem* item : _all) nodes.push_back(item->node());
    manage::LayOut(Content, nodes, 1, Spacing, true);
  }

  const DecorationData* data = Decorations();
  // Lets at most one piece be for sale. With ids 1 to 5, where 1 and 3 are owned and 3 is in use,
  // the result is Bought, NotBuy, Using, Lock, Lock: a gap does not lock a piece that is already
  // owned.
  bool firstNotOwned = true;
  for (size_t i = 0; i < _all.size(); ++i) {
    DecorationItem* item = _all[i];
    item->node()->SetActive(i < rows.size());
    // A surplus item has no entry in rows, so it must be left before rows[i] is read.
    if (i >= rows.size()) continue;
    const DecorationConfig& config = rows[i];
    item->BindValue(config, this);
    EManageItemStatus status = EManageItemStatus::Lock;
    if (data != nullptr && data->IsUnlock(config.id)) {
      status = data->IsUsing(config) ? EManageItemStatus::Using : EManageItemStatus::Bought;
    } else if (firstNotOwned) {
      status = EManageItemStatus::NotBuy;
      firstNotOwned = false;
    }
    item->SetStatus(status);
  }
}

void DecorationScroll::BindScene(engine::SceneBinder& binder) {
  binder.Ref("TypeName", TypeName);
  binder.Node("Content", Content);
  binder.Ref("ItemObj", ItemObj);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(DecorationScroll)

// --- page ----------------------------------------------------------------------------------------

void DecorationView::BindValue() {
  // Strips are made only while there are none, so a first call without table or template is tried
  // again by the next one. After that the set of rows stays fixed, and only the pieces within each
  // strip follow the table.
  if (_decorationScrolls.empty()) {
    const DecorationTbl* table = TableManager::GetTable<DecorationTbl>();
    std::vector<engine::Node*> nodes;
    for (int row : table != nullptr ? table->GetRows() : std::vector<int>{}) {
      DecorationScroll* scroll = Make(DecorationScrollObj, DecorationContent);
      if (scroll == nullptr) {
        engine::Log::Error("decorations page: no strip template");
        break;
      }
      // Set before the strip is bound, because its BindValue picks the title and the pieces by
      // Row.
      scroll->Row = row;
      _decorationScrolls.push_back(scroll);
      nodes.push_back(scroll->node());
    }
    manage::LayOut(DecorationContent, nodes, 1, Spacing, false);
  }
  // Runs on every call, so a change of ownership made elsewhere shows once the page is bound
  // again.
  for (DecorationScroll* scroll : _decorationScrolls) scroll->BindValue();
}

void DecorationView::BindScene(engine::SceneBinder& binder) {
  binder.Node("DecorationContent", DecorationContent);
  binder.Ref("DecorationScrollObj", DecorationScrollObj);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(DecorationView)
