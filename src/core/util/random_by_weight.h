#pragma once
// Weighted pick over a list of items, each telling its own weight.
#include <vector>

#include "engine/random.h"

class IRandomWeight {
 public:
  virtual ~IRandomWeight() = default;
  virtual int Weight() const = 0;
};

template <class T>
class RandomByWeight {
 public:
  // The total is read once, here; later changes of an item's weight are not seen.
  explicit RandomByWeight(std::vector<T> items) : _items(std::move(items)) {
    for (const T& item : _items) _totalWeight += Weight(item);
  }

  // An item chosen with probability weight / total; nothing when no item has any weight.
  const T* Random() const {
    if (_totalWeight <= 0) return nullptr;
    // Its own generator, freshly seeded per pick, as the roulette has always drawn.
    engine::Pcg32 gen(engine::Random::CryptoSeed());
    int r = static_cast<int>(gen.Below(static_cast<uint32_t>(_totalWeight)));
    for (const T& item : _items) {
      const int w = Weight(item);
      if (r < w) return &item;
      r -= w;
    }
    return nullptr;
  }

  int TotalWeight() const { return _totalWeight; }
  const std::vector<T>& Items() const { return _items; }

 private:
  static int Weight(const T& item) {
    if constexpr (requires { item->Weight(); }) {
      return item->Weight();
    } else {
      return item.Weight();
    }
  }

  int _totalWeight = 0;
  std::vector<T> _items;
};
