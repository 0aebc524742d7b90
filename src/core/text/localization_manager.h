#pragma once
// Every text the player sees, looked up by key in one key = value file (simplified Chinese), with
// a second file for audit mode. A missing key shows as the key itself.
#include <cstdint>
#include <map>
#include <string>

#include "core/text/string_format.h"
#include "engine/singleton.h"

class LocalizationManager : public engine::SingletonBehaviour<LocalizationManager> {
 public:
  // Resource names of the two text files, in the normal table folder.
  static constexpr const char* kTextName = "zhhans";
  static constexpr const char* kTextAuditName = "zhhans_audit";

  std::string Text = kTextName;
  std::string Text_Audit = kTextAuditName;

  // Loads the texts: the server copy stored under the text's name if there is one, else the
  // shipped file. A stored copy with no text in it is dropped (logged).
  void Init();
  // Replaces the texts with a server copy; one with no text in it is refused (logged).
  void RefreshDic(const std::string& val);
  void SwitchAudit();
  std::string GetString(const std::string& key) const;
  std::string GetStringFormat(const std::string& key, const FormatArgs& pars) const;
  bool HasKey(const std::string& key) const { return _dic.find(key) != _dic.end(); }
  // Changes whenever the texts are loaded or replaced, and is never the same for two services, so
  // a text made from them can be kept until it changes.
  uint64_t Revision() const { return _revision; }

 protected:
  // The texts are there as soon as the service exists in a scene.
  void Awake() override { Init(); }

 private:
  void Changed();

  std::map<std::string, std::string, std::less<>> _dic;
  uint64_t _revision = 0;
};

// The text of `key` through the scene's text service, or the key itself when there is none.
std::string Localize(const std::string& key);
std::string LocalizeFormat(const std::string& key, const FormatArgs& pars);
