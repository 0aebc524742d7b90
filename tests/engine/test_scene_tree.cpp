// The scene tree: child order, path lookup, transforms, reparenting and component lookup.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"

namespace {

using engine::Node;
using engine::Vec2;
using engine::Vec3;

// Reads the children through ChildCount and GetChild, so the names come back in sibling order and
// one vector comparison checks both membership and order. A node without children gives an empty
// vector.
std::vector<std::string> ChildNames(const Node* node) {
  std::vector<std::string> names;
  for (int i = 0; i < node->ChildCount(); ++i) names.push_back(node->GetChild(i)->Name());
  return names;
}

// The tolerance is absolute and applied per axis, because turning by 90 degrees in floating point
// can leave tiny residues where the exact answer is 0. The checks are non-fatal and report the
// lines in here, so table-driven callers rely on SCOPED_TRACE to tell which row failed.
void ExpectNear(Vec3 got, Vec3 want) {
  constexpr float kTolerance = 1e-3f;
  EXPECT_NEAR(got.x, want.x, kTolerance);
  EXPECT_NEAR(got.y, want.y, kTolerance);
  EXPECT_NEAR(got.z, want.z, kTolerance);
}

// --- sibling order ---------------------------------------------------------------------------------

struct SiblingCase {
  const char* what;
  const char* move;
  int op;  // -1 first, -2 last, otherwise SetSiblingIndex(index)
  // Passed to SetSiblingIndex when op is neither -1 nor -2. The warning check reads it for every
  // row, though, so the first and last rows must keep it non-negative.
  int index;
  std::vector<std::string> order;
};

TEST(SceneTree, SiblingOrderOperations) {
  const std::vector<SiblingCase> cases = {
      {"to first", "c", -1, 0, {"c", "a", "b", "d"}},
      {"first already first", "a", -1, 0, {"a", "b", "c", "d"}},
      {"to last", "a", -2, 0, {"b", "c", "d", "a"}},
      {"forward by index", "a", 0, 2, {"b", "c", "a", "d"}},
      {"backward by index", "d", 0, 1, {"a", "d", "b", "c"}},
      {"same index", "b", 0, 1, {"a", "b", "c", "d"}},
      {"past the end clamps to last", "b", 0, 99, {"a", "c", "d", "b"}},
      {"exactly count clamps to last", "a", 0, 4, {"b", "c", "d", "a"}},
      {"negative clamps to first", "c", 0, -3, {"c", "a", "b", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine engine;
    engine::LogCapture log;
    Node* parent = engine.CreateNode("parent");
    for (const char* name : {"a", "b", "c", "d"}) parent->CreateChild(name);
    Node* moved = parent->FindChild(c.move);
    if (c.op == -1) {
      moved->SetAsFirstSibling();
    } else if (c.op == -2) {
      moved->SetAsLastSibling();
    } else {
      // The index is the position the node ends up at, counted with the node already taken out.
      // Moving "a" to 2 in a, b, c, d leaves b, c, d, and putting it in at 2 gives b, c, a, d.
      moved->SetSiblingIndex(c.index);
    }
    EXPECT_EQ(ChildNames(parent), c.order);
    // A move shifts the neighbours too, so each child's own idea of its index is compared with its
    // place in the parent, not just that of the moved node.
    for (int i = 0; i < parent->ChildCount(); ++i) EXPECT_EQ(parent->GetChild(i)->GetSiblingIndex(), i);
    // Works in both directions: index -3 must log the warning, while the clamps from above (99 and
    // 4) and the ordinary moves must not log it.
    EXPECT_EQ(log.Contains("taken as 0", engine::LogLevel::Warn), c.index < 0);
  }
}

TEST(SceneTree, ReparentedNodeBecomesLastChild) {
  engine::Engine engine;
  Node* a = engine.CreateNode("a");
  Node* b = engine.CreateNode("b");
  // An existing child is needed here, since with an empty parent the first and last positions
  // would be the same.
  b->CreateChild("x");
  Node* moved = a->CreateChild("moved");
  moved->SetParent(b);
  EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"x", "moved"}));
  EXPECT_EQ(a->ChildCount(), 0);
  EXPECT_EQ(moved->Parent(), b);
  // A null parent means the top of the tree: the node hangs under the engine's root afterwards and
  // is not left detached.
  moved->SetParent(nullptr);
  EXPECT_EQ(moved->Parent(), engine.Root());
}

// --- lookup ----------------------------------------------------------------------------------------

TEST(SceneTree, FindByRelativePath) {
  engine::Engine engine;
  Node* canvas = engine.CreateNode("Canvas");
  Node* page = canvas->CreateChild("MainPage");
  Node* head = page->CreateChild("HeadBtn");
  Node* other = canvas->CreateChild("MainPage");  // same name later in order: never found first
  other->CreateChild("HeadBtn");
  struct Case {
    const char* path;
    const Node* from;
    const Node* want;
  };
  // Empty segments are skipped, so a doubled or trailing slash still reaches the same node. A path
  // with no named segment at all, "" or "/", gives null and not the starting node.
  const std::vector<Case> cases = {
      {"Canvas/MainPage/HeadBtn", engine.Root(), head},
      {"MainPage/HeadBtn", canvas, head},
      {"MainPage", canvas, page},
      {"MainPage/HeadBtn/", canvas, head},
      {"MainPage//HeadBtn", canvas, head},
      {"MainPage/Missing", canvas, nullptr},
      {"Missing/HeadBtn", canvas, nullptr},
      {"HeadBtn", canvas, nullptr},  // not a direct child: paths are relative, not searches
      {"", canvas, nullptr},
      {"/", canvas, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Compares node pointers, not names, which is what tells the two nodes called MainPage apart.
    EXPECT_EQ(c.from->Find(c.path), c.want);
  }
  // The engine's own Find resolves from the root, so the path begins with the top-level node's
  // name.
  EXPECT_EQ(engine.Find("Canvas/MainPage"), page);
  EXPECT_EQ(canvas->FindChild("MainPage"), page);
  EXPECT_EQ(canvas->FindChild("HeadBtn"), nullptr);
}

TEST(SceneTree, GetChildOutOfRangeIsNullAndLogged) {
  engine::Engine engine;
  engine::LogCapture log;
  Node* n = engine.CreateNode("n");
  n->CreateChild("only");
  // With a single child, index 0 is the one valid value; 1 and -1 are the nearest misses on either
  // side.
  EXPECT_EQ(n->GetChild(1), nullptr);
  EXPECT_EQ(n->GetChild(-1), nullptr);
  EXPECT_TRUE(log.Contains("out of range", engine::LogLevel::Warn));
}

// --- transforms ------------------------------------------------------------------------------------

struct TransformCase {
  const char* what;
  Vec3 parentPosition;
  // In degrees, with positive values turning +x towards +y: 90 takes (10, 0) to (0, 10).
  float parentRotation;
  Vec3 parentScale;
  Vec3 childLocal;
  Vec3 childWorld;
};

TEST(SceneTransform, WorldPositionFollowsParentTransform) {
  // A local point is scaled, then rotated, then moved. In "all at once", (10, 0) doubles to (20,
  // 0), turns to (0, 20) and shifts to (100, 20). For the order row, (0, 10) is untouched by the x
  // scale of 2 and turns to (-10, 0); rotating first would give (-20, 0). Depth takes scale and
  // offset but no rotation: 1 * 2 + 5 = 7.
  const std::vector<TransformCase> cases = {
      {"translation", {100, 50, 0}, 0, {1, 1, 1}, {10, 20, 0}, {110, 70, 0}},
      {"non-uniform scale", {0, 0, 0}, 0, {2, 3, 1}, {10, 10, 0}, {20, 30, 0}},
      {"rotation 90", {0, 0, 0}, 90, {1, 1, 1}, {10, 0, 0}, {0, 10, 0}},
      {"rotation -90", {0, 0, 0}, -90, {1, 1, 1}, {10, 0, 0}, {0, -10, 0}},
      {"all at once", {100, 0, 0}, 90, {2, 2, 1}, {10, 0, 0}, {100, 20, 0}},
      {"scale then rotate is not rotate then scale", {0, 0, 0}, 90, {2, 1, 1}, {0, 10, 0}, {-10, 0, 0}},
      {"depth", {0, 0, 5}, 45, {1, 1, 2}, {0, 0, 1}, {0, 0, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine engine;
    Node* parent = engine.CreateNode("parent");
    parent->SetLocalPosition(c.parentPosition);
    parent->SetLocalRotation(c.parentRotation);
    parent->SetLocalScale(c.parentScale);
    Node* child = parent->CreateChild("child");
    child->SetLocalPosition(c.childLocal);
    ExpectNear(child->WorldPosition(), c.childWorld);
    ExpectNear(parent->TransformPoint(c.childLocal), c.childWorld);
    // The inverse direction needs a parent scale without zeros, which holds for each row of the
    // table.
    ExpectNear(parent->InverseTransformPoint(c.childWorld), c.childLocal);

    // Setting the world position back lands on the same local position.
    child->SetLocalPosition({});
    // The local position was cleared first and no row expects zero, so a call that changed nothing
    // would fail the next check.
    child->SetWorldPosition(c.childWorld);
    ExpectNear(child->LocalPosition(), c.childLocal);
  }
}

TEST(SceneTransform, NestedParentsCompose) {
  engine::Engine engine;
  Node* grand = engine.CreateNode("grand");
  grand->SetLocalPosition({100, 0, 0});
  grand->SetLocalRotation(90);
  Node* parent = grand->CreateChild("parent");
  parent->SetLocalPosition({10, 0, 0});
  parent->SetLocalScale({2, 2, 1});
  Node* child = parent->CreateChild("child");
  child->SetLocalPosition({0, 5, 0});
  ExpectNear(parent->WorldPosition(), {100, 10, 0});
  // Worked from the inside out: (0, 5) doubles to (0, 10), and the parent's offset makes it (10,
  // 10). The grandparent turns that to (-10, 10) and adds 100, giving (90, 10).
  ExpectNear(child->WorldPosition(), {90, 10, 0});
  EXPECT_FLOAT_EQ(child->WorldRotation(), 90.0f);
  ExpectNear(child->WorldScale(), {2, 2, 1});
}

TEST(SceneTransform, ReparentKeepsWorldPositionUnlessAskedNotTo) {
  engine::Engine engine;
  Node* from = engine.CreateNode("from");
  from->SetLocalPosition({100, 0, 0});
  from->SetLocalScale({2, 2, 1});
  Node* to = engine.CreateNode("to");
  to->SetLocalPosition({0, 50, 0});
  to->SetLocalRotation(90);

  Node* kept = from->CreateChild("kept");
  kept->SetLocalPosition({10, 0, 0});
  ExpectNear(kept->WorldPosition(), {120, 0, 0});
  kept->SetParent(to);
  ExpectNear(kept->WorldPosition(), {120, 0, 0});
  // The world point (120, 0) less the new parent's (0, 50) is (120, -50), and undoing the 90
  // degree turn gives (-50, -120). Local rotation and scale have to be recomputed as well for the
  // world rotation to stay 0 and the world scale to stay 2.
  ExpectNear(kept->LocalPosition(), {-50, -120, 0});
  EXPECT_NEAR(kept->WorldRotation(), 0.0f, 1e-4f);
  ExpectNear(kept->WorldScale(), {2, 2, 1});

  Node* local = from->CreateChild("local");
  local->SetLocalPosition({10, 0, 0});
  // With false the local values are carried over unchanged and the node jumps: (10, 0) turns to
  // (0, 10) under the new parent and lands at (0, 60). The old parent's scale of 2 no longer
  // applies.
  local->SetParent(to, false);
  ExpectNear(local->LocalPosition(), {10, 0, 0});
  ExpectNear(local->WorldPosition(), {0, 60, 0});
  ExpectNear(local->LocalScale(), {1, 1, 1});
}

TEST(SceneTransform, ZeroScaleParentRefusesWorldPosition) {
  engine::Engine engine;
  engine::LogCapture log;
  Node* parent = engine.CreateNode("flat");
  // A zero x scale sends all local x values to the same world x, so no local position can be
  // worked out from a world one.
  parent->SetLocalScale({0, 1, 1});
  Node* child = parent->CreateChild("c");
  child->SetLocalPosition({3, 4, 0});
  child->SetWorldPosition({10, 10, 0});
  // Compared without a tolerance, because a refused call must leave the old value untouched,
  // including the y axis, whose scale is 1.
  EXPECT_EQ(child->LocalPosition(), (Vec3{3, 4, 0}));
  EXPECT_TRUE(log.Contains("zero scale", engine::LogLevel::Warn));
}

// --- kept world transforms ------------------------------------------------------------------------

// The same local transforms rebuilt under the root from new nodes, which have never answered a
// world question: what a node reports after a change must be what these report.
Node* Rebuilt(engine::Engine& engine, const Node* node) {
  std::vector<const Node*> chain;
  // Stops at the node without a parent, so the root itself is not copied. Given the root, the
  // chain is empty and the root is returned.
  for (const Node* n = node; n->Parent() != nullptr; n = n->Parent()) chain.push_back(n);
  Node* at = engine.Root();
  // The chain was gathered from the node upwards, so it is walked backwards to create each parent
  // before its child.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    at = at->CreateChild((*it)->Name() + " rebuilt");
    at->SetLocalPosition((*it)->LocalPosition());
    at->SetLocalRotation((*it)->LocalRotation());
    at->SetLocalEulerY((*it)->LocalEulerY());
    at->SetLocalScale((*it)->LocalScale());
  }
  return at;
}

struct StaleCase {
  const char* what;
  // grand (100, 0) > parent (10, 0) > child (3, 5); other (0, 50) turned 90 degrees.
  std::function<void(Node* grand, Node* parent, Node* child, Node* other)> change;
  Vec3 childWorld;
};

TEST(SceneTransform, KeptWorldTransformsFollowEveryChange) {
  // The child starts at (113, 5). Turning the grandparent takes (13, 5) to (-5, 13), plus 100 is
  // (95, 13). Mirroring the parent flips the child's x: 110 - 3 = 107. Under the other node, the
  // child's (3, 5) turns to (-5, 3) and lands at (-5, 53), while moving the whole parent there
  // turns (13, 5) and lands at (-5, 63).
  const std::vector<StaleCase> cases = {
      {"grandparent moved", [](Node* g, Node*, Node*, Node*) { g->SetLocalPosition({200, 0, 0}); }, {213, 5, 0}},
      {"grandparent turned", [](Node* g, Node*, Node*, Node*) { g->SetLocalRotation(90); }, {95, 13, 0}},
      {"grandparent turned and back to 0",
       [](Node* g, Node*, Node* c, Node*) {
         // The world position is read while turned, so a result kept from that moment would show
         // up after the rotation returns to 0.
         g->SetLocalRotation(90);
         (void)c->WorldPosition();
         g->SetLocalRotation(0);
       },
       {113, 5, 0}},
      {"parent scaled", [](Node*, Node* p, Node*, Node*) { p->SetLocalScale({2, 2, 1}); }, {116, 10, 0}},
      {"parent mirrored", [](Node*, Node* p, Node*, Node*) { p->SetLocalEulerY(180); }, {107, 5, 0}},
      {"parent placed in the world", [](Node*, Node* p, Node*, Node*) { p->SetWorldPosition({0, 0, 0}); }, {3, 5, 0}},
      {"own turn and back to 0",
       [](Node*, Node*, Node* c, Node*) {
         // The node's own rotation does not affect its own position, but it does affect points
         // transformed through it. A leftover from this turn is therefore caught by the comparison
         // with the rebuilt node, not by the expected position.
         c->SetLocalRotation(30);
         (void)c->TransformPoint({1, 2, 3});
         c->SetLocalRotation(0);
       },
       {113, 5, 0}},
      {"re-parented keeping the world place, then the new parent moved",
       [](Node*, Node*, Node* c, Node* o) {
         // Keeping the place gives the child the local position (-45, -113) under the turned
         // parent. Raising that parent by 10 must then lift the child from y 5 to 15.
         c->SetParent(o, true);
         (void)c->TransformPoint({1, 2, 3});
         o->SetLocalPosition({0, 60, 0});
       },
       {113, 15, 0}},
      {"re-parented keeping the local place", [](Node*, Node*, Node* c, Node* o) { c->SetParent(o, false); },
       {-5, 53, 0}},
      {"parent re-parented", [](Node*, Node* p, Node*, Node* o) { p->SetParent(o, false); }, {-5, 63, 0}},
      {"old parent moved after the re-parent",
       [](Node*, Node* p, Node* c, Node* o) {
         // The read after the re-parent gives the child a fresh result under its new parent;
         // moving the old parent afterwards must have no effect on it.
         c->SetParent(o, false);
         (void)c->WorldPosition();
         p->SetLocalPosition({-1000, 0, 0});
       },
       {-5, 53, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine engine;
    Node* grand = engine.CreateNode("grand");
    grand->SetLocalPosition({100, 0, 0});
    Node* parent = grand->CreateChild("parent");
    parent->SetLocalPosition({10, 0, 0});
    Node* child = parent->CreateChild("child");
    child->SetLocalPosition({3, 5, 0});
    Node* other = engine.CreateNode("other");
    other->SetLocalPosition({0, 50, 0});
    other->SetLocalRotation(90);
    // Every node answers once before the change, so each has something it could keep.
    for (Node* n : {grand, parent, child, other}) (void)n->TransformPoint({1, 2, 3});

    c.change(grand, parent, child, other);

    ExpectNear(child->WorldPosition(), c.childWorld);
    // Built after the change, so it copies the final local values. It reads nothing but local
    // values from the original chain, so it does not trigger a world computation there.
    const Node* fresh = Rebuilt(engine, child);
    // Uses == where the hand-worked position used a tolerance: both nodes hold equal local values
    // along equal chains, so their results are expected to match exactly.
    EXPECT_EQ(child->WorldPosition(), fresh->WorldPosition());
    EXPECT_EQ(child->TransformPoint({1, 2, 3}), fresh->TransformPoint({1, 2, 3}));
    EXPECT_EQ(child->InverseTransformPoint({7, -4, 1}), fresh->InverseTransformPoint({7, -4, 1}));
    EXPECT_EQ(child->WorldMirrored(), fresh->WorldMirrored());
  }
}

// --- reparenting and activity ----------------------------------------------------------------------

class Counter : public engine::ComponentOf<Counter> {
 public:
  int enables = 0;
  int disables = 0;

 protected:
  void OnEnable() override { ++enables; }
  void OnDisable() override { ++disables; }
};

TEST(SceneTree, ReparentUnderInactiveParentDisablesAndBackEnables) {
  engine::Engine engine;
  Node* off = engine.CreateNode("off");
  off->SetActive(false);
  Node* on = engine.CreateNode("on");
  Node* item = on->CreateChild("item");
  Counter* counter = item->AddComponent<Counter>();
  // Adding a component to an active node enables it at once, with no update step in between. The
  // check is fatal because the later counts build on this one.
  ASSERT_EQ(counter->enables, 1);

  item->SetParent(off);
  // The item's own active flag is not touched in this test; its state follows from the ancestors
  // alone.
  EXPECT_FALSE(item->ActiveInHierarchy());
  EXPECT_EQ(counter->disables, 1);
  item->SetParent(on);
  EXPECT_TRUE(item->ActiveInHierarchy());
  // One enable from being added and one from coming back under an active parent.
  EXPECT_EQ(counter->enables, 2);
}

TEST(SceneTree, ReparentIntoOwnSubtreeIsRefused) {
  engine::Engine engine;
  engine::LogCapture log;
  Node* a = engine.CreateNode("a");
  Node* b = a->CreateChild("b");
  Node* c = b->CreateChild("c");
  // The new parent is a grandchild of the node, so accepting it would close a loop and cut the
  // branch off from the root. The next call is the shortest such loop, a node under itself.
  a->SetParent(c);
  a->SetParent(a);
  EXPECT_EQ(a->Parent(), engine.Root());
  EXPECT_EQ(c->Parent(), b);
  // One error for each refused call.
  EXPECT_EQ(log.Errors().size(), 2u);
  EXPECT_TRUE(c->IsChildOf(a));
  EXPECT_FALSE(a->IsChildOf(c));
}

// --- component lookup ------------------------------------------------------------------------------

class Widget : public engine::ComponentOf<Widget> {};
// The second template argument names the base component, which lets a lookup for Widget match a
// Button as well.
class Button : public engine::ComponentOf<Button, Widget> {};

TEST(SceneComponents, LookupFindsDerivedTypesAndSkipsInactiveChildren) {
  engine::Engine engine;
  Node* root = engine.CreateNode("panel");
  Node* hidden = root->CreateChild("hidden");
  Node* shown = root->CreateChild("shown");
  Button* hiddenButton = hidden->AddComponent<Button>();
  // This child comes before the shown one, so a search that did not skip inactive nodes would
  // return its button first.
  hidden->SetActive(false);
  Widget* plain = shown->AddComponent<Widget>();
  Button* button = shown->AddComponent<Button>();

  EXPECT_EQ(shown->GetComponent<Widget>(), plain) << "first of the type or derived";
  EXPECT_EQ(shown->GetComponent<Button>(), button);
  EXPECT_EQ(shown->GetComponents<Widget>(), (std::vector<Widget*>{plain, button}));
  // GetComponent looks at the node itself and does not descend, although both children hold
  // matching components.
  EXPECT_EQ(root->GetComponent<Widget>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Button>(), button) << "the inactive child is skipped";
  // Passing true includes inactive nodes, and the hidden child then wins by coming first in child
  // order.
  EXPECT_EQ(root->GetComponentInChildren<Button>(true), hiddenButton);
  // The starting node is subject to the same rule: being inactive, it does not even yield its own
  // button.
  EXPECT_EQ(hidden->GetComponentInChildren<Button>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Counter>(true), nullptr);
}

}  // namespace
