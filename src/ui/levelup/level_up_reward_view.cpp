/*
 * Lists the level-up rewards as rows and lets the player claim them through a reward popup. The
 * screen copies the row template once, gives each copy its level's config and a refresh callback,
 * then redraws all rows from the player record. A tap asks the record for an offer and hands it to
 * the popup; OnRewardTaken runs in the popup's callback and not in the tap itself, followed by
 * another redraw. A row needs Init before Refresh, which reads the config stored there.
 */
#include "ui/levelup/level_up_reward_view.h"

#include <optional>
#include <string>
#include <utility>

#include "core/media/atlas_manager.h"
#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "features/levelup/level_up_reward_data.h"
#include "online/bridge/sdk_manager.h"
#include "player/data_manager.h"
#include "player/player_data.h"
#include "ui/manage/manage_common.h"
#include "ui/popups/get_reward_param.h"
#include "ui/views/ui_manager.h"

namespace {

// Looked up on each call and never kept here, so rows and callbacks work on the record that is
// current at that moment. Null when there is no DataManager or it holds no record.
PlayerData* Player() {
  DataManager* data = DataManager::Instance();
  return data != nullptr ? data->PlayerData() : nullptr;
}

void Shown(engine::Node* node, bool shown) {
  if (node != nullptr) node->SetActive(shown);
}

// The small icon of a reward kind; empty for a kind that has none here. The review build pays
// coins wherever the live build pays cash, so it shows coins throughout.
std::string IconOf(int kind) {
  // The audit test comes first, so in that build even a kind without an icon of its own gets the
  // coin icon and the empty result cannot occur.
  if (SDKManager::InAudit() || kind == static_cast<int>(ERewardType::Gold)) return Localize("reward_icon_gold_small");
  if (kind == static_cast<int>(ERewardType::Money)) return Localize("reward_icon_money_small");
  return {};
}

}  // namespace

// --- row -----------------------------------------------------------------------------------------

void LevelUpRewardItem::Awake() {
  UIItemBase::Awake();
  if (GetBtn != nullptr) _connections.Add(*GetBtn, [this] { OnClickGetAward(); });
}

void LevelUpRewardItem::OnDestroy() {
  // The click handler captures this row, so it must be disconnected before the row is gone.
  _connections.Clear();
}

// Stores its own copy of the config and draws nothing; the row shows its level at the next
// Refresh.
void LevelUpRewardItem::Init(const LevelUpConfig& config, std::function<void()> refreshAll) {
  _config = config;
  _refreshAll = std::move(refreshAll);
}

void LevelUpRewardItem::Refresh() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  const int level = _config.Level;
  if (Level != nullptr) Level->SetText(LocalizeFormat("levelup_level", {level}));
  if (RewardNum != nullptr) RewardNum->SetText(LocalizeFormat("levelupreward_rewardtype", {_config.LevelUpRewardCount}));
  if (RewardIcon != nullptr) {
    const std::string icon = IconOf(_config.LevelUpRewardType);
    RewardIcon->node()->SetActive(!icon.empty());
    if (!icon.empty()) RewardIcon->SetSprite(icon);
  }

  // A taken reward swaps the button for the finished mark. One not yet taken keeps its button even
  // below the level, but the claim sprite is set only from that level on: for level 5, a player at
  // 4 sees the button with the sprite it already had.
  const bool taken = player->LevelUpRewardData.IsRewarded(level);
  Shown(Finished, taken);
  if (GetBtn != nullptr) {
    GetBtn->node()->SetActive(!taken);
    if (!taken && player->PlayerLevel >= level) {
      if (auto* image = GetBtn->node()->GetComponent<engine::Image>()) {
        image->SetSprite("ui_btn_lq");
        AtlasManager::SetImageNormal(image);
      }
    }
  }

  // The missing amount, the "total/need" text and the bar all come from this one result, so they
  // cannot disagree within a refresh.
  const LevelUpRewardProgress p = LevelUpRewardData::Progress(level, player->TotalExp());
  if (Desc != nullptr) Desc->SetText(LocalizeFormat("levelup_reward_desc", {p.missing}));
  if (ProgressText != nullptr) {
    std::string text = std::to_string(p.total);
    text += "/";
    text += std::to_string(p.need);
    ProgressText->SetText(text);
  }
  if (Progress != nullptr) Progress->SetValue(p.ratio);
}

void LevelUpRewardItem::OnClickGetAward() {
  PlayerData* player = Player();
  if (player == nullptr) {
    engine::Log::Error("level-up reward row: no player record");
    return;
  }
  const int level = _config.Level;
  // Too early and twice are only told; the rows stay as they are.
  const bool claimable = player->PlayerLevel >= level && !player->LevelUpRewardData.IsRewarded(level);
  // ClaimOffer decides whether there is a reward to give; claimable merely controls the redraw at
  // the end. When the offer is refused, Declined returns true and the popup is skipped.
  const Outcome<FeatureRewardOffer> offer = player->LevelUpRewardData.ClaimOffer(level, player->PlayerLevel);
  if (!Toast::Declined(offer)) {
    // The record is looked up when the player takes it: it may have been reloaded by then.
    std::function<void()> onGet = [level, refreshAll = _refreshAll] {
      // The callback holds the level and a copy of the refresh function instead of this row, so it
      // stays valid if the row is destroyed while the popup is open.
      if (PlayerData* taker = Player()) taker->LevelUpRewardData.OnRewardTaken(level);
      if (refreshAll) refreshAll();
    };
    if (UIManager* ui = UIManager::Instance()) {
      ui->ShowUI("ui_getreward", {GetRewardParam(false, engine::sat::Cast<int>(offer->count), offer->type,
                                                 offer->moneyType, std::move(onGet), false, nullptr)});
    } else {
      engine::Log::Error("level-up reward row: no UIManager to offer the reward of level " + std::to_string(level));
    }
  }
  // Runs without waiting for the popup's answer. With a level 5 reward and a player at level 3,
  // claimable is false and no row is redrawn.
  if (claimable && _refreshAll) _refreshAll();
}

void LevelUpRewardItem::BindScene(engine::SceneBinder& binder) {
  binder.Ref("Level", Level);
  binder.Ref("RewardNum", RewardNum);
  binder.Ref("RewardIcon", RewardIcon);
  binder.Ref("Desc", Desc);
  binder.Ref("ProgressText", ProgressText);
  binder.Ref("Progress", Progress);
  binder.Node("Finished", Finished);
  binder.Ref("GetBtn", GetBtn);
}

DH_SCENE_COMPONENT(LevelUpRewardItem)

// --- screen --------------------------------------------------------------------------------------

void LevelUpRewardView::Awake() {
  GameView::Awake();
  Connect(CloseBtn, [] { CloseSelf(); });
}

void LevelUpRewardView::OnEnter(const UIArgs& parms) {
  (void)parms;
  BeginShowing();
  if (Player() == nullptr) engine::Log::Error("ui_levelupreward: no player record");
  FillList();
  SDKManager::PlayBannerAd();
}

void LevelUpRewardView::FillList() {
  PlayerData* player = Player();
  if (player == nullptr) return;
  // The rows are built on the first successful entry. The flag is set after the reference check,
  // so an entry that failed there tries again next time. ListOrder is read just this once, which
  // is why later claims do not move rows.
  if (!_built) {
    if (ItemObj == nullptr || Content == nullptr) {
      engine::Log::Error("ui_levelupreward: no row template or list to show the rewards in");
      return;
    }
    _built = true;
    std::vector<engine::Node*> nodes;
    for (const LevelUpConfig* row : player->LevelUpRewardData.ListOrder()) {
      engine::Node* copy = engine::Instantiate(*ItemObj->node(), Content);
      // The copy is switched on explicitly, so the template itself may stay inactive in the scene.
      copy->SetActive(true);
      auto* item = copy->GetComponent<LevelUpRewardItem>();
      // The popup can hold this callback longer than the screen lives; WhileAlive guards the
      // captured this.
      item->Init(*row, WhileAlive([this] { RefreshAll(); }));
      _items.push_back(item);
      nodes.push_back(copy);
    }
    // Runs after the loop because it places the whole set at once, in the order the nodes were
    // collected.
    manage::LayOut(Content, nodes, 1, Spacing, false);
  }
  RefreshAll();
}

// With no rows built the loop does nothing, so a call after a failed build does no harm.
void LevelUpRewardView::RefreshAll() {
  for (LevelUpRewardItem* item : _items) item->Refresh();
}

void LevelUpRewardView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("CloseBtn", CloseBtn);
  binder.Node("Content", Content);
  binder.Ref("ItemObj", ItemObj);
  binder.Value("Spacing", Spacing);
}

DH_SCENE_COMPONENT(LevelUpRewardView)
