#include "engine/node.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <typeinfo>

#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

Node::Affine Node::Affine::operator*(const Affine& l) const {
  Affine m;
  m.a = a * l.a + c * l.b;
  m.b = b * l.a + d * l.b;
  m.c = a * l.c + c * l.d;
  m.d = b * l.c + d * l.d;
  m.tx = a * l.tx + c * l.ty + tx;
  m.ty = b * l.tx + d * l.ty + ty;
  m.sz = sz * l.sz;
  m.tz = sz * l.tz + tz;
  return m;
}

bool Node::Affine::Invertible() const {
  constexpr float kTiny = 1e-12f;
  return std::fabs(a * d - b * c) > kTiny && std::fabs(sz) > kTiny;
}

Vec3 Node::Affine::ApplyInverse(Vec3 w) const {
  const float x = w.x - tx;
  const float y = w.y - ty;
  // A space that only moves (most parents: nothing above them turns or scales) has a determinant
  // and a z scale of exactly 1, and 1 * v and v / 1 are v to the bit: the same result without the
  // divisions, which is what every walking figure pays for each frame.
  if (a == 1.0f && d == 1.0f && sz == 1.0f && b == 0.0f && c == 0.0f) return {x - c * y, y - b * x, w.z - tz};
  const float det = a * d - b * c;
  return {(d * x - c * y) / det, (a * y - b * x) / det, (w.z - tz) / sz};
}

Node::Node(Engine* engine, std::string name) : _engine(engine), _name(std::move(name)) {}

Node::~Node() {
  // Children first, then our components: a component's destructor may still look at its node.
  _children.clear();
  _components.clear();
}

Node* Node::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) {
    Log::Warn("GetChild(" + std::to_string(index) + ") out of range on \"" + _name + "\" with " +
              std::to_string(ChildCount()) + " children");
    return nullptr;
  }
  return _children[static_cast<size_t>(index)].get();
}

Component* Node::GetComponentAt(int index) const {
  if (index < 0 || index >= ComponentCount()) return nullptr;
  return _components[static_cast<size_t>(index)].get();
}

Node* Node::CreateChild(std::string name) {
  std::unique_ptr<Node> child(new Node(_engine, std::move(name)));
  Node* raw = child.get();
  InsertChild(std::move(child), ChildCount());
  // A fresh node has no components, so taking the parent's state needs no hooks.
  raw->_activeInHierarchy = _activeInHierarchy;
  return raw;
}

bool Node::IsChildOf(const Node* ancestor) const {
  for (const Node* p = _parent; p != nullptr; p = p->_parent) {
    if (p == ancestor) return true;
  }
  return false;
}

bool Node::IsDestroying() const {
  for (const Node* n = this; n != nullptr; n = n->_parent) {
    if (n->_destroyMarked || n->_dying) return true;
  }
  return false;
}

std::unique_ptr<Node> Node::Detach() {
  auto& siblings = _parent->_children;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const std::unique_ptr<Node>& n) { return n.get() == this; });
  std::unique_ptr<Node> owned = std::move(*it);
  siblings.erase(it);
  _parent = nullptr;
  return owned;
}

void Node::InsertChild(std::unique_ptr<Node> child, int index) {
  child->_parent = this;
  child->TransformChanged();  // a new parent: a new world
  Node* raw = child.get();
  _children.insert(_children.begin() + index, std::move(child));
  if (_dying) {
    // Anything put under a node that is being torn down goes with it, unseen.
    std::vector<Node*> stack{raw};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      n->_dying = true;
      n->_activeInHierarchy = false;
      for (auto& c : n->_children) stack.push_back(c.get());
    }
  }
}

void Node::SetParent(Node* parent, bool keepWorldPosition) {
  if (_parent == nullptr) {
    Log::Error("SetParent: the root node cannot be moved");
    return;
  }
  if (parent == nullptr) parent = _engine->Root();
  if (parent->_engine != _engine) {
    Log::Error("SetParent: \"" + _name + "\" and \"" + parent->_name + "\" live in different engines");
    return;
  }
  if (parent == this || parent->IsChildOf(this)) {
    Log::Error("SetParent: \"" + parent->_name + "\" is inside \"" + _name + "\"");
    return;
  }
  if (_dying || parent->_dying) {
    Log::Warn("SetParent: \"" + _name + "\" is being destroyed");
    return;
  }
  const Vec3 worldPosition = WorldPosition();
  const float worldRotation = WorldRotation();
  const Vec3 worldScale = WorldScale();
  const bool worldMirrored = WorldMirrored();

  Node* oldParent = _parent;
  std::unique_ptr<Node> owned = Detach();
  parent->InsertChild(std::move(owned), parent->ChildCount());

  if (keepWorldPosition && oldParent != parent) {
    // Keep the picture facing the same way: under a parent of the other handedness the own y
    // angle swaps between mirrored and not (180 - a flips the sign of its cosine).
    const bool parentMirrored = parent->WorldMirrored();
    if (parentMirrored != worldMirrored ? MirrorSign() > 0.0f : MirrorSign() < 0.0f) {
      SetLocalEulerY(180.0f - _eulerY);
    }
    const float sign = parentMirrored != (MirrorSign() < 0.0f) ? -1.0f : 1.0f;
    _rotation = sign * (worldRotation - parent->WorldRotation());
    const Vec3 parentScale = parent->WorldScale();
    auto divide = [](float value, float by, float fallback) { return by != 0.0f ? value / by : fallback; };
    _scale = {divide(worldScale.x, parentScale.x, _scale.x), divide(worldScale.y, parentScale.y, _scale.y),
              divide(worldScale.z, parentScale.z, _scale.z)};
    TransformChanged();
    SetWorldPosition(worldPosition);
  }
  RefreshHierarchy();
}

int Node::GetSiblingIndex() const {
  if (_parent == nullptr) return 0;
  const auto& siblings = _parent->_children;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (_parent == nullptr) return;
  auto& siblings = _parent->_children;
  const int last = static_cast<int>(siblings.size()) - 1;
  if (index < 0) {
    Log::Warn("SetSiblingIndex(" + std::to_string(index) + ") on \"" + _name + "\" taken as 0");
    index = 0;
  }
  index = std::min(index, last);
  // The depth sort puts every figure where it already is most of the time: no search for those.
  if (siblings[static_cast<size_t>(index)].get() == this) return;
  const int current = GetSiblingIndex();
  auto at = siblings.begin();
  if (index < current) {
    std::rotate(at + index, at + current, at + current + 1);
  } else if (index > current) {
    std::rotate(at + current, at + current + 1, at + index + 1);
  }
}

void Node::SetAsLastSibling() {
  if (_parent != nullptr) SetSiblingIndex(_parent->ChildCount() - 1);
}

Node* Node::FindChild(std::string_view name) const {
  for (const auto& child : _children) {
    if (child->_name == name) return child.get();
  }
  return nullptr;
}

Node* Node::Find(std::string_view path) const {
  const Node* at = this;
  bool stepped = false;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (step.empty()) continue;  // "a//b" and a trailing "/" read as "a/b"
    at = at->FindChild(step);
    if (at == nullptr) return nullptr;
    stepped = true;
  }
  return stepped ? const_cast<Node*>(at) : nullptr;
}

void Node::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  RefreshHierarchy();
}

void Node::CollectRefresh(std::vector<Component*>& out) {
  const bool parentActive = _parent == nullptr || _parent->_activeInHierarchy;
  const bool now = parentActive && _activeSelf && !_dying;
  // Children depend only on this node's state and their own flags: no change here, none below.
  if (now == _activeInHierarchy) return;
  _activeInHierarchy = now;
  for (auto& c : _components) out.push_back(c.get());
  for (auto& child : _children) child->CollectRefresh(out);
}

namespace {

// The lists RefreshHierarchy collects into, one per nesting level (a hook may switch other nodes
// on or off), kept from call to call so that showing and hiding nodes allocates nothing once the
// levels in use have grown.
class RefreshList {
 public:
  RefreshList() {
    Pool& pool = Lists();
    if (pool.depth == pool.lists.size()) pool.lists.push_back(std::make_unique<std::vector<Component*>>());
    _list = pool.lists[pool.depth++].get();
  }
  ~RefreshList() {
    _list->clear();
    --Lists().depth;
  }
  RefreshList(const RefreshList&) = delete;
  RefreshList& operator=(const RefreshList&) = delete;
  std::vector<Component*>& operator*() const { return *_list; }

 private:
  struct Pool {
    std::vector<std::unique_ptr<std::vector<Component*>>> lists;  // addresses stay as it grows
    size_t depth = 0;
  };
  static Pool& Lists() {
    thread_local Pool pool;
    return pool;
  }
  std::vector<Component*>* _list;
};

}  // namespace

void Node::RefreshHierarchy() {
  // All flags first, hooks after, so every hook sees the whole subtree in its new state.
  const RefreshList list;
  std::vector<Component*>& changed = *list;
  CollectRefresh(changed);
  for (Component* c : changed) {
    if (c->_dead) continue;
    if (!c->_awoken && c->_node->_activeInHierarchy) c->RunAwake();
    c->RefreshActive();
  }
}

Component* Node::AttachComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  Component* raw = component.get();
  Attach(std::move(component));
  return raw;
}

void Node::RememberReference(Component* owner, std::ptrdiff_t offset, ReferenceRemap remap) {
  if (owner == nullptr || remap == nullptr || owner->_node != this) return;
  for (const BoundReference& r : _boundReferences) {
    if (r.owner == owner && r.offset == offset) return;  // bound twice: one remap is enough
  }
  _boundReferences.push_back({owner, offset, remap});
}

void Node::Attach(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->_node = this;
  raw->_engine = _engine;
  _components.push_back(std::move(component));
  _engine->Register(raw);
  if (_activeInHierarchy) {
    raw->RunAwake();
    raw->RefreshActive();
  }
}

void Node::SetLocalEulerY(float degrees) {
  _eulerY = degrees;
  _turn = CosDegrees(degrees);
  TransformChanged();
}

void Node::MarkWorldStale() {
  _worldStale = true;
  for (auto& child : _children) child->TransformChanged();
}

float Node::MirrorSign() const { return _turn < 0.0f ? -1.0f : 1.0f; }

bool Node::WorldMirrored() const {
  float sign = 1.0f;
  for (const Node* n = this; n != nullptr; n = n->_parent) sign *= n->MirrorSign();
  return sign < 0.0f;
}

// Position, then the y turn seen from above (x scaled by its cosine), then the z rotation, then
// the scale: the order a child's point goes through on its way to the parent's space.
Node::Affine Node::LocalMatrix() const {
  // Most nodes never turn: their cosine is 1 and their sine is the (signed) zero itself.
  float cs = 1.0f;
  float sn = _rotation;
  if (_rotation != 0.0f) {
    const double radians = static_cast<double>(_rotation) * std::numbers::pi / 180.0;
    cs = static_cast<float>(std::cos(radians));
    sn = static_cast<float>(std::sin(radians));
  }
  const float turn = _turn;
  Affine m;
  m.a = turn * cs * _scale.x;
  m.b = sn * _scale.x;
  m.c = -turn * sn * _scale.y;
  m.d = cs * _scale.y;
  m.tx = _position.x;
  m.ty = _position.y;
  m.sz = _scale.z;
  m.tz = _position.z;
  return m;
}

const Node::Affine& Node::WorldMatrix() const {
  if (_worldStale) {
    _world = _parent != nullptr ? _parent->WorldMatrix() * LocalMatrix() : LocalMatrix();
    _worldStale = false;
  }
  return _world;
}

Vec3 Node::WorldPosition() const {
  return _parent != nullptr ? _parent->WorldMatrix().Apply(_position) : _position;
}

void Node::SetWorldPosition(Vec3 position) {
  if (_parent == nullptr) {
    SetLocalPosition(position);
    return;
  }
  const Affine& parentWorld = _parent->WorldMatrix();
  if (!parentWorld.Invertible()) {
    Log::Warn("SetWorldPosition on \"" + _name + "\": a parent has zero scale; position kept");
    return;
  }
  SetLocalPosition(parentWorld.ApplyInverse(position));
}

float Node::WorldRotation() const {
  // A mirror turns every rotation at and below it the other way: a node's own rotation counts
  // with the sign of the mirrors from the top down to the node itself.
  float degrees = 0.0f;
  for (const Node* n = this; n != nullptr; n = n->_parent) {
    float sign = 1.0f;
    for (const Node* m = n; m != nullptr; m = m->_parent) sign *= m->MirrorSign();
    degrees += sign * n->_rotation;
  }
  return degrees;
}

Vec3 Node::WorldScale() const {
  Vec3 scale{1.0f, 1.0f, 1.0f};
  for (const Node* n = this; n != nullptr; n = n->_parent) {
    scale = {scale.x * n->_scale.x, scale.y * n->_scale.y, scale.z * n->_scale.z};
  }
  return scale;
}

Vec3 Node::TransformPoint(Vec3 local) const { return WorldMatrix().Apply(local); }

bool Node::TryInverseTransformPoint(Vec3 world, Vec3& local) const {
  Affine m = WorldMatrix();
  // Only the picture plane has to be invertible here: a flat z scale must not hide a button.
  const bool flatZ = std::fabs(m.sz) <= 1e-12f;
  if (flatZ) m.sz = 1.0f;
  if (!m.Invertible()) return false;
  local = m.ApplyInverse(world);
  if (flatZ) local.z = 0.0f;
  return true;
}

Vec3 Node::InverseTransformPoint(Vec3 world) const {
  const Affine& m = WorldMatrix();
  if (!m.Invertible()) {
    Log::Warn("InverseTransformPoint on \"" + _name + "\": zero scale; origin returned");
    return {};
  }
  return m.ApplyInverse(world);
}

// --- Instantiate / Destroy -------------------------------------------------------------------------

Node* Instantiate(const Node& templ, Node* parent) {
  Engine* engine = parent != nullptr ? parent->_engine : templ._engine;
  if (engine == nullptr) {
    Log::Error("Instantiate: no engine for \"" + templ._name + "\"");
    return nullptr;
  }
  if (parent == nullptr) parent = engine->Root();

  CloneMap map;
  std::vector<Component*> copies;
  std::unique_ptr<Node> copy = Node::CopyTree(templ, engine, map, copies);
  copy->_name += "(Clone)";
  Node::RemapBoundReferences(*copy, map);
  for (Component* c : copies) c->RemapReferences(map);

  Node* raw = copy.get();
  parent->InsertChild(std::move(copy), parent->ChildCount());
  for (Component* c : copies) engine->Register(c);
  // Every copied node starts inactive in the hierarchy; this brings the active ones up with their
  // Awake and OnEnable, now that the whole copy is in place and remapped.
  raw->RefreshHierarchy();
  return raw;
}

// Builds the copy detached, with no hooks run and nothing registered, so the frame loop never sees
// a half-built copy.
std::unique_ptr<Node> Node::CopyTree(const Node& from, Engine* engine, CloneMap& map,
                                     std::vector<Component*>& copies) {
  std::unique_ptr<Node> to(new Node(engine, from._name));
  to->_activeSelf = from._activeSelf;
  to->_position = from._position;
  to->_rotation = from._rotation;
  to->_eulerY = from._eulerY;
  to->_turn = from._turn;
  to->_scale = from._scale;
  to->_size = from._size;
  map.Add(&from, to.get());
  for (const auto& original : from._components) {
    std::unique_ptr<Component> clone = original->Clone();
    if (!clone) continue;  // Clone said why
    clone->_node = to.get();
    clone->_engine = engine;
    map.Add(original.get(), clone.get());
    copies.push_back(clone.get());
    // The same field offset is only meaningful in an object of the very same class.
    const Component& made = *clone;
    const Component& source = *original;
    if (typeid(made) == typeid(source)) {
      for (const BoundReference& r : from._boundReferences) {
        if (r.owner == original.get()) to->_boundReferences.push_back({clone.get(), r.offset, r.remap});
      }
    }
    to->_components.push_back(std::move(clone));
  }
  for (const auto& child : from._children) {
    to->InsertChild(CopyTree(*child, engine, map, copies), to->ChildCount());
  }
  return to;
}

void Node::RemapBoundReferences(Node& copy, const CloneMap& map) {
  for (const BoundReference& r : copy._boundReferences) {
    r.remap(reinterpret_cast<char*>(r.owner) + r.offset, map);
  }
  for (auto& child : copy._children) RemapBoundReferences(*child, map);
}

void Destroy(Node* node) {
  if (node == nullptr) return;
  if (node->Parent() == nullptr) {
    Log::Error("Destroy: the root node cannot be destroyed");
    return;
  }
  if (node->IsDestroying()) return;
  node->GetEngine()->QueueDestroy(node);
}

}  // namespace engine
