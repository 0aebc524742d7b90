#pragma once
// A multi-key comparer: the first comparison that is not a tie decides.
#include <functional>
#include <vector>

template <class T>
class Sort {
 public:
  using Comparer = std::function<int(const T&, const T&)>;

  static Sort By(std::vector<Comparer> comparers) {
    Sort s;
    s.Comparers = std::move(comparers);
    return s;
  }

  int Compare(const T& x, const T& y) const {
    for (const Comparer& c : Comparers) {
      const int r = c(x, y);
      if (r != 0) return r;
    }
    return 0;
  }

  // For std::sort and friends.
  bool operator()(const T& x, const T& y) const { return Compare(x, y) < 0; }

  std::vector<Comparer> Comparers;
};
