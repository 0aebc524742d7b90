#pragma once
// The scene tree. A node has a name, a parent, ordered children (child order is drawing order),
// an active flag, a local transform (position, z rotation in degrees, a y angle for mirroring,
// scale) and a size. It owns its children and its components. Nodes are made by
// Engine::CreateNode, Node::CreateChild or Instantiate, and go away through Destroy at the end of a
// frame.
//
// Mirroring. The floor is flat, so a turn "about the vertical axis" is what the camera sees of it:
// the y angle scales local x by cos(angle) after the z rotation and the scale. 0 is the art as
// drawn, 180 is the art mirrored left to right, and children follow: a mirrored parent puts a
// child at local x = 10 on its world left. Mirrors compose down the tree, so a mirrored child of a
// mirrored parent is drawn as authored. z is left alone (it carries no picture depth here).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Engine;

class Node {
 public:
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  Engine* GetEngine() const { return _engine; }

  // --- hierarchy -------------------------------------------------------------------------------
  // Null for the engine's root only.
  Node* Parent() const { return _parent; }
  int ChildCount() const { return static_cast<int>(_children.size()); }
  // Null (logged) when out of range.
  Node* GetChild(int index) const;
  Node* CreateChild(std::string name);
  // Moves this node under `parent` (the engine's root when null) as its last child. With
  // keepWorldPosition the world position, rotation and scale stay put and the local ones change;
  // without it the local values are kept. Refused (logged) for the root, for a parent inside this
  // node's own subtree and for a parent of another engine.
  void SetParent(Node* parent, bool keepWorldPosition = true);
  bool IsChildOf(const Node* ancestor) const;

  // Sibling order: 0 is drawn first. Indices past the end clamp to the last place.
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  // A direct child by name (the first one when several share it), or null.
  Node* FindChild(std::string_view name) const;
  // A descendant by a relative path of child names, "a/b/c"; null when any step is missing.
  Node* Find(std::string_view path) const;

  // --- active state ----------------------------------------------------------------------------
  void SetActive(bool active);
  bool ActiveSelf() const { return _activeSelf; }
  // Active itself and all ancestors active (and not being destroyed).
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  // Destroy was called on this node or an ancestor; it is freed at the end of the frame.
  bool IsDestroying() const;

  // --- transform -------------------------------------------------------------------------------
  Vec3 LocalPosition() const { return _position; }
  void SetLocalPosition(Vec3 position) {
    _position = position;
    TransformChanged();
  }
  // Degrees counter-clockwise about z.
  float LocalRotation() const { return _rotation; }
  void SetLocalRotation(float degrees) {
    _rotation = degrees;
    TransformChanged();
  }
  // The y angle in degrees (see Mirroring above): 180 draws this node and its subtree mirrored.
  float LocalEulerY() const { return _eulerY; }
  void SetLocalEulerY(float degrees);
  Vec3 LocalScale() const { return _scale; }
  void SetLocalScale(Vec3 scale) {
    _scale = scale;
    TransformChanged();
  }
  // Width and height in canvas units, used by layout and tap hit-testing.
  Vec2 Size() const { return _size; }
  void SetSize(Vec2 size) { _size = size; }

  Vec3 WorldPosition() const;
  // Sets the local position so the world position becomes `position`; logged and ignored when a
  // parent's scale is zero (no local position maps there).
  void SetWorldPosition(Vec3 position);
  // Degrees counter-clockwise as drawn: a mirror on the way down turns the rotations below it the
  // other way.
  float WorldRotation() const;
  // Product of the scales up the tree; exact when rotations and scales do not mix shear. Always the
  // authored signs: mirroring is reported by WorldMirrored, not folded into x.
  Vec3 WorldScale() const;
  // True when an odd number of nodes from here up are mirrored (y angle with a negative cosine).
  bool WorldMirrored() const;
  // A point in this node's local space to world space, and back.
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  // The same without the log line: false when no local point maps there in x and y (a zero x or y
  // scale), which hit-testing meets every frame while a popup grows from nothing. A zero z scale
  // gives local z 0.
  bool TryInverseTransformPoint(Vec3 world, Vec3& local) const;

  // --- components ------------------------------------------------------------------------------
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }

  // The first component of type T (or derived from it), or null.
  template <class T>
  T* GetComponent() const {
    for (const auto& c : _components) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& c : _components) {
      if (auto* t = dynamic_cast<T*>(c.get())) found.push_back(t);
    }
    return found;
  }
  // This node first, then the subtree depth-first in child order; inactive nodes are skipped
  // unless includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !_activeInHierarchy) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (const auto& child : _children) {
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  // Adds a component made elsewhere (the scene loader's factories); the same life cycle as
  // AddComponent. Null is ignored and returns null.
  Component* AttachComponent(std::unique_ptr<Component> component);
  int ComponentCount() const { return static_cast<int>(_components.size()); }
  Component* GetComponentAt(int index) const;

  // --- references bound from scene data -------------------------------------------------------
  // Points one reference field of `owner` (a component of this node) at its copy after Instantiate.
  using ReferenceRemap = void (*)(void* field, const CloneMap& map);
  // The scene loader calls this for every reference field it binds, so copies of a loaded template
  // point into their own subtree without the component overriding RemapReferences. `offset` is the
  // field's distance in bytes from `owner` (the Component base), which is the same in every copy
  // of the same class. Components that set references in code still override RemapReferences.
  void RememberReference(Component* owner, std::ptrdiff_t offset, ReferenceRemap remap);

 private:
  friend class Engine;
  friend class Component;
  friend Node* Instantiate(const Node& templ, Node* parent);

  // Maps (x, y, z) to (a x + c y + tx, b x + d y + ty, sz z + tz). Rotation is about z only, so z
  // never mixes with x and y.
  struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f, sz = 1.0f, tz = 0.0f;

    Affine operator*(const Affine& l) const;
    Vec3 Apply(Vec3 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, sz * p.z + tz}; }
    bool Invertible() const;
    // Only for Invertible() matrices.
    Vec3 ApplyInverse(Vec3 w) const;
  };
  struct BoundReference {
    Component* owner;
    std::ptrdiff_t offset;
    ReferenceRemap remap;
  };

  Node(Engine* engine, std::string name);

  void Attach(std::unique_ptr<Component> component);
  // Recomputes _activeInHierarchy below here and runs Awake/OnEnable/OnDisable for the changes.
  void RefreshHierarchy();
  void CollectRefresh(std::vector<Component*>& out);
  // The world transform is kept until this node's or an ancestor's local transform or parent
  // changes. A stale node has only stale nodes below it, which is what lets TransformChanged stop
  // at the first one it meets.
  const Affine& WorldMatrix() const;
  Affine LocalMatrix() const;
  void TransformChanged() {
    if (!_worldStale) MarkWorldStale();
  }
  void MarkWorldStale();
  std::unique_ptr<Node> Detach();
  void InsertChild(std::unique_ptr<Node> child, int index);
  static std::unique_ptr<Node> CopyTree(const Node& from, Engine* engine, CloneMap& map,
                                        std::vector<Component*>& copies);
  // Rewrites the remembered reference fields of the copies made by CopyTree.
  static void RemapBoundReferences(Node& copy, const CloneMap& map);
  // -1 when mirrored (negative cosine of the y angle), else 1.
  float MirrorSign() const;

  Engine* _engine = nullptr;
  Node* _parent = nullptr;
  std::string _name;
  std::vector<std::unique_ptr<Node>> _children;
  std::vector<std::unique_ptr<Component>> _components;
  std::vector<BoundReference> _boundReferences;
  Vec3 _position;
  float _rotation = 0.0f;
  float _eulerY = 0.0f;
  float _turn = 1.0f;  // CosDegrees(_eulerY), kept with it
  Vec3 _scale{1.0f, 1.0f, 1.0f};
  Vec2 _size;
  mutable Affine _world;
  mutable bool _worldStale = true;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _destroyMarked = false;  // Destroy was called on this node itself
  bool _dying = false;          // inside the end-of-frame destruction
};

// Deep copy of `templ` with its components under `parent` (the engine's root when null). The copy's
// local transform is the template's; the copied root is named templ.Name() + "(Clone)". Awake and
// OnEnable of the copies run after the whole copy is built and references are remapped.
Node* Instantiate(const Node& templ, Node* parent);

// Marks `node` for destruction at the end of the current frame (or of the next Tick when called
// outside one). Null, the root and nodes already going are ignored.
void Destroy(Node* node);

}  // namespace engine
