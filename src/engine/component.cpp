/*
 * Keeps a component's active state in step with its own flag and its node, and runs the hooks when
 * that state changes. SetEnabled ends in RefreshActive, which compares the wanted state with the
 * stored one and acts only on a difference. Routines and the Start queue are handed to the engine;
 * this side checks whether a request is allowed.
 */
#include "engine/component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/node.h"

namespace engine {

namespace {

std::string TypeName(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && readable != nullptr) ? readable : type.name();
  // __cxa_demangle allocates with malloc, so the buffer goes back through free, once the string
  // has copied it; free accepts null.
  std::free(readable);
  return name;
}

}  // namespace

Node* CloneMap::Map(Node* original) const {
  if (original == nullptr) return nullptr;
  auto it = _nodes.find(original);
  return it != _nodes.end() ? it->second : original;
}

Component* CloneMap::Map(Component* original) const {
  if (original == nullptr) return nullptr;
  auto it = _components.find(original);
  return it != _components.end() ? it->second : original;
}

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  RefreshActive();
}

std::unique_ptr<Component> Component::Clone() const {
  Log::Error("component " + TypeName(typeid(*this)) +
             " cannot be copied: derive it from engine::ComponentOf or override Clone");
  return nullptr;
}

void Component::RemapReferences(const CloneMap& map) { (void)map; }

void Component::Update(float dt) {
  (void)dt;
  _noUpdate = true;
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (_engine == nullptr || _node == nullptr) {
    Log::Error("StartRoutine on a component that is not attached to a node");
    return {};
  }
  if (!_enabled || !_node->ActiveInHierarchy() || _dead) {
    // The frame is freed with `routine` here; nothing of it runs.
    Log::Warn("StartRoutine refused: " + TypeName(typeid(*this)) + " on \"" + _node->Name() +
              "\" is not enabled on an active node");
    return {};
  }
  return _engine->StartRoutineFor(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
  detail::RoutineControl* control = handle.Control();
  // Must come before the owner is read: an empty handle has no control to look into.
  if (control == nullptr || control->state != RoutineState::Running) return;
  if (control->owner != this) {
    Log::Warn("StopRoutine: the routine belongs to another component; left running");
    return;
  }
  _engine->StopRoutine(*control);
}

void Component::StopAllRoutines() {
  if (_engine != nullptr) _engine->StopRoutinesOf(this);
}

void Component::RunAwake() {
  // Set before the hook, so a SetEnabled call made inside Awake already takes effect through
  // RefreshActive.
  _awoken = true;
  Awake();
}

void Component::RefreshActive() {
  // Without _awoken, enabling a component early would run OnEnable ahead of Awake.
  const bool want =
      _enabled && _awoken && !_dead && _node != nullptr && _node->ActiveInHierarchy();
  if (want == _activeAndEnabled) return;
  // The flag flips before the hook so a hook that toggles things again sees the new state.
  _activeAndEnabled = want;
  if (want) {
    // _startQueued covers the gap until Start has run: switching off and on again in that time
    // must not queue it twice.
    if (!_started && !_startQueued) {
      _startQueued = true;
      _engine->QueueStart(this);
    }
    OnEnable();
  } else {
    _engine->StopRoutinesOf(this);
    OnDisable();
  }
}

}  // namespace engine
