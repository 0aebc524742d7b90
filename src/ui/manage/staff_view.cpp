/*
 * Shows the current staff kind with its effect, next level and upgrade price, and sells the
 * upgrade. Current gathers kind, level, top level and table row in one place, so the display and
 * the purchase judge by the same facts. Both fetch the player record before calling it, because it
 * reads _player. A successful upgrade is paid, recorded, put up for saving and then redrawn
 * through BindValue.
 */
#include "ui/manage/staff_view.h"

#include <string>

#include "core/services.h"
#include "core/tables/table_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "management/manage_tables.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"

namespace {

// An eating speed-up of 0.25 becomes the integer 25; other effect types pass their value to the
// text unchanged.
std::string EffectText(const StaffConfig& row) {
  FormatArg value = row.effectValue;
  // The eating speed-up reads as a whole percentage.
  if (row.effectType == static_cast<int>(EStaffEffectType::EatSpeedUp)) value = static_cast<int>(row.effectValue * 100.0f);
  return LocalizeFormat("effect_name_staff_" + std::to_string(row.effectType), {value});
}

void Shown(engine::Node* node, bool shown) {
  if (node != nullptr) node->SetActive(shown);
}

}  // namespace

void StaffView::Awake() {
  if (Upgrade != nullptr) _connections.Add(*Upgrade, [this] { ClickUpgrade(); });
}

void StaffView::OnDestroy() {
  // The handler captures this page, so it must be disconnected before the page goes away.
  _connections.Clear();
}

// Each early return leaves the remaining fields at zero or null. Without a player the level and
// the top level are both 0 and the row is null, which the callers read as no upgrade possible.
StaffView::Standing StaffView::Current() const {
  Standing s;
  if (_player == nullptr) return s;
  const StaffData& staff = _player->ManageData.StaffData;
  s.kind = staff.NowStaffType;
  s.level = staff.GetStaffLevel(s.kind);
  const StaffTbl* table = TableManager::GetTable<StaffTbl>();
  if (table == nullptr) return s;
  s.max = table->MaxLevel(s.kind);
  s.row = table->GetConfig(s.kind, s.level);
  return s;
}

void StaffView::BindValue() {
  DataManager* data = DataManager::Instance();
  _player = data != nullptr ? data->PlayerData() : nullptr;
  const Standing s = Current();
  const StaffTbl* table = TableManager::GetTable<StaffTbl>();
  // At level 3 of 5 this looks up row 4. At the top level it stays null, which hides the
  // next-level group below.
  const StaffConfig* next = s.level != s.max && table != nullptr ? table->GetConfig(s.kind, s.level + 1) : nullptr;

  if (s.row == nullptr) {
    engine::Log::Error("staff page: no staff row for kind " + std::to_string(s.kind) + " level " +
                       std::to_string(s.level) + "; no upgrade offered");
  }
  // Without its own row the level still shows, under the name of the level above when there is one.
  const StaffConfig* named = s.row != nullptr ? s.row : next;
  if (Staff != nullptr && named != nullptr) Staff->SetSprite(named->icon);
  if (Name != nullptr) Name->SetText(LocalizeFormat("staff_name", {named != nullptr ? named->name : std::string(), s.level}));
  if (Effect != nullptr) Effect->SetText(s.row != nullptr ? EffectText(*s.row) : std::string());

  Shown(NextObj, next != nullptr);
  if (next != nullptr) {
    if (NextLevel != nullptr) NextLevel->SetText(LocalizeFormat("staff_next_level_desc", {s.level + 1}));
    if (NextEffect != nullptr) NextEffect->SetText(EffectText(*next));
  }

  // The current row is required because it carries the price of leaving its level; the next row's
  // price is not used. A non-null row also means there is a player, since Current looks for rows
  // only after finding one, and the gold comparison below relies on that.
  const bool canRise = s.row != nullptr && s.level < s.max;
  if (Upgrade != nullptr) Upgrade->node()->SetActive(canRise);
  if (MaxLevelText != nullptr) {
    // With no row for the level, neither the button nor this line appears.
    const bool top = s.row != nullptr && s.level >= s.max;
    if (top) MaxLevelText->SetText(Localize("staff_max_level"));
    MaxLevelText->node()->SetActive(top);
  }
  Shown(NoMoneyObj, false);
  if (!canRise) return;
  if (Price != nullptr) Price->SetText(LocalizeFormat("staff_upgrade_money", {s.row->price}));
  // A price of 300 against 120 gold shows 180 as missing. The button stays active; a tap then ends
  // in the toast from ClickUpgrade.
  if (s.row->price > _player->Gold) {
    if (NeedMoney != nullptr) NeedMoney->SetText(std::to_string(s.row->price - _player->Gold));
    Shown(NoMoneyObj, true);
  }
}

void StaffView::ClickUpgrade() {
  DataManager* data = DataManager::Instance();
  _player = data != nullptr ? data->PlayerData() : nullptr;
  const Standing s = Current();
  // Also ends the call when there is no player, as both values are then 0, so the payment below
  // can dereference _player.
  if (s.level >= s.max) return;
  if (s.row == nullptr) {
    engine::Log::Error("staff upgrade: no staff row for kind " + std::to_string(s.kind) + " level " +
                       std::to_string(s.level) + "; nothing bought");
    return;
  }
  if (!manage::PayGold(*_player, s.row->price)) {
    Toast::ShowByKey("gold_not_enough");
    return;
  }
  // Comes after the payment and before the save request, so the saved record holds both the spent
  // coins and the new level.
  _player->ManageData.StaffData.Upgrade(s.kind);
  SaveRequest::Request();
  BindValue();
}

void StaffView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Staff", Staff);
  binder.Ref("Name", Name);
  binder.Ref("Effect", Effect);
  binder.Ref("NextLevel", NextLevel);
  binder.Ref("NextEffect", NextEffect);
  binder.Ref("Upgrade", Upgrade);
  binder.Node("NoMoneyObj", NoMoneyObj);
  binder.Ref("NeedMoney", NeedMoney);
  binder.Ref("Price", Price);
  binder.Node("NextObj", NextObj);
  binder.Ref("MaxLevelText", MaxLevelText);
}

DH_SCENE_COMPONENT(StaffView)
