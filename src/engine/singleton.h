#pragma once
// The class-wide instance slot of a manager component.
//
//   class RestaurantManager : public engine::SingletonBehaviour<RestaurantManager> { ... };
//   RestaurantManager::Instance()->...
//
// The slot is claimed in the constructor, so it is set the moment the component exists: before its
// own Awake and before any other component of the same scene is awoken. The first instance claims
// it; a later one (a second scene's copy) leaves it alone and simply lives on. The slot is cleared
// when the instance in it is freed, which for Destroy(node) is at the end of that frame.
#include <memory>
#include <type_traits>

#include "engine/component.h"

namespace engine {

template <class T>
class SingletonBehaviour : public Component {
 public:
  // The instance in the slot, or nullptr. Never creates one.
  static T* Instance() { return _slot != nullptr ? static_cast<T*>(_slot) : nullptr; }

  ~SingletonBehaviour() override {
    if (_slot == this) _slot = nullptr;
  }

  std::unique_ptr<Component> Clone() const override {
    if constexpr (std::is_copy_constructible_v<T>) {
      return std::make_unique<T>(static_cast<const T&>(*this));
    } else {
      return Component::Clone();
    }
  }

 protected:
  SingletonBehaviour() { Claim(); }
  SingletonBehaviour(const SingletonBehaviour& other) : Component(other) { Claim(); }

 private:
  // Stored as the base: T is not constructed yet when the slot is claimed.
  void Claim() {
    if (_slot == nullptr) _slot = this;
  }

  inline static SingletonBehaviour* _slot = nullptr;
};

}  // namespace engine
