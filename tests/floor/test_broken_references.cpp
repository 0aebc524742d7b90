// The shipped main scene with one broken reference at a time: every node path a component of the
// scene names is pointed at a node that does not exist, and the game is played for a minute. The
// game must go on, and say once where the scene is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json.h"
#include "engine/scene.h"
#include "floor/eating_money.h"
#include "floor/restaurant_manager.h"
#include "support/game_fixture.h"
#include "ui/main_page.h"

namespace {

struct BrokenReference {
  std::string pointer;  // JSON pointer of the path text in the scene file
  std::string node;     // scene path of the node that holds the component
  std::string member;   // as the loader names it: "Tables", "Roads[1]"
  std::string path;     // what the scene file names there
};

std::string MainSceneText() {
  std::ifstream in(std::string(DUMPLING_ASSETS_DIR) + "/scenes/main.json", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Node paths as scene values name them: from the scene root, without its name.
void CollectPaths(const engine::OrderedJson& node, const std::string& path, std::vector<std::string>& out) {
  out.push_back(path);
  if (auto children = node.find("children"); children != node.end() && children->is_array()) {
    for (const engine::OrderedJson& child : *children) {
      if (!child.is_object() || !child.contains("name") || !child["name"].is_string()) continue;
      const std::string name = child["name"].get<std::string>();
      CollectPaths(child, path.empty() ? name : path + "/" + name, out);
    }
  }
}

// Every component member whose text, or list entry whose text, names a node of the scene: those
// are the references, whatever the component calls them.
void CollectReferences(const engine::OrderedJson& node, const std::string& pointer, const std::string& shown,
                       const std::vector<std::string>& paths, std::vector<BrokenReference>& out) {
  auto names = [&](const engine::OrderedJson& v) {
    return v.is_string() && !v.get_ref<const std::string&>().empty() &&
           std::find(paths.begin(), paths.end(), v.get<std::string>()) != paths.end();
  };
  if (auto components = node.find("components"); components != node.end() && components->is_array()) {
    for (size_t c = 0; c < components->size(); ++c) {
      for (const auto& [key, value] : (*components)[c].items()) {
        if (key == "type") continue;  // a component kind, even when a node shares its name
        const std::string at = pointer + "/components/" + std::to_string(c) + "/" + key;
        if (names(value)) out.push_back({at, shown, key, value.get<std::string>()});
        if (!value.is_array()) continue;
        for (size_t i = 0; i < value.size(); ++i)
          if (names(value[i]))
            out.push_back({at + "/" + std::to_string(i), shown, key + "[" + std::to_string(i) + "]",
                           value[i].get<std::string>()});
      }
    }
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array()) {
    for (size_t i = 0; i < children->size(); ++i) {
      const engine::OrderedJson& child = (*children)[i];
      const std::string name = child.value("name", std::string());
      CollectReferences(child, pointer + "/children/" + std::to_string(i), shown + "/" + name, paths, out);
    }
  }
}

std::vector<BrokenReference> SceneReferences() {
  const engine::OrderedJson scene = engine::OrderedJson::parse(MainSceneText(), nullptr, false);
  std::vector<BrokenReference> out;
  if (scene.is_discarded() || !scene.is_object()) return out;
  std::vector<std::string> paths;
  CollectPaths(scene, "", paths);
  CollectReferences(scene, "", scene.value("name", std::string()), paths, out);
  return out;
}

const std::vector<BrokenReference>& References() {
  static const std::vector<BrokenReference> all = SceneReferences();
  return all;
}

}  // namespace

class BrokenReferences : public GameFixture, public ::testing::WithParamInterface<size_t> {
 protected:
  static constexpr float kFrame = 1.0f / 20.0f;

  // Loads the scene text and plays a minute with a quick-fingered player: customers come, eat,
  // and every pickup is tapped, so rewards fly.
  void Play(const std::string& sceneText) {
    NewPlayer();
    engine::Log::ClearCaptured();
    engine::Node* main = engine::SceneLoader::LoadFromText(sceneText, "main");
    ASSERT_NE(main, nullptr);
    for (int frame = 0; frame < static_cast<int>(60.0f / kFrame); ++frame) {
      engine_->Tick(kFrame);
      if (RestaurantManager* floor = RestaurantManager::Instance())
        for (EatingMoney* m : floor->EatingMoneys())
          if (m->node()->ActiveInHierarchy()) m->OnClick();
    }
  }

  // Warnings and errors said more than once: a fault reported every frame or every meal.
  std::vector<std::string> Repeated() const {
    std::vector<std::string> seen;
    std::vector<std::string> twice;
    for (const engine::LogLine& line : engine::Log::Captured()) {
      if (line.level == engine::LogLevel::Info) continue;
      if (std::find(seen.begin(), seen.end(), line.text) == seen.end()) seen.push_back(line.text);
      else if (std::find(twice.begin(), twice.end(), line.text) == twice.end()) twice.push_back(line.text);
    }
    return twice;
  }
};

TEST(BrokenReferenceList, FindsTheScenesReferences) {
  // Guards the case list itself: a scene that stopped parsing would give no cases at all.
  EXPECT_GT(References().size(), 150u);
  for (const char* member : {"EnterRoads[2]", "StartRoads[1]", "Tables[3]", "Items[4]", "CustomerObj", "FlyObj"}) {
    EXPECT_TRUE(std::any_of(References().begin(), References().end(),
                            [member](const BrokenReference& r) { return r.member == member; }))
        << member;
  }
}

// The yardstick for the cases below: the scene as shipped plays a minute without a complaint, and
// the loop really plays (money is earned and flies).
TEST_F(BrokenReferences, TheShippedScenePlaysCleanly) {
  Play(MainSceneText());
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  EXPECT_TRUE(Repeated().empty());
  EXPECT_GT(Player().Gold, 0);
  EXPECT_FALSE(MainPage::Instance()->FlyRewards().empty());
}

TEST_P(BrokenReferences, AreLoggedOnceAndThePlayGoesOn) {
  const BrokenReference& ref = References().at(GetParam());
  SCOPED_TRACE(ref.node + " member " + ref.member + " = \"" + ref.path + "\"");
  engine::OrderedJson scene = engine::OrderedJson::parse(MainSceneText());
  const std::string missing = ref.path + "/Missing";
  scene[engine::OrderedJson::json_pointer(ref.pointer)] = missing;
  Play(scene.dump());

  const std::vector<std::string> errors = log.Errors();
  std::string all;
  for (const std::string& line : errors) all += "\n  " + line;
  ASSERT_EQ(errors.size(), 1u) << "one line says where the scene is wrong:" << all;
  EXPECT_NE(errors[0].find("scene \"main\", node \"" + ref.node + "\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("member \"" + ref.member + "\""), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(missing), std::string::npos) << errors[0];
  for (const std::string& line : Repeated()) ADD_FAILURE() << "said again and again: " << line;
}

INSTANTIATE_TEST_SUITE_P(MainScene, BrokenReferences, ::testing::Range<size_t>(0, References().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                           const BrokenReference& ref = References().at(param.param);
                           std::string name = std::to_string(param.param) + "_" + ref.node + "_" + ref.member;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });
