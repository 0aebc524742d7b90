// Life cycle of components as the frame loop drives it: hook order, activation, Start timing,
// Update order, deferred destruction, host messages and the singleton slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/singleton.h"

namespace {

using Events = std::vector<std::string>;

// Writes "tag:Hook" for every hook into a shared list; optional actions let a test act from inside
// a hook the way game code does.
class Probe : public engine::ComponentOf<Probe> {
 public:
  // The list pointer is borrowed, not owned: the list must outlive the probe, because OnDisable
  // and OnDestroy still write to it while an engine is being torn down.
  Probe(Events* events, std::string tag) : _events(events), _tag(std::move(tag)) {}

  // Each action runs after its hook has written its own line, so whatever the action sets off
  // shows up later in the list. An empty action is skipped. Awake runs inside AddComponent on an
  // active node, so onAwake only has an effect when the node is still inactive at the time the
  // action is assigned.
  std::function<void(Probe&)> onAwake;
  std::function<void(Probe&)> onStart;
  std::function<void(Probe&)> onUpdate;
  // Counts calls apart from the list, so the total survives Take. It goes up before onUpdate runs,
  // which means the action already sees its own call counted.
  int updates = 0;

 protected:
  void Awake() override { Note("Awake"); if (onAwake) onAwake(*this); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override { Note("Start"); if (onStart) onStart(*this); }
  void Update(float) override {
    ++updates;
    Note("Update");
    if (onUpdate) onUpdate(*this);
  }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* hook) { _events->push_back(_tag + ":" + hook); }
  Events* _events;
  std::string _tag;
};

// gtest builds a fresh fixture for each test, so the engine and the list start empty every time
// and nothing carries over from one test to the next.
class SceneLifecycle : public ::testing::Test {
 protected:
  Events events;  // before the engine: its teardown still writes here
  engine::Engine engine;

  // The engine owns the probe; the returned pointer is good only until the frame in which its node
  // is destroyed ends. On an active node "Awake" and "OnEnable" are already in the list when this
  // returns.
  Probe* AddProbe(engine::Node* node, const std::string& tag) {
    return node->AddComponent<Probe>(&events, tag);
  }
  // Hands over the lines written so far and leaves an empty list behind, so each check sees only
  // what happened since the one before. Called without using the result, it throws away the lines
  // of the setup.
  Events Take() { return std::exchange(events, {}); }
};

TEST_F(SceneLifecycle, HooksRunAwakeEnableStartUpdateThenDisableDestroyAtFrameEnd) {
  engine::Node* node = engine.CreateNode("cook");
  AddProbe(node, "p");
  EXPECT_EQ(Take(), (Events{"p:Awake", "p:OnEnable"}));

  // Start is not part of AddComponent: it waits for the first Tick, where it comes right before
  // the first Update. The second Tick shows that it does not come back.
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"p:Start", "p:Update"}));
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"p:Update"}));

  engine::Destroy(node);
  EXPECT_TRUE(Take().empty()) << "Destroy must wait for the end of the frame";
  EXPECT_NE(engine.Find("cook"), nullptr);
  // The request was made between two ticks, so the component still gets a whole Update in this
  // frame before it is disabled and destroyed. The extra Tick further down shows that nothing
  // stays queued.
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"p:Update", "p:OnDisable", "p:OnDestroy"}));
  EXPECT_EQ(engine.Find("cook"), nullptr);
  engine.Tick(0.02f);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SceneLifecycle, OneFrameRunsMessagesThenStartThenUpdateThenDestruction) {
  engine::Node* node = engine.CreateNode("n");
  Probe* probe = AddProbe(node, "p");
  probe->onStart = [this](Probe& self) {
    // The list is passed as a parameter instead of being captured. Parameters are copied into the
    // coroutine's own frame, while captures live in the lambda object, a temporary that is gone by
    // the time the routine resumes.
    self.StartRoutine([](Events* out) -> engine::Routine {
      co_await engine::NextFrame();
      out->push_back("routine");
    }(&events));
  };
  probe->onUpdate = [node](Probe&) { engine::Destroy(node); };
  engine::Engine::Post([this] { events.push_back("message"); });
  // Drops "p:Awake" and "p:OnEnable". The posted message is not lost with them, since it has not
  // run yet and writes its line only during Tick.
  Take();

  engine.Tick(0.02f);
  // The routine was started in Start of this frame, so its NextFrame is the next one; one more tick
  // would be needed. Destruction then stops it.
  EXPECT_EQ(Take(), (Events{"message", "p:Start", "p:Update", "p:OnDisable", "p:OnDestroy"}));
}

TEST_F(SceneLifecycle, RoutinePhaseComesAfterUpdateAndBeforeDestruction) {
  engine::Node* node = engine.CreateNode("n");
  Probe* probe = AddProbe(node, "p");
  // Started before the Tick, so its NextFrame falls due in the very first frame. That lets the
  // routine write between "p:Update" and "p:OnDisable", although Update has already asked for the
  // node's destruction.
  probe->StartRoutine([](Events* out) -> engine::Routine {
    co_await engine::NextFrame();
    out->push_back("routine");
  }(&events));
  probe->onUpdate = [node](Probe&) { engine::Destroy(node); };
  engine::Engine::Post([this] { events.push_back("message"); });
  Take();

  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"message", "p:Start", "p:Update", "routine", "p:OnDisable", "p:OnDestroy"}));
}

TEST_F(SceneLifecycle, EndOfFrameComesAfterDestructionOutsideTheFrameWork) {
  engine::Node* node = engine.CreateNode("n");
  Probe* probe = AddProbe(node, "p");
  // The text written depends on InFrame, so the expected list checks both the order of the phases
  // and the flag: true during Update, false again when the end-of-frame callback runs.
  probe->onUpdate = [&](Probe&) {
    events.push_back(engine.InFrame() ? "update in frame" : "update outside");
    engine::Destroy(node);
  };
  engine.AddEndOfFrame([&] { events.push_back(engine.InFrame() ? "end in frame" : "end"); });
  Take();
  EXPECT_FALSE(engine.InFrame());

  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"p:Start", "p:Update", "update in frame", "p:OnDisable", "p:OnDestroy", "end"}));
  EXPECT_FALSE(engine.InFrame());
  // The node is gone by now, so the callback's line is the only one left in this frame.
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"end"})) << "the callback stays until removed";
}

TEST_F(SceneLifecycle, EndOfFrameCallbacksMayAddAndRemoveCallbacks) {
  using Id = engine::Engine::EndOfFrameId;
  // The ids are declared first and captured by reference, because AddEndOfFrame returns an id only
  // after the lambda has been made. By the time a callback runs, each variable holds its real id.
  Id once = 0, later = 0, adder = 0;
  once = engine.AddEndOfFrame([&] {
    events.push_back("once");
    engine.RemoveEndOfFrame(once);  // removes itself while it runs
  });
  adder = engine.AddEndOfFrame([&] {
    events.push_back("adder");
    engine.RemoveEndOfFrame(later);  // a later one removed now does not run in this frame
    engine.AddEndOfFrame([&] { events.push_back("added"); });
    engine.RemoveEndOfFrame(adder);
  });
  later = engine.AddEndOfFrame([&] { events.push_back("later"); });
  engine.RemoveEndOfFrame(12345);  // unknown: nothing happens

  // Order of the frame: "once" writes and removes itself, "adder" writes, takes "later" out before
  // its turn, adds a new callback and removes itself. That leaves just the new one for the second
  // Tick.
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"once", "adder"}));
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"added"})) << "added during the phase: from the next frame on";
}

TEST_F(SceneLifecycle, InactiveParentStopsUpdatesAndReactivationDoesNotRestart) {
  engine::Node* parent = engine.CreateNode("parent");
  engine::Node* child = parent->CreateChild("child");
  Probe* probe = AddProbe(child, "c");
  engine.Tick(0.02f);
  Take();

  // Hiding the parent calls the child's OnDisable at once, without waiting for a Tick. The child's
  // own flag stays true; only its state in the hierarchy changes, which is why showing the parent
  // again brings the child back.
  parent->SetActive(false);
  EXPECT_TRUE(child->ActiveSelf());
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_FALSE(probe->IsActiveAndEnabled());
  EXPECT_EQ(Take(), (Events{"c:OnDisable"}));
  engine.Tick(0.02f);
  engine.Tick(0.02f);
  EXPECT_TRUE(Take().empty()) << "no Update under an inactive parent";

  parent->SetActive(true);
  EXPECT_EQ(Take(), (Events{"c:OnEnable"}));
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"c:Update"})) << "Start runs once in a component's life";
}

// Showing a subtree runs its hooks from a list of the components that changed; a hook that shows or
// hides other nodes makes a list of its own inside, and the outer one must carry on unharmed.
TEST_F(SceneLifecycle, HooksThatShowAndHideOtherNodesNestInsideARefresh) {
  engine::Node* outer = engine.CreateNode("outer");
  outer->SetActive(false);
  engine::Node* inner = engine.CreateNode("inner");
  inner->SetActive(false);
  engine::Node* innermost = engine.CreateNode("innermost");
  innermost->SetActive(false);
  // The one node here that stays active, so its probe awakes at once and has an OnDisable to give
  // when a nested hook hides it. Its first two lines are dropped by Take.
  engine::Node* gone = engine.CreateNode("gone");
  AddProbe(gone, "g");
  Probe* p1 = AddProbe(outer->CreateChild("1"), "p1");
  AddProbe(outer->CreateChild("2"), "p2");
  Probe* q1 = AddProbe(inner->CreateChild("1"), "q1");
  AddProbe(inner->CreateChild("2"), "q2");
  AddProbe(innermost, "r");
  // The probe sits under a hidden node and has not awoken, so there is still time to assign this
  // action.
  p1->onAwake = [&](Probe&) { inner->SetActive(true); };
  q1->onAwake = [&](Probe&) {
    innermost->SetActive(true);
    gone->SetActive(false);
  };
  Take();

  // Trace: p1's Awake shows inner, whose q1 Awake shows innermost (both hooks of r) and hides gone
  // (g:OnDisable). Then each level picks up where it stopped: q1:OnEnable and all of q2, then
  // p1:OnEnable and all of p2. An inner refresh therefore finishes completely before the outer one
  // goes on.
  outer->SetActive(true);
  EXPECT_EQ(Take(), (Events{"p1:Awake", "q1:Awake", "r:Awake", "r:OnEnable", "g:OnDisable", "q1:OnEnable",
                            "q2:Awake", "q2:OnEnable", "p1:OnEnable", "p2:Awake", "p2:OnEnable"}));
  // The other nodes were created beside outer, not below it, so hiding outer disables p1 and p2
  // and leaves q1, q2 and r alone.
  outer->SetActive(false);
  EXPECT_EQ(Take(), (Events{"p1:OnDisable", "p2:OnDisable"}));
}

TEST_F(SceneLifecycle, ComponentOnInactiveNodeAwakesWhenTheNodeFirstBecomesActive) {
  engine::Node* node = engine.CreateNode("template");
  node->SetActive(false);
  AddProbe(node, "t");
  engine.Tick(0.02f);
  EXPECT_TRUE(Take().empty());

  node->SetActive(true);
  EXPECT_EQ(Take(), (Events{"t:Awake", "t:OnEnable"}));
  // Switched off and on before any Tick has reached it, so Start is still owed. It comes once in
  // the next frame, not once for every OnEnable.
  node->SetActive(false);
  node->SetActive(true);
  EXPECT_EQ(Take(), (Events{"t:OnDisable", "t:OnEnable"})) << "Awake runs once";
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"t:Start", "t:Update"}));
}

TEST_F(SceneLifecycle, DisabledComponentStartsOnlyOnceEnabled) {
  engine::Node* node = engine.CreateNode("n");
  Probe* probe = AddProbe(node, "p");
  // The component was enabled when it was added, so OnEnable has already run and OnDisable follows
  // at once. Its Start stays pending for as long as it is disabled, however many frames pass.
  probe->SetEnabled(false);
  EXPECT_EQ(Take(), (Events{"p:Awake", "p:OnEnable", "p:OnDisable"}));
  engine.Tick(0.02f);
  engine.Tick(0.02f);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(probe->HasStarted());

  probe->SetEnabled(true);
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"p:OnEnable", "p:Start", "p:Update"}));
}

TEST_F(SceneLifecycle, ComponentAddedDuringUpdateStartsBeforeItsFirstUpdateNextFrame) {
  engine::Node* node = engine.CreateNode("n");
  Probe* spawner = AddProbe(node, "a");
  Probe* late = nullptr;
  spawner->onUpdate = [&](Probe& self) {
    // The null check limits this to the first Update; without it a new "b" would be added in each
    // frame.
    if (late == nullptr) late = self.node()->AddComponent<Probe>(&events, "b");
  };
  Take();
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"a:Start", "a:Update", "b:Awake", "b:OnEnable"}));
  engine.Tick(0.02f);
  // "b:Start" stands before "a:Update" because pending Starts all run before the first Update of a
  // frame. With no Update in its first frame, "b" reaches two after three ticks.
  EXPECT_EQ(Take(), (Events{"b:Start", "a:Update", "b:Update"}));
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"a:Update", "b:Update"}));
  EXPECT_EQ(late->updates, 2);
}

TEST_F(SceneLifecycle, ComponentAddedByStartStartsAndUpdatesInTheSameFrame) {
  engine::Node* node = engine.CreateNode("n");
  Probe* first = AddProbe(node, "a");
  // Unlike a component added during Update, this one arrives while Starts are still being run, so
  // the same pass picks it up and it gets both its Start and its Update in this frame.
  first->onStart = [&](Probe& self) { self.node()->AddComponent<Probe>(&events, "b"); };
  Take();
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"a:Start", "b:Awake", "b:OnEnable", "b:Start", "a:Update", "b:Update"}));
}

TEST_F(SceneLifecycle, UpdateRunsInCreationOrderNotTreeOrder) {
  engine::Node* first = engine.CreateNode("first");
  engine::Node* second = engine.CreateNode("second");
  engine::Node* inner = first->CreateChild("inner");
  AddProbe(second, "1");
  AddProbe(inner, "2");
  AddProbe(first, "3");
  AddProbe(second, "4");
  engine::Instantiate(*second, nullptr);  // the copies of "1" and "4" come last
  // Puts second in front of first, so walking the tree would visit "1" and "4" before the others.
  // "2" is also added before "3" although it sits deeper. The expected order follows the
  // AddComponent calls in spite of both.
  second->SetAsFirstSibling();
  // Uses up the Starts, so the list checked after the next Tick holds nothing but Updates.
  engine.Tick(0.02f);
  Take();
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"1:Update", "2:Update", "3:Update", "4:Update", "1:Update", "4:Update"}));
}

// Has no Update of its own; Talker, derived from it, has one.
class Quiet : public engine::ComponentOf<Quiet> {
 public:
  Quiet(Events* events, std::string tag) : _events(events), _tag(std::move(tag)) {}

 protected:
  void Start() override { _events->push_back(_tag + ":Start"); }
  Events* _events;
  std::string _tag;
};

// Its component base is still ComponentOf<Quiet>, so whatever is learnt about Quiet having no
// Update must not be applied to this class.
class Talker : public Quiet {
 public:
  using Quiet::Quiet;

 protected:
  void Update(float) override { _events->push_back(_tag + ":Update"); }
};

TEST_F(SceneLifecycle, ClassesWithoutUpdateLeaveTheFrameAndTheRestKeepCreationOrder) {
  AddProbe(engine.CreateNode("a"), "1");
  engine.CreateNode("b")->AddComponent<Quiet>(&events, "q1");
  engine::Node* hidden = engine.CreateNode("hidden");
  hidden->SetActive(false);
  // The node is hidden, so nothing runs yet, but the place in creation order is taken now: after
  // "1" and "q1", before "2".
  hidden->AddComponent<Talker>(&events, "t1");  // woken only later
  AddProbe(engine.CreateNode("c"), "2");
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"1:Awake", "1:OnEnable", "2:Awake", "2:OnEnable", "1:Start", "q1:Start", "2:Start",
                            "1:Update", "2:Update"}));

  // Quiet is known to have no Update by now; a class derived from it that has one still runs,
  // and new Quiet ones still start.
  engine.CreateNode("d")->AddComponent<Talker>(&events, "t2");
  engine.CreateNode("e")->AddComponent<Quiet>(&events, "q2");
  AddProbe(engine.CreateNode("f"), "3");
  // Waking decides the Start order and creation decides the Update order. "t1" becomes active last
  // and starts after "3", yet it updates between "1" and "2", where it was created.
  hidden->SetActive(true);
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"3:Awake", "3:OnEnable", "t2:Start", "q2:Start", "3:Start", "t1:Start", "1:Update",
                            "t1:Update", "2:Update", "t2:Update", "3:Update"}));
}

TEST_F(SceneLifecycle, DestroyDuringUpdateIsDeferredToTheEndOfTheFrame) {
  engine::Node* killer = engine.CreateNode("killer");
  engine::Node* victim = engine.CreateNode("victim");
  Probe* k = AddProbe(killer, "k");
  Probe* v = AddProbe(victim, "v");
  engine.Tick(0.02f);
  Take();

  // "k" was created first, so its Update runs before that of "v" in the same frame and the victim
  // is already marked when its own Update comes. Asking twice still gives one OnDisable and one
  // OnDestroy.
  k->onUpdate = [victim](Probe&) {
    engine::Destroy(victim);
    engine::Destroy(victim);  // twice is harmless
  };
  v->onUpdate = [](Probe& self) {
    // Still fully usable after Destroy was called on it this frame.
    EXPECT_TRUE(self.node()->IsDestroying());
    EXPECT_TRUE(self.node()->ActiveInHierarchy());
  };
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"k:Update", "v:Update", "v:OnDisable", "v:OnDestroy"}));
  EXPECT_EQ(engine.Find("victim"), nullptr);
  EXPECT_EQ(engine.Root()->ChildCount(), 1);
}

TEST_F(SceneLifecycle, DestroyingOwnNodeFromUpdateIsSafe) {
  engine::Node* node = engine.CreateNode("self");
  engine::Node* child = node->CreateChild("child");
  AddProbe(child, "c");
  Probe* p = AddProbe(node, "p");
  p->onUpdate = [](Probe& self) { engine::Destroy(self.node()); };
  engine.Tick(0.02f);
  // The hooks are counted instead of compared as a whole list, so the order between parent and
  // child is left open here.
  Events got = Take();
  // Both die once each, hooks before anything is freed.
  EXPECT_EQ(std::count(got.begin(), got.end(), "c:OnDestroy"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "p:OnDestroy"), 1);
  // Tags are one letter long, so dropping two characters, as in "p:OnDestroy", leaves the bare
  // hook name.
  EXPECT_EQ(got.back().substr(2), "OnDestroy");
  EXPECT_EQ(engine.Root()->ChildCount(), 0);
}

TEST_F(SceneLifecycle, DestroyingParentAndChildInOneFrameDestroysEachOnce) {
  engine::Node* parent = engine.CreateNode("parent");
  engine::Node* child = parent->CreateChild("child");
  AddProbe(parent, "p");
  AddProbe(child, "c");
  engine.Tick(0.02f);
  Take();
  // The child is asked for first, yet the hooks run from the parent down. Both OnDisable calls
  // come before either OnDestroy, and the child's own request does not make it die a second time.
  engine::Destroy(child);
  engine::Destroy(parent);
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"p:Update", "c:Update", "p:OnDisable", "c:OnDisable", "p:OnDestroy",
                            "c:OnDestroy"}));
  EXPECT_EQ(engine.Root()->ChildCount(), 0);
}

TEST_F(SceneLifecycle, OnDestroyMayDestroyOthersAndTheyGoInTheSameFrame) {
  engine::Node* a = engine.CreateNode("a");
  engine::Node* b = engine.CreateNode("b");
  AddProbe(b, "b");
  // Writes nothing to the list, so the expected lines are those of "b" alone. The destruction of
  // "b" is asked for only while "a" is dying, after "b" has had its Start and Update, and is still
  // carried out in that Tick.
  struct Chain : engine::ComponentOf<Chain> {
    engine::Node* next = nullptr;
    void OnDestroy() override { engine::Destroy(next); }
  };
  a->AddComponent<Chain>()->next = b;
  Take();
  engine::Destroy(a);
  engine.Tick(0.02f);
  EXPECT_EQ(engine.Root()->ChildCount(), 0);
  EXPECT_EQ(Take(), (Events{"b:Start", "b:Update", "b:OnDisable", "b:OnDestroy"}));
}

TEST_F(SceneLifecycle, ChildCreatedUnderADyingNodeGoesWithIt) {
  engine::Node* node = engine.CreateNode("n");
  Probe* p = AddProbe(node, "p");
  p->onUpdate = [](Probe& self) { engine::Destroy(self.node()); };
  // Acts at the latest possible moment: the child is made while its parent's OnDestroy is running.
  // A node born there never awakes its components, and the second Tick shows that its own Destroy
  // request leaves nothing behind.
  struct Spawner : engine::ComponentOf<Spawner> {
    Events* events = nullptr;
    void OnDestroy() override {
      engine::Node* late = node()->CreateChild("late");
      late->AddComponent<Probe>(events, "late");
      engine::Destroy(late);  // already going with its parent
    }
  };
  node->AddComponent<Spawner>()->events = &events;
  engine.Tick(0.02f);
  Events got = Take();
  EXPECT_EQ(std::count(got.begin(), got.end(), "late:Awake"), 0);
  EXPECT_EQ(engine.Root()->ChildCount(), 0);
  engine.Tick(0.02f);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SceneLifecycle, RootCannotBeDestroyedOrMoved) {
  engine::LogCapture log;
  engine::Destroy(engine.Root());
  engine.Root()->SetParent(engine.CreateNode("x"));
  engine.Tick(0.02f);
  EXPECT_EQ(engine.Root()->Parent(), nullptr);
  // One error comes from destroying the root and one from moving it. Destroy(nullptr) stands after
  // this count and is only expected to return quietly.
  EXPECT_EQ(log.Errors().size(), 2u);
  engine::Destroy(nullptr);
}

TEST_F(SceneLifecycle, PostedMessagesRunInPostOrderAtTheStartOfTheNextFrame) {
  engine::Node* node = engine.CreateNode("n");
  AddProbe(node, "p");
  Take();
  engine::Engine::Post([this] {
    events.push_back("m1");
    // Posted while messages run: next frame, after everything posted before it.
    engine::Engine::Post([this] { events.push_back("m3"); });
  });
  engine::Engine::Post([this] { events.push_back("m2"); });
  EXPECT_TRUE(Take().empty()) << "messages wait for Tick";

  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"m1", "m2", "p:Start", "p:Update"}));
  // "m3" was queued while "m1" ran in the frame before, so it is ahead of "m4" and runs first.
  engine::Engine::Post([this] { events.push_back("m4"); });
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"m3", "m4", "p:Update"}));
}

TEST_F(SceneLifecycle, PostFromAnotherThreadArrivesOnTheFrame) {
  std::vector<int> got;
  // The thread only posts; the vector is filled by the messages themselves, which run inside Tick
  // on the test's thread, so it needs no lock. Each message holds its own copy of i. Joining
  // before the Tick makes sure all 100 are queued for that one frame.
  std::thread host([&got] {
    for (int i = 0; i < 100; ++i) engine::Engine::Post([&got, i] { got.push_back(i); });
  });
  host.join();
  engine.Tick(0.02f);
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i);
}

TEST_F(SceneLifecycle, ThrowingMessageIsLoggedAndTheFrameGoesOn) {
  engine::LogCapture log;
  // The exception is caught around the single message, so the next one in the queue still runs and
  // the exception's text ends up in the error log.
  engine::Engine::Post([] { throw std::runtime_error("bad answer"); });
  engine::Engine::Post([this] { events.push_back("after"); });
  engine.Tick(0.02f);
  EXPECT_EQ(Take(), (Events{"after"}));
  EXPECT_TRUE(log.Contains("bad answer", engine::LogLevel::Error));
}

TEST_F(SceneLifecycle, FrameCountAndTimeSumTheTicks) {
  EXPECT_EQ(engine.FrameCount(), 0u);
  uint64_t seenInFrame = 0;
  engine.CreateNode("n")->AddComponent<Probe>(&events, "p")->onUpdate = [&](Probe&) {
    seenInFrame = engine.FrameCount();
  };
  engine.Tick(0.5f);
  engine.Tick(0.25f);
  engine::LogCapture log;
  // A negative step still counts as a frame but adds no time: 0.5 + 0.25 + 0 gives 0.75. Update
  // sees 3 in the third frame, so the count goes up before the Updates run.
  engine.Tick(-1.0f);  // taken as 0
  EXPECT_TRUE(log.Contains("taken as 0", engine::LogLevel::Warn));
  EXPECT_EQ(engine.FrameCount(), 3u);
  EXPECT_EQ(seenInFrame, 3u);
  EXPECT_DOUBLE_EQ(engine.Time(), 0.75);
}

TEST(SceneEngine, TeardownRunsDisableAndDestroyHooks) {
  Events events;
  {
    engine::Engine engine;
    engine.CreateNode("n")->AddComponent<Probe>(&events, "p");
    engine::Node* off = engine.CreateNode("off");
    off->SetActive(false);
    off->CreateChild("c")->AddComponent<Probe>(&events, "q");
    engine.Tick(0.02f);
    // Leaves only what teardown writes. The engine is a local of the inner block, so its
    // destructor runs at the closing brace, while the list outside is still alive.
    events.clear();
    EXPECT_EQ(engine::Engine::Current(), &engine);
  }
  // "q" never awoke, so it gets no OnDestroy either.
  EXPECT_EQ(events, (Events{"p:OnDisable", "p:OnDestroy"}));
  EXPECT_EQ(engine::Engine::Current(), nullptr);
}

// --- singleton slot --------------------------------------------------------------------------------

class Manager : public engine::SingletonBehaviour<Manager> {
 public:
  // Tells instances apart, and shows whether a copy took over the values of its original.
  int id = 0;
};

// Reads the slot from its own Awake: tells whether the slot is set before Awakes run.
class Reader : public engine::ComponentOf<Reader> {
 public:
  Manager* seen = nullptr;

 protected:
  void Awake() override { seen = Manager::Instance(); }
};

TEST(SceneSingleton, FirstInstanceClaimsLaterOneLeavesItDestroyClearsIt) {
  engine::Engine engine;
  EXPECT_EQ(Manager::Instance(), nullptr);

  engine::Node* a = engine.CreateNode("a");
  Manager* first = a->AddComponent<Manager>();
  first->id = 1;
  EXPECT_EQ(Manager::Instance(), first);

  engine::Node* b = engine.CreateNode("b");
  Manager* second = b->AddComponent<Manager>();
  second->id = 2;
  EXPECT_EQ(Manager::Instance(), first) << "a later instance must leave the slot alone";

  // The slot is cleared only when the instance that holds it goes. The second one never held it,
  // so its destruction changes nothing.
  engine::Destroy(b);
  engine.Tick(0.02f);
  EXPECT_EQ(Manager::Instance(), first) << "destroying the other one keeps the slot";

  engine::Destroy(a);
  EXPECT_EQ(Manager::Instance(), first) << "still alive until the end of the frame";
  engine.Tick(0.02f);
  EXPECT_EQ(Manager::Instance(), nullptr);

  // Nothing is created on demand, and a new instance can claim the free slot again.
  EXPECT_EQ(Manager::Instance(), nullptr);
  Manager* third = engine.CreateNode("c")->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), third);
}

TEST(SceneSingleton, SlotIsClaimedWhenTheInstanceExistsNotInItsAwake) {
  engine::Engine engine;
  engine::Node* node = engine.CreateNode("managers");
  // Holds back every Awake until both components exist, so that the reader can awake first and
  // still have a manager to find.
  node->SetActive(false);
  Reader* reader = node->AddComponent<Reader>();
  Manager* manager = node->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), manager) << "claimed although it has not awoken";
  // The reader awakes first (it was added first) and must already find the manager.
  node->SetActive(true);
  EXPECT_EQ(reader->seen, manager);
}

TEST(SceneSingleton, CopyOfTheHolderDoesNotTakeTheSlot) {
  engine::Engine engine;
  engine::Node* holder = engine.CreateNode("holder");
  Manager* original = holder->AddComponent<Manager>();
  original->id = 7;
  // The copy takes over the id but does not claim the slot, and destroying it must not clear the
  // slot that the original still holds.
  engine::Node* copy = engine::Instantiate(*holder, nullptr);
  Manager* copied = copy->GetComponent<Manager>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->id, 7);
  EXPECT_EQ(Manager::Instance(), original);
  engine::Destroy(copy);
  engine.Tick(0.02f);
  EXPECT_EQ(Manager::Instance(), original);
}

TEST(SceneSingleton, EngineTeardownClearsTheSlot) {
  {
    engine::Engine engine;
    engine.CreateNode("m")->AddComponent<Manager>();
    ASSERT_NE(Manager::Instance(), nullptr);
  }
  // The slot can be read without an engine, so a pointer left in it would lead to freed memory and
  // keep the next engine's manager from claiming it.
  EXPECT_EQ(Manager::Instance(), nullptr);
}

}  // namespace
