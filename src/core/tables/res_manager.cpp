/*
 * Loads text resources by folder or by name, taking the table folders from the scene instance when
 * there is one.
 */
#include "core/tables/res_manager.h"

#include "engine/log.h"

std::vector<engine::TextResource> ResManager::LoadFolder(const std::string& path, const char* loader) {
  auto all = engine::Resources::LoadAllText(path);
  // An empty result is logged under the calling loader's name and still returned, so a caller's
  // loop simply does nothing.
  if (all.empty()) engine::Log::Error(std::string("加载资源出错 请检查路径或者名字是否正确 :") + loader);
  return all;
}

std::vector<engine::TextResource> ResManager::LoadAllJson() {
  ResManager* self = Instance();
  return LoadFolder(self ? self->jsonPath : "Config", "LoadAllJson");
}

std::vector<engine::TextResource> ResManager::LoadAllJson_Audit() {
  ResManager* self = Instance();
  return LoadFolder(self ? self->jsonPath_Audit : "Config_Audit", "LoadAllJson_Audit");
}

std::vector<engine::TextResource> ResManager::LoadAllAsset(const std::string& path) {
  return LoadFolder(path, "LoadAllAsset");
}

std::optional<engine::TextResource> ResManager::LoadAsset(const std::string& name, const std::string& path) {
  // An empty path means the bare name, without a leading slash.
  auto res = engine::Resources::LoadText(path.empty() ? name : path + "/" + name);
  if (!res) engine::Log::Error("加载资源出错 请检查路径或者名字是否正确 :" + name);
  return res;
}
