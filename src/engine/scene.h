#pragma once
// Scenes from data. A scene file (assets/scenes/<name>.json) is a tree of nodes:
//
//   { "name": "Main", "active": true,
//     "position": [x, y, z], "rotation": 0, "scale": [1, 1, 1], "size": [w, h],
//     "components": [ { "type": "Image", "sprite": "bg_floor" },
//                     { "type": "RestaurantManager",
//                       "EnterRoads": ["Floor/Roads/Enter/P0", "Floor/Roads/Enter/P1"],
//                       "CustomerObj": "Templates/Customer" } ],
//     "children": [ ... ] }
//
// Every member but "name" is optional. Canvas units: 720 x 1280, origin at the canvas centre,
// y up. A component's members are its scene values: plain values (numbers, texts, lists of them)
// and references, written as node paths from the scene's root node ("Floor/Table1/Left"; "" or "."
// is the root itself). A reference names a node, or the component of the wanted type on that node.
// References are bound after the whole tree exists, before any Awake of the scene runs, so Awake
// sees them.
//
// More node members: "eulerY" (180 mirrors, see node.h), "template": true (the same as
// "active": false: templates sit inactive in the scene and are copied with Instantiate). "scale"
// may be one number for all three axes. A component may carry "enabled": false.
// A scene nests at most 64 levels: what lies deeper is not built (logged once).
//
// A component takes part by overriding BindScene and registering its type name:
//
//   void RestaurantManager::BindScene(engine::SceneBinder& b) {
//     b.Nodes("EnterRoads", EnterRoads);       // std::vector<engine::Node*>
//     b.Ref("CustomerObj", CustomerObj);       // Customer*: the Customer on that node
//     b.Refs("Tables", Tables);                // std::vector<Table*>
//     b.Value("ShowTime", ShowTime);           // float, int, bool, std::string, Vec2, Vec3,
//   }                                          // enums (as numbers) or std::vector of those
//   DH_SCENE_COMPONENT(RestaurantManager)      // in the .cpp
//
// A missing member keeps the field's value; a member of the wrong type or a reference that names
// nothing is logged with the scene, node and member, and the field keeps its value. A member the
// component never asks for is logged as a warning (a misspelt member would otherwise be silently
// ignored). In a list, an entry that is null, names nothing or lacks the component is logged with
// its place ("Roads[1]") and left out, so a walk along the list never meets a hole. A list whose
// places mean something (table i, decoration row r) is bound as ListKind::Numbered instead: such
// an entry is logged and stays in its place as null, and the users of the list skip it.
//
// Copies. The reference fields a component binds here are remembered on its node, and
// Instantiate points the copy's fields into the copied subtree by itself. References a component
// sets in code are its own business: override RemapReferences and write `field = map.Map(field);`
// for each (doing so for a bound field as well is harmless).
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/node.h"

namespace engine {

class SceneBinder {
 public:
  virtual ~SceneBinder() = default;
  virtual void Value(const char* member, float& field) = 0;
  virtual void Value(const char* member, double& field) = 0;
  virtual void Value(const char* member, int& field) = 0;
  virtual void Value(const char* member, int64_t& field) = 0;
  virtual void Value(const char* member, bool& field) = 0;
  virtual void Value(const char* member, std::string& field) = 0;
  virtual void Value(const char* member, Vec2& field) = 0;
  // [x, y] or [x, y, z]; a missing z is 0.
  virtual void Value(const char* member, Vec3& field) = 0;
  virtual void Value(const char* member, std::vector<float>& field) = 0;
  virtual void Value(const char* member, std::vector<int>& field) = 0;
  virtual void Value(const char* member, std::vector<std::string>& field) = 0;
  virtual void Value(const char* member, std::vector<Vec2>& field) = 0;
  virtual void Value(const char* member, std::vector<Vec3>& field) = 0;
  // Enumerations are written as their numbers.
  template <class E>
    requires std::is_enum_v<E>
  void Value(const char* member, E& field) {
    int number = static_cast<int>(field);
    Value(member, number);
    field = static_cast<E>(number);
  }

  // What a list does with an entry that gives nothing (logged either way).
  enum class ListKind {
    Path,      // left out: waypoints, icons, anything walked in order
    Numbered,  // kept as null in its place: lists indexed by number
  };

  // A node by path; null in the file sets the field to none.
  void Node(const char* member, engine::Node*& field) {
    engine::Node* node = nullptr;
    if (!ReadNode(member, node)) return;
    field = node;
    Remember(field);
  }
  void Nodes(const char* member, std::vector<engine::Node*>& field, ListKind kind = ListKind::Path) {
    std::vector<engine::Node*> nodes;
    if (!ReadNodes(member, nodes, kind)) return;
    if (kind == ListKind::Path) std::erase(nodes, nullptr);
    field = std::move(nodes);
    Remember(field);
  }

  // The component of type T on the named node.
  template <class T>
  void Ref(const char* member, T*& field) {
    engine::Node* node = nullptr;
    if (!ReadNode(member, node)) return;
    if (node == nullptr) {
      field = nullptr;
    } else if (T* found = Find<T>(member, node)) {
      field = found;
    } else {
      return;
    }
    Remember(field);
  }
  template <class T>
  void Refs(const char* member, std::vector<T*>& field, ListKind kind = ListKind::Path) {
    std::vector<engine::Node*> nodes;
    if (!ReadNodes(member, nodes, kind)) return;
    field.clear();
    field.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
      T* found = nodes[i] != nullptr ? FindEntry<T>(member, i, nodes[i], kind) : nullptr;
      if (found != nullptr || kind == ListKind::Numbered) field.push_back(found);
    }
    Remember(field);
  }

  // The member is written in the component's JSON object (even as null).
  virtual bool Has(const char* member) const = 0;
  // The scene's root node, which paths start from.
  virtual engine::Node* SceneRoot() const = 0;
  // "scene "main", node "Main/Floor", Image member "sprite"", for a component's own checks.
  virtual std::string Where(const char* member) const = 0;
  // Logs an error about one member in the loader's words.
  void Error(const char* member, const std::string& text) const;

 protected:
  template <class T>
  T* Find(const char* member, engine::Node* node);
  template <class T>
  T* FindEntry(const char* member, size_t index, engine::Node* node, ListKind kind);
  // `entry` is the list place of the reference, or npos for a single one.
  virtual void MissingComponent(const char* member, size_t entry, ListKind kind, engine::Node* node,
                                const char* type) = 0;
  // Read a reference member: false (the field stays) when it is absent or unusable (logged). In a
  // list, an entry that is null or names nothing is logged and gives null in its place.
  virtual bool ReadNode(const char* member, engine::Node*& node) = 0;
  virtual bool ReadNodes(const char* member, std::vector<engine::Node*>& nodes, ListKind kind) = 0;
  // Notes a bound reference field of the component being bound so Instantiate can remap it.
  // Addresses outside the component object (a caller's local) are ignored.
  virtual void RememberField(void* field, engine::Node::ReferenceRemap remap) = 0;

 private:
  template <class T>
  static constexpr bool kRemappable =
      !std::is_const_v<T> && (std::is_same_v<T, engine::Node> || std::derived_from<T, Component>);

  template <class T>
  static void RemapOne(void* field, const CloneMap& map) {
    T*& p = *static_cast<T**>(field);
    p = map.Map(p);
  }
  template <class T>
  static void RemapList(void* field, const CloneMap& map) {
    for (T*& p : *static_cast<std::vector<T*>*>(field)) p = map.Map(p);
  }
  template <class T>
  void Remember(T*& field) {
    if constexpr (kRemappable<T>) RememberField(&field, &RemapOne<T>);
  }
  template <class T>
  void Remember(std::vector<T*>& field) {
    if constexpr (kRemappable<T>) RememberField(&field, &RemapList<T>);
  }
};

class SceneLoader {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;

  // Builds the scene under `parent` (the engine's root when null) from assets/scenes/<name>.json;
  // returns the scene's root node, or null (logged) when the file is missing or not a scene.
  static engine::Node* Load(const std::string& name, engine::Node* parent = nullptr);
  // The same from scene text (tests).
  static engine::Node* LoadFromText(const std::string& text, const std::string& sceneName,
                                    engine::Node* parent = nullptr);
  // A second registration of a name is refused (logged) and the first one stays.
  static bool Register(const char* type, Factory factory);
  // As above, also telling the class and its size: TypeNameOf can then name components made in
  // code, and bound reference fields are remapped on Instantiate. DH_SCENE_COMPONENT uses this.
  static bool Register(const char* type, Factory factory, const std::type_info& cls, size_t size);
  template <class T>
  static bool RegisterType(const char* type) {
    return Register(type, [] { return std::make_unique<T>(); }, typeid(T), sizeof(T));
  }
  static bool IsRegistered(const std::string& type);
  // The number of entries of list member `member` of the first component of kind `type` in scene
  // `name`, read from the file without building anything; nothing when the file, the component or
  // the list is not there. For data that must agree with a scene before the scene exists.
  static std::optional<size_t> ListLength(const std::string& name, std::string_view type, std::string_view member);
  // The registered type name of a component ("RestaurantManager"), or empty for an unregistered
  // kind. Used by tools and the headless player to find components by type.
  static std::string TypeNameOf(const Component& component);
};

}  // namespace engine

template <class T>
T* engine::SceneBinder::Find(const char* member, engine::Node* node) {
  if (T* t = node->GetComponent<T>()) return t;
  MissingComponent(member, std::string::npos, ListKind::Path, node, typeid(T).name());
  return nullptr;
}

template <class T>
T* engine::SceneBinder::FindEntry(const char* member, size_t index, engine::Node* node, ListKind kind) {
  if (T* t = node->GetComponent<T>()) return t;
  MissingComponent(member, index, kind, node, typeid(T).name());
  return nullptr;
}

#define DH_SCENE_COMPONENT_CAT2(a, b) a##b
#define DH_SCENE_COMPONENT_CAT(a, b) DH_SCENE_COMPONENT_CAT2(a, b)
// In a component's .cpp: scene files may name the component by its class name.
#define DH_SCENE_COMPONENT(Type)                                                         \
  namespace {                                                                            \
  const bool DH_SCENE_COMPONENT_CAT(kSceneComponent_, __LINE__) =                        \
      ::engine::SceneLoader::RegisterType<Type>(#Type);                                  \
  }
