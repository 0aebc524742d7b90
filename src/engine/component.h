#pragma once
// Components: the behaviour attached to a node. Game classes derive from ComponentOf<Self> (which
// gives them Clone from their copy constructor) or from Component directly, and override the hooks.
//
// Life of a component, as the engine drives it:
//   AddComponent / Instantiate -> Awake -> OnEnable -> (next Tick) Start -> Update every frame ...
//   SetEnabled(false) or the node going inactive -> OnDisable (its routines stop)
//   Destroy(node) -> at the end of the frame: OnDisable (if it was enabled) -> OnDestroy -> freed
#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "engine/routine.h"

namespace engine {

class Node;
class Engine;
class Component;
class SceneBinder;

// Original -> copy, for everything inside a subtree that Instantiate copied. Map hands back the
// original pointer for things outside the copied subtree, so outside references stay as they were.
class CloneMap {
 public:
  void Add(const Node* original, Node* copy) { _nodes[original] = copy; }
  void Add(const Component* original, Component* copy) { _components[original] = copy; }

  Node* Map(Node* original) const;
  Component* Map(Component* original) const;
  template <class T>
    requires(std::derived_from<T, Component> && !std::same_as<T, Component>)
  T* Map(T* original) const {
    if (original == nullptr) return nullptr;
    auto* mapped = dynamic_cast<T*>(Map(static_cast<Component*>(original)));
    return mapped != nullptr ? mapped : original;
  }

 private:
  std::unordered_map<const Node*, Node*> _nodes;
  std::unordered_map<const Component*, Component*> _components;
};

class Component {
 public:
  Component() = default;
  virtual ~Component();
  Component& operator=(const Component&) = delete;

  // The node this component is attached to; never null once added.
  Node* node() const { return _node; }

  bool enabled() const { return _enabled; }
  // Disabling calls OnDisable (if it was active and enabled) and stops every routine of this
  // component; enabling calls OnEnable when the node is active in the hierarchy.
  void SetEnabled(bool enabled);
  // Enabled, on a node active in the hierarchy, and not being destroyed: the state in which
  // Update runs and routines may be started.
  bool IsActiveAndEnabled() const { return _activeAndEnabled; }
  bool HasStarted() const { return _started; }

  // Runs `routine` at once up to its first co_await, then from the frame loop. Refused (logged,
  // empty handle) when the component is not enabled on an active node.
  RoutineHandle StartRoutine(Routine routine);
  // Stops one routine of this component; its coroutine frame is freed (at its next suspension
  // point if it is the routine doing the stopping). Unknown or finished handles are ignored.
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // The copy Instantiate attaches to the copied node. ComponentOf<T> implements it with T's copy
  // constructor; the default logs an error and the copy goes without this component.
  virtual std::unique_ptr<Component> Clone() const;
  // Called on each copy after the whole subtree is copied, before any Awake: point references to
  // nodes or components of the template at their copies, e.g. `_head = map.Map(_head);`.
  virtual void RemapReferences(const CloneMap& map);
  // Reads the component's scene values and references when a scene file creates it (see scene.h).
  // Runs after the whole scene tree exists and before any Awake of that scene.
  virtual void BindScene(SceneBinder& binder) { (void)binder; }

 protected:
  // Copies the settings (the enabled flag), never the attachment or the life-cycle state.
  Component(const Component& other) : _enabled(other._enabled) {}

  // Once, right after the component is added or instantiated, when its node is active in the
  // hierarchy; for a node that is inactive then, the first time it becomes active. By then the
  // node, its whole subtree and (after Instantiate) every copied component exist and references are
  // remapped; other components' Awake may not have run yet, and Start of nobody has.
  virtual void Awake() {}
  // Each time the component becomes enabled on a node active in the hierarchy: right after Awake
  // when both hold, or later on SetEnabled(true) / SetActive(true) / reparenting.
  virtual void OnEnable() {}
  // Each time it stops being active and enabled: SetEnabled(false), the node or an ancestor going
  // inactive, or destruction. Its routines have already been stopped when this runs.
  virtual void OnDisable() {}
  // Once, in the Start phase of the first Tick after it became active and enabled, before its
  // first Update. Every component Awake'd so far exists and has had its Awake.
  virtual void Start() {}
  // Once, at the end of the frame in which its node was destroyed (or when the engine goes away),
  // after OnDisable, for components that have awoken; the node and its subtree still exist, and
  // every OnDestroy of the subtree runs before any of it is freed.
  virtual void OnDestroy() {}

 private:
  friend class Node;
  friend class Engine;

  // Every frame in the Update phase while active and enabled, after Start, in creation order.
  // dt is the frame time in seconds. Override it (at any access); never call this one: the base
  // does nothing but tell the engine that the class has no Update, and the engine then stops
  // visiting the component. It is private so that a call to it does not compile.
  virtual void Update(float dt);

  // Re-evaluates active-and-enabled and calls OnEnable/OnDisable on a change.
  void RefreshActive();
  void RunAwake();

  Node* _node = nullptr;
  Engine* _engine = nullptr;
  uint64_t _order = 0;          // creation sequence; Update runs in this order
  int _routineCount = 0;        // running routines owned by this component
  bool _enabled = true;
  bool _activeAndEnabled = false;
  bool _awoken = false;
  bool _started = false;
  bool _startQueued = false;
  bool _dead = false;           // being freed: skipped by every engine list
  bool _noUpdate = false;       // the base Update ran: the class has none of its own
};

// Gives a component class Clone from its copy constructor:
//   class Seat : public engine::ComponentOf<Seat> { ... };
// `Base` lets a class sit on another component base that is not itself CRTP.
template <class T, class Base = Component>
class ComponentOf : public Base {
 public:
  using Base::Base;

  std::unique_ptr<Component> Clone() const override {
    if constexpr (std::is_copy_constructible_v<T>) {
      return std::make_unique<T>(static_cast<const T&>(*this));
    } else {
      return Base::Clone();
    }
  }

 protected:
  ComponentOf() = default;
  ComponentOf(const ComponentOf&) = default;
};

}  // namespace engine
