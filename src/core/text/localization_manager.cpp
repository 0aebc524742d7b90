/*
 * Keeps one key-to-text map and answers lookups from it. Init fills the map from the preferences
 * store or else from the packaged resource; RefreshDic and SwitchAudit later swap it whole, and
 * each swap takes a new revision. Localize and LocalizeFormat reach the map through the singleton.
 */
#include "core/text/localization_manager.h"

#include "core/tables/res_manager.h"
#include "core/text/byte_reader.h"
#include "engine/log.h"
#include "engine/prefs_store.h"

namespace {
const char* kMissing = "can not find key in zhhans.txt, key : ";
}

void LocalizationManager::Changed() {
  // Static, so all instances draw from one counter and a recreated service does not repeat a
  // revision.
  static uint64_t last = 0;
  _revision = ++last;
}

void LocalizationManager::Init() {
  _dic.clear();
  // Taken before loading because the stored copy returns early below.
  Changed();
  engine::PrefsStore& store = engine::PrefsStore::Current();
  if (store.HasKey(Text)) {
    auto stored = ByteReader(store.GetString(Text)).ReadDictionary();
    if (!stored.empty()) {
      _dic = std::move(stored);
      return;
    }
    // A copy without a single text would blank every label at every start: the shipped file
    // serves until the server sends a good one.
    engine::Log::Error("服务器下发的文本没有内容，已删除并改用包内文本 " + Text);
    store.DeleteKey(Text);
  }
  const std::string folder = ResManager::Instance() ? ResManager::Instance()->jsonPath : "Config";
  if (auto res = ResManager::LoadAsset(Text, folder)) _dic = ByteReader(res->text).ReadDictionary();
}

void LocalizationManager::RefreshDic(const std::string& val) {
  // Parsed into a local first, so a refused copy leaves both texts and revision untouched. The
  // accepted map stays in memory; nothing is written to the store here.
  auto dic = ByteReader(val).ReadDictionary();
  if (dic.empty()) {
    engine::Log::Error("服务器下发的文本没有内容，保留当前文本");
    return;
  }
  _dic = std::move(dic);
  Changed();
}

void LocalizationManager::SwitchAudit() {
  const std::string folder = ResManager::Instance() ? ResManager::Instance()->jsonPath : "Config";
  if (auto res = ResManager::LoadAsset(Text_Audit, folder)) {
    _dic = ByteReader(res->text).ReadDictionary();
    Changed();
  }
}

std::string LocalizationManager::GetString(const std::string& key) const {
  auto it = _dic.find(key);
  if (it == _dic.end()) {
    engine::Log::Error(kMissing + key);
    return key;
  }
  return it->second;
}

std::string LocalizationManager::GetStringFormat(const std::string& key, const FormatArgs& pars) const {
  auto it = _dic.find(key);
  // Unlike in GetString, an empty text counts as missing here, and the key comes back unformatted.
  if (it == _dic.end() || it->second.empty()) {
    engine::Log::Error(kMissing + key);
    return key;
  }
  return StringFormat(it->second, pars);
}

std::string Localize(const std::string& key) {
  LocalizationManager* lm = LocalizationManager::Instance();
  if (!lm) {
    engine::Log::Error(kMissing + key);
    return key;
  }
  return lm->GetString(key);
}

std::string LocalizeFormat(const std::string& key, const FormatArgs& pars) {
  LocalizationManager* lm = LocalizationManager::Instance();
  if (!lm) {
    engine::Log::Error(kMissing + key);
    return key;
  }
  return lm->GetStringFormat(key, pars);
}
