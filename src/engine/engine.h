#pragma once
// The engine: owns the scene tree and runs the frame loop. One Engine exists at a time
// (Engine::Current()); tests make a fresh one each.
//
// Tick(dt) runs one frame, always in this order:
//   0. Clock::Advance(dt); Time() += dt; FrameCount() += 1; the HTTP client advances its
//      transfers, so answers that came in show from this frame's game work on
//   1. host messages: everything Post()ed before this phase began, in post order
//   2. Start of components that became active and enabled and have not started (components added
//      by a Start in this phase start in this phase too)
//   3. Update(dt) of active, enabled, started components in creation order; components added during
//      this phase wait for the next frame
//   4. routines whose wait is over, in the order they were started; each runs as many of its
//      waits as this frame's time covers (at most kMaxRoutineStepsPerFrame), see routine.h
//   5. destruction of the nodes Destroy()ed during the frame: OnDisable, OnDestroy, then freed
//   6. end of frame: the callbacks added with AddEndOfFrame, in the order they were added. The
//      frame's game work is over (InFrame() is false from here on) and nothing is drawn yet: this
//      is where work that a frame may ask for many times is done once (the player record is
//      written here). A callback added or removed during this phase takes effect next frame.
// The loop reads no clock and draws no random number, so the same inputs give the same run.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_set>
#include <vector>

#include "engine/http.h"
#include "engine/node.h"
#include "engine/routine.h"

namespace engine {

class Engine {
 public:
  Engine();
  // Stops every routine, runs OnDisable/OnDestroy over the whole tree, then frees it.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // The top of the tree; scenes hang below it. It is always active and cannot be destroyed.
  Node* Root() const { return _root.get(); }
  // A new, active node under `parent` (the root when null), last in child order.
  Node* CreateNode(std::string name, Node* parent = nullptr);
  // Root()->Find(path).
  Node* Find(std::string_view path) const;

  // One frame; dt in seconds (negative or not finite: logged and taken as 0).
  void Tick(float dt);

  // True during phases 1 to 5 of a Tick: the frame's game work. Work asked for now can wait for
  // the end of the frame; asked for outside (start-up, between frames, phase 6) it is done at once.
  bool InFrame() const { return _inFrame; }
  // True once a frame has run and until the next one begins: where the window and the headless
  // player hand over taps, clicks and typing. Work asked for now can wait for the next frame's end.
  bool BetweenFrames() const { return !_ticking && _frameCount > 0; }

  // Adds a callback to phase 6 of every Tick until it is removed; the id removes it. Ids are never
  // reused, and removing an unknown id does nothing.
  using EndOfFrameId = uint64_t;
  EndOfFrameId AddEndOfFrame(std::function<void()> callback);
  void RemoveEndOfFrame(EndOfFrameId id);

  // Queues `message` for phase 1 of the next Tick of the current engine. Safe from any thread,
  // which is how the host app's callbacks come in. Dropped (logged) when no engine exists.
  static void Post(std::function<void()> message);

  // The HTTP client every request of this engine goes through: WebHttpClient, made on first use,
  // unless one was set (a test's fake). Setting one drops the previous client, aborting whatever
  // it still ran.
  HttpClient& Http();
  void SetHttp(std::unique_ptr<HttpClient> client);

  // Frames ticked so far; inside a Tick, the number of that frame (the first is 1).
  uint64_t FrameCount() const { return _frameCount; }
  // Game seconds: the sum of every dt handed to Tick.
  double Time() const { return _time; }
  // Routines started and neither done nor stopped.
  int RunningRoutineCount() const;

 private:
  friend class Node;
  friend class Component;
  friend void Destroy(Node* node);
  friend Node* Instantiate(const Node& templ, Node* parent);

  void Register(Component* component);
  void QueueStart(Component* component);
  void QueueDestroy(Node* node);

  RoutineHandle StartRoutineFor(Component* owner, Routine routine);
  void StopRoutine(detail::RoutineControl& control);
  void StopRoutinesOf(const Component* owner);
  // Resumes the routine's innermost frame and frees the frame if it ended or was stopped.
  void Resume(detail::RoutineControl& control);

  void RunMessages();
  void RunStarts();
  void RunUpdates(float dt);
  void RunRoutines(float dt);
  void RunDestruction();
  void RunEndOfFrame();
  // OnDisable + OnDestroy over a subtree, then marks its components dead.
  void TearDown(Node& node);

  std::unique_ptr<Node> _root;
  std::vector<Component*> _components;  // creation order
  // The Update phase's list: _components less those whose class turned out to have no Update of
  // its own, so a frame does not visit every picture and label. One component of a class that
  // runs the base Update tells for the whole class, including the copies in hidden views and
  // templates that never run.
  std::vector<Component*> _updates;
  std::unordered_set<std::type_index> _withoutUpdate;
  std::vector<Component*> _startQueue;
  std::vector<Component*> _startBatch;
  std::vector<std::shared_ptr<detail::RoutineControl>> _routines;  // start order
  std::vector<Node*> _destroyQueue;
  std::vector<Node*> _destroyBatch;
  std::vector<Component*> _teardownScratch;
  std::vector<Node*> _destroyStack;

  struct EndOfFrameCallback {
    EndOfFrameId id;
    std::function<void()> callback;
  };
  std::vector<EndOfFrameCallback> _endOfFrame;  // in the order added
  EndOfFrameId _nextEndOfFrameId = 1;

  std::mutex _postMutex;
  std::vector<std::function<void()>> _posted;
  std::vector<std::function<void()>> _postBatch;

  std::unique_ptr<HttpClient> _http;

  uint64_t _frameCount = 0;
  uint64_t _nextOrder = 0;
  double _time = 0.0;
  bool _componentsDead = false;  // some entry of _components is dead and waits for compaction
  bool _shuttingDown = false;
  bool _ticking = false;
  bool _inFrame = false;  // phases 1 to 5
};

}  // namespace engine
