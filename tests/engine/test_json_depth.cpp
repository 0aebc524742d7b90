// How deep outside JSON may nest. A small file of brackets nested 100,000 deep would overflow the
// stack while an ordered tree was built (and in any walk of it: copy, dump, comparison), so every
// reader refuses text deeper than json.maxDepth while parsing, and says so, and reads text up to
// the cap whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/skeleton.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFarOver = 100000;

// `levels` arrays one inside the other, with a number at the bottom.
std::string Arrays(int levels) {
  return std::string(static_cast<size_t>(levels), '[') + "0" + std::string(static_cast<size_t>(levels), ']');
}

// `levels` objects one inside the other, each with a member after the deep one: an ordered object
// that grows moves (and so copies) what it already holds.
std::string Objects(int levels) {
  std::string text;
  text.reserve(static_cast<size_t>(levels) * 14);
  for (int i = 0; i < levels; ++i) text += "{\"in\":";
  text += "0";
  for (int i = 0; i < levels; ++i) text += ",\"next\":1}";
  return text;
}

struct Probe {
  std::string text;
};
DH_RECORD(Probe, text)

// One way the game reads outside JSON. `read` is handed the depth the whole text must have; true
// when the text was taken, with whatever was said (an error, the log's errors) in `said`.
struct Reader {
  const char* name;
  std::function<bool(int depth, std::string& said)> read;
};

std::string Errors(const engine::LogCapture& log) {
  std::string all;
  for (const std::string& line : log.Errors()) all += line + "\n";
  return all;
}

std::vector<Reader> Readers() {
  return {
      {"a JSON value",
       [](int depth, std::string& said) {
         const engine::Json j = engine::ParseJson(Arrays(depth), &said);
         if (j.is_discarded()) return false;
         const engine::Json copy = j;  // a tree that was taken is walked safely
         return copy == j && !copy.dump().empty();
       }},
      {"an ordered JSON value",
       [](int depth, std::string& said) {
         const engine::OrderedJson j = engine::ParseOrderedJson(Objects(depth), &said);
         if (j.is_discarded()) return false;
         const engine::OrderedJson copy = j;
         return copy == j && !copy.dump().empty();
       }},
      {"a record",
       [](int depth, std::string& said) {
         Probe probe;
         return engine::ParseRecord("{\"text\":\"t\",\"unknown\":" + Arrays(depth - 1) + "}", probe, &said) &&
                probe.text == "t";
       }},
      {"a scene or view layout",
       [](int depth, std::string& said) {
         engine::Engine engine;
         engine::LogCapture log;
         engine::Node* root = engine::SceneLoader::LoadFromText(
             "{\"name\":\"Deep\",\"unknown\":" + Objects(depth - 1) + "}", "deep", engine.Root());
         said = Errors(log);
         return root != nullptr && root->Name() == "Deep";
       }},
      {"a skeleton",
       [](int depth, std::string& said) {
         const auto data = engine::SkeletonData::Parse(
             "{\"parts\":[{\"name\":\"body\"}],\"unknown\":" + Objects(depth - 1) + "}", "deep", &said);
         return data != nullptr && data->Parts().size() == 1;
       }},
  };
}

class JsonDepth : public ::testing::Test {
 protected:
  void TearDown() override {
    engine::SetJsonMaxDepth(engine::kJsonMaxDepthDefault);
    engine::Settings::Reset();
  }
};

// Each reader at, around and far beyond the cap, for the shipped cap and the highest one may set.
TEST_F(JsonDepth, EveryReaderTakesTextUpToTheCapAndRefusesDeeperText) {
  for (const int cap : {engine::kJsonMaxDepthDefault, engine::kJsonMaxDepthHighest}) {
    engine::SetJsonMaxDepth(cap);
    struct Depth {
      int depth;
      bool taken;
    };
    const std::vector<Depth> depths = {{cap - 1, true}, {cap, true}, {cap + 1, false}, {kFarOver, false}};
    for (const Reader& reader : Readers()) {
      for (const Depth& d : depths) {
        SCOPED_TRACE(std::string(reader.name) + ", cap " + std::to_string(cap) + ", nested " + std::to_string(d.depth));
        std::string said;
        EXPECT_EQ(reader.read(d.depth, said), d.taken) << said;
        if (!d.taken) {
          EXPECT_NE(said.find("nested deeper than " + std::to_string(cap) + " levels"), std::string::npos) << said;
        }
      }
    }
  }
}

// Text that is no JSON is still told apart from text that is too deep.
TEST_F(JsonDepth, BrokenTextIsNotCalledDeep) {
  for (const std::string& text : {std::string("{"), std::string("[1,]"), "[" + Arrays(10) + "x", std::string("[] []")}) {
    SCOPED_TRACE(text);
    std::string why;
    EXPECT_TRUE(engine::ParseJson(text, &why).is_discarded());
    EXPECT_EQ(why, engine::kNotJson);
    EXPECT_TRUE(engine::ParseOrderedJson(text, &why).is_discarded());
    EXPECT_EQ(why, engine::kNotJson);
  }
  // Brackets inside a text are no nesting.
  std::string why;
  EXPECT_FALSE(engine::ParseJson("[\"" + std::string(kFarOver, '[') + "\"]", &why).is_discarded()) << why;
}

TEST_F(JsonDepth, TheCapIsASettingWithinBounds) {
  struct Case {
    const char* value;  // nullptr: not set
    int cap;
    bool said;
  };
  const std::vector<Case> cases = {
      {nullptr, engine::kJsonMaxDepthDefault, false},
      {"300", 300, false},
      {"64", 64, false},
      {"1024", 1024, false},
      {"63", engine::kJsonMaxDepthDefault, true},
      {"100000", engine::kJsonMaxDepthDefault, true},
      {"-1", engine::kJsonMaxDepthDefault, true},
      {"deep", engine::kJsonMaxDepthDefault, true},
      {"300.5", engine::kJsonMaxDepthDefault, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "not set");
    engine::Settings::Reset();
    engine::SetJsonMaxDepth(100);
    if (c.value != nullptr) engine::Settings::Set("json.maxDepth", c.value);
    engine::LogCapture log;
    engine::ApplyJsonSettings();
    EXPECT_EQ(engine::JsonMaxDepth(), c.cap);
    EXPECT_EQ(log.Contains("the setting json.maxDepth is not a depth from 64 to 1024", engine::LogLevel::Error), c.said);
  }
  engine::SetJsonMaxDepth(1);
  EXPECT_EQ(engine::JsonMaxDepth(), engine::kJsonMaxDepthLowest) << "no cap is set out of bounds";
}

// The settings file is read without building a tree, so any depth is harmless there: the deep
// member is left out (it is no setting, and no value of one) and the rest is read.
TEST_F(JsonDepth, ADeepSettingsFileIsReadSafely) {
  const test_support::TempDir dir("json-depth");
  std::ofstream(dir / "settings.json") << "{\"deep\":" << Arrays(kFarOver) << ",\"text_key\":\"0123456789abcdef\"}";
  const std::vector<engine::SettingsProblem> problems = engine::Settings::Load(dir.string());
  EXPECT_EQ(engine::Settings::Get("text_key"), "0123456789abcdef");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].key, "deep");
}

}  // namespace
