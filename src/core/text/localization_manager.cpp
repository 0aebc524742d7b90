#include "core/text/localization_manager.h"

#include "core/tables/res_manager.h"
#include "core/text/byte_reader.h"
#include "engine/log.h"
#include "engine/prefs_store.h"

namespace {
const char* kMissing = "can not find key in zhhans.txt, key : ";
}

void LocalizationManager::Init() {
  _dic.clear();
  engine::PrefsStore& store = engine::PrefsStore::Current();
  if (store.HasKey(Text)) {
    _dic = ByteReader(store.GetString(Text)).ReadDictionary();
    return;
  }
  const std::string folder = ResManager::Instance() ? ResManager::Instance()->jsonPath : "Config";
  if (auto res = ResManager::LoadAsset(Text, folder)) _dic = ByteReader(res->text).ReadDictionary();
}

void LocalizationManager::RefreshDic(const std::string& val) { _dic = ByteReader(val).ReadDictionary(); }

void LocalizationManager::SwitchAudit() {
  const std::string folder = ResManager::Instance() ? ResManager::Instance()->jsonPath : "Config";
  if (auto res = ResManager::LoadAsset(Text_Audit, folder)) _dic = ByteReader(res->text).ReadDictionary();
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
