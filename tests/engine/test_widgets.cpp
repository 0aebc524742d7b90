// The headless widgets as a player and the game code use them: clicks that count only when they
// should, listeners that come and go mid-event, switches that report changes, bounded values,
// natural sizes from the sprite catalogue, and scrolling that stays inside its content.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/widgets.h"
#include "support/temp_dir.h"

namespace {

using engine::Node;
using engine::Vec2;
using engine::Vec3;

class WidgetTest : public ::testing::Test {
 protected:
  engine::Engine engine;
  // Declared after engine because its initializer calls engine.CreateNode, and members are built
  // in declaration order. GoogleTest builds a new fixture for every test, so nodes, listeners and
  // values do not pass from one test to the next.
  Node* panel = engine.CreateNode("Panel");
};

// --- Button -------------------------------------------------------------------------------------------

struct ClickCase {
  // Becomes the suffix of the generated test name, so it may hold only letters, digits and
  // underscores, with no spaces.
  const char* what;
  bool interactable;
  bool nodeActive;
  bool parentActive;
  bool componentEnabled;
  bool destroyed;
  bool fires;
};

// WidgetTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class ButtonClick : public WidgetTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClick, FiresOnlyWhenInteractableEnabledAndActive) {
  const ClickCase& c = GetParam();
  Node* node = panel->CreateChild("Buy");
  auto* button = node->AddComponent<engine::Button>();
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  button->interactable = c.interactable;
  node->SetActive(c.nodeActive);
  panel->SetActive(c.parentActive);
  button->SetEnabled(c.componentEnabled);
  // The click below still goes through the button pointer, so Destroy must mark the node at once
  // but leave the component in memory for the rest of the test body.
  if (c.destroyed) engine::Destroy(node);

  // The return value and the listener count are checked apart: a Click that returns false but
  // still calls its listeners would pass the first line and fail the second.
  EXPECT_EQ(button->Click(), c.fires);
  EXPECT_EQ(clicks, c.fires ? 1 : 0);
}

// Each row after "ready" changes exactly one of the five conditions, so a failing case names the
// check that broke. A new condition needs a field in ClickCase, a step in the test body and a row
// here.
INSTANTIATE_TEST_SUITE_P(Cases, ButtonClick,
                         ::testing::Values(ClickCase{"ready", true, true, true, true, false, true},
                                           ClickCase{"not_interactable", false, true, true, true, false, false},
                                           ClickCase{"node_inactive", true, false, true, true, false, false},
                                           ClickCase{"parent_inactive", true, true, false, true, false, false},
                                           ClickCase{"component_disabled", true, true, true, false, false, false},
                                           ClickCase{"being_destroyed", true, true, true, true, true, false}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(WidgetTest, ListenersAreRemovedById) {
  auto* button = panel->AddComponent<engine::Button>();
  std::vector<int> calls;
  const auto a = button->AddListener([&] { calls.push_back(1); });
  const auto b = button->AddListener([&] { calls.push_back(2); });
  const auto c = button->AddListener([&] { calls.push_back(3); });
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  // 0 is the id that stands for no listener, which is why the real id above must differ from it. A
  // variable holding 0 can therefore mean "nothing registered".
  EXPECT_EQ(button->AddListener(nullptr), 0) << "an empty listener is not kept";

  EXPECT_TRUE(button->RemoveListener(b));
  EXPECT_FALSE(button->RemoveListener(b)) << "twice removes nothing";
  EXPECT_FALSE(button->RemoveListener(12345));
  button->Click();
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));

  button->RemoveAllListeners();
  calls.clear();
  button->Click();
  EXPECT_TRUE(calls.empty());
  // The first listener is already gone here. If RemoveAllListeners restarted the numbering, this
  // id would equal a, and an old id kept by some caller could remove a stranger's listener.
  const auto d = button->AddListener([&] { calls.push_back(4); });
  EXPECT_NE(d, a) << "ids are never handed out twice";
  button->Click();
  EXPECT_EQ(calls, (std::vector<int>{4}));
}

TEST_F(WidgetTest, ListenersMayChangeTheListWhileBeingCalled) {
  auto* button = panel->AddComponent<engine::Button>();
  std::vector<std::string> calls;
  // Both ids are declared before the lambdas and captured by reference, because AddListener
  // returns an id only after the lambda has been made. The lambda reads them at click time, when
  // both are filled in.
  engine::Button::ListenerId self = 0;
  engine::Button::ListenerId later = 0;
  // A one-shot listener removes itself, removes a later one, and adds a new one.
  self = button->AddListener([&] {
    calls.push_back("once");
    // The lambda goes on using its captures after removing itself, so the button has to keep the
    // running closure alive until it returns. Erasing it on the spot would leave the next two
    // statements reading freed memory.
    button->RemoveListener(self);
    button->RemoveListener(later);
    button->AddListener([&] { calls.push_back("added"); });
  });
  button->AddListener([&] { calls.push_back("stays"); });
  later = button->AddListener([&] { calls.push_back("removed"); });

  // Three listeners are registered when this click begins. The first drops itself and the third
  // and adds a fourth: the third is skipped although its turn had not come, and the fourth is not
  // called until the next click.
  button->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"once", "stays"})) << "removed ones stop at once, added ones wait";
  calls.clear();
  button->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"stays", "added"}));

  // Clearing everything from inside a listener.
  button->AddListener([&] { button->RemoveAllListeners(); });
  // The clearing listener was added last, so "stays" and "added" have already run when it empties
  // the list. The click after that finds nobody to call.
  calls.clear();
  button->Click();
  EXPECT_EQ(calls, (std::vector<std::string>{"stays", "added"}));
  calls.clear();
  button->Click();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(button->onClick.Count(), 0);
}

TEST_F(WidgetTest, CopiesKeepSettingsButNotListeners) {
  auto* button = panel->AddComponent<engine::Button>();
  // Set to false, the opposite of what a new widget starts with, so the check on the copy shows
  // that the value was carried over and not merely left at its default.
  button->interactable = false;
  int clicks = 0;
  button->AddListener([&] { ++clicks; });
  Node* copy = engine::Instantiate(*panel, nullptr);
  auto* copied = copy->GetComponent<engine::Button>();
  ASSERT_NE(copied, nullptr);
  EXPECT_FALSE(copied->interactable);
  // The copy has to be clickable again before the count means anything. Click returning true
  // proves that the click went through, so zero clicks can only mean that no listener came along.
  copied->interactable = true;
  EXPECT_TRUE(copied->Click());
  EXPECT_EQ(clicks, 0) << "the original's listeners belong to the original";
}

// --- Toggle -------------------------------------------------------------------------------------------

TEST_F(WidgetTest, ToggleReportsChangesOnly) {
  // A new toggle starts off, so the first SetIsOn(true) below counts as a change.
  auto* toggle = panel->AddComponent<engine::Toggle>();
  std::vector<bool> seen;
  toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });

  toggle->SetIsOn(true);
  toggle->SetIsOn(true);  // no change, no event
  toggle->SetIsOn(false);
  toggle->SetIsOnWithoutNotify(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  EXPECT_TRUE(toggle->isOn());

  // The silent call above left the toggle on, so Press turns it off and reports false. That is why
  // the final list has two false entries in a row: the change to true between them sent no event.
  EXPECT_TRUE(toggle->Press());
  EXPECT_FALSE(toggle->isOn());
  toggle->interactable = false;
  // A refused press returns false, keeps the state and adds nothing to seen.
  EXPECT_FALSE(toggle->Press());
  EXPECT_FALSE(toggle->isOn());
  toggle->SetIsOn(true);  // code may still set it
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false, true}));
}

TEST_F(WidgetTest, ToggleStartsFromTheSceneWithoutAnEvent) {
  Node* scene = engine::SceneLoader::LoadFromText(
      R"({ "name": "Centre", "components": [ { "type": "Toggle", "isOn": true, "interactable": false } ] })", "t");
  auto* toggle = scene->GetComponent<engine::Toggle>();
  ASSERT_NE(toggle, nullptr);
  // Both values in the scene text are the opposite of a new toggle's, which is off and
  // interactable, so these checks fail if the loader skips either key.
  EXPECT_TRUE(toggle->isOn());
  EXPECT_FALSE(toggle->interactable);
}

// --- Slider -------------------------------------------------------------------------------------------

TEST_F(WidgetTest, SliderKeepsItsValueInsideItsBounds) {
  // normalized is the distance from the lower bound divided by the width of the range. For [10,
  // 20] set to 15 that is 5 / 10 = 0.5. For the swapped pair 20, 10 set to 12 it is 2 / 10 = 0.2,
  // still counted from 10 and not from the first argument. Equal bounds would divide by zero, so
  // they have a fixed answer.
  struct Case {
    float low, high, set, value, normalized;
  };
  const std::vector<Case> cases = {
      {0, 1, 0.25f, 0.25f, 0.25f}, {0, 1, -3, 0, 0},  {0, 1, 7, 1, 1},
      {10, 20, 15, 15, 0.5f},      {20, 10, 12, 12, 0.2f},  // bounds in either order
      {5, 5, 9, 5, 0},             // equal bounds: no room, normalized 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.low << ", " << c.high << "] set " << c.set);
    // A new node for each case, so the value and range left by one case cannot affect how the next
    // one is clamped.
    auto* slider = engine.CreateNode("bar")->AddComponent<engine::Slider>();
    slider->SetRange(c.low, c.high);
    slider->SetValue(c.set);
    EXPECT_FLOAT_EQ(slider->value(), c.value);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), c.normalized);
  }
}

TEST_F(WidgetTest, SliderEventsAndBadValues) {
  auto* slider = panel->AddComponent<engine::Slider>();
  std::vector<float> seen;
  slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
  // No range is set, so this test depends on the default bounds of 0 and 1. Listeners get the
  // value after clamping, which is why 2.0 arrives as 1.0.
  slider->SetValue(0.5f);
  slider->SetValue(0.5f);
  slider->SetValue(2.0f);  // clamped to 1: a change
  slider->SetValue(3.0f);  // still 1: none
  slider->SetValueWithoutNotify(0.0f);
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));

  engine::LogCapture log;
  // Every ordered comparison with NaN is false, so a clamp built on < and > could let it through.
  // The slider has to test for it separately, keep the 0 it had and log an error.
  slider->SetValue(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(slider->value(), 0.0f) << "a value that is not a number is refused";
  EXPECT_FALSE(log.Errors().empty());

  slider->SetValue(0.8f);
  // SetRange clamps the value already held: 0.8 does not fit into [0, 0.5] and becomes 0.5 without
  // another SetValue.
  slider->SetRange(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(slider->value(), 0.5f) << "narrower bounds pull the value in";
}

// --- InputField ---------------------------------------------------------------------------------------

TEST_F(WidgetTest, InputFieldEndsEditingWithinItsLimit) {
  auto* field = panel->AddComponent<engine::InputField>();
  field->characterLimit = 3;
  std::vector<std::string> changed;
  std::vector<std::string> ended;
  field->onValueChanged.AddListener([&](const std::string& t) { changed.push_back(t); });
  field->onEndEdit.AddListener([&](const std::string& t) { ended.push_back(t); });

  // Five characters of three UTF-8 bytes each. With a limit of 3 the first three stay, nine bytes
  // in all; counting bytes would leave a single character. Both events carry the shortened text,
  // not what was typed.
  EXPECT_TRUE(field->EndEdit("饺子馆好吃"));
  EXPECT_EQ(field->text(), "饺子馆") << "the limit counts characters, not bytes";
  EXPECT_TRUE(field->EndEdit("ab"));
  field->SetText("ab");  // unchanged: no event
  EXPECT_EQ(changed, (std::vector<std::string>{"饺子馆", "ab"}));
  EXPECT_EQ(ended, (std::vector<std::string>{"饺子馆", "ab"}));

  field->interactable = false;
  // A field that is not interactable returns false and drops the typed text, so "ab" stays.
  EXPECT_FALSE(field->EndEdit("xyz"));
  EXPECT_EQ(field->text(), "ab");
  field->characterLimit = 0;
  field->SetText("a longer text than three");  // code is not limited
  EXPECT_EQ(field->text(), "a longer text than three");
}

// --- ScrollView ---------------------------------------------------------------------------------------

class ScrollTest : public WidgetTest {
 protected:
  // The content is 200 wider and 300 taller than the window and starts centred, so it can move 100
  // either way sideways and 150 up or down. The limits expected in the tests below come from these
  // numbers, so changing a size here means working them out again.
  void SetUp() override {
    view = panel->AddComponent<engine::ScrollView>();
    panel->SetSize({100, 100});
    Node* content = panel->CreateChild("Content");
    content->SetSize({300, 400});
    view->content = content;
    view->onValueChanged.AddListener([&](Vec2 p) { seen.push_back(p); });
  }
  Vec3 ContentAt() const { return view->content->LocalPosition(); }

  engine::ScrollView* view = nullptr;
  std::vector<Vec2> seen;
};

TEST_F(ScrollTest, DragsMoveTheContentWithinItsRange) {
  EXPECT_EQ(view->normalizedPosition(), (Vec2{0.5f, 0.5f})) << "the content starts centred";
  // The first drag event already moves the content by its own delta. The 5 sideways is dropped
  // because horizontal scrolling is off until the test turns it on.
  view->OnBeginDrag({5, -20});
  EXPECT_TRUE(view->dragging());
  EXPECT_EQ(ContentAt(), (Vec3{0, -20, 0})) << "only the vertical axis moves";
  // -20 - 1000 = -1020 is held at -150. The vertical position is (150 - y) / 300, so y = -150
  // reads as 1 and y = 150 as 0.
  view->OnDrag({0, -1000});
  EXPECT_EQ(ContentAt(), (Vec3{0, -150, 0})) << "the content's top edge stops at the window's top";
  EXPECT_FLOAT_EQ(view->normalizedPosition().y, 1.0f);
  view->OnEndDrag({0, 0});
  EXPECT_FALSE(view->dragging());
  // The wheel works against the sign of a drag: a negative delta raises y, here from -150 to the
  // other limit at 150.
  view->OnScroll({0, -1000});  // the wheel toward the bottom
  EXPECT_EQ(ContentAt(), (Vec3{0, 150, 0}));
  EXPECT_FLOAT_EQ(view->normalizedPosition().y, 0.0f);
  // The three events come from the begin, the drag and the wheel. OnEndDrag with a zero delta
  // moved nothing and so stayed silent.
  EXPECT_EQ(seen.size(), 3u) << "the drag that hit no new place sent no event";

  view->horizontal = true;
  view->SetNormalizedPosition({1, 0.5f});
  EXPECT_EQ(ContentAt(), (Vec3{-100, 0, 0})) << "x 1 shows the right end";
  // The axes are treated one by one: the bad x leaves the content at -100, while y in the same
  // call is still clamped and applied.
  view->SetNormalizedPosition({std::nanf(""), 7});
  EXPECT_EQ(ContentAt(), (Vec3{-100, -150, 0})) << "not-a-number is ignored, 7 is clamped to 1";
}

TEST_F(ScrollTest, ContentSmallerThanTheWindowStays) {
  // 80 by 60 fits inside the 100 by 100 window, so neither axis has any travel. The position then
  // reads 0 instead of being divided by a zero or negative range.
  view->content->SetSize({80, 60});
  view->horizontal = true;
  view->OnDrag({30, 30});
  EXPECT_EQ(ContentAt(), (Vec3{0, 0, 0}));
  EXPECT_EQ(view->normalizedPosition(), (Vec2{0, 0}));
  EXPECT_TRUE(seen.empty());
}

// A list inside a pager hands sideways drags to the pager: the drag events are virtual for that.
class PassingScroll : public engine::ComponentOf<PassingScroll, engine::ScrollView> {
 public:
  // Not owned. While it is null, every drag stays with this view.
  engine::ScrollView* parent = nullptr;
  void OnDrag(Vec2 delta) override {
    // The comparison is strict, so an exactly diagonal drag stays with the list. The whole delta
    // is passed on, and the parent drops the part along an axis it does not scroll.
    if (parent != nullptr && std::fabs(delta.x) > std::fabs(delta.y)) parent->OnDrag(delta);
    else engine::ScrollView::OnDrag(delta);
  }
};

TEST_F(ScrollTest, DerivedViewsCanPassDragsOn) {
  view->horizontal = true;
  view->vertical = false;
  Node* inner = view->content->CreateChild("List");
  inner->SetSize({100, 100});
  auto* list = inner->AddComponent<PassingScroll>();
  list->content = inner->CreateChild("Rows");
  list->content->SetSize({100, 500});
  list->parent = view;
  // Calling through the base type is the point: if OnDrag were not virtual, the list would handle
  // the sideways drag itself and the pager would stay put.
  engine::ScrollView* asBase = list;
  // 30 is more than 5, so the pager gets the drag and ignores the 5 because its vertical scrolling
  // is off. In the next drag 2 is less than 40, so the list moves, well inside its own limit of
  // (500 - 100) / 2 = 200.
  asBase->OnDrag({-30, 5});
  EXPECT_EQ(ContentAt(), (Vec3{-30, 0, 0})) << "the pager moved";
  asBase->OnDrag({2, 40});
  EXPECT_EQ(list->content->LocalPosition(), (Vec3{0, 40, 0})) << "the list scrolled itself";
}

// --- Image and the sprite catalogue ---------------------------------------------------------------------

class ImageTest : public WidgetTest {
 protected:
  // The root and the catalogue are shared by the whole process, so a test that left its own behind
  // would change the sizes later tests see. The root goes back first, because Reload has to work
  // from the restored folder.
  void TearDown() override {
    engine::Resources::SetRoot(_oldRoot);
    engine::SpriteCatalog::Reload();
  }
  // An assets folder of our own with these sprites/*.json files.
  void UseAssets(const std::vector<std::pair<std::string, std::string>>& files) {
    _dir = std::make_unique<test_support::TempDir>("sprites");
    std::filesystem::create_directories(*_dir / "sprites");
    // The temporary ofstream is closed at the end of the statement, so each file is fully written
    // before the catalogue is told to reload.
    for (const auto& [name, text] : files) std::ofstream(*_dir / "sprites" / name) << text;
    engine::Resources::SetRoot(_dir->string());
    engine::SpriteCatalog::Reload();
  }

 private:
  // Read while the fixture is being built, before a test can call UseAssets, so it holds the root
  // to go back to.
  std::string _oldRoot = engine::Resources::Root();
  std::unique_ptr<test_support::TempDir> _dir;
};

TEST_F(ImageTest, NativeSizeComesFromTheCatalogue) {
  UseAssets({{"a_ui.json", R"({"sprites": {"ui_icon_cp_6": [48, 50], "bg": [720, 1280]}})"},
             {"b_more.json", R"({"sprites": {"bg": [10, 20], "bad": [1]}})"},
             {"broken.json", "{ nope"},
             {"list.txt", "ui_icon_cp_6\n"}});
  // The capture begins after UseAssets has called Reload, so the error checks below rely on the
  // files being parsed at the first Size call.
  engine::LogCapture log;
  EXPECT_EQ(engine::SpriteCatalog::Size("ui_icon_cp_6"), (Vec2{48, 50}));
  // This entry shares its file with "bad", so one malformed entry must not cost the others in that
  // file. Likewise the unreadable broken.json does not stop the rest from loading.
  EXPECT_EQ(engine::SpriteCatalog::Size("bg"), (Vec2{10, 20})) << "the later file wins";
  EXPECT_FALSE(engine::SpriteCatalog::Size("bad").has_value());
  EXPECT_FALSE(engine::SpriteCatalog::Size("nothing").has_value());
  EXPECT_TRUE(log.Contains("\"bad\" needs [w, h]", engine::LogLevel::Error));
  EXPECT_TRUE(log.Contains("sprites/broken", engine::LogLevel::Error));

  auto* image = panel->AddComponent<engine::Image>();
  panel->SetSize({1, 1});
  image->SetSprite("ui_icon_cp_6");
  EXPECT_TRUE(image->SetNativeSize());
  EXPECT_EQ(panel->Size(), (Vec2{48, 50}));
  image->SetSprite("nothing");
  EXPECT_FALSE(image->SetNativeSize());
  EXPECT_EQ(panel->Size(), (Vec2{48, 50})) << "an unknown sprite leaves the size alone";

  // The image still names "nothing" and is not given the sprite again, so SetNativeSize has to
  // look the size up at each call and not remember the earlier miss.
  engine::SpriteCatalog::Register("nothing", {7, 8});
  EXPECT_TRUE(image->SetNativeSize());
  EXPECT_EQ(panel->Size(), (Vec2{7, 8}));
}

TEST_F(ImageTest, SceneValuesAndGrey) {
  // Emptied first so that the size can only come from the entry registered on the next line, not
  // from files in the assets folder.
  engine::SpriteCatalog::Clear();
  engine::SpriteCatalog::Register("ui_icon_hb_2", {40, 44});
  Node* scene = engine::SceneLoader::LoadFromText(
      R"({ "name": "Fly", "size": [1, 1], "components": [ { "type": "Image", "sprite": "ui_icon_hb_2",
           "gray": true, "nativeSize": true, "color": [1, 0.5, 0, 0.5] } ] })",
      "img");
  auto* image = scene->GetComponent<engine::Image>();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->sprite(), "ui_icon_hb_2");
  EXPECT_TRUE(image->gray());
  EXPECT_EQ(scene->Size(), (Vec2{40, 44})) << "nativeSize wins over the node's size";
  EXPECT_EQ(image->color, (engine::Color{1, 0.5f, 0, 0.5f}));
  image->SetGray(false);
  EXPECT_FALSE(image->gray());
}

}  // namespace
