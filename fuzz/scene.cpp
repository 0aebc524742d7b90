// The scene loader: a scene file built under an inactive node, so that the tree, the components of
// every registered kind and their scene values are read and bound, and no component starts playing.
//
// Properties: the tree is never deeper than the loader's limit; every position, rotation, scale and
// size it set is a finite number (JSON has no infinity, so one that appears was a number out of
// range that the loader let through).
#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "fuzz_support.h"

namespace {

// The scene root is level 1; the loader builds 64 levels at most.
constexpr int kMaxLevels = 64;

bool Finite(float v) { return std::isfinite(v); }

void Walk(const engine::Node* node, int level) {
  FUZZ_CHECK(level <= kMaxLevels, "a node built at level " + std::to_string(level));
  const engine::Vec3 p = node->LocalPosition();
  const engine::Vec3 s = node->LocalScale();
  const engine::Vec2 size = node->Size();
  FUZZ_CHECK(Finite(p.x) && Finite(p.y) && Finite(p.z), "position of " + fuzz::Shown(node->Name()));
  FUZZ_CHECK(Finite(s.x) && Finite(s.y) && Finite(s.z), "scale of " + fuzz::Shown(node->Name()));
  FUZZ_CHECK(Finite(size.x) && Finite(size.y), "size of " + fuzz::Shown(node->Name()));
  FUZZ_CHECK(Finite(node->LocalRotation()) && Finite(node->LocalEulerY()), "rotation of " + fuzz::Shown(node->Name()));
  for (int i = 0; i < node->ChildCount(); ++i) Walk(node->GetChild(i), level + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  static engine::Engine engine;
  static engine::Node* holder = [] {
    engine::Node* node = engine.CreateNode("FuzzScenes");
    node->SetActive(false);
    return node;
  }();
  engine::Node* root = engine::SceneLoader::LoadFromText(std::string(fuzz::Text(bytes, size)), "fuzz", holder);
  if (root != nullptr) {
    Walk(root, 1);
    engine::Destroy(root);
  }
  engine.Tick(0.0f);  // frees what was destroyed
  FUZZ_CHECK(holder->ChildCount() == 0, "a scene stayed after it was destroyed");
  return 0;
}
