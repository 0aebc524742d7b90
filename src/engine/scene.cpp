/*
 * Turns the JSON text of a scene into a live node tree and logs mistakes with the scene, node and
 * member they belong to. SceneLoader parses the text, or takes over a parse that ListLength kept,
 * and LoadParsed runs one SceneBuild on it. The build creates nodes and components under an
 * inactive root, then lets the components read their members through a JsonBinder, and activates
 * the root last. Factories come from a shared registry that Register fills, so a type must be
 * registered before a scene that uses it is loaded. An exception that escapes the build destroys
 * the partly built tree.
 */
#include "engine/scene.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "engine/engine.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace engine {
namespace {

// What a type name in a scene file leads to. The size is set only by the Register overload that is
// given the class, and RememberField uses it as the bound for a component's own fields.
struct Registration {
  SceneLoader::Factory factory;
  size_t size = 0;  // 0: the class is not known, bound fields are not remembered
};

// byName drives loading and byClass serves the reverse lookup in TypeNameOf. Both are filled with
// try_emplace, so the first entry for a name or a class stays. std::less<> lets byName be searched
// with a plain C string.
struct Registry {
  std::map<std::string, Registration, std::less<>> byName;
  std::unordered_map<std::type_index, std::string> byClass;
};

// Filled from static initialisers all over the program, so it must exist before the first of them.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Turns a typeid name into the bare class name for messages: "N6engine6ButtonE" becomes
// "engine::Button" and then "Button". When demangling fails, the raw name goes through the same
// last step.
std::string Demangle(const char* name) {
  int status = 0;
  // The buffer comes from malloc and belongs to the caller, so it is copied into a string and
  // freed below. On failure it is null, which free accepts.
  char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && readable != nullptr) ? readable : name;
  std::free(readable);
  // "engine::Button" reads better as "Button" next to the names a scene file uses.
  const size_t colon = out.rfind("::");
  return colon == std::string::npos ? out : out.substr(colon + 2);
}

// Names a JSON value's type in the words a scene writer would use. The three number types read the
// same, because the messages state separately which sort of number was expected.
const char* KindOf(const OrderedJson& j) {
  switch (j.type()) {
    case OrderedJson::value_t::null: return "null";
    case OrderedJson::value_t::boolean: return "true/false";
    case OrderedJson::value_t::string: return "text";
    case OrderedJson::value_t::array: return "a list";
    case OrderedJson::value_t::object: return "an object";
    case OrderedJson::value_t::number_integer:
    case OrderedJson::value_t::number_unsigned:
    case OrderedJson::value_t::number_float: return "a number";
    default: return "something else";
  }
}

bool ReadInt(const OrderedJson& j, int64_t& out) {
  if (j.is_number_integer()) {
    out = j.get<int64_t>();
    return true;
  }
  if (j.is_number_unsigned()) {
    const auto u = j.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  if (j.is_number_float()) {
    // 3.0 is an integer to a person writing a scene by hand.
    const double d = j.get<double>();
    // Doubles hold every whole number up to 2^53, about 9.007e15, so below this bound the cast is
    // exact. 3.0 gives 3, while 3.5 and 1e16 are refused; infinities and not-a-number fail the
    // first test, before the cast could be undefined.
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return false;
    out = static_cast<int64_t>(d);
    return true;
  }
  return false;
}

// Reads at 64 bits first and narrows only after the range check: 3000000000 passes ReadInt but is
// refused here instead of wrapping to a negative int. On failure out keeps its value.
bool ReadInt32(const OrderedJson& j, int& out) {
  int64_t v = 0;
  if (!ReadInt(j, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}

// A number beyond float's range would arrive as an infinity (JSON has none): refused, as records
// refuse it.
bool ReadFloat(const OrderedJson& j, float& out) {
  if (!j.is_number()) return false;
  const double d = j.get<double>();
  // Written as a negated <= so that not-a-number, which fails every comparison, is refused along
  // with values that are too large.
  if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max()))) return false;
  out = static_cast<float>(d);
  return true;
}

// [x, y] when minCount is 2, [x, y] or [x, y, z] when it is 2 and maxCount 3.
bool ReadFloats(const OrderedJson& j, size_t minCount, size_t maxCount, float* out) {
  // The size check also protects out, which needs room for maxCount floats. A bad entry stops the
  // loop after earlier ones were written, so callers pass a local array and use it only on
  // success.
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) return false;
  for (size_t i = 0; i < j.size(); ++i) {
    if (!ReadFloat(j[i], out[i])) return false;
  }
  return true;
}

bool ReadVec2(const OrderedJson& j, Vec2& out) {
  float v[2] = {0, 0};
  if (!ReadFloats(j, 2, 2, v)) return false;
  out = {v[0], v[1]};
  return true;
}

// Takes two or three numbers; with two, z stays 0. Scale needs z to stay 1 instead, which is why
// BuildNode reads it with ReadFloats directly.
bool ReadVec3(const OrderedJson& j, Vec3& out) {
  float v[3] = {0, 0, 0};
  if (!ReadFloats(j, 2, 3, v)) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

// Scene-root-relative path of a node for messages: "Main/Floor/Table1".
std::string PathOf(const Node* node, const Node* sceneRoot) {
  std::string path;
  for (const Node* n = node; n != nullptr; n = n->Parent()) {
    // Walks upward and puts each name in front of what was gathered: "Table1", then
    // "Floor/Table1", then "Main/Floor/Table1". A node outside the scene root's tree gets its path
    // from the topmost ancestor.
    path = path.empty() ? n->Name() : n->Name() + "/" + path;
    if (n == sceneRoot) break;
  }
  return path;
}

// Shipped scenes nest a handful of levels. Building is recursive, so a file nested thousands deep
// would take the stack with it; what lies deeper than this is not built.
constexpr int kMaxDepth = 64;

// A component that exists but has not read its values yet. Its node owns the component, and object
// points into the parsed document, so that document must stay alive and unchanged until Build
// returns.
struct PendingBind {
  Component* component;
  const OrderedJson* object;
  std::string nodePath;
  std::string type;
  size_t size;
};

// JsonBinder needs the scene root and message prefix from SceneBuild, and SceneBuild creates
// JsonBinders. The binder methods that call into the build are therefore defined after both
// classes.
class SceneBuild;

// Serves one component for the length of its BindScene call. A member that is absent leaves the
// field at its current value silently, and one of the wrong kind leaves it too but logs an error.
// Each name asked for is noted, so that leftover members, often misspelt ones, can be reported
// afterwards.
class JsonBinder final : public SceneBinder {
 public:
  JsonBinder(const SceneBuild& build, const PendingBind& pending) : _build(build), _pending(pending) {}

  void Value(const char* member, float& field) override {
    Read(member, field, "a number within the float range",
         [](const OrderedJson& j, float& out) { return ReadFloat(j, out); });
  }
  void Value(const char* member, double& field) override {
    Read(member, field, "a number", [](const OrderedJson& j, double& out) {
      if (!j.is_number()) return false;
      out = j.get<double>();
      return true;
    });
  }
  void Value(const char* member, int& field) override {
    Read(member, field, "a whole number", [](const OrderedJson& j, int& out) { return ReadInt32(j, out); });
  }
  void Value(const char* member, int64_t& field) override {
    Read(member, field, "a whole number", [](const OrderedJson& j, int64_t& out) { return ReadInt(j, out); });
  }
  void Value(const char* member, bool& field) override {
    Read(member, field, "true or false", [](const OrderedJson& j, bool& out) {
      if (!j.is_boolean()) return false;
      out = j.get<bool>();
      return true;
    });
  }
  void Value(const char* member, std::string& field) override {
    Read(member, field, "text", [](const OrderedJson& j, std::string& out) {
      if (!j.is_string()) return false;
      out = j.get<std::string>();
      return true;
    });
  }
  void Value(const char* member, Vec2& field) override {
    Read(member, field, "[x, y]", [](const OrderedJson& j, Vec2& out) { return ReadVec2(j, out); });
  }
  void Value(const char* member, Vec3& field) override {
    Read(member, field, "[x, y] or [x, y, z]", [](const OrderedJson& j, Vec3& out) { return ReadVec3(j, out); });
  }
  void Value(const char* member, std::vector<float>& field) override {
    ReadList(member, field, "a list of numbers", [](const OrderedJson& j, float& out) { return ReadFloat(j, out); });
  }
  void Value(const char* member, std::vector<int>& field) override {
    ReadList(member, field, "a list of whole numbers", [](const OrderedJson& j, int& out) { return ReadInt32(j, out); });
  }
  void Value(const char* member, std::vector<std::string>& field) override {
    ReadList(member, field, "a list of texts", [](const OrderedJson& j, std::string& out) {
      if (!j.is_string()) return false;
      out = j.get<std::string>();
      return true;
    });
  }
  void Value(const char* member, std::vector<Vec2>& field) override {
    ReadList(member, field, "a list of [x, y]", [](const OrderedJson& j, Vec2& out) { return ReadVec2(j, out); });
  }
  // Entries go through ReadVec3, so [x, y] is accepted here as well and gets z 0.
  void Value(const char* member, std::vector<Vec3>& field) override {
    ReadList(member, field, "a list of [x, y, z]", [](const OrderedJson& j, Vec3& out) { return ReadVec3(j, out); });
  }

  // Asking whether a member exists counts as reading it, so a component that only tests for a
  // member causes no "not read" warning.
  bool Has(const char* member) const override {
    _asked.insert(member);
    return _pending.object->contains(member);
  }
  engine::Node* SceneRoot() const override;
  std::string Where(const char* member) const override;

  // Members nobody asked for, for the warning after BindScene.
  std::vector<std::string> Unread() const {
    std::vector<std::string> out;
    for (const auto& [key, value] : _pending.object->items()) {
      // "type" and "enabled" are consumed by AddComponent before binding, so the component is not
      // expected to ask for them.
      if (key != "type" && key != "enabled" && !_asked.contains(key)) out.push_back(key);
    }
    return out;
  }

 protected:
  void MissingComponent(const char* member, size_t entry, ListKind kind, engine::Node* node,
                        const char* type) override;
  bool ReadNode(const char* member, engine::Node*& node) override;
  bool ReadNodes(const char* member, std::vector<engine::Node*>& nodes, ListKind kind) override;
  void RememberField(void* field, engine::Node::ReferenceRemap remap) override;

 private:
  // The name is noted before the lookup, whether or not the member exists. Null means absent; a
  // member written as JSON null is present and comes back as a pointer to that null, which the
  // value readers then refuse as the wrong kind.
  const OrderedJson* Member(const char* member) const {
    _asked.insert(member);
    auto it = _pending.object->find(member);
    return it == _pending.object->end() ? nullptr : &*it;
  }

  template <class T, class Reader>
  void Read(const char* member, T& field, const char* wanted, Reader read) {
    const OrderedJson* j = Member(member);
    if (j == nullptr) return;
    // The reader works on a copy, so a failed read cannot leave the field half changed.
    T value = field;
    if (read(*j, value)) {
      field = std::move(value);
    } else {
      Wrong(member, wanted, *j);
    }
  }

  // All or nothing: a list replaces the field only when each entry reads well. In [1, "a", 3] the
  // text makes the whole list fail and the field keeps its old entries. An empty list is valid and
  // empties the field.
  template <class T, class Reader>
  void ReadList(const char* member, std::vector<T>& field, const char* wanted, Reader read) {
    const OrderedJson* j = Member(member);
    if (j == nullptr) return;
    std::vector<T> values;
    bool ok = j->is_array();
    if (ok) {
      values.resize(j->size());
      // The loop ends at the first bad entry; ok then carries the failure to the test below.
      for (size_t i = 0; ok && i < j->size(); ++i) ok = read((*j)[i], values[i]);
    }
    if (ok) {
      field = std::move(values);
    } else {
      Wrong(member, wanted, *j);
    }
  }

  void Wrong(const std::string& member, const char* wanted, const OrderedJson& got) const;
  // Resolves one path; logs (ending with `consequence`) and gives null when it names nothing.
  bool Resolve(const std::string& member, const OrderedJson& j, engine::Node*& out,
               const char* consequence = nullptr) const;

  const SceneBuild& _build;
  const PendingBind& _pending;
  // Mutable because Has and Member are const for their callers but still have to note the name.
  mutable std::set<std::string, std::less<>> _asked;
};

// One load: builds the nodes and components, then binds, then wakes the scene up.
class SceneBuild {
 public:
  explicit SceneBuild(std::string sceneName) : _scene(std::move(sceneName)) {}

  const std::string& SceneName() const { return _scene; }
  Node* Root() const { return _root; }

  std::string Where(const std::string& nodePath) const {
    return "scene \"" + _scene + "\", node \"" + nodePath + "\"";
  }

  // Returns the scene root, or null when the outermost value is not an object. The order is fixed:
  // binding starts only once the whole tree exists, so a component may refer to a node that comes
  // later in the file.
  Node* Build(const OrderedJson& j, Node* parent) {
    bool active = true;
    if (BuildNode(j, parent, "", &active, 1) == nullptr) return nullptr;
    for (PendingBind& p : _pending) Bind(p);
    // Until now the whole scene was inactive, so no Awake saw a half-bound reference.
    _root->SetActive(active);
    return _root;
  }

 private:
  // Builds one node and its subtree, inactive. For the scene root the wanted active state comes
  // back in *rootActive instead of being applied.
  Node* BuildNode(const OrderedJson& j, Node* parent, const std::string& parentPath, bool* rootActive, int depth) {
    // The node's own name is not known yet, so messages up to that point show a placeholder:
    // "(root)" for the scene root, "Main/?" for a child of Main.
    const std::string where = parentPath.empty() ? Where("(root)") : Where(parentPath + "/?");
    if (!j.is_object()) {
      Log::Error(where + ": a node must be an object, got " + KindOf(j));
      return nullptr;
    }
    std::string name;
    auto nameIt = j.find("name");
    if (nameIt != j.end() && nameIt->is_string()) {
      name = nameIt->get<std::string>();
    } else {
      // Not fatal: the node is still built, with an empty name, so its components and children are
      // kept.
      Log::Error(where + ": member \"name\" must be text");
    }
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    Node* node = parent->CreateChild(name);
    if (rootActive != nullptr) {
      // Must come before the first component is attached, because everything below relies on the
      // root being inactive. Setting _root here also lets LoadParsed remove the partial tree if
      // something later throws.
      node->SetActive(false);  // a fresh node: no hooks run
      _root = node;
    }

    // "active" and "template" are combined with and, so their order in the file does not matter.
    // With "active": true and "template": true the node ends up inactive, since a template starts
    // switched off.
    bool active = true;
    for (const auto& [key, value] : j.items()) {
      const std::string at = Where(path) + ", member \"" + key + "\"";
      if (key == "name" || key == "components" || key == "children") continue;
      if (key == "active" || key == "template") {
        if (!value.is_boolean()) {
          Log::Error(at + ": expected true or false, got " + KindOf(value));
        } else if (key == "active") {
          active = active && value.get<bool>();
        } else {
          active = active && !value.get<bool>();
        }
      } else if (key == "position") {
        Vec3 v;
        if (ReadVec3(value, v)) node->SetLocalPosition(v);
        else Log::Error(at + ": expected [x, y] or [x, y, z], got " + KindOf(value));
      } else if (key == "rotation" || key == "eulerY") {
        float v = 0;
        if (!ReadFloat(value, v)) Log::Error(at + ": expected a number, got " + KindOf(value));
        else if (key == "rotation") node->SetLocalRotation(v);
        else node->SetLocalEulerY(v);
      } else if (key == "scale") {
        float s = 1;
        float xyz[3] = {1, 1, 1};  // [x, y] keeps z at 1
        // One number scales the three axes alike: 2 gives (2, 2, 2). A list sets them separately,
        // and [2, 3] gives (2, 3, 1).
        if (ReadFloat(value, s)) node->SetLocalScale({s, s, s});
        else if (ReadFloats(value, 2, 3, xyz)) node->SetLocalScale({xyz[0], xyz[1], xyz[2]});
        else Log::Error(at + ": expected a number, [x, y] or [x, y, z], got " + KindOf(value));
      } else if (key == "size") {
        Vec2 v;
        if (ReadVec2(value, v)) node->SetSize(v);
        else Log::Error(at + ": expected [w, h], got " + KindOf(value));
      } else {
        Log::Warn(at + ": not a node member; ignored");
      }
    }
    if (rootActive != nullptr) {
      *rootActive = active;
    } else {
      node->SetActive(active);  // under the inactive scene root: still no hooks
    }

    // A node's components are queued before its children are built, so the pending list, and with
    // it the binding order, runs from parents to children in file order.
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) {
        Log::Error(Where(path) + ", member \"components\": expected a list, got " + KindOf(*it));
      } else {
        for (const OrderedJson& c : *it) AddComponent(c, node, path);
      }
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) {
        Log::Error(Where(path) + ", member \"children\": expected a list, got " + KindOf(*it));
      } else {
        // The scene root has depth 1, so nodes at depth 64 are still built and only their children
        // are skipped. An empty child list at that depth loses nothing and is not reported. The
        // flag keeps it to one message per load, however many branches go too deep.
        if (depth >= kMaxDepth && !it->empty()) {
          if (!_reportedDepth)
            Log::Error(Where(path) + ": nested deeper than " + std::to_string(kMaxDepth) +
                       " levels; what lies below is not built");
          _reportedDepth = true;
        } else {
          // The null marks a node that is not the scene root. The result is ignored on purpose: a
          // child that is not an object was logged and skipped, and its siblings are still built.
          for (const OrderedJson& child : *it) BuildNode(child, node, path, nullptr, depth + 1);
        }
      }
    }
    return node;
  }

  // Creates and attaches one component but does not read its values yet. Each early return logs
  // the reason and costs this component alone; the node and its other components remain.
  void AddComponent(const OrderedJson& j, Node* node, const std::string& path) {
    if (!j.is_object()) {
      Log::Error(Where(path) + ": a component must be an object, got " + KindOf(j));
      return;
    }
    auto typeIt = j.find("type");
    if (typeIt == j.end() || !typeIt->is_string()) {
      Log::Error(Where(path) + ": a component needs \"type\" as text");
      return;
    }
    const std::string type = typeIt->get<std::string>();
    Registry& registry = TheRegistry();
    auto reg = registry.byName.find(type);
    if (reg == registry.byName.end()) {
      Log::Error(Where(path) + ": unknown component type \"" + type + "\"");
      return;
    }
    std::unique_ptr<Component> made;
    try {
      // A factory that throws a standard exception loses only its own component. Anything else it
      // throws passes through to LoadParsed, which gives up the whole scene.
      made = reg->second.factory();
    } catch (const std::exception& e) {
      Log::Error(Where(path) + ": making component \"" + type + "\" failed: " + e.what());
      return;
    }
    if (!made) {
      Log::Error(Where(path) + ": component type \"" + type + "\" made nothing");
      return;
    }
    // Kinds registered without their class get it now, so TypeNameOf can name them from here on.
    const Component& madeRef = *made;
    // typeid of a reference to a polymorphic object gives the class actually made, not Component.
    // An existing entry wins, so a class registered with its own name keeps that name.
    registry.byClass.try_emplace(std::type_index(typeid(madeRef)), type);
    // Ownership moves to the node here; the raw pointer is kept for setting "enabled" and for the
    // later bind.
    Component* component = node->AttachComponent(std::move(made));
    if (auto en = j.find("enabled"); en != j.end()) {
      if (en->is_boolean()) component->SetEnabled(en->get<bool>());
      else Log::Error(Where(path) + ", " + type + " member \"enabled\": expected true or false, got " + KindOf(*en));
    }
    // Stores the address of the JSON object rather than a copy. The path and type are copied, as
    // the strings here end with this call.
    _pending.push_back({component, &j, path, type, reg->second.size});
  }

  // Each component gets a fresh binder, so the record of names asked for starts empty.
  void Bind(const PendingBind& p) const {
    JsonBinder binder(*this, p);
    try {
      p.component->BindScene(binder);
    } catch (const std::exception& e) {
      // One component's broken values must not take the rest of the scene with it.
      Log::Error(Where(p.nodePath) + ", " + p.type + ": reading its values failed: " + e.what());
    }
    // Asked only after BindScene has ended, when the record of names is as full as it will get.
    for (const std::string& member : binder.Unread()) {
      Log::Warn(binder.Where(member.c_str()) + ": not read by the component; ignored");
    }
  }

  std::string _scene;
  // Null until BuildNode has created the scene root. Node paths are resolved from it, and
  // LoadParsed reads it to see whether there is anything to destroy.
  Node* _root = nullptr;
  std::vector<PendingBind> _pending;
  bool _reportedDepth = false;
};

engine::Node* JsonBinder::SceneRoot() const { return _build.Root(); }

std::string JsonBinder::Where(const char* member) const {
  return _build.Where(_pending.nodePath) + ", " + _pending.type + " member \"" + member + "\"";
}

void JsonBinder::Wrong(const std::string& member, const char* wanted, const OrderedJson& got) const {
  Log::Error(Where(member.c_str()) + ": expected " + wanted + ", got " + KindOf(got) + "; value kept");
}

// Supplies only the wording for the log. ReadNodes stores null for a failed entry whichever kind
// of list it is.
const char* Consequence(SceneBinder::ListKind kind) {
  return kind == SceneBinder::ListKind::Path ? "entry left out" : "entry left empty";
}

// Names one list entry in a message: "tables" and 2 give "tables[2]".
std::string Entry(const char* member, size_t index) { return std::string(member) + "[" + std::to_string(index) + "]"; }

void JsonBinder::MissingComponent(const char* member, size_t entry, ListKind kind, engine::Node* node,
                                  const char* type) {
  // npos in place of an index marks a single reference rather than a list entry. The temporary
  // string made by Entry lives until the whole Log::Error statement ends, so its c_str() stays
  // valid inside Where.
  const bool single = entry == std::string::npos;
  Log::Error(Where(single ? member : Entry(member, entry).c_str()) + ": node \"" + PathOf(node, _build.Root()) +
             "\" has no " + Demangle(type) + "; " + (single ? "value kept" : Consequence(kind)));
}

// A null consequence means a single reference, where JSON null is a valid way to say "no node":
// out is null and the result is true. With a consequence the value is a list entry, and a null
// there is logged, though the result is still true. Wrong kinds and unknown paths give false.
bool JsonBinder::Resolve(const std::string& member, const OrderedJson& j, engine::Node*& out,
                         const char* consequence) const {
  out = nullptr;
  if (j.is_null()) {
    // "None" is a fine value for one reference; a list has no use for a hole.
    if (consequence != nullptr) Log::Error(Where(member.c_str()) + ": null names no node; " + consequence);
    return true;
  }
  if (!j.is_string()) {
    if (consequence != nullptr) {
      Log::Error(Where(member.c_str()) + ": expected a node path, got " + KindOf(j) + "; " + consequence);
    } else {
      Wrong(member, "a node path", j);
    }
    return false;
  }
  // A view into the string held by the JSON document, so trimming copies nothing. The loop strips
  // repeated prefixes: "././Floor" becomes "Floor".
  std::string_view path = j.get_ref<const std::string&>();
  while (path.starts_with("./")) path.remove_prefix(2);
  engine::Node* root = _build.Root();
  // An empty path or "." names the scene root itself; so does "./", which the loop above has
  // reduced to nothing. Other paths are searched from the scene root, not from the component's own
  // node.
  out = (path.empty() || path == ".") ? root : root->Find(path);
  if (out == nullptr) {
    Log::Error(Where(member.c_str()) + ": the path \"" + std::string(path) + "\" names nothing" +
               (consequence != nullptr ? std::string("; ") + consequence : std::string()));
    return false;
  }
  return true;
}

// False means the member is absent, with node untouched, or that it could not be resolved, with
// node set to null. Callers must go by the result, because a null node together with true is an
// explicit "none".
bool JsonBinder::ReadNode(const char* member, engine::Node*& node) {
  const OrderedJson* j = Member(member);
  if (j == nullptr) return false;
  return Resolve(member, *j, node);
}

// True as soon as the member is a list, even if some of its entries failed. When it is absent or
// not a list, nodes is left as it was.
bool JsonBinder::ReadNodes(const char* member, std::vector<engine::Node*>& nodes, ListKind kind) {
  const OrderedJson* j = Member(member);
  if (j == nullptr) return false;
  if (!j->is_array()) {
    Wrong(member, "a list of node paths", *j);
    return false;
  }
  // One slot per entry in the file, so index i here and in the messages is index i in the file.
  // Failed entries stay null instead of moving later ones forward.
  nodes.assign(j->size(), nullptr);
  for (size_t i = 0; i < j->size(); ++i) Resolve(Entry(member, i), (*j)[i], nodes[i], Consequence(kind));
  return true;
}

void JsonBinder::RememberField(void* field, engine::Node::ReferenceRemap remap) {
  // Without the object's size there is no way to tell its own fields from other memory.
  if (_pending.size == 0) return;
  // Only fields of the component itself: the offset means nothing for anything else.
  const auto start = reinterpret_cast<uintptr_t>(dynamic_cast<void*>(_pending.component));
  // The range check starts at the complete object, which dynamic_cast to void* finds, while the
  // offset counts from the Component part; with several base classes the two can differ. For an
  // object at 1000 with size 200 and its Component part at 1016, a field at 1040 is accepted with
  // offset 24, and one at 1200 is refused.
  const auto at = reinterpret_cast<uintptr_t>(field);
  if (at < start || at >= start + _pending.size) return;
  const std::ptrdiff_t offset = static_cast<const char*>(field) - reinterpret_cast<const char*>(_pending.component);
  _pending.component->node()->RememberReference(_pending.component, offset, remap);
}

}  // namespace

// Gives components the same message prefix for their own complaints, through the virtual Where.
void SceneBinder::Error(const char* member, const std::string& text) const { Log::Error(Where(member) + ": " + text); }

namespace {

// A scene file as read and parsed, with what the parser said when it is not JSON.
struct ParsedScene {
  std::string name;
  std::string text;
  // Holds a discarded value when parsing failed. A broken file is thus kept like a good one, and
  // the load that follows can report why without parsing it again.
  std::shared_ptr<const OrderedJson> json;
  std::string why;
};

// The scene file last read for a look inside it (ListLength), parsed, kept for the load of that
// scene that follows: the decorations' table counts the floor's tables in the main scene at every
// start, a few frames before the main scene itself is loaded from the same text. The load takes
// it; a file changed in between is parsed again. Tables may be read off the game's thread (the
// embedded server checks a bundle on its own), hence the lock.
std::mutex& LookedMutex() {
  static std::mutex m;
  return m;
}

// A single slot for the whole program. Touch it only while holding LookedMutex.
std::optional<ParsedScene>& Looked() {
  static std::optional<ParsedScene> looked;
  return looked;
}

// Moves the kept parse out, so one caller owns it and can use it after the lock is released. Name
// and full text must both match; otherwise the slot is left alone and the caller parses for
// itself.
std::optional<ParsedScene> TakeLookedInto(const std::string& name, const std::string& text) {
  std::lock_guard lock(LookedMutex());
  std::optional<ParsedScene>& looked = Looked();
  if (!looked || looked->name != name || looked->text != text) return std::nullopt;
  return std::exchange(looked, std::nullopt);
}

// Replaces whatever was kept before, so at most one scene's text and parse stay in memory.
void KeepLookedInto(ParsedScene parsed) {
  std::lock_guard lock(LookedMutex());
  Looked() = std::move(parsed);
}

// The common end of both load functions. The caller must keep j alive during the call, because
// pending binds point into it. Returns the active-or-not scene root as the file asks, or null
// after logging the reason.
engine::Node* LoadParsed(const OrderedJson& j, const std::string& why, const std::string& sceneName,
                         engine::Node* parent) {
  if (parent == nullptr) {
    Engine* engine = Engine::Current();
    if (engine == nullptr) {
      Log::Error("scene \"" + sceneName + "\": no engine to load it into");
      return nullptr;
    }
    parent = engine->Root();
  }
  // Tested before is_object, which a discarded value would fail too; the parser's own explanation
  // would then be lost behind the general message.
  if (j.is_discarded()) {
    Log::Error("scene \"" + sceneName + "\": " + why);
    return nullptr;
  }
  if (!j.is_object()) {
    Log::Error("scene \"" + sceneName + "\": the file must hold one node object");
    return nullptr;
  }
  // Declared outside the try block so that the root can still be reached after an exception.
  SceneBuild build(sceneName);
  try {
    return build.Build(j, parent);
  } catch (const std::exception& e) {
    Log::Error("scene \"" + sceneName + "\": loading failed: " + e.what());
  } catch (...) {
    Log::Error("scene \"" + sceneName + "\": loading failed");
  }
  // Whatever got built goes, rather than a half-bound scene living on.
  if (build.Root() != nullptr) Destroy(build.Root());
  return nullptr;
}

}  // namespace

engine::Node* SceneLoader::Load(const std::string& name, engine::Node* parent) {
  auto resource = Resources::LoadText("scenes/" + name);
  if (!resource) {
    Log::Error("scene \"" + name + "\" not found (scenes/" + name + ".json)");
    return nullptr;
  }
  // The kept parse is owned by this variable, which lives until LoadParsed has returned, as the
  // pending binds require.
  if (std::optional<ParsedScene> looked = TakeLookedInto(name, resource->text))
    return LoadParsed(*looked->json, looked->why, name, parent);
  std::string why;
  const OrderedJson j = ParseOrderedJson(resource->text, &why);
  return LoadParsed(j, why, name, parent);
}

// The scene name serves only as a label in messages. The parse kept by ListLength is neither used
// nor disturbed.
engine::Node* SceneLoader::LoadFromText(const std::string& text, const std::string& sceneName, engine::Node* parent) {
  std::string why;
  const OrderedJson j = ParseOrderedJson(text, &why);
  return LoadParsed(j, why, sceneName, parent);
}

bool SceneLoader::Register(const char* type, Factory factory) {
  Registry& registry = TheRegistry();
  // The null test must come first, since the next one reads through the pointer. An empty factory
  // is refused here because calling it during a load would throw.
  if (type == nullptr || *type == '\0' || !factory) {
    Log::Error("SceneLoader::Register: a component type needs a name and a factory");
    return false;
  }
  // The first registration stays in force; a second one under the same name is logged and dropped.
  if (!registry.byName.try_emplace(type, Registration{std::move(factory), 0}).second) {
    Log::Error(std::string("SceneLoader::Register: component type \"") + type + "\" is registered twice");
    return false;
  }
  return true;
}

// The size has to be that of cls, since RememberField trusts it to decide which addresses lie
// inside a component.
bool SceneLoader::Register(const char* type, Factory factory, const std::type_info& cls, size_t size) {
  if (!Register(type, std::move(factory))) return false;
  Registry& registry = TheRegistry();
  // The lookup cannot fail, as the call above has just added the entry.
  registry.byName.find(type)->second.size = size;
  registry.byClass.try_emplace(std::type_index(cls), type);
  return true;
}

bool SceneLoader::IsRegistered(const std::string& type) { return TheRegistry().byName.contains(type); }

namespace {

// The first component of the given type, in tree order, decides the answer. If its member is
// missing or no list, the result is empty and later components are not tried. An empty list gives
// 0, which is different from no result.
std::optional<size_t> ListLengthIn(const OrderedJson& scene, std::string_view type, std::string_view member) {
  // Tree order, as the scene is built; a list of pending nodes, since files may nest deep.
  std::vector<const OrderedJson*> pending{&scene};
  while (!pending.empty()) {
    const OrderedJson* node = pending.back();
    pending.pop_back();
    if (!node->is_object()) continue;
    if (auto components = node->find("components"); components != node->end() && components->is_array()) {
      for (const OrderedJson& c : *components) {
        if (!c.is_object()) continue;
        auto kind = c.find("type");
        if (kind == c.end() || !kind->is_string() || kind->get_ref<const std::string&>() != type) continue;
        auto list = c.find(std::string(member));
        if (list == c.end() || !list->is_array()) return std::nullopt;
        return list->size();
      }
    }
    if (auto children = node->find("children"); children != node->end() && children->is_array()) {
      // The last entry is taken off first, so children go on in reverse: for A and B, B is pushed
      // before A, and A with its whole subtree is visited before B.
      for (auto it = children->rbegin(); it != children->rend(); ++it) pending.push_back(&*it);
    }
  }
  return std::nullopt;
}

}  // namespace

// Takes the kept parse out of the slot or makes a new one, counts, and puts it back for the next
// caller. A missing file gives no result and, unlike Load, logs nothing here.
std::optional<size_t> SceneLoader::ListLength(const std::string& name, std::string_view type, std::string_view member) {
  auto resource = Resources::LoadText("scenes/" + name);
  if (!resource) return std::nullopt;
  std::optional<ParsedScene> looked = TakeLookedInto(name, resource->text);
  if (!looked) {
    looked.emplace();
    looked->name = name;
    // The text is moved, so the parse below has to read it from its new place.
    looked->text = std::move(resource->text);
    looked->json = std::make_shared<const OrderedJson>(ParseOrderedJson(looked->text, &looked->why));
  }
  // Counted before the parse is handed on, because the move below empties looked. A file that did
  // not parse holds no object and simply gives no result.
  const std::optional<size_t> length = ListLengthIn(*looked->json, type, member);
  // Only where a game runs, whose scenes are loaded: a server that checks tables keeps nothing.
  if (Engine::Current() != nullptr) KeepLookedInto(std::move(*looked));
  return length;
}

// Looks up the object's actual class. The result is empty for a class that was neither registered
// with its type nor made by a scene load so far.
std::string SceneLoader::TypeNameOf(const Component& component) {
  const Registry& registry = TheRegistry();
  auto it = registry.byClass.find(std::type_index(typeid(component)));
  return it == registry.byClass.end() ? std::string() : it->second;
}

}  // namespace engine
