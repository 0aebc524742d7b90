#pragma once
// Loader of the table resources. One instance lives in the start scene; its folders are scene
// values. Code that runs without one (tools, tests) gets the default folders.
#include <string>
#include <vector>

#include "engine/resources.h"
#include "engine/singleton.h"

class ResManager : public engine::SingletonBehaviour<ResManager> {
 public:
  std::string jsonPath = "Config";
  std::string jsonPath_Audit = "Config_Audit";

  static std::vector<engine::TextResource> LoadAllJson();
  static std::vector<engine::TextResource> LoadAllJson_Audit();
  static std::vector<engine::TextResource> LoadAllAsset(const std::string& path);
  static std::optional<engine::TextResource> LoadAsset(const std::string& name, const std::string& path);

 private:
  static std::vector<engine::TextResource> LoadFolder(const std::string& path, const char* loader);
};
