// A look inside a scene file (a list's length) and the load of that scene after it: the load is of
// the file as it is then, whatever was looked at before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"

namespace {

namespace fs = std::filesystem;

class LookedFloor : public engine::ComponentOf<LookedFloor> {
 public:
  std::vector<std::string> tables;
  void BindScene(engine::SceneBinder& b) override { b.Value("Tables", tables); }
};
DH_SCENE_COMPONENT(LookedFloor)

std::string Floor(const std::string& name, int tables) {
  std::string list;
  for (int i = 0; i < tables; ++i) list += std::string(i ? ", " : "") + "\"t" + std::to_string(i) + "\"";
  return R"({ "name": ")" + name + R"(", "components": [ { "type": "LookedFloor", "Tables": [)" + list + "] } ] }";
}

class SceneLooked : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = engine::Resources::Root();
    root = fs::temp_directory_path() / ("dumpling-scene-looked-" + std::to_string(::getpid()));
    fs::create_directories(root / "scenes");
    engine::Resources::SetRoot(root.string());
  }
  void TearDown() override {
    engine::Resources::SetRoot(previous);
    fs::remove_all(root);
  }
  void Write(const std::string& scene, const std::string& text) const {
    std::ofstream(root / "scenes" / (scene + ".json"), std::ios::trunc) << text;
  }
  // The loaded scene's root name and its floor's tables; the scene is gone again afterwards.
  static std::pair<std::string, size_t> LoadFloor() {
    engine::Node* scene = engine::SceneLoader::Load("floor");
    if (scene == nullptr) return {"(not loaded)", 0};
    const LookedFloor* floor = scene->GetComponent<LookedFloor>();
    std::pair<std::string, size_t> out{scene->Name(), floor != nullptr ? floor->tables.size() : 0};
    engine::Destroy(scene);
    return out;
  }
  std::string previous;
  fs::path root;
  engine::Engine engine;
};

TEST_F(SceneLooked, TheLoadIsOfTheFileAsItIsThen) {
  struct Floorplan {
    const char* name = nullptr;  // null: the file is left as it is
    int tables = 0;
  };
  struct Step {
    const char* what;
    Floorplan before;  // written before the look
    int looked;        // the length the look finds; -1: no look
    Floorplan after;   // written between the look and the load
    std::pair<std::string, size_t> loaded;
  };
  for (const Step& s : {Step{"looked at, then loaded", {"Hall", 2}, 2, {}, {"Hall", 2}},
                        Step{"loaded again after that one look", {}, -1, {}, {"Hall", 2}},
                        Step{"looked at, changed, then loaded", {}, 2, {"Yard", 3}, {"Yard", 3}},
                        Step{"changed and loaded without a look", {"Court", 4}, -1, {}, {"Court", 4}}}) {
    SCOPED_TRACE(s.what);
    if (s.before.name != nullptr) Write("floor", Floor(s.before.name, s.before.tables));
    if (s.looked >= 0) {
      EXPECT_EQ(engine::SceneLoader::ListLength("floor", "LookedFloor", "Tables"), static_cast<size_t>(s.looked));
    }
    if (s.after.name != nullptr) Write("floor", Floor(s.after.name, s.after.tables));
    EXPECT_EQ(LoadFloor(), s.loaded);
  }
}

// A file that is no JSON says so on its load just as when nobody looked into it first.
TEST_F(SceneLooked, ABrokenFileSaysTheSameAfterALook) {
  Write("floor", "{ \"name\": \"Hall\", ");
  std::vector<std::string> cold;
  {
    engine::LogCapture log;
    EXPECT_EQ(engine::SceneLoader::Load("floor"), nullptr);
    cold = log.Errors();
  }
  ASSERT_FALSE(cold.empty());
  EXPECT_EQ(engine::SceneLoader::ListLength("floor", "LookedFloor", "Tables"), std::nullopt);
  engine::LogCapture log;
  EXPECT_EQ(engine::SceneLoader::Load("floor"), nullptr);
  EXPECT_EQ(log.Errors(), cold);
}

}  // namespace
