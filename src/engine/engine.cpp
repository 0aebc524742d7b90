#include "engine/engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <string>
#include <typeinfo>
#include <utility>

#include "engine/clock.h"
#include "engine/log.h"

namespace engine {

namespace {

std::atomic<Engine*> g_current{nullptr};

}  // namespace

Engine::Engine() : _root(new Node(this, "root")) {
  _root->_activeInHierarchy = true;
  Engine* expected = nullptr;
  if (!g_current.compare_exchange_strong(expected, this)) {
    Log::Error("a second Engine was created while one exists; the new one becomes current");
    g_current.store(this);
  }
}

Engine::~Engine() {
  _shuttingDown = true;
  for (auto& control : _routines) StopRoutine(*control);
  TearDown(*_root);
  for (Component* c : _components) c->_dead = true;
  _startQueue.clear();
  _components.clear();
  _updates.clear();
  _destroyQueue.clear();
  _root.reset();
  _routines.clear();
  Engine* expected = this;
  g_current.compare_exchange_strong(expected, nullptr);
}

Engine* Engine::Current() { return g_current.load(); }

Node* Engine::CreateNode(std::string name, Node* parent) {
  if (parent == nullptr) {
    parent = _root.get();
  } else if (parent->_engine != this) {
    Log::Error("CreateNode: parent \"" + parent->Name() + "\" belongs to another engine; put under the root");
    parent = _root.get();
  }
  return parent->CreateChild(std::move(name));
}

Node* Engine::Find(std::string_view path) const { return _root->Find(path); }

void Engine::Post(std::function<void()> message) {
  Engine* engine = Current();
  if (engine == nullptr) {
    Log::Error("Post: no engine is running; message dropped");
    return;
  }
  if (!message) return;
  std::lock_guard<std::mutex> lock(engine->_postMutex);
  engine->_posted.push_back(std::move(message));
}

int Engine::RunningRoutineCount() const {
  return static_cast<int>(std::count_if(_routines.begin(), _routines.end(), [](const auto& c) {
    return c->state == RoutineState::Running;
  }));
}

HttpClient& Engine::Http() {
  if (!_http) _http = std::make_unique<WebHttpClient>();
  return *_http;
}

void Engine::SetHttp(std::unique_ptr<HttpClient> client) { _http = std::move(client); }

void Engine::Tick(float dt) {
  if (_ticking) {
    Log::Error("Tick called from inside a frame; ignored");
    return;
  }
  if (!std::isfinite(dt) || dt < 0.0f) {
    Log::Warn("Tick: frame time " + std::to_string(dt) + " taken as 0");
    dt = 0.0f;
  }
  _ticking = true;
  Clock::Advance(static_cast<double>(dt));
  _time += static_cast<double>(dt);
  ++_frameCount;
  if (_http) _http->Poll();

  _inFrame = true;
  RunMessages();
  RunStarts();
  RunUpdates(dt);
  RunRoutines(dt);
  RunDestruction();
  _inFrame = false;
  RunEndOfFrame();
  _ticking = false;
}

// --- phases ----------------------------------------------------------------------------------------

void Engine::RunMessages() {
  {
    std::lock_guard<std::mutex> lock(_postMutex);
    std::swap(_posted, _postBatch);
  }
  // Messages posted while these run wait for the next frame, which keeps post order across frames.
  for (auto& message : _postBatch) {
    try {
      message();
    } catch (const std::exception& e) {
      Log::Error(std::string("host message failed: ") + e.what());
    } catch (...) {
      Log::Error("host message failed with an unknown exception");
    }
  }
  _postBatch.clear();
}

void Engine::RunStarts() {
  // A Start that adds components starts those too before the Update phase.
  while (!_startQueue.empty()) {
    std::swap(_startQueue, _startBatch);
    for (Component* c : _startBatch) {
      c->_startQueued = false;
      if (c->_dead || c->_started || !c->_activeAndEnabled) continue;
      c->_started = true;
      c->Start();
    }
    _startBatch.clear();
  }
}

void Engine::RunUpdates(float dt) {
  // Indexed, and bounded by the size at entry: components added by an Update wait a frame, and a
  // push_back that reallocates cannot invalidate the loop.
  const size_t count = _updates.size();
  bool learned = false;
  for (size_t i = 0; i < count; ++i) {
    Component* c = _updates[i];
    if (c->_dead || !c->_started || !c->_activeAndEnabled) continue;
    c->Update(dt);
    if (c->_noUpdate) learned = _withoutUpdate.insert(std::type_index(typeid(*c))).second || learned;
  }
  if (learned) {
    std::erase_if(_updates, [this](const Component* c) {
      return c->_noUpdate || _withoutUpdate.contains(std::type_index(typeid(*c)));
    });
  }
}

void Engine::RunRoutines(float dt) {
  const size_t count = _routines.size();
  for (size_t i = 0; i < count; ++i) {
    detail::RoutineControl* c = _routines[i].get();
    if (c->state != RoutineState::Running || c->executing) continue;
    if (c->waitFrame >= _frameCount) continue;  // the wait began in this frame
    c->waited += dt;
    // Each ended wait hands its surplus to the next one; a routine whose waits are shorter than
    // the frame runs every step the frame owes it.
    int steps = 0;
    while (c->state == RoutineState::Running && c->waited >= c->waitSeconds - kWaitTolerance) {
      if (steps == kMaxRoutineStepsPerFrame) {
        if (!c->behindLogged) {
          c->behindLogged = true;
          Log::Warn("a routine owed more than " + std::to_string(kMaxRoutineStepsPerFrame) +
                    " waits in one frame; the rest of that frame is dropped for it");
        }
        c->waited = 0.0;
        break;
      }
      ++steps;
      // What is left over is how late the routine runs now; after a frame wait it is in step.
      c->waited = c->waitSeconds > 0.0 ? c->waited - c->waitSeconds : 0.0;
      Resume(*c);
      if (c->waitSeconds <= 0.0) break;  // parked in a frame wait: next frame
    }
  }
  std::erase_if(_routines, [](const std::shared_ptr<detail::RoutineControl>& c) {
    return c->state != RoutineState::Running && !c->executing;
  });
}

void Engine::RunDestruction() {
  while (!_destroyQueue.empty()) {
    std::swap(_destroyQueue, _destroyBatch);
    // Nothing is freed before every hook of the batch has run, so these pointers stay valid.
    for (Node*& node : _destroyBatch) {
      for (Node* p = node->_parent; p != nullptr; p = p->_parent) {
        if (p->_destroyMarked || p->_dying) {
          node = nullptr;  // goes with its ancestor
          break;
        }
      }
    }
    for (Node* node : _destroyBatch) {
      if (node != nullptr) TearDown(*node);
    }
    // Late additions under a dying node (made by the hooks above) die with it unseen.
    for (Node* node : _destroyBatch) {
      if (node == nullptr) continue;
      std::vector<Node*>& stack = _destroyStack;
      stack.push_back(node);
      while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        for (auto& c : n->_components) c->_dead = true;
        for (auto& child : n->_children) stack.push_back(child.get());
      }
    }
    std::erase_if(_components, [](const Component* c) { return c->_dead; });
    std::erase_if(_updates, [](const Component* c) { return c->_dead; });
    std::erase_if(_startQueue, [](const Component* c) { return c->_dead; });
    for (Node* node : _destroyBatch) {
      if (node != nullptr) node->Detach().reset();
    }
    _destroyBatch.clear();
  }
}

Engine::EndOfFrameId Engine::AddEndOfFrame(std::function<void()> callback) {
  const EndOfFrameId id = _nextEndOfFrameId++;
  if (callback) _endOfFrame.push_back({id, std::move(callback)});
  return id;
}

void Engine::RemoveEndOfFrame(EndOfFrameId id) {
  // Cleared in place: the list may be running right now, and its entries must not move under it.
  for (auto& entry : _endOfFrame)
    if (entry.id == id) entry.callback = nullptr;
}

void Engine::RunEndOfFrame() {
  // Bounded by the size at entry: a callback added now runs from the next frame on.
  const size_t count = _endOfFrame.size();
  for (size_t i = 0; i < count; ++i) {
    // A copy: the callback may remove itself (or others) while it runs.
    std::function<void()> callback = _endOfFrame[i].callback;
    if (callback) callback();
  }
  std::erase_if(_endOfFrame, [](const EndOfFrameCallback& e) { return !e.callback; });
}

void Engine::TearDown(Node& node) {
  std::vector<Component*>& all = _teardownScratch;
  all.clear();
  std::vector<Node*>& stack = _destroyStack;
  stack.push_back(&node);
  // Pre-order over the subtree: the node itself first, children in drawing order.
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    n->_dying = true;
    n->_activeInHierarchy = false;
    for (auto& c : n->_components) all.push_back(c.get());
    for (auto it = n->_children.rbegin(); it != n->_children.rend(); ++it) stack.push_back(it->get());
  }
  for (Component* c : all) c->RefreshActive();  // OnDisable for the enabled ones
  for (Component* c : all) {
    if (c->_awoken) c->OnDestroy();
  }
  all.clear();
}

void Engine::Register(Component* component) {
  component->_order = _nextOrder++;
  _components.push_back(component);
  if (!_withoutUpdate.contains(std::type_index(typeid(*component)))) _updates.push_back(component);
}

void Engine::QueueStart(Component* component) { _startQueue.push_back(component); }

void Engine::QueueDestroy(Node* node) {
  if (_shuttingDown) return;
  node->_destroyMarked = true;
  _destroyQueue.push_back(node);
}

// --- routines --------------------------------------------------------------------------------------

RoutineHandle Engine::StartRoutineFor(Component* owner, Routine routine) {
  if (!routine.Valid()) {
    Log::Warn("StartRoutine: empty routine");
    return {};
  }
  if (_shuttingDown) return {};
  auto control = std::make_shared<detail::RoutineControl>();
  Routine::Handle frame = routine.Release();
  frame.promise().control = control.get();
  control->top = frame;
  control->current = frame;
  control->owner = owner;
  control->engine = this;
  control->waitFrame = _frameCount;
  ++owner->_routineCount;
  _routines.push_back(control);
  Resume(*control);
  return RoutineHandle(std::move(control));
}

void Engine::Resume(detail::RoutineControl& control) {
  if (control.state != RoutineState::Running || !control.current) return;
  control.executing = true;
  control.current.resume();
  control.executing = false;
  if (control.state == RoutineState::Done) {
    --control.owner->_routineCount;
  }
  if (control.state != RoutineState::Running && control.top) {
    // Ended, or stopped by its own code: now that it is off the stack its frame can go.
    std::exchange(control.top, {}).destroy();
    control.current = {};
  }
}

void Engine::StopRoutine(detail::RoutineControl& control) {
  if (control.state != RoutineState::Running) return;
  control.state = RoutineState::Cancelled;
  --control.owner->_routineCount;
  if (!control.executing && control.top) {
    std::exchange(control.top, {}).destroy();
    control.current = {};
  }
}

void Engine::StopRoutinesOf(const Component* owner) {
  if (owner->_routineCount == 0) return;
  // Indexed: destroying a frame runs destructors that could start routines.
  for (size_t i = 0; i < _routines.size(); ++i) {
    detail::RoutineControl& c = *_routines[i];
    if (c.owner == owner) StopRoutine(c);
  }
}

}  // namespace engine
