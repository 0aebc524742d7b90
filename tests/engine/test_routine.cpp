// Routines: game-time waits, states, stopping (by hand and by the node going away), nesting,
// DelayInvoke, and the cases where a routine pulls the rug from under itself.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/routine.h"
#include "support/require.h"

namespace {

using engine::Routine;
using engine::RoutineHandle;
using engine::RoutineState;

// A component with no behaviour of its own, used to own the routines under test. The handle lets a
// routine stop itself.
class Host : public engine::ComponentOf<Host> {
 public:
  RoutineHandle self;
};

// Sets *alive while the coroutine frame that holds it exists: proves frames are freed on stop.
struct FrameGuard {
  explicit FrameGuard(bool* flag) : alive(flag) { *alive = true; }
  // A copy's destructor would clear the flag while the original guard, and the coroutine frame
  // around it, still existed.
  FrameGuard(const FrameGuard&) = delete;
  FrameGuard& operator=(const FrameGuard&) = delete;
  ~FrameGuard() { *alive = false; }
  bool* alive;
};

class RoutineTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so the engine must come before the node it
  // creates, and the node before its component.
  engine::Engine engine;
  engine::Node* node = engine.CreateNode("customer");
  Host* host = node->AddComponent<Host>();

  // Ticks until `done` or `limit` frames; returns the frame in which it became true (0: never).
  uint64_t TickUntil(const bool& done, float dt, int limit = 100) {
    // The flag is a reference because the routine changes it from inside Tick. The limit ends the
    // loop for a wait that never finishes, and that case reports 0.
    for (int i = 0; i < limit && !done; ++i) engine.Tick(dt);
    return done ? engine.FrameCount() : 0;
  }
};

// The flag is written after a suspension, so whatever it points to must outlive the routine, not
// just the call that starts it.
Routine WaitThenMark(float seconds, bool* done) {
  co_await engine::Wait(seconds);
  *done = true;
}

struct WaitCase {
  float seconds;
  float dt;
  // Counted from 1, as FrameCount reads after the first Tick; 0 means the wait never ends within
  // the tick limit.
  uint64_t frame;
};

class RoutineWait : public RoutineTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(RoutineWait, ResumesAtTheFirstFrameWhoseTimeReachesTheWait) {
  const WaitCase c = GetParam();
  bool done = false;
  host->StartRoutine(WaitThenMark(c.seconds, &done));
  // Starting runs the body only to its first co_await, so even a zero or negative wait has not
  // finished here.
  EXPECT_FALSE(done);
  EXPECT_EQ(TickUntil(done, c.dt), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    GameTime, RoutineWait,
    ::testing::Values(WaitCase{0.05f, 0.02f, 3},  // 0.02, 0.04 are short, 0.06 reaches it
                      WaitCase{0.0f, 0.02f, 1},   // zero still waits for the next frame
                      WaitCase{0.0f, 0.0f, 1},    // even with no time passing
                      WaitCase{0.5f, 0.25f, 2},   // exactly reached counts
                      WaitCase{0.04f, 0.02f, 2},
                      WaitCase{0.3f, 1.0f, 1},    // one long frame covers it
                      WaitCase{-1.0f, 0.02f, 1},  // a negative wait is a zero wait
                      WaitCase{1.0f, 0.0f, 0}));  // frames without time never end a wait

// Waits follow game time, not frames: what a wait overshoots goes to the next wait, and waits that
// the frame's time already covers run in that frame. Each case lists the routine's waits (nullopt:
// NextFrame) and the frame in which each of them ends. Frame times are exact in binary.
struct CarryCase {
  const char* what;
  std::vector<std::optional<float>> waits;
  float dt;
  // One entry for each wait, in the same order.
  std::vector<uint64_t> frames;
  bool nested = false;  // each wait inside a routine the caller awaits
};

Routine OneWait(std::optional<float> wait) {
  if (wait) {
    co_await engine::Wait(*wait);
  } else {
    co_await engine::NextFrame();
  }
}

// The case is taken by value so that the coroutine frame holds its own copy of the waits. A
// reference parameter would stay a reference across suspensions and depend on the caller's object.
Routine WaitInTurn(engine::Engine* e, CarryCase c, std::vector<uint64_t>* ended) {
  for (const std::optional<float>& wait : c.waits) {
    if (c.nested) {
      co_await OneWait(wait);
    } else if (wait) {
      co_await engine::Wait(*wait);
    } else {
      co_await engine::NextFrame();
    }
    ended->push_back(e->FrameCount());
  }
}

TEST(RoutineCarry, WaitsEndWhenTheirGameTimeHasPassed) {
  // In the first case the waits fall due at 0.375, 0.75, 1.125 and 1.5 s, and frames of 0.25 s
  // reach those times in frames 2, 3, 5 and 6. In the nested case the first wait ends in frame 2
  // with 0.125 s over, which exactly pays for both 0.0625 s waits, so all three end in frame 2.
  const std::vector<CarryCase> cases = {
      {"the surplus of a wait counts toward the next", {0.375f, 0.375f, 0.375f, 0.375f}, 0.25f, {2, 3, 5, 6}},
      {"waits shorter than the frame all end in it", {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f}, 0.25f,
       {1, 1, 1, 1, 2}},
      {"the eating bar's steps at the window's longest frame", std::vector<std::optional<float>>(10, 0.05f), 0.25f,
       {1, 1, 1, 1, 1, 2, 2, 2, 2, 2}},
      {"an exact fit leaves nothing over", {0.25f, 0.25f, 0.25f}, 0.25f, {1, 2, 3}},
      {"a short frame still ends one wait at a time", {0.25f, 0.25f}, 0.125f, {2, 4}},
      {"NextFrame waits for the next frame and drops the surplus", {0.125f, std::nullopt, 0.125f}, 0.25f, {1, 2, 3}},
      {"Wait(0) is a frame wait, not an instant one", {0.125f, 0.0f, 0.125f}, 0.25f, {1, 2, 3}},
      {"a wait inside a nested routine carries the same way", {0.375f, 0.0625f, 0.0625f}, 0.25f, {2, 2, 2}, true},
  };
  for (const CarryCase& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine engine;
    Host* host = engine.CreateNode("customer")->AddComponent<Host>();
    std::vector<uint64_t> ended;
    host->StartRoutine(WaitInTurn(&engine, c, &ended));
    // Stops once every wait has ended; the cap of 20 frames turns a wait that never ends into a
    // failed comparison instead of a hang.
    for (int i = 0; i < 20 && ended.size() < c.waits.size(); ++i) engine.Tick(c.dt);
    EXPECT_EQ(ended, c.frames);
  }
}

TEST(RoutineCarry, TwentyStepsOfASecondTakeASecondAtAnyFrameRate) {
  for (int fps : {4, 10, 30, 60, 120}) {
    SCOPED_TRACE(std::to_string(fps) + " fps");
    engine::Engine engine;
    Host* host = engine.CreateNode("customer")->AddComponent<Host>();
    bool done = false;
    // The lambda takes the flag as a parameter, not a capture. The closure is a temporary that
    // dies at the end of this statement, while parameters are copied into the coroutine frame and
    // stay valid after a suspension.
    host->StartRoutine([](bool* flag) -> Routine {
      // At 4 fps one 0.25 s frame covers five steps. If each step took a frame of its own, the
      // twenty would last 5 s instead of 1 s.
      for (int i = 0; i < 20; ++i) co_await engine::Wait(0.05f);
      *flag = true;
    }(&done));
    const float dt = 1.0f / static_cast<float>(fps);
    while (!done && engine.FrameCount() < 1000) engine.Tick(dt);
    // The small slack absorbs float rounding in the summed waits and frame times. The upper bound
    // allows the routine to finish less than one frame late.
    EXPECT_GE(engine.Time(), 1.0 - 1e-4);
    EXPECT_LT(engine.Time(), 1.0 + dt);
  }
}

// A giant frame runs a bounded number of one routine's waits, says so once, and does not leave the
// routine behind for the frames after it.
TEST(RoutineCarry, AGiantFrameRunsABoundedNumberOfWaits) {
  engine::LogCapture log;
  engine::Engine engine;
  Host* host = engine.CreateNode("customer")->AddComponent<Host>();
  int steps = 0;
  host->StartRoutine([](int* count) -> Routine {
    for (;;) {
      co_await engine::Wait(0.001f);
      ++*count;
    }
  }(&steps));
  // 100 s owes about 100,000 waits of 0.001 s, so the count stops at the per-frame limit and not
  // because the waits ran out.
  engine.Tick(100.0f);
  EXPECT_EQ(steps, engine::kMaxRoutineStepsPerFrame);
  EXPECT_TRUE(log.Contains("owed more than", engine::LogLevel::Warn));
  // Clears the first warning so that the check after the next Tick sees only what that Tick
  // logged.
  engine::Log::ClearCaptured();
  engine.Tick(100.0f);
  EXPECT_EQ(steps, 2 * engine::kMaxRoutineStepsPerFrame);
  EXPECT_FALSE(log.Contains("owed more than")) << "said once per routine";
  // Enough for one 0.001 s wait but not two, so exactly one more step shows that no debt is left
  // from the giant frames.
  engine.Tick(0.0015f);
  EXPECT_EQ(steps, 2 * engine::kMaxRoutineStepsPerFrame + 1) << "the rest of the giant frame was dropped";
}

TEST_F(RoutineTest, WaitBegunDuringAFrameCountsFromTheNextOne) {
  struct Starter : engine::ComponentOf<Starter> {
    bool* done = nullptr;
    bool started = false;
    void Update(float) override {
      // The new routine is suspended at its wait when StartRoutine returns, so IsRunning is true
      // and later updates do not start another.
      if (!started) started = StartRoutine(WaitThenMark(0.0f, done)).IsRunning();
    }
  };
  bool done = false;
  node->AddComponent<Starter>()->done = &done;
  engine.Tick(0.02f);  // started in Update of frame 1
  EXPECT_FALSE(done) << "a wait must not end in the frame it began";
  engine.Tick(0.02f);
  EXPECT_TRUE(done);
}

TEST_F(RoutineTest, RunsToTheFirstAwaitAtOnceThenOneStepPerFrame) {
  std::vector<uint64_t> steps;
  auto body = [](engine::Engine* e, std::vector<uint64_t>* out) -> Routine {
    out->push_back(e->FrameCount());
    for (int i = 0; i < 3; ++i) {
      co_await engine::NextFrame();
      out->push_back(e->FrameCount());
    }
  };
  RoutineHandle handle = host->StartRoutine(body(&engine, &steps));
  // The entry 0 comes from before any Tick: StartRoutine itself ran the body up to its first
  // await.
  EXPECT_EQ(steps, (std::vector<uint64_t>{0}));
  // Three ticks finish the loop; the other two show that a finished routine is not resumed.
  for (int i = 0; i < 5; ++i) engine.Tick(0.02f);
  EXPECT_EQ(steps, (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(handle.State(), RoutineState::Done);
}

TEST_F(RoutineTest, StatesRunningDoneCancelled) {
  bool done = false;
  RoutineHandle finishing = host->StartRoutine(WaitThenMark(0.01f, &done));
  RoutineHandle stopped = host->StartRoutine(WaitThenMark(0.01f, &done));
  RoutineHandle instant = host->StartRoutine([]() -> Routine { co_return; }());
  EXPECT_EQ(finishing.State(), RoutineState::Running);
  EXPECT_EQ(instant.State(), RoutineState::Done) << "a routine that returns has ended";
  // The instant routine ended inside StartRoutine, so only the two waiting ones count.
  EXPECT_EQ(engine.RunningRoutineCount(), 2);

  host->StopRoutine(stopped);
  EXPECT_EQ(stopped.State(), RoutineState::Cancelled);
  host->StopRoutine(stopped);  // again: ignored
  // An empty handle names no routine, and stopping it leaves the running one alone.
  host->StopRoutine(RoutineHandle{});
  engine.Tick(0.02f);
  EXPECT_EQ(finishing.State(), RoutineState::Done);
  EXPECT_EQ(stopped.State(), RoutineState::Cancelled);
  EXPECT_EQ(engine.RunningRoutineCount(), 0);
  // An empty handle reads as Cancelled, so State can be asked without checking Valid first.
  EXPECT_EQ(RoutineHandle{}.State(), RoutineState::Cancelled);
}

// Every way a routine's owner can stop it; each must cancel it and free its frame at once.
struct StopCase {
  const char* what;
  std::function<void(engine::Node* node, engine::Node* parent, Host* host, RoutineHandle h)> stop;
  // Set for the ways that use Destroy, which takes effect during the next Tick. After that Tick
  // the node and host pointers dangle, so the part that revives them is skipped.
  bool needsTick;
};

TEST(RoutineStop, EveryWayOfStoppingCancelsAndFreesTheFrame) {
  const std::vector<StopCase> cases = {
      {"StopRoutine", [](auto*, auto*, Host* h, RoutineHandle r) { h->StopRoutine(r); }, false},
      {"StopAllRoutines", [](auto*, auto*, Host* h, RoutineHandle) { h->StopAllRoutines(); }, false},
      {"node inactive", [](engine::Node* n, auto*, auto*, auto) { n->SetActive(false); }, false},
      {"parent inactive", [](auto*, engine::Node* p, auto*, auto) { p->SetActive(false); }, false},
      {"component disabled", [](auto*, auto*, Host* h, auto) { h->SetEnabled(false); }, false},
      {"moved under an inactive node",
       [](engine::Node* n, auto*, auto*, auto) {
         engine::Node* off = n->GetEngine()->CreateNode("off");
         // The new parent is already inactive before the move, so the change of parent is the only
         // thing that can stop the routine.
         off->SetActive(false);
         n->SetParent(off);
       },
       false},
      {"node destroyed", [](engine::Node* n, auto*, auto*, auto) { engine::Destroy(n); }, true},
      {"parent destroyed", [](auto*, engine::Node* p, auto*, auto) { engine::Destroy(p); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Engine engine;
    engine::Node* parent = engine.CreateNode("parent");
    engine::Node* node = parent->CreateChild("node");
    Host* host = node->AddComponent<Host>();
    bool frameAlive = false;
    int steps = 0;
    auto body = [](bool* alive, int* count) -> Routine {
      // The guard is a local of the coroutine, so its destructor runs only when the routine ends
      // or its frame is destroyed.
      FrameGuard guard(alive);
      for (;;) {
        ++*count;
        co_await engine::NextFrame();
      }
    };
    RoutineHandle handle = host->StartRoutine(body(&frameAlive, &steps));
    engine.Tick(0.02f);
    // One step ran inside StartRoutine and one in the Tick.
    ASSERT_EQ(steps, 2);
    ASSERT_TRUE(frameAlive);

    c.stop(node, parent, host, handle);
    if (c.needsTick) engine.Tick(0.02f);
    EXPECT_EQ(handle.State(), RoutineState::Cancelled);
    EXPECT_FALSE(frameAlive) << "the coroutine frame must be freed";
    const int stepsAtStop = steps;

    if (!c.needsTick) {
      // Coming back does not bring the routine back.
      node->SetParent(parent);
      // All the reversible ways of stopping are undone together, so the same code serves each
      // case; a call that undoes nothing changes nothing.
      parent->SetActive(true);
      node->SetActive(true);
      host->SetEnabled(true);
      for (int i = 0; i < 3; ++i) engine.Tick(0.02f);
      EXPECT_EQ(steps, stepsAtStop);
    }
    EXPECT_EQ(engine.RunningRoutineCount(), 0);
  }
}

TEST_F(RoutineTest, StartOnInactiveOrDisabledComponentIsRefused) {
  engine::LogCapture log;
  bool alive = false;
  auto body = [](bool* flag) -> Routine {
    FrameGuard guard(flag);
    co_await engine::NextFrame();
  };
  node->SetActive(false);
  RoutineHandle refused = host->StartRoutine(body(&alive));
  EXPECT_FALSE(refused.Valid());
  EXPECT_EQ(refused.State(), RoutineState::Cancelled);
  // The guard would have set this flag if the body had run and were still suspended, so false
  // means that no frame was left behind by the refusal.
  EXPECT_FALSE(alive);
  node->SetActive(true);
  // The node is active again here, so the disabled component is the only reason left to refuse.
  host->SetEnabled(false);
  EXPECT_FALSE(host->StartRoutine(body(&alive)).Valid());
  EXPECT_TRUE(log.Contains("StartRoutine refused", engine::LogLevel::Warn));
}

TEST_F(RoutineTest, RoutineMayStartInAwake) {
  struct Eager : engine::ComponentOf<Eager> {
    bool done = false;
    // The node is already active, so Awake runs inside AddComponent and the zero wait is pending
    // before the first Tick. The flag is a member, so it lives as long as the component that owns
    // the routine.
    void Awake() override { StartRoutine(WaitThenMark(0.0f, &done)); }
  };
  Eager* eager = node->AddComponent<Eager>();
  engine.Tick(0.02f);
  EXPECT_TRUE(eager->done);
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnNodeFinishesItsStepThenIsFreed) {
  bool alive = false;
  bool ranAfter = false;
  bool resumedAgain = false;
  auto body = [](engine::Node* n, bool* flag, bool* after, bool* again) -> Routine {
    FrameGuard guard(flag);
    co_await engine::NextFrame();
    n->SetActive(false);  // stops this very routine
    *after = true;        // the current step still runs to its co_await
    co_await engine::NextFrame();
    *again = true;
  };
  RoutineHandle h = host->StartRoutine(body(node, &alive, &ranAfter, &resumedAgain));
  engine.Tick(0.02f);
  EXPECT_TRUE(ranAfter);
  // The frame goes away within the same Tick, once the body reaches its second co_await. Freeing
  // it at SetActive would have destroyed the locals of code that was still running.
  EXPECT_FALSE(alive);
  EXPECT_EQ(h.State(), RoutineState::Cancelled);
  node->SetActive(true);
  engine.Tick(0.02f);
  EXPECT_FALSE(resumedAgain);
}

TEST_F(RoutineTest, RoutineThatStopsItselfIsFreedAtItsNextSuspension) {
  bool alive = false;
  auto body = [](Host* h, bool* flag) -> Routine {
    FrameGuard guard(flag);
    co_await engine::NextFrame();
    // The handle is stored only after StartRoutine returns, so the body has to suspend once before
    // reading it. Before that first await it would still be empty.
    h->StopRoutine(h->self);
    co_await engine::Wait(10.0f);
  };
  host->self = host->StartRoutine(body(host, &alive));
  engine.Tick(0.02f);
  EXPECT_FALSE(alive);
  EXPECT_EQ(host->self.State(), RoutineState::Cancelled);
}

TEST_F(RoutineTest, RoutineThatDestroysItsOwnNodeIsStoppedAtFrameEnd) {
  bool alive = false;
  int steps = 0;
  auto body = [](engine::Node* n, bool* flag, int* count) -> Routine {
    FrameGuard guard(flag);
    co_await engine::NextFrame();
    ++*count;
    // Destruction is deferred to the end of the frame, so the body can go on using its locals and
    // suspend normally. The step after the next await never runs, because the node and its
    // component are gone by then.
    engine::Destroy(n);
    co_await engine::NextFrame();
    ++*count;
  };
  RoutineHandle h = host->StartRoutine(body(node, &alive, &steps));
  engine.Tick(0.02f);
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(alive);
  EXPECT_EQ(h.State(), RoutineState::Cancelled) << "the handle outlives the component";
  EXPECT_EQ(engine.Find("customer"), nullptr);
  engine.Tick(0.02f);
  EXPECT_EQ(steps, 1);
}

TEST_F(RoutineTest, RoutineThatEndsTheFrameOfAnotherOfTheSameComponent) {
  bool otherAlive = false;
  auto sleeper = [](bool* flag) -> Routine {
    FrameGuard guard(flag);
    co_await engine::Wait(100.0f);
  };
  auto stopper = [](Host* h) -> Routine {
    co_await engine::NextFrame();
    // Called while the engine is resuming this component's routines, so the set of routines
    // changes in the middle of that pass. The sleeper started later and has not had its turn in
    // this frame.
    h->StopAllRoutines();  // itself included
    co_await engine::NextFrame();
    ADD_FAILURE() << "stopped routine resumed";
  };
  host->StartRoutine(stopper(host));
  host->StartRoutine(sleeper(&otherAlive));
  engine.Tick(0.02f);
  engine.Tick(0.02f);
  EXPECT_FALSE(otherAlive);
  EXPECT_EQ(engine.RunningRoutineCount(), 0);
}

TEST_F(RoutineTest, ResumedInStartOrderAndNewOnesWaitForTheirOwnTurn) {
  std::vector<std::string> order;
  // The name is taken by value so that the coroutine frame owns the string; the loop reads it
  // again after each suspension.
  auto named = [](std::vector<std::string>* out, std::string name) -> Routine {
    for (int i = 0; i < 2; ++i) {
      co_await engine::NextFrame();
      out->push_back(name);
    }
  };
  auto spawner = [](Host* h, std::vector<std::string>* out, auto make) -> Routine {
    co_await engine::NextFrame();
    out->push_back("spawner");
    // The new routine runs to its first await at once, which records nothing. Its NextFrame then
    // counts from this frame, so "late" first appears in the following one.
    h->StartRoutine(make(out, "late"));
  };
  host->StartRoutine(named(&order, "a"));
  host->StartRoutine(spawner(host, &order, named));
  host->StartRoutine(named(&order, "b"));
  engine.Tick(0.02f);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "spawner", "b"}));
  order.clear();
  engine.Tick(0.02f);
  // The spawner has finished, and "late" comes last because it was started after "b".
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "late"}));
}

TEST_F(RoutineTest, NestedRoutineRunsInsideItsCaller) {
  std::vector<std::string> trace;
  auto walk = [](std::vector<std::string>* out) -> Routine {
    out->push_back("walk start");
    co_await engine::Wait(0.05f);
    out->push_back("walk end");
  };
  // The walker is passed by value and kept in this coroutine's frame, so it can be called again
  // after the first walk has suspended and resumed.
  auto visit = [](std::vector<std::string>* out, auto walker) -> Routine {
    out->push_back("visit");
    co_await walker(out);
    out->push_back("order");
    co_await walker(out);
    out->push_back("leave");
  };
  RoutineHandle h = host->StartRoutine(visit(&trace, walk));
  EXPECT_EQ(trace, (std::vector<std::string>{"visit", "walk start"}));
  // Frame 3 brings the time to 0.06 s, which ends the 0.05 s walk. The caller then carries on in
  // that same frame and enters the second walk without waiting for another Tick.
  for (int i = 0; i < 3; ++i) engine.Tick(0.02f);
  EXPECT_EQ(trace, (std::vector<std::string>{"visit", "walk start", "walk end", "order", "walk start"}));
  EXPECT_EQ(h.State(), RoutineState::Running);
  // The second walk starts with about 0.01 s already paid, so three more frames of 0.02 s are more
  // than enough.
  for (int i = 0; i < 3; ++i) engine.Tick(0.02f);
  EXPECT_EQ(trace.back(), "leave");
  EXPECT_EQ(h.State(), RoutineState::Done);
}

TEST_F(RoutineTest, StoppingTheCallerFreesTheNestedRoutineToo) {
  bool innerAlive = false;
  bool outerAlive = false;
  auto inner = [](bool* flag) -> Routine {
    FrameGuard guard(flag);
    co_await engine::Wait(10.0f);
  };
  auto outer = [](bool* flag, bool* innerFlag, auto in) -> Routine {
    FrameGuard guard(flag);
    // The inner Routine is a temporary that lives in this coroutine's frame until the await
    // completes, so destroying the outer frame has to release the inner one as well.
    co_await in(innerFlag);
  };
  RoutineHandle h = host->StartRoutine(outer(&outerAlive, &innerAlive, inner));
  engine.Tick(0.02f);
  ASSERT_TRUE(innerAlive);
  node->SetActive(false);
  EXPECT_FALSE(innerAlive);
  EXPECT_FALSE(outerAlive);
  EXPECT_EQ(h.State(), RoutineState::Cancelled);
}

TEST_F(RoutineTest, DelayInvokeRunsTheActionAfterTheDelay) {
  int calls = 0;
  RoutineHandle h = host->StartRoutine(engine::DelayInvoke([&calls] { ++calls; }, 0.1f));
  // Four frames of 0.025 s add up to the 0.1 s delay, and reaching it exactly counts.
  for (int i = 0; i < 4; ++i) engine.Tick(0.025f);
  EXPECT_EQ(calls, 1) << "0.1 s reached in frame 4";
  EXPECT_EQ(h.State(), RoutineState::Done);

  RoutineHandle empty = host->StartRoutine(engine::DelayInvoke({}, 0.0f));
  engine.Tick(0.02f);
  EXPECT_EQ(empty.State(), RoutineState::Done) << "an empty action just ends";

  RoutineHandle stopped = host->StartRoutine(engine::DelayInvoke([&calls] { ++calls; }, 0.05f));
  engine.Tick(0.02f);
  node->SetActive(false);
  node->SetActive(true);
  // Five more frames give 0.1 s, well past the 0.05 s delay, so a surviving routine would have
  // raised the count to 2.
  for (int i = 0; i < 5; ++i) engine.Tick(0.02f);
  EXPECT_EQ(calls, 1) << "a stopped DelayInvoke never fires";
  EXPECT_EQ(stopped.State(), RoutineState::Cancelled);
}

TEST_F(RoutineTest, ExceptionEndsTheRoutineWithALogLine) {
  engine::LogCapture log;
  auto body = []() -> Routine {
    co_await engine::NextFrame();
    throw std::runtime_error("dish missing");
  };
  RoutineHandle h = host->StartRoutine(body());
  engine.Tick(0.02f);
  // The exception does not escape from Tick. The routine counts as ended by itself, so its state
  // is Done and not Cancelled.
  EXPECT_EQ(h.State(), RoutineState::Done);
  EXPECT_TRUE(log.Contains("dish missing", engine::LogLevel::Error));
}

TEST(RoutineEngine, TeardownFreesSuspendedFrames) {
  bool alive = false;
  // Declared outside the block so that it outlives the engine; its state is read after the engine
  // is gone.
  RoutineHandle h;
  {
    engine::Engine engine;
    Host* host = engine.CreateNode("n")->AddComponent<Host>();
    h = host->StartRoutine([](bool* flag) -> Routine {
      FrameGuard guard(flag);
      co_await engine::Wait(100.0f);
    }(&alive));
    engine.Tick(0.02f);
    ASSERT_TRUE(alive);
  }
  EXPECT_FALSE(alive);
  EXPECT_EQ(h.State(), RoutineState::Cancelled);
}

// Same script, same dt sequence: the same trace, twice. Catches any order that depends on
// addresses, hashing or a clock.
TEST(RoutineEngine, SameInputsGiveTheSameRun) {
  auto run = [] {
    std::vector<std::string> trace;
    engine::Engine engine;
    std::vector<Host*> hosts;
    for (int i = 0; i < 6; ++i) hosts.push_back(engine.CreateNode(Numbered("n", i))->AddComponent<Host>());
    auto worker = [](std::vector<std::string>* out, engine::Engine* e, int id) -> Routine {
      for (int step = 0; step < 4; ++step) {
        // The remainder picks waits of 0 to 0.04 s that differ between workers and steps. Worker 1
        // waits 0.02, 0, 0.03 and then 0.01 s, so the order of entries mixes the ids.
        co_await engine::Wait(0.01f * static_cast<float>((id * 7 + step * 3) % 5));
        out->push_back(std::to_string(id) + "@" + std::to_string(e->FrameCount()));
      }
    };
    for (int i = 0; i < 6; ++i) hosts[static_cast<size_t>(i)]->StartRoutine(worker(&trace, &engine, i));
    // Uneven frame times, used in rotation, make surplus time carry over differently from frame to
    // frame.
    const float dts[] = {0.016f, 0.033f, 0.007f, 0.02f};
    for (int f = 0; f < 20; ++f) {
      // One host is destroyed partway through, so the runs also have to agree on how its removal
      // affects the others.
      if (f == 5) engine::Destroy(hosts[2]->node());
      engine.Tick(dts[f % 4]);
    }
    return trace;
  };
  const auto first = run();
  EXPECT_EQ(first, run());
  // Two empty traces would also be equal. Six workers with four steps each can give at most 24
  // entries, so more than 12 shows that real work was compared.
  EXPECT_GT(first.size(), 12u);
}

}  // namespace
