#pragma once
// Tappable widgets and the listener list they report through.
//
// Listeners<Args...> keeps callbacks by id. A listener may add or remove listeners (itself
// included) while being called: removed ones are not called any more, added ones first get the
// next event. Nothing is allocated while an event goes out.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/component.h"

namespace engine {

template <class... Args>
class Listeners {
 public:
  using Id = int;

  // Never 0, so 0 can mean "no listener" in callers' fields.
  Id AddListener(std::function<void(Args...)> listener) {
    if (!listener) return 0;
    const Id id = ++_lastId;
    _entries.push_back({id, std::move(listener)});
    return id;
  }
  // Unknown ids are ignored; true when one was removed.
  bool RemoveListener(Id id) {
    for (Entry& e : _entries) {
      if (e.id == id && !e.removed) {
        e.removed = true;
        e.call = nullptr;
        Compact();
        return true;
      }
    }
    return false;
  }
  void RemoveAllListeners() {
    for (Entry& e : _entries) {
      e.removed = true;
      e.call = nullptr;
    }
    Compact();
  }
  int Count() const {
    int n = 0;
    for (const Entry& e : _entries) n += e.removed ? 0 : 1;
    return n;
  }
  void Invoke(Args... args) {
    ++_depth;
    const size_t count = _entries.size();  // listeners added from here on wait for the next one
    for (size_t i = 0; i < count; ++i) {
      // By index, and with the call moved out while it runs: a listener may grow the list or
      // remove itself, and a nested Invoke skips the one already running.
      if (_entries[i].removed || !_entries[i].call) continue;
      std::function<void(Args...)> call = std::move(_entries[i].call);
      _entries[i].call = nullptr;
      call(args...);
      if (!_entries[i].removed) _entries[i].call = std::move(call);
    }
    --_depth;
    Compact();
  }

  // Copies of a widget (Instantiate) start with no listeners: they belong to the code that added
  // them to the original, which knows nothing of the copy.
  Listeners() = default;
  Listeners(const Listeners&) {}
  Listeners& operator=(const Listeners&) = delete;

 private:
  struct Entry {
    Id id;
    std::function<void(Args...)> call;
    bool removed = false;
  };

  // Removed entries stay in place while an Invoke walks the list by index.
  void Compact() {
    if (_depth == 0) std::erase_if(_entries, [](const Entry& e) { return e.removed; });
  }

  std::vector<Entry> _entries;
  Id _lastId = 0;
  int _depth = 0;
};

// A widget a tap can reach. `interactable` off makes taps pass through it to what lies beneath.
class Selectable : public Component {
 public:
  bool interactable = true;

  // Takes part in taps now: interactable, enabled, and on a node active in the hierarchy.
  bool IsInteractable() const;
  // What a tap does; false when it did nothing because the widget is not interactable.
  virtual bool Press() = 0;

 protected:
  Selectable() = default;
  Selectable(const Selectable&) = default;
};

// Scene values: "interactable".
class Button : public ComponentOf<Button, Selectable> {
 public:
  using ListenerId = Listeners<>::Id;

  ListenerId AddListener(std::function<void()> listener) { return onClick.AddListener(std::move(listener)); }
  bool RemoveListener(ListenerId id) { return onClick.RemoveListener(id); }
  void RemoveAllListeners() { onClick.RemoveAllListeners(); }

  // Fires the listeners only when interactable, enabled and active in the hierarchy; true when
  // it fired.
  bool Click();
  bool Press() override { return Click(); }

  void BindScene(SceneBinder& binder) override;

  Listeners<> onClick;
};

// The listeners a component adds to buttons it does not own, taken off together. Clear them in
// the component's OnDestroy: the buttons live in the scene and may go away after the component.
class ButtonConnections {
 public:
  void Add(Button& button, std::function<void()> listener) {
    _entries.push_back({&button, button.AddListener(std::move(listener))});
  }
  void Clear() {
    for (const Entry& e : _entries) e.button->RemoveListener(e.id);
    _entries.clear();
  }

 private:
  struct Entry {
    Button* button;
    Button::ListenerId id;
  };
  std::vector<Entry> _entries;
};

}  // namespace engine
