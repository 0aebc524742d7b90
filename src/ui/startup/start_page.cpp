/*
 * Carries the player from the start scene to the main one, one state at a time. Update runs the
 * current state's step; the step parks the machine in Wait before it asks for anything, and the
 * answer's handler, or the step itself, picks the next state. A failed version, bundle or region
 * request is logged and passed over, while a failed connect holds the start at a tip until a retry
 * succeeds. The version record steers later steps through needCheckID, the audit flag and the
 * update it offers. The bar follows the steps' targets at its own pace.
 */
#include "ui/startup/start_page.h"

#include <utility>
#include <vector>

#include "core/media/audio_manager.h"
#include "core/storage/cryption.h"
#include "core/tables/table_manager.h"
#include "core/text/byte_reader.h"
#include "core/text/localization_manager.h"
#include "engine/json.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs_store.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/slider.h"
#include "online/bridge/sdk_manager.h"
#include "online/network/network.h"
#include "player/data_manager.h"
#include "ui/startup/id_page.h"
#include "ui/startup/real_name_check.h"
#include "ui/startup/scene_loader.h"

namespace {

constexpr const char* kInAuditKey = "InAudit_KEPA";
constexpr const char* kRegionPath = "json/";
constexpr const char* kIdFormLayout = "startup/id_page";

// Bar targets of the steps.
constexpr float kVersionTarget = 0.3f;
// The targets rise in the order of the steps because the bar never moves back. A skipped step just
// leaves a longer stretch: with no table update the target goes from 0.3 straight to 0.7.
constexpr float kTablesTarget = 0.6f;
constexpr float kRegionTarget = 0.7f;
constexpr float kConnectTarget = 0.8f;
constexpr float kFullBar = 1.0f;

const char* TrueFalse(bool b) { return b ? "True" : "False"; }

// `base` with exactly one "/" at its end.
std::string AsBase(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  // All trailing slashes go before one is added, so "host/api", "host/api/" and "host/api//" give
  // the same "host/api/".
  return base + "/";
}

// The address of a service the start flow reads: as given, or, when nothing is given, `path` at
// the game server's address (our own server answers all of them).
std::string ServiceUrl(const std::string& given, const std::string& path) {
  if (!given.empty()) return given;
  const std::string server = engine::Settings::Get("server.url");
  // Stays empty rather than becoming a bare "/version", so that CheckVersion can tell that no
  // address is set and log it.
  if (server.empty()) return {};
  return AsBase(server) + path;
}

std::string VersionUrl() { return ServiceUrl(SDKManager::GetVersionURL(), "version"); }

std::string RegionUrl() {
  const std::string given = engine::Settings::Get("region.url");
  // Both branches end in "/" before the path is added: a "region.url" of "host/geo" gives
  // "host/geo/json/".
  return (given.empty() ? ServiceUrl({}, "") : AsBase(given)) + kRegionPath;
}


}  // namespace

void StartPage::BindScene(engine::SceneBinder& binder) {
  binder.Ref("ProgressSlider", ProgressSlider);
  binder.Node("TipsObj", TipsObj);
  binder.Ref("Tips", Tips);
  binder.Ref("SureTipBtn", SureTipBtn);
  binder.Ref("BtnAge", BtnAge);
  binder.Ref("BtnCloseAge", BtnCloseAge);
  binder.Node("AgeObj", AgeObj);
}

void StartPage::Awake() {
  // A fresh token for this wake: one that OnDestroy has set to false stays false for the handlers
  // still watching it.
  _alive = std::make_shared<bool>(true);
  // The form sits hidden on top of the page until the real-name step opens it.
  if (engine::Node* form = engine::SceneLoader::Load(kIdFormLayout, node())) {
    form->SetActive(false);
    idPanel = form->GetComponent<IdPage>();
  }
  // Only logged: the other steps run without the form, and FormShowing treats a missing one as not
  // showing.
  if (idPanel == nullptr) engine::Log::Error(std::string("StartPage: the real-name form ") + kIdFormLayout + " is missing");
  if (SureTipBtn != nullptr) _buttons.Add(*SureTipBtn, [this] { OnClickSureTipBtn(); });
  if (BtnAge != nullptr) _buttons.Add(*BtnAge, [this] { OnClickAgeBtn(); });
  if (BtnCloseAge != nullptr) _buttons.Add(*BtnCloseAge, [this] { OnClickCloseAgeBtn(); });
  if (ProgressSlider == nullptr || TipsObj == nullptr || Tips == nullptr || SureTipBtn == nullptr)
    engine::Log::Error("StartPage " + node()->Name() + " lacks its ProgressSlider, TipsObj, Tips or SureTipBtn");
}

void StartPage::OnDestroy() {
  *_alive = false;
  _buttons.Clear();
}

void StartPage::Start() {
  SDKManager::ClickLogin();
  if (SDKManager::BeCheckAudit()) SDKManager::CheckAuditTime();
  TableManager::Init();
  _progress = 0.0f;
  _state = State::Start;
  if (AudioManager* audio = AudioManager::Instance()) {
    audio->PlayLogin();
  } else {
    engine::Log::Warn("the start scene has no AudioManager: no music");
  }
  // Replaces State::Start, in which RunState does nothing, with the first state that has a step.
  OnClickStartBtn();
}

void StartPage::OnClickStartBtn() {
  if (SDKManager::BeCheckUpdate()) {
    // With no record held yet the version must be asked for; a record already held leads straight
    // to the update it offers.
    if (!_version) {
      _state = State::CheckVersion;
    } else if (_version->UpdateType == static_cast<int>(EUpdateType::Config)) {
      _state = State::UpdateTbl;
    } else if (_version->UpdateType == static_cast<int>(EUpdateType::Package)) {
      _state = State::UpdatePackage;
    }
    return;
  }
  // The host skips the version and region checks.
  needCheckID = SDKManager::GetCheckID();
  // On this path no version record is fetched, so the host's answer takes the place of the
  // record's CheckIds.
  _state = needCheckID ? State::CheckID : State::Connect;
}

void StartPage::Update(float) {
  RunState();
  AdvanceBar();
}

void StartPage::RunState() {
  switch (_state) {
    case State::CheckVersion: CheckVersion(); break;
    case State::UpdateTbl: UpdateTbl(); break;
    case State::UpdatePackage: UpdatePackage(); break;
    case State::CheckIP: CheckIP(); break;
    case State::CheckID: CheckID(); break;
    case State::Connect: Connect(); break;
    case State::EnterGame: EnterGame(); break;
    // Nothing to run here. In Wait the next state comes from outside RunState: from a request's
    // handler, the connect's answer or the real-name step.
    case State::Start:
    case State::Wait:
    case State::CheckDu: break;
  }
}

void StartPage::AdvanceBar() {
  // Tested before the bar moves, so the slider shows the full bar for a frame before the load.
  // Further calls while the load is pending do nothing in SceneLoader.
  if (_currentPro >= kFullBar) {
    if (SceneLoader* loader = SceneLoader::Instance()) {
      loader->Load();
    } else {
      engine::Log::Error("StartPage: no SceneLoader to load the main scene");
    }
    return;
  }
  if (_currentPro < _progress) {
    // Counting whole hundredths keeps rounding errors from adding up. 30 / 100.0f is the same
    // float as 0.3f, so the bar stops exactly on the target; repeatedly adding 0.01f could miss it
    // and take one step too many.
    ++_hundredths;
    _currentPro = static_cast<float>(_hundredths) / 100.0f;
    if (ProgressSlider != nullptr) ProgressSlider->SetValue(_currentPro);
  }
}

void StartPage::SetInAudit(bool inAudit) {
  engine::PrefsStore::Current().SetInt(kInAuditKey, inAudit ? 1 : 0);
  SDKManager::SetInAudit(inAudit);
  // Comes after the flag is set, because the reload chooses its tables by that flag.
  TableManager::Init();
}

// --- the tip panel and the age notice ---------------------------------------------------------

void StartPage::ShowTip(const std::string& key, std::function<void()> action) {
  const std::string text = Localize(key);
  engine::Log::Info("start tip: " + engine::Log::Outside(text));
  if (Tips != nullptr) Tips->SetText(text);
  // Replaces the action of an earlier tip. HideTip hides only the panel and leaves the action
  // stored.
  _tipsSureAction = std::move(action);
  if (TipsObj != nullptr) TipsObj->SetActive(true);
}

void StartPage::HideTip() {
  if (TipsObj != nullptr) TipsObj->SetActive(false);
}

bool StartPage::TipShowing() const { return TipsObj != nullptr && TipsObj->ActiveSelf(); }

bool StartPage::FormShowing() const { return idPanel != nullptr && idPanel->node()->ActiveSelf(); }

void StartPage::OnClickSureTipBtn() {
  // A copy: the action may well show the next tip with another action.
  if (std::function<void()> action = _tipsSureAction) action();
}

void StartPage::OnClickAgeBtn() {
  if (AgeObj != nullptr) AgeObj->SetActive(true);
}

void StartPage::OnClickCloseAgeBtn() {
  if (AgeObj != nullptr) AgeObj->SetActive(false);
}

// --- the version record -------------------------------------------------------------------------

void StartPage::CheckVersion() {
  // Set before the request goes out: the next frame must not send it again, and setting it
  // afterwards could overwrite a state the handler has already chosen.
  _state = State::Wait;
  SetProgress(kVersionTarget);
  engine::Log::Info("检查Version");
  const std::string url = VersionUrl();
  if (url.empty()) engine::Log::Error("the version record has no address (host getVersionURL and server.url are empty)");
  StartRoutine(NetWork::Request(
      url, [this](const std::string& body) { OnVersion(body); },
      [this] {
        engine::Log::Error("更新失败，直接进入游戏");
        // Without a record needCheckID keeps its initial false, so the region step leads on to
        // Connect and not to the real-name check.
        _state = State::CheckIP;
      }));
}

void StartPage::OnVersion(const std::string& body) {
  VersionJson record;
  std::string why;
  if (!engine::ParseRecord(body, record, &why)) {
    // An answer nobody can read is no answer: the flow goes on as when the record is unreachable.
    engine::Log::Error("the version record does not parse (" + engine::Log::Outside(why) + ")");
    engine::Log::Error("更新失败，直接进入游戏");
    _state = State::CheckIP;
    return;
  }
  // Read before the versions are compared, so the real-name setting and the secret take effect
  // even when the tables are up to date.
  needCheckID = record.CheckIds == 1;
  engine::Log::Info(std::string("needCheckID:") + TrueFalse(needCheckID));
  if (RealNameCheck* check = RealNameCheck::Current()) check->SetAppSecret(record.AppSecret);

  DataManager* data = DataManager::Instance();
  // Without a DataManager the stored version counts as 0, so a record with any positive version is
  // taken as newer.
  const int stored = data != nullptr ? data->Version() : 0;
  if (stored < record.Version) {
    // Kept only when it is newer. The update steps take their address from it, and OnBundle takes
    // the version to store.
    _version = record;
    if (record.UpdateType == static_cast<int>(EUpdateType::Config)) {
      _state = State::UpdateTbl;
    } else if (record.UpdateType == static_cast<int>(EUpdateType::Package)) {
      _state = State::UpdatePackage;
    } else {
      // Neither kind of update: there is nothing to apply, and waiting for one would hold the
      // start for good.
      engine::Log::Error("the version record offers an update of unknown type " + std::to_string(record.UpdateType) +
                         "; going on without it");
      _state = State::CheckIP;
    }
  } else {
    engine::Log::Info("最新版本，进入游戏");
    _state = State::CheckIP;
  }
  // Applies to a current record as well as a newer one. The state chosen above runs on a later
  // frame, so CheckIP already sees the new flag and, in audit mode, goes straight to Connect.
  SetInAudit(record.Audit == 1);
}

// --- the table bundle ---------------------------------------------------------------------------

void StartPage::UpdateTbl() {
  _state = State::Wait;
  SetProgress(kTablesTarget);
  const std::string url = _version ? _version->UpdateURL : std::string();
  engine::Log::Info("版本低，开始更新:" + engine::Log::Outside(url));
  StartRoutine(NetWork::Request(
      url, [this](const std::string& body) { OnBundle(body); },
      [this] {
        engine::Log::Error("更新失败，直接进入游戏");
        _state = State::CheckIP;
      }));
}

void StartPage::OnBundle(const std::string& body) {
  // Set first, so that each early return below still goes on to the region check with the tables
  // in use.
  _state = State::CheckIP;
  const std::optional<std::string> plain = AES::Decrypt(body);
  TableJson bundle;
  std::string why;
  if (!plain) {
    engine::Log::Error("the table bundle does not decipher (" + std::to_string(body.size()) + " bytes)");
    engine::Log::Error("更新失败，直接进入游戏");
    return;
  }
  if (!engine::ParseRecord(*plain, bundle, &why)) {
    engine::Log::Error("the table bundle does not parse (" + engine::Log::Outside(why) + ")");
    engine::Log::Error("更新失败，直接进入游戏");
    return;
  }
  // _version holds a value here: the UpdateTbl state is entered only once a record has been kept.
  if (!ApplyTableBundle(bundle)) {
    // The tables that parsed are in use; the version stays, so the next start fetches the bundle
    // again and may get the rest.
    engine::Log::Error("the table bundle was applied in part; table version " + std::to_string(_version->Version) +
                       " not stored");
    return;
  }
  // Comes last, because once this version is stored, OnVersion no longer finds the record newer
  // and the bundle is not fetched again.
  if (DataManager* data = DataManager::Instance()) data->SetVersion(_version->Version);
  engine::Log::Info("更新完成，进入游戏");
}

bool StartPage::ApplyTableBundle(const TableJson& bundle) {
  const std::string texts = LocalizationManager::kTextName;
  // First every table is parsed, so that a bad one is known before anything is stored.
  std::vector<const TableItem*> good;
  for (const TableItem& item : bundle.TableList) {
    // The text table has its own format and is judged by its dictionary: one that reads as empty
    // counts as not parsing.
    const bool parses = item.TableName == texts ? !ByteReader(item.TableValue).ReadDictionary().empty()
                                                : TableManager::Parses(item.TableName, item.TableValue);
    if (parses) {
      // Points into the bundle's own list, which must stay unchanged until the second loop is
      // done.
      good.push_back(&item);
    } else {
      engine::Log::Error("the bundle's table " + engine::Log::Outside(item.TableName) + " does not parse; the one in use stays");
    }
  }
  engine::PrefsStore& store = engine::PrefsStore::Current();
  for (const TableItem* item : good) {
    store.SetString(item->TableName, item->TableValue);
    if (item->TableName == texts) {
      if (LocalizationManager* lang = LocalizationManager::Instance()) lang->RefreshDic(item->TableValue);
    } else {
      TableManager::RefreshTbl(item->TableName, item->TableValue);
    }
  }
  // With five tables and one bad, four are in use and the result is false, so the version is not
  // stored. An empty list gives 0 == 0, which is true.
  return good.size() == bundle.TableList.size();
}

// --- a new package ------------------------------------------------------------------------------

void StartPage::UpdatePackage() {
  // No handler leads out of this Wait. The tip is not hidden by its action either, so each press
  // opens the address again.
  _state = State::Wait;
  const std::string url = _version ? _version->UpdateURL : std::string();
  // The start ends here: the player has to install the new package.
  ShowTip("start_updatepackage", [url] { SDKManager::OpenURL(url); });
}

// --- the region ---------------------------------------------------------------------------------

void StartPage::CheckIP() {
  _state = State::Wait;
  SetProgress(kRegionTarget);
  // Audit mode needs neither the region nor the real-name step, so both are skipped.
  if (SDKManager::InAudit()) {
    _state = State::Connect;
    return;
  }
  StartRoutine(NetWork::Request(
      RegionUrl(), [this](const std::string& body) { OnIPInfo(body); },
      [this] { _state = AfterRegion(); }));
}

void StartPage::OnIPInfo(const std::string& body) {
  engine::Log::Info(engine::Log::Outside(body));
  IPInfo info;
  std::string why;
  if (!engine::ParseRecord(body, info, &why)) {
    engine::Log::Error("the region answer does not parse (" + engine::Log::Outside(why) + "); taken as no answer");
    _state = AfterRegion();
    return;
  }
  if (!IsInChina(info)) {
    engine::Log::Info("IP Not In China");
    // Outside the region the start continues in audit mode. Clearing needCheckID as well keeps it
    // in line with the direct move to Connect.
    SetInAudit(true);
    needCheckID = false;
    _state = State::Connect;
    return;
  }
  _state = AfterRegion();
}

// --- real-name verification ---------------------------------------------------------------------

void StartPage::CheckID() {
  _state = State::Wait;
  // Must come before Check, which relies on a loaded player record to read the stored real-name
  // result.
  LoadRecordOnce();
  RealNameCheck* check = RealNameCheck::Current();
  if (check == nullptr) {
    engine::Log::Error("CheckID: no real-name step is installed; going on to connect");
    _state = State::Connect;
    return;
  }
  check->Check(*this);
}

// --- the game server ----------------------------------------------------------------------------

void StartPage::LoadRecordOnce() {
  DataManager* data = DataManager::Instance();
  if (data == nullptr) {
    engine::Log::Error("StartPage: no DataManager to load the player record");
    return;
  }
  // A record that is already there marks the load as done, so Connect's call after CheckID's
  // changes nothing.
  if (data->PlayerData() == nullptr) data->Init();
}

void StartPage::Connect() {
  _state = State::Wait;
  SetProgress(kConnectTarget);
  // Needed for the paths that skip CheckID and arrive here with no record loaded.
  LoadRecordOnce();
  NetWork* net = NetWork::Instance();
  DataManager* data = DataManager::Instance();
  if (net == nullptr || data == nullptr || data->PlayerData() == nullptr) {
    engine::Log::Error("StartPage: no game-server client or player record to connect with");
    // Treated like a refused connect, so the player gets the tip and its retry button instead of a
    // start that stands still.
    connectBack(false);
    return;
  }
  if (SDKManager::InAudit()) net->SendAuidt();
  // The flag is asked again because audit mode may have been switched on after needCheckID was
  // set; the audit message and the login report never go out together.
  if (needCheckID && !SDKManager::InAudit()) {
    if (RealNameCheck* check = RealNameCheck::Current()) check->SendLoginReport();
  }
  const std::string playerId = data->PlayerData()->GUID;
  std::weak_ptr<bool> alive = _alive;
  // The answer may arrive after the page has gone. An expired token means the page is freed, a
  // false one that OnDestroy has run; in both cases `this` is left alone.
  net->Connect(playerId, [this, alive](bool ok) {
    if (auto token = alive.lock(); token && *token) connectBack(ok);
  });
}

void StartPage::connectBack(bool success) {
  if (success) {
    _state = State::EnterGame;
    return;
  }
  ShowTip("connect_fail", [this] {
    // Hidden before the retry, so that a failure reported at once can show the tip again without
    // it being hidden afterwards.
    HideTip();
    NetWork* net = NetWork::Instance();
    DataManager* data = DataManager::Instance();
    if (net == nullptr || data == nullptr || data->PlayerData() == nullptr) {
      // Shows the tip again and stores a new action while this one runs, which is why
      // OnClickSureTipBtn calls a copy. Each further try needs another press, so this does not
      // loop by itself.
      connectBack(false);
      return;
    }
    std::weak_ptr<bool> alive = _alive;
    // Connects directly instead of going back to State::Connect, so a retry does not repeat the
    // audit message or the login report.
    net->Connect(data->PlayerData()->GUID, [this, alive](bool ok) {
      if (auto token = alive.lock(); token && *token) connectBack(ok);
    });
  });
}

void StartPage::EnterGame() {
  _state = State::Wait;
  // The other steps' targets end at 0.8, so the main scene waits for a successful connect. From
  // 0.80 the bar needs 20 more frames to fill, and more if it still lags behind.
  SetProgress(kFullBar);
}

DH_SCENE_COMPONENT(StartPage)
