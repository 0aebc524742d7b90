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
// and references, written as node paths from the scene's root node ("Floor/Table1/Left"). A
// reference names a node, or the component of the wanted type on that node. References are bound
// after the whole tree exists, before any Awake of the scene runs, so Awake sees them.
//
// A component takes part by overriding BindScene and registering its type name:
//
//   void RestaurantManager::BindScene(engine::SceneBinder& b) {
//     b.Nodes("EnterRoads", EnterRoads);       // std::vector<engine::Node*>
//     b.Ref("CustomerObj", CustomerObj);       // Customer*: the Customer on that node
//     b.Refs("Tables", Tables);                // std::vector<Table*>
//     b.Value("ShowTime", ShowTime);           // float, int, bool, std::string, Vec2, Vec3,
//   }                                          // or std::vector of those
//   DH_SCENE_COMPONENT(RestaurantManager)      // in the .cpp
//
// A missing member keeps the field's value; a member of the wrong type or a reference that names
// nothing is logged with the scene, node and member, and the field keeps its value.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {

class Node;

class SceneBinder {
 public:
  virtual ~SceneBinder() = default;
  virtual void Value(const char* member, float& field) = 0;
  virtual void Value(const char* member, int& field) = 0;
  virtual void Value(const char* member, bool& field) = 0;
  virtual void Value(const char* member, std::string& field) = 0;
  virtual void Value(const char* member, Vec2& field) = 0;
  virtual void Value(const char* member, Vec3& field) = 0;
  virtual void Value(const char* member, std::vector<float>& field) = 0;
  virtual void Value(const char* member, std::vector<int>& field) = 0;
  virtual void Value(const char* member, std::vector<std::string>& field) = 0;
  virtual void Node(const char* member, engine::Node*& field) = 0;
  virtual void Nodes(const char* member, std::vector<engine::Node*>& field) = 0;

  // The component of type T on the named node.
  template <class T>
  void Ref(const char* member, T*& field) {
    engine::Node* node = nullptr;
    Node(member, node);
    if (node) field = Find<T>(member, node);
  }
  template <class T>
  void Refs(const char* member, std::vector<T*>& field) {
    std::vector<engine::Node*> nodes;
    Nodes(member, nodes);
    if (nodes.empty() && !Has(member)) return;
    field.clear();
    for (engine::Node* n : nodes)
      if (T* t = Find<T>(member, n)) field.push_back(t);
  }

  virtual bool Has(const char* member) const = 0;

 protected:
  template <class T>
  T* Find(const char* member, engine::Node* node);
  virtual void MissingComponent(const char* member, engine::Node* node, const char* type) = 0;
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
  static bool Register(const char* type, Factory factory);
  static bool IsRegistered(const std::string& type);
  // The registered type name of a component ("RestaurantManager"), or empty for an unregistered
  // kind. Used by tools and the headless player to find components by type.
  static std::string TypeNameOf(const Component& component);
};

}  // namespace engine

#include "engine/node.h"

template <class T>
T* engine::SceneBinder::Find(const char* member, engine::Node* node) {
  if (T* t = node->GetComponent<T>()) return t;
  MissingComponent(member, node, typeid(T).name());
  return nullptr;
}

#define DH_SCENE_COMPONENT_CAT2(a, b) a##b
#define DH_SCENE_COMPONENT_CAT(a, b) DH_SCENE_COMPONENT_CAT2(a, b)
// In a component's .cpp: scene files may name the component by its class name.
#define DH_SCENE_COMPONENT(Type)                                                         \
  namespace {                                                                            \
  const bool DH_SCENE_COMPONENT_CAT(kSceneComponent_, __LINE__) =                        \
      ::engine::SceneLoader::Register(#Type, [] { return std::make_unique<Type>(); });   \
  }
