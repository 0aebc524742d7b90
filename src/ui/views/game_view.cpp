#include "ui/views/game_view.h"

#include <any>
#include <utility>

#include "core/media/atlas_manager.h"
#include "player/data_manager.h"
#include "core/tables/config.h"
#include "core/util/utils.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/saturating.h"
#include "engine/widgets.h"
#include "management/manage_types.h"
#include "online/bridge/sdk_manager.h"
#include "player/player_data.h"
#include "ui/main_page.h"
#include "ui/views/ui_manager.h"

// --- arguments -----------------------------------------------------------------------------------

std::optional<int> GameView::IntArg(const UIArgs& parms, size_t index) {
  if (index >= parms.size()) return std::nullopt;
  const std::any& a = parms[index];
  if (const int* v = std::any_cast<int>(&a)) return *v;
  if (const int64_t* v = std::any_cast<int64_t>(&a)) return engine::sat::Cast<int>(*v);
  if (const long long* v = std::any_cast<long long>(&a)) return engine::sat::Cast<int>(*v);
  return std::nullopt;
}

std::optional<bool> GameView::BoolArg(const UIArgs& parms, size_t index) {
  if (index >= parms.size()) return std::nullopt;
  if (const bool* v = std::any_cast<bool>(&parms[index])) return *v;
  return std::nullopt;
}

std::optional<ERewardType> GameView::KindArg(const UIArgs& parms, size_t index) {
  if (index >= parms.size()) return std::nullopt;
  if (const ERewardType* v = std::any_cast<ERewardType>(&parms[index])) return *v;
  if (std::optional<int> number = IntArg(parms, index)) return Convert2RewardType(*number);
  return std::nullopt;
}

// --- widgets -------------------------------------------------------------------------------------

void GameView::SetButtonEnable(engine::Button* button, bool enable) {
  if (button != nullptr) AtlasManager::SetButtonEnable(button, enable);
}

void GameView::SetShown(engine::Component* component, bool shown) {
  if (component != nullptr) component->node()->SetActive(shown);
}

void GameView::SetShown(engine::Node* node, bool shown) {
  if (node != nullptr) node->SetActive(shown);
}

// --- life ----------------------------------------------------------------------------------------

void GameView::Awake() { UIBase::Awake(); }

void GameView::OnDestroy() {
  _connections.Clear();
  // Whatever still waits for this view finds it gone.
  _showing.reset();
}

void GameView::Connect(engine::Button* button, std::function<void()> handler) {
  if (button == nullptr) {
    engine::Log::Error("view \"" + node()->Name() + "\" is missing a button");
    return;
  }
  _connections.Add(*button, std::move(handler));
}

void GameView::BeginShowing() {
  if (_showing) ++*_showing;
}

std::function<void()> GameView::ForThisShowing(std::function<void()> action) const {
  if (!action || !_showing) return nullptr;
  return [showing = std::weak_ptr<int>(_showing), number = *_showing, action = std::move(action)] {
    const std::shared_ptr<int> now = showing.lock();
    if (now && *now == number) action();
  };
}

std::function<void()> GameView::WhileAlive(std::function<void()> action) const {
  if (!action || !_showing) return nullptr;
  return [showing = std::weak_ptr<int>(_showing), action = std::move(action)] {
    if (showing.lock()) action();
  };
}

// --- adverts -------------------------------------------------------------------------------------

void GameView::PlayFeedAd(const std::function<void()>& before, std::function<void()> after) {
  SDKManager* sdk = SDKManager::Instance();
  if (sdk == nullptr) {
    // Without the bridge there is no advert to wait for: the buttons come straight back.
    engine::Log::Error("no SDKManager for the feed advert of " + node()->Name());
    if (after) after();
    return;
  }
  sdk->PlayFeedAd(before, ForThisShowing(std::move(after)));
}

void GameView::StartDelayShow(std::function<void()> action) {
  if (SDKManager::InAudit()) return;
  Delay(std::move(action), Config::Get<float>("AdFeedAdDelaySeconds", 2.5f));
}

void GameView::Delay(std::function<void()> action, float seconds) {
  // Routines of a hidden view do not run; a view closed during its own set-up starts none.
  if (!IsActiveAndEnabled()) return;
  StartRoutine(Utils::DelayInvoke(std::move(action), seconds));
}

void GameView::PlayInteractionAdByChance() {
  PlayerData* player = Player();
  if (player == nullptr || !player->InterAd()) return;
  Delay([] { SDKManager::PlayInteractionAd(); }, Config::Get<float>("RewardViewInteractionAdDelaySeconds", 0.0f));
}

void GameView::PlayFullScreenAdByChance() {
  PlayerData* player = Player();
  if (player != nullptr && player->FullAd()) PlayFullScreenAd();
}

void GameView::PlayFullScreenAd() {
  if (SDKManager* sdk = SDKManager::Instance()) {
    sdk->PlayFullScreenAd([](bool) {});
  } else {
    engine::Log::Error("no SDKManager for a full-screen advert");
  }
}

void GameView::PlayVideo(AdType adType, std::function<void()> onWatched) {
  SDKManager* sdk = SDKManager::Instance();
  if (sdk == nullptr) {
    engine::Log::Error("no SDKManager for the rewarded video of " + node()->Name());
    return;
  }
  sdk->PlayVideoAd(adType, WhileAlive(std::move(onWatched)));
}

// --- the game around the popup -------------------------------------------------------------------

void GameView::CloseSelf() {
  if (UIManager* ui = UIManager::Instance()) {
    ui->CloseUI();
  } else {
    engine::Log::Error("no UIManager to close a view");
  }
}

PlayerData* GameView::Player() {
  DataManager* data = DataManager::Instance();
  return data != nullptr ? data->PlayerData() : nullptr;
}

MainPage* GameView::Page() { return MainPage::Instance(); }

void GameView::Save() {
  SaveRequest::Request();
}

int GameView::PerMinuteIncome() {
  PlayerData* player = Player();
  return player != nullptr
             ? player->ManageData.DecorationData.EffectValue(EDecorationEffectType::PerMinuteIncome)
             : 0;
}

int64_t GameView::ShownAmount(ERewardType kind, int amount) {
  if (kind == ERewardType::TimeGold) return engine::sat::Mul(int64_t{amount}, PerMinuteIncome());
  return amount;
}

void GameView::FlyFrom(const engine::Node* from, ERewardType kind) {
  if (kind != ERewardType::Money && kind != ERewardType::Gold && kind != ERewardType::TimeGold) return;
  MainPage* page = Page();
  if (page == nullptr) {
    engine::Log::Error("no main page to fly a reward to");
    return;
  }
  page->GenerateFlyRed(from != nullptr ? from->WorldPosition() : engine::Vec3{}, kind, nullptr);
}

std::string PlusAmount(long long amount) {
  // Appended rather than "+" + text: g++ 12 sees a false overlap in that operator (-Wrestrict).
  std::string text = "+";
  text += std::to_string(amount);
  return text;
}
