// The scene loader: the tree and its node members, components from the registry with their scene
// values, references bound before any Awake, errors that name where they are, and copies of loaded
// templates pointing into themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "support/require.h"
#include "support/temp_dir.h"

namespace {

using engine::Node;
using engine::Vec2;
using engine::Vec3;

// Scenes give an enum by its number: "mood": 2 in the floor scene must come out as Closed, so
// these values and the scene text have to agree.
enum class Mood { Calm = 0, Busy = 1, Closed = 2 };

// A part of the floor: other components point at it.
class LoaderSeat : public engine::ComponentOf<LoaderSeat> {
 public:
  int number = 0;
  void BindScene(engine::SceneBinder& b) override { b.Value("number", number); }
};
// Registers the class with the loader under its own name, which is what "type" says in the scenes
// below. Without it the loader would report an unknown component type.
DH_SCENE_COMPONENT(LoaderSeat)

// Every kind of scene value and reference, and what Awake saw of them.
class LoaderProbe : public engine::ComponentOf<LoaderProbe> {
 public:
  // The starting values differ from those in the floor scene, so a field that was never bound
  // cannot pass for a bound one. The error tests also compare against them, to show that a bad
  // member leaves its field alone.
  float speed = -1;
  double precise = -1;
  int count = -1;
  int64_t big = -1;
  bool open = false;
  std::string title = "unset";
  Vec2 size{-1, -1};
  Vec3 at{-1, -1, -1};
  std::vector<float> weights{-1};
  std::vector<int> ids{-1};
  std::vector<std::string> names{"unset"};
  std::vector<Vec2> points;
  std::vector<Vec3> corners;
  Mood mood = Mood::Calm;

  // Plain pointers into the scene tree, which the probe does not own. In the scene text each is a
  // node path, counted from the scene's root node.
  Node* door = nullptr;
  std::vector<Node*> roads;
  LoaderSeat* seat = nullptr;
  std::vector<LoaderSeat*> seats;
  std::vector<LoaderSeat*> numbered;  // places mean something: holes stay
  engine::Label* label = nullptr;

  // What Awake found: references are bound before it runs.
  bool awoken = false;
  // Snapshots taken inside Awake. Looking at the bound fields after loading could not tell whether
  // they were filled before Awake or after it.
  Node* doorInAwake = nullptr;
  LoaderSeat* seatInAwake = nullptr;
  size_t seatsInAwake = 0;
  int seatNumberInAwake = 0;

  // Each call pairs a member name in the scene with the field itself. The names must match the
  // JSON keys exactly, since a key that no call asks for is only warned about. Handing over the
  // real fields, and not locals, is also what lets a copied template have its references remapped
  // without further code here.
  void BindScene(engine::SceneBinder& b) override {
    b.Value("speed", speed);
    b.Value("precise", precise);
    b.Value("count", count);
    b.Value("big", big);
    b.Value("open", open);
    b.Value("title", title);
    b.Value("size", size);
    b.Value("at", at);
    b.Value("weights", weights);
    b.Value("ids", ids);
    b.Value("names", names);
    b.Value("points", points);
    b.Value("corners", corners);
    b.Value("mood", mood);
    b.Node("door", door);
    b.Nodes("roads", roads);
    b.Ref("seat", seat);
    b.Refs("seats", seats);
    // A numbered list keeps a null where an entry gives nothing, while `seats` above closes up:
    // "A", a bad entry and "B" become {a, nullptr, b} here and {a, b} there.
    b.Refs("numbered", numbered, engine::SceneBinder::ListKind::Numbered);
    b.Ref("label", label);
  }

 protected:
  void Awake() override {
    awoken = true;
    doorInAwake = door;
    seatInAwake = seat;
    seatsInAwake = seats.size();
    // Reads through the reference, so this tells more than that the pointer was set: the seat's
    // own "number" must have been bound too.
    seatNumberInAwake = seat != nullptr ? seat->number : 0;
  }
};
DH_SCENE_COMPONENT(LoaderProbe)

// Records the order in which Awake runs across the scene.
std::vector<std::string>* g_awakeOrder = nullptr;
// The loader creates these components, so a test cannot hand them its list directly; they reach it
// through g_awakeOrder. With that pointer null, Awake records nothing, and the class is harmless
// in other scenes.
class LoaderOrder : public engine::ComponentOf<LoaderOrder> {
 protected:
  void Awake() override {
    if (g_awakeOrder != nullptr) g_awakeOrder->push_back(node()->Name());
  }
};
DH_SCENE_COMPONENT(LoaderOrder)

const char* kFloorScene = R"({
  "name": "Main",
  "components": [ { "type": "LoaderProbe",
      "speed": 70, "precise": 0.125, "count": 3.0, "big": 9000000000, "open": true,
      "title": "饺子馆", "size": [720, 1280], "at": [1, 2],
      "weights": [0.5, 1.5], "ids": [7, 8, 9], "names": ["a", "b"],
      "points": [[1, 2], [3, 4]], "corners": [[1, 2, 3], [4, 5]], "mood": 2,
      "door": "Floor/Door", "roads": ["Floor/Roads/P0", "Floor/Roads/P1", "."],
      "seat": "Floor/Table1/Left", "seats": ["Floor/Table1/Left", "Floor/Table1/Right"],
      "label": "Floor/Sign" } ],
  "children": [
    { "name": "Floor", "position": [0, -100], "children": [
        { "name": "Door", "position": [300, 500, 2], "rotation": 90, "eulerY": 180,
          "scale": 2, "size": [80, 120] },
        { "name": "Sign", "components": [ { "type": "Label", "text": "营业中", "fontSize": 40,
                                            "color": [1, 0, 0], "alignment": "left" } ] },
        { "name": "Roads", "children": [ { "name": "P0", "position": [-300, 0] },
                                         { "name": "P1", "position": [-300, 200] } ] },
        { "name": "Table1", "scale": [1.5, 0.5], "children": [
            { "name": "Left", "components": [ { "type": "LoaderSeat", "number": 1 } ] },
            { "name": "Right", "components": [ { "type": "LoaderSeat", "number": 2 } ] } ] } ] },
    { "name": "Templates", "active": false, "children": [
        { "name": "Customer", "template": true,
          "components": [ { "type": "LoaderProbe", "door": "Floor/Door",
                            "seat": "Templates/Customer/Chair", "label": "Templates/Customer/Status",
                            "roads": ["Templates/Customer", "Floor/Roads/P0"],
                            "seats": ["Templates/Customer/Chair"] } ],
          "children": [
            { "name": "Chair", "components": [ { "type": "LoaderSeat", "number": 5 } ] },
            { "name": "Status", "components": [ { "type": "Label", "text": "进入等待" } ] },
            { "name": "List", "size": [100, 100], "children": [ { "name": "Content", "size": [100, 400] } ],
              "components": [ { "type": "ScrollView", "content": "Templates/Customer/List/Content" } ] } ] } ] }
  ]
})";

class SceneLoaderTest : public ::testing::Test {
 protected:
  // No parent is passed, so the scene hangs under the engine's root. `name` is only the label that
  // log lines quote, as in scene "floor".
  Node* Load(const char* text, const char* name = "floor") { return engine::SceneLoader::LoadFromText(text, name); }

  // The loader is never handed this engine, yet its scenes land under this root, so the engine
  // must be alive before any load. gtest builds a new fixture for each test, so every test starts
  // with a new engine.
  engine::Engine engine;
};

TEST_F(SceneLoaderTest, BuildsTheTreeWithNodeMembers) {
  engine::LogCapture log;
  Node* main = Load(kFloorScene);
  ASSERT_NE(main, nullptr);
  // The streamed part of a gtest check is evaluated only when the check fails, so front() is not
  // called on an empty list.
  EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
  EXPECT_EQ(main->Parent(), engine.Root());
  EXPECT_EQ(main->Name(), "Main");
  EXPECT_TRUE(main->ActiveInHierarchy());

  Node* door = main->Find("Floor/Door");
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->LocalPosition(), (Vec3{300, 500, 2}));
  EXPECT_FLOAT_EQ(door->LocalRotation(), 90.0f);
  EXPECT_FLOAT_EQ(door->LocalEulerY(), 180.0f);
  EXPECT_EQ(door->LocalScale(), (Vec3{2, 2, 2})) << "one number scales every axis";
  EXPECT_EQ(door->Size(), (Vec2{80, 120}));
  EXPECT_EQ(main->Find("Floor/Table1")->LocalScale(), (Vec3{1.5f, 0.5f, 1})) << "[x, y] keeps z at 1";
  // Positions add up along the tree: P1 sits at (-300, 200), Roads gives none, and Floor is at (0,
  // -100), which makes (-300, 100) in the world.
  EXPECT_EQ(main->Find("Floor/Roads/P1")->WorldPosition(), (Vec3{-300, 100, 0}));
  // Door, Sign, Roads and Table1. Grandchildren such as P0 are not counted.
  EXPECT_EQ(main->Find("Floor")->ChildCount(), 4);
  EXPECT_EQ(main->Find("Floor")->GetChild(3)->Name(), "Table1") << "child order is file order";

  Node* templates = main->Find("Templates");
  Node* customer = main->Find("Templates/Customer");
  EXPECT_FALSE(templates->ActiveSelf());
  EXPECT_FALSE(customer->ActiveSelf()) << "\"template\": true means inactive";
  // The chair's own flag stays on although the template above it is off, so switching on the root
  // of a copy is enough to bring the chair to life.
  EXPECT_TRUE(main->Find("Templates/Customer/Chair")->ActiveSelf());
}

TEST_F(SceneLoaderTest, BindsEveryKindOfValue) {
  Node* main = Load(kFloorScene);
  auto* p = main->GetComponent<LoaderProbe>();
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->speed, 70.0f) << "a whole number reads as a float";
  EXPECT_DOUBLE_EQ(p->precise, 0.125);
  EXPECT_EQ(p->count, 3) << "3.0 reads as a whole number";
  // Nine thousand million does not fit in 32 bits, so a reader that went through an int would be
  // caught here.
  EXPECT_EQ(p->big, 9000000000LL);
  EXPECT_TRUE(p->open);
  EXPECT_EQ(p->title, "饺子馆");
  EXPECT_EQ(p->size, (Vec2{720, 1280}));
  EXPECT_EQ(p->at, (Vec3{1, 2, 0})) << "a missing z is 0";
  EXPECT_EQ(p->weights, (std::vector<float>{0.5f, 1.5f}));
  EXPECT_EQ(p->ids, (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(p->names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(p->points, (std::vector<Vec2>{{1, 2}, {3, 4}}));
  // The second corner has two numbers in the scene, and its z is filled with 0, just as for a
  // single vector.
  EXPECT_EQ(p->corners, (std::vector<Vec3>{{1, 2, 3}, {4, 5, 0}}));
  EXPECT_EQ(p->mood, Mood::Closed);

  auto* sign = main->Find("Floor/Sign")->GetComponent<engine::Label>();
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->text(), "营业中");
  EXPECT_FLOAT_EQ(sign->fontSize, 40.0f);
  // The scene gives three numbers for the colour; the fourth comes out as 1.
  EXPECT_EQ(sign->color, (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(sign->alignment, engine::TextAlignment::Left);
}

TEST_F(SceneLoaderTest, ReferencesAreBoundBeforeAwake) {
  Node* main = Load(kFloorScene);
  auto* p = main->GetComponent<LoaderProbe>();
  Node* left = main->Find("Floor/Table1/Left");
  Node* right = main->Find("Floor/Table1/Right");

  EXPECT_EQ(p->door, main->Find("Floor/Door"));
  EXPECT_EQ(p->roads, (std::vector<Node*>{main->Find("Floor/Roads/P0"), main->Find("Floor/Roads/P1"), main}))
      << "\".\" is the scene root";
  // A path names a node, and the type of the field picks the component on it: the same kind of
  // path gives a LoaderSeat here and a Label for "Floor/Sign".
  EXPECT_EQ(p->seat, left->GetComponent<LoaderSeat>());
  EXPECT_EQ(p->seats, (std::vector<LoaderSeat*>{left->GetComponent<LoaderSeat>(), right->GetComponent<LoaderSeat>()}));
  EXPECT_EQ(p->label, main->Find("Floor/Sign")->GetComponent<engine::Label>());

  EXPECT_TRUE(p->awoken);
  EXPECT_EQ(p->doorInAwake, p->door);
  EXPECT_EQ(p->seatInAwake, p->seat);
  EXPECT_EQ(p->seatsInAwake, 2u);
  // Main comes before Table1/Left in the tree. A loader that bound and woke one node at a time
  // would still have shown the seat's starting 0 here, so binding must finish for the whole scene
  // first.
  EXPECT_EQ(p->seatNumberInAwake, 1) << "the referenced component's own values are bound too";

  auto* templ = Must(Must(main->Find("Templates/Customer"))->GetComponent<LoaderProbe>());
  EXPECT_FALSE(templ->awoken) << "templates sit inactive and never wake";
  EXPECT_EQ(templ->seat, main->Find("Templates/Customer/Chair")->GetComponent<LoaderSeat>())
      << "references inside templates are bound all the same";
}

TEST_F(SceneLoaderTest, AwakeRunsAfterTheWholeSceneInTreeOrder) {
  std::vector<std::string> order;
  // Set before the load, because Awake runs inside it.
  g_awakeOrder = &order;
  Node* scene = Load(R"({ "name": "S", "components": [ { "type": "LoaderOrder" } ], "children": [
      { "name": "A", "components": [ { "type": "LoaderOrder" } ],
        "children": [ { "name": "A1", "components": [ { "type": "LoaderOrder" } ] } ] },
      { "name": "Off", "active": false, "components": [ { "type": "LoaderOrder" } ] },
      { "name": "B", "components": [ { "type": "LoaderOrder" } ] } ] })");
  // Cleared before the ASSERT, which can leave the test early: `order` is a local, and the global
  // must not go on pointing at it.
  g_awakeOrder = nullptr;
  ASSERT_NE(scene, nullptr);
  // Parents come before their children, and a whole branch before the next sibling, so A1 stands
  // ahead of B. "Off" is inactive and does not appear at all.
  EXPECT_EQ(order, (std::vector<std::string>{"S", "A", "A1", "B"}));
}

TEST_F(SceneLoaderTest, InactiveRootAndDisabledComponents) {
  Node* scene = Load(R"({ "name": "Hidden", "active": false,
      "components": [ { "type": "LoaderProbe" }, { "type": "Button", "enabled": false } ] })");
  ASSERT_NE(scene, nullptr);
  EXPECT_FALSE(scene->ActiveSelf());
  auto* probe = Must(scene->GetComponent<LoaderProbe>());
  // Under an inactive root the component is created and bound, but its Awake waits.
  EXPECT_FALSE(probe->awoken);
  EXPECT_FALSE(Must(scene->GetComponent<engine::Button>())->enabled());
  // The first activation runs the Awake that was held back. The button shows that "enabled" is a
  // switch of its own: its node is active now, yet the button stays off.
  scene->SetActive(true);
  EXPECT_TRUE(probe->awoken);
  EXPECT_FALSE(Must(scene->GetComponent<engine::Button>())->IsActiveAndEnabled());
}

TEST_F(SceneLoaderTest, LoadsUnderAGivenParent) {
  Node* holder = engine.CreateNode("Holder");
  Node* scene = engine::SceneLoader::LoadFromText(R"({ "name": "Sub", "position": [5, 5] })", "sub", holder);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->Parent(), holder);
}

// --- errors -----------------------------------------------------------------------------------------

struct ErrorCase {
  // Describes the case and also becomes its test name, so two cases must not have the same words
  // here.
  const char* what;
  const char* probeMembers;  // put into the probe's component object on node "Main/Floor/Spot"
  std::vector<std::string> fragments;  // all must appear in one error line
};

class SceneLoaderErrors : public SceneLoaderTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SceneLoaderErrors, AreLoggedWithSceneNodeAndMemberAndKeepTheField) {
  // Each case is pasted into the same small scene. "Bare" has no components, which gives the cases
  // a path that is good in itself but leads to no LoaderSeat.
  const ErrorCase& c = GetParam();
  const std::string text = std::string(R"({ "name": "Main", "children": [ { "name": "Floor", "children": [
      { "name": "Bare" },
      { "name": "Spot", "components": [ { "type": "LoaderProbe", )") +
                           c.probeMembers + R"( } ] } ] } ] })";
  engine::LogCapture log;
  Node* main = engine::SceneLoader::LoadFromText(text, "errors");
  ASSERT_NE(main, nullptr) << "a bad member never stops the scene";
  const auto errors = log.Errors();
  // The fragments must all stand in a single line. One line with the member and another with the
  // reason would not tell a scene's author where the mistake is.
  bool found = false;
  for (const std::string& line : errors) {
    bool all = true;
    for (const std::string& f : c.fragments) all = all && line.find(f) != std::string::npos;
    found = found || all;
  }
  EXPECT_TRUE(found) << "no error line holds every fragment; got " << errors.size() << " errors"
                     << (errors.empty() ? std::string() : ": " + errors.front());
  auto* p = main->Find("Floor/Spot")->GetComponent<LoaderProbe>();
  ASSERT_NE(p, nullptr);
  // A probe made without the loader supplies the untouched values. No case gives a usable value
  // for any of the fields compared here, so the same checks fit every case. The list `roads` is
  // left out, because its case also holds a good entry.
  LoaderProbe fresh;
  EXPECT_EQ(p->speed, fresh.speed);
  EXPECT_EQ(p->count, fresh.count);
  EXPECT_EQ(p->title, fresh.title);
  EXPECT_EQ(p->size, fresh.size);
  EXPECT_EQ(p->ids, fresh.ids);
  EXPECT_EQ(p->door, nullptr);
  EXPECT_EQ(p->seat, nullptr);
  EXPECT_TRUE(p->awoken) << "the component still wakes";
}

const std::vector<std::string> kSpot = {"scene \"errors\"", "node \"Main/Floor/Spot\""};

// Puts the scene and node in front of a case's own fragments, so that each case also demands the
// place and not just the reason.
std::vector<std::string> At(std::initializer_list<std::string> more) {
  std::vector<std::string> out = kSpot;
  out.insert(out.end(), more);
  return out;
}

// A float ends near 3.4e38, so 1e39 and -3e40 are valid JSON numbers that the fields cannot hold.
// Paths are written from below the scene root but reported from the root itself: "Floor/Bare"
// appears as "Main/Floor/Bare". Places in a list count from 0, so the second road is "roads[1]".
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneLoaderErrors,
    ::testing::Values(
        ErrorCase{"text for a number", R"("speed": "fast")", At({"member \"speed\"", "expected a number"})},
        // Found by the scene fuzzer: 1e39 became an infinite float.
        ErrorCase{"number beyond a float", R"("speed": 1e39)", At({"member \"speed\"", "within the float range"})},
        ErrorCase{"pair beyond a float", R"("size": [1, -3e40])", At({"member \"size\"", "[x, y]"})},
        ErrorCase{"fraction for a whole number", R"("count": 2.5)", At({"member \"count\"", "whole number"})},
        ErrorCase{"number for text", R"("title": 5)", At({"member \"title\"", "expected text"})},
        ErrorCase{"short pair", R"("size": [1])", At({"member \"size\"", "[x, y]"})},
        ErrorCase{"mixed list", R"("ids": [1, "two"])", At({"member \"ids\"", "list of whole numbers"})},
        ErrorCase{"path that names nothing", R"("door": "Floor/Nowhere")",
                  At({"member \"door\"", "\"Floor/Nowhere\" names nothing"})},
        ErrorCase{"number for a path", R"("door": 3)", At({"member \"door\"", "node path"})},
        ErrorCase{"node without the component", R"("seat": "Floor/Bare")",
                  At({"member \"seat\"", "\"Main/Floor/Bare\" has no LoaderSeat"})},
        ErrorCase{"list entry that names nothing", R"("roads": ["Floor/Bare", "Floor/Gone"])",
                  At({"member \"roads[1]\"", "\"Floor/Gone\" names nothing"})},
        ErrorCase{"list that is not a list", R"("seats": "Floor/Bare")", At({"member \"seats\"", "list of node paths"})}),
    [](const ::testing::TestParamInfo<ErrorCase>& param) {
      std::string name;
      // gtest takes only letters, digits and underscores in a test name, so "short pair" becomes
      // "short_pair". The cast is needed because isalnum is undefined for negative char values.
      for (const char* p = param.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(SceneLoaderTest, StructuralErrorsAreLoggedAndSkipped) {
  struct Case {
    const char* what;
    const char* text;
    std::string fragment;
  };
  const std::vector<Case> cases = {
      {"unknown component type", R"({ "name": "M", "children": [ { "name": "Kid", "components": [ { "type": "Nope" } ] } ] })",
       "scene \"bad\", node \"M/Kid\": unknown component type \"Nope\""},
      {"component without type", R"({ "name": "M", "components": [ { "sprite": "x" } ] })", "node \"M\": a component needs \"type\""},
      {"node member of the wrong type", R"({ "name": "M", "children": [ { "name": "K", "position": "left" } ] })",
       "node \"M/K\", member \"position\": expected [x, y] or [x, y, z]"},
      {"position beyond a float", R"({ "name": "M", "children": [ { "name": "K", "position": [0, -3e40] } ] })",
       "node \"M/K\", member \"position\": expected [x, y] or [x, y, z]"},
      {"active that is not a flag", R"({ "name": "M", "active": 1 })", "node \"M\", member \"active\""},
      {"children that are not a list", R"({ "name": "M", "children": {} })", "member \"children\": expected a list"},
      {"child that is not an object", R"({ "name": "M", "children": [ 5 ] })", "a node must be an object"},
      {"name that is not text", R"({ "name": "M", "children": [ { "name": 5 } ] })", "member \"name\" must be text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case, so that an error from an earlier case cannot satisfy this one.
    engine::LogCapture log;
    Node* scene = engine::SceneLoader::LoadFromText(c.text, "bad");
    // Whatever is wrong inside the root object, the scene itself is still returned; only the
    // faulty piece is skipped.
    EXPECT_NE(scene, nullptr);
    EXPECT_TRUE(log.Contains(c.fragment, engine::LogLevel::Error)) << (log.Errors().empty() ? "" : log.Errors().front());
  }
}

// An entry of a reference list that gives nothing is logged with its place; a walked list closes
// up around it, a numbered one keeps a hole there so the other entries keep their numbers.
TEST_F(SceneLoaderTest, ListEntriesThatGiveNothingAreLoggedAndLeftOut) {
  struct Case {
    const char* what;
    const char* entry;     // the middle entry of each list
    std::string fragment;  // in the line about it, after the member
  };
  const std::vector<Case> cases = {
      {"null", "null", "null names no node"},
      {"a path that names nothing", R"("Spot/Gone")", "the path \"Spot/Gone\" names nothing"},
      {"a node without the component", R"("Bare")", "node \"L/Bare\" has no LoaderSeat"},
      {"not a path", "7", "expected a node path, got a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry under test goes between two good ones in all three lists. With a neighbour on each
    // side it is visible whether a list closed up or kept a hole.
    const std::string text = std::string(R"({ "name": "L", "children": [ { "name": "Bare" },
        { "name": "A", "components": [ { "type": "LoaderSeat", "number": 1 } ] },
        { "name": "B", "components": [ { "type": "LoaderSeat", "number": 2 } ] } ],
      "components": [ { "type": "LoaderProbe", "roads": ["A", )") + c.entry + R"(, "B"],
        "seats": ["A", )" + c.entry + R"(, "B"], "numbered": ["A", )" + c.entry + R"(, "B"] } ] })";
    engine::LogCapture log;
    Node* scene = Load(text.c_str(), "lists");
    ASSERT_NE(scene, nullptr);
    auto* p = scene->GetComponent<LoaderProbe>();
    auto* a = scene->Find("A")->GetComponent<LoaderSeat>();
    auto* b = scene->Find("B")->GetComponent<LoaderSeat>();
    EXPECT_EQ(p->seats, (std::vector<LoaderSeat*>{a, b}));
    EXPECT_EQ(p->numbered, (std::vector<LoaderSeat*>{a, nullptr, b}));
    const std::string where = "scene \"lists\", node \"L\", LoaderProbe member ";
    // The two kinds of list also end their messages differently, "left out" against "left empty",
    // which tells the reader whether later entries have moved up.
    EXPECT_TRUE(log.Contains(where + "\"seats[1]\": " + c.fragment + "; entry left out", engine::LogLevel::Error));
    EXPECT_TRUE(log.Contains(where + "\"numbered[1]\": " + c.fragment + "; entry left empty", engine::LogLevel::Error));
    // `roads` takes any node, so "Bare" is a mistake only for the two seat lists: two errors
    // instead of three.
    if (std::string(c.what) != "a node without the component") {
      EXPECT_EQ(p->roads, (std::vector<Node*>{scene->Find("A"), scene->Find("B")}));
      EXPECT_TRUE(log.Contains(where + "\"roads[1]\": " + c.fragment + "; entry left out", engine::LogLevel::Error));
      EXPECT_EQ(log.Errors().size(), 3u);
    } else {
      EXPECT_EQ(p->roads.size(), 3u) << "any node is a fine waypoint";
      EXPECT_EQ(log.Errors().size(), 2u);
    }
  }
}

TEST_F(SceneLoaderTest, UnreadMembersAreWarnedAbout) {
  engine::LogCapture log;
  Node* scene = Load(R"({ "name": "M", "flavour": 1, "components": [ { "type": "Image", "sprit": "typo" } ] })", "w");
  ASSERT_NE(scene, nullptr);
  // Names that nobody reads are warnings and not errors: the scene is usable, but a typing slip
  // such as "sprit" would otherwise go unseen.
  EXPECT_TRUE(log.Contains("node \"M\", member \"flavour\": not a node member", engine::LogLevel::Warn));
  EXPECT_TRUE(log.Contains("Image member \"sprit\": not read by the component", engine::LogLevel::Warn));
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SceneLoaderTest, TextThatIsNoSceneGivesNull) {
  // The first text cannot be parsed at all. The other two are valid JSON whose top level is not an
  // object, and so get a different message.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"{ not json", "not valid JSON"}, {"[1, 2]", "one node object"}, {"\"text\"", "one node object"}};
  for (const auto& [text, fragment] : cases) {
    SCOPED_TRACE(text);
    engine::LogCapture log;
    EXPECT_EQ(engine::SceneLoader::LoadFromText(text, "junk"), nullptr);
    EXPECT_TRUE(log.Contains(fragment, engine::LogLevel::Error));
  }
  engine::LogCapture log;
  EXPECT_EQ(engine::SceneLoader::Load("no_such_scene_here"), nullptr);
  EXPECT_TRUE(log.Contains("scene \"no_such_scene_here\" not found", engine::LogLevel::Error));
  // The fixture's engine has seen four failed loads by now, and none of them may have left a node
  // under the root.
  EXPECT_EQ(engine.Root()->ChildCount(), 0) << "nothing half-built is left behind";
}

// --- registry -----------------------------------------------------------------------------------------

TEST_F(SceneLoaderTest, RegistryNamesKinds) {
  for (const char* type : {"Label", "Image", "Button", "Slider", "Toggle", "InputField", "ScrollView",
                           "SkeletonAnimation", "RaycastBlocker", "LoaderProbe"}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(engine::SceneLoader::IsRegistered(type));
  }
  EXPECT_FALSE(engine::SceneLoader::IsRegistered("Nope"));

  Node* n = engine.CreateNode("n");
  // The name is looked up from the component's class, so it does not matter that no scene created
  // this button.
  EXPECT_EQ(engine::SceneLoader::TypeNameOf(*n->AddComponent<engine::Button>()), "Button")
      << "named even when made in code";
  // A class that was never registered has no scene name, and the answer is empty text rather than
  // an error.
  struct Unlisted : engine::ComponentOf<Unlisted> {};
  EXPECT_EQ(engine::SceneLoader::TypeNameOf(*n->AddComponent<Unlisted>()), "");

  engine::LogCapture log;
  // A name can be taken only once: the second attempt returns false and is logged.
  EXPECT_FALSE(engine::SceneLoader::Register("Button", [] { return std::make_unique<engine::Button>(); }));
  EXPECT_TRUE(log.Contains("registered twice", engine::LogLevel::Error));
  // The registry outlives the test, and the name would already be taken if the test ran again in
  // the same process. A function-local static registers once and remembers the result.
  static const bool lateKind =
      engine::SceneLoader::Register("LoaderLateKind", [] { return std::make_unique<LoaderSeat>(); });
  EXPECT_TRUE(lateKind);
  Node* scene = Load(R"({ "name": "L", "components": [ { "type": "LoaderLateKind", "number": 4 } ] })");
  // The scene name need not match the class: "LoaderLateKind" creates a LoaderSeat, which is found
  // by its class and has its members bound as usual.
  EXPECT_EQ(scene->GetComponent<LoaderSeat>()->number, 4);
}

// --- copies of loaded templates ------------------------------------------------------------------------

TEST_F(SceneLoaderTest, InstantiatedTemplatePointsIntoItsCopy) {
  Node* main = Load(kFloorScene);
  Node* templ = main->Find("Templates/Customer");
  Node* floor = main->Find("Floor");
  Node* copy = engine::Instantiate(*templ, floor);
  ASSERT_NE(copy, nullptr);
  // The template is inactive, and so is its copy until this call, which runs the copy's Awake. The
  // references must have been moved to the copy before that, as the seatInAwake check below shows.
  copy->SetActive(true);

  auto* original = templ->GetComponent<LoaderProbe>();
  auto* probe = copy->GetComponent<LoaderProbe>();
  ASSERT_NE(probe, nullptr);
  LoaderSeat* chair = Must(copy->Find("Chair"))->GetComponent<LoaderSeat>();
  // LoaderProbe does not override RemapReferences: the fields it bound are remapped for it.
  EXPECT_EQ(probe->seat, chair);
  EXPECT_EQ(probe->seats, (std::vector<LoaderSeat*>{chair}));
  EXPECT_EQ(probe->label, Must(copy->Find("Status"))->GetComponent<engine::Label>());
  // One list can need both treatments: the first road is the template's root and becomes the copy,
  // while P0 lies outside the template and stays as it was.
  EXPECT_EQ(probe->roads, (std::vector<Node*>{copy, main->Find("Floor/Roads/P0")}));
  EXPECT_EQ(probe->door, main->Find("Floor/Door")) << "outside the template: unchanged";
  EXPECT_EQ(probe->seatInAwake, chair) << "remapped before the copy's Awake";
  EXPECT_EQ(probe->seatNumberInAwake, 5);
  EXPECT_EQ(original->seat, Must(templ->Find("Chair"))->GetComponent<LoaderSeat>()) << "the template is untouched";
  EXPECT_EQ(Must(Must(copy->Find("Status"))->GetComponent<engine::Label>())->text(), "进入等待");

  auto* list = copy->Find("List")->GetComponent<engine::ScrollView>();
  EXPECT_EQ(list->content, copy->Find("List/Content")) << "widgets remap their own references";

  // A copy of the copy points into the second copy.
  Node* second = engine::Instantiate(*copy, floor);
  // Copying a copy works only if the first copy also knows which of its fields hold references.
  // Otherwise the second probe would still point into the first copy.
  auto* secondProbe = Must(second->GetComponent<LoaderProbe>());
  EXPECT_EQ(secondProbe->seat, Must(second->Find("Chair"))->GetComponent<LoaderSeat>());
  ASSERT_FALSE(secondProbe->roads.empty());
  EXPECT_EQ(secondProbe->roads.front(), second);
}

TEST_F(SceneLoaderTest, BindingIgnoresLocalsOfTheComponent) {
  // A component that reads a reference into a local must not have that local "remapped" in its
  // copies: the address belongs to no copy.
  struct Peeker : engine::ComponentOf<Peeker> {
    Vec3 doorAt;
    void BindScene(engine::SceneBinder& b) override {
      // This variable lives on the stack and is gone when BindScene returns. Writing to its
      // address later, while a copy is remapped, would damage whatever is there by then.
      Node* local = nullptr;
      b.Node("door", local);
      if (local != nullptr) doorAt = local->LocalPosition();
    }
  };
  // Static for the same reason as the late kind above: registering the name a second time in one
  // process would fail.
  static bool registered = engine::SceneLoader::RegisterType<Peeker>("LoaderPeeker");
  ASSERT_TRUE(registered);
  Node* scene = Load(R"({ "name": "P", "children": [ { "name": "Door", "position": [4, 5] },
      { "name": "T", "components": [ { "type": "LoaderPeeker", "door": "Door" } ] } ] })");
  auto* peeker = scene->Find("T")->GetComponent<Peeker>();
  EXPECT_EQ(peeker->doorAt, (Vec3{4, 5, 0}));
  Node* copy = engine::Instantiate(*scene->Find("T"), scene);
  // What the component worked out from the reference is a plain value, and the copy has it as
  // well.
  EXPECT_EQ(copy->GetComponent<Peeker>()->doorAt, (Vec3{4, 5, 0}));
}

}  // namespace

// Building is recursive: a file nested thousands of levels deep must not take the stack with it.
// Nodes below the builder's cap are left out; a file deeper than any JSON may nest (two levels a
// node) is not read at all.
TEST_F(SceneLoaderTest, NestingIsCappedAndSaidOnce) {
  // `levels` is how many nodes the text nests, `built` how many of them must exist afterwards,
  // with 0 meaning that no scene is returned.
  struct Case {
    int levels;
    int built;
    bool logged;
  };
  // 64 is the last depth built whole, and 65 loses one node. At 120 nodes the text is 239 JSON
  // levels deep, an object and a list for each node but the last, which is still within the 256
  // that may be read. At 20000 it is far beyond that.
  for (const Case& c : {Case{64, 64, false}, Case{65, 64, true}, Case{120, 64, true}, Case{20000, 0, true}}) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels");
    std::string text;
    // Runs one time fewer than `levels`, because the leaf is itself a node: 64 levels are 63
    // wrappers and the leaf.
    for (int i = 1; i < c.levels; ++i) text += R"({ "name": "N", "children": [ )";
    text += R"({ "name": "Leaf" })";
    for (int i = 1; i < c.levels; ++i) text += " ] }";
    engine::LogCapture log;
    Node* scene = Load(text.c_str(), "deep");
    if (c.built == 0) {
      EXPECT_EQ(scene, nullptr);
      EXPECT_TRUE(log.Contains("scene \"deep\": nested deeper than 256 levels", engine::LogLevel::Error));
      EXPECT_EQ(log.Errors().size(), 1u);
      // There is no tree to measure or destroy in this case.
      continue;
    }
    ASSERT_NE(scene, nullptr);
    // Starts at 1 for the root and follows the first child down. Each node in the text has at most
    // one child, so this walk sees the whole tree.
    int depth = 1;
    for (Node* n = scene; n->ChildCount() > 0; n = n->GetChild(0)) ++depth;
    EXPECT_EQ(depth, c.built);
    const auto errors = log.Errors();
    // However many nodes lie below the cap, one line reports them: the 120-level text drops 56 and
    // still logs a single error.
    EXPECT_EQ(errors.size(), c.logged ? 1u : 0u);
    if (c.logged && !errors.empty()) {
      EXPECT_NE(errors[0].find("scene \"deep\", node \"N/N/"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("nested deeper than 64 levels"), std::string::npos) << errors[0];
    }
    engine::Destroy(scene);
  }
}

// Data that must agree with a scene before the scene exists reads the scene file itself.
TEST(SceneListLength, ReadsOneListOfTheFileWithoutBuildingIt) {
  namespace fs = std::filesystem;
  // The resource root is shared by the whole process, so it is remembered here and put back at the
  // end for the tests that follow.
  const std::string previous = engine::Resources::Root();
  const test_support::TempDir root("list-length");
  fs::create_directories(root / "scenes");
  // Deeper than the builder goes, within what JSON may nest; and deeper than that.
  const auto nested = [](int levels) {
    std::string deep;
    for (int i = 0; i < levels; ++i) deep += R"({ "name": "N", "children": [ )";
    // The component whose "type" is a number has to be stepped over before the real Floor is
    // reached. "Plain" is there but is no list, which must give the same answer as a member that
    // does not exist.
    deep += R"({ "name": "Floor", "components": [ { "type": 5 }, { "type": "Floor", "Tables": ["a", "b", "c"], "Plain": 3 } ] })";
    for (int i = 0; i < levels; ++i) deep += " ] }";
    return deep;
  };
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // before ListLength reads them. The wrappers alone make 240 JSON levels here: more nodes than
  // the builder would accept, yet within the limit of 256 for reading.
  std::ofstream(root / "scenes" / "deep.json") << nested(120);
  std::ofstream(root / "scenes" / "too_deep.json") << nested(20000);
  std::ofstream(root / "scenes" / "junk.json") << "{ not json";
  engine::Resources::SetRoot(root.string());
  struct Case {
    const char* scene;
    const char* type;
    const char* member;
    // Empty when there is no list to measure, whichever step failed: the file, its nesting, the
    // component type or the member. A caller thus cannot mistake a failure for a length.
    std::optional<size_t> length;
  };
  for (const Case& c : {Case{"deep", "Floor", "Tables", 3}, Case{"deep", "Floor", "Plain", std::nullopt},
                        Case{"deep", "Floor", "Chairs", std::nullopt}, Case{"deep", "Wall", "Tables", std::nullopt},
                        Case{"too_deep", "Floor", "Tables", std::nullopt}, Case{"junk", "Floor", "Tables", std::nullopt},
                        Case{"none", "Floor", "Tables", std::nullopt}}) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.type + "." + c.member);
    EXPECT_EQ(engine::SceneLoader::ListLength(c.scene, c.type, c.member), c.length);
  }
  // Reached even when a check above has failed, because EXPECT, unlike ASSERT, does not leave the
  // test.
  engine::Resources::SetRoot(previous);
}
