#pragma once
// The members of a table row whose range no designer could mean otherwise: an amount, a price or
// a count below zero, a percentage outside 0 to 100. A row's record names them once, next to its
// fields:
//
//   inline void VisitLimits(const MenuConfig& row, RowLimits& limits) {
//     limits.AtLeast("price", row.price, 0);
//     limits.Within("fullAdPro", row.fullAdPro, 0, 100);
//   }
//
// The table loader leaves a row outside its limits out of the table and logs it with the table,
// the row and the member, as it does a number that does not fit its member. Every limit takes 0,
// which is what a member the row leaves out reads as. tools/check_design_data.py holds the same
// limits for the shipped tables.
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

// One member's range, as a row's limits declare it.
struct RowLimit {
  const char* member = "";
  double min = 0;
  double max = std::numeric_limits<double>::infinity();  // infinity: no upper bound
};

class RowLimits {
 public:
  // `listing`: every limit asked about is kept (Declared), for the tools and tests that compare
  // them with the design-data check.
  explicit RowLimits(bool listing = false) : _listing(listing) {}

  // The member is `min` or more.
  template <class V>
  void AtLeast(const char* member, V value, std::type_identity_t<V> min) {
    Check(member, value, min, std::numeric_limits<double>::infinity());
  }
  // The member lies between `min` and `max`, both included.
  template <class V>
  void Within(const char* member, V value, std::type_identity_t<V> min, std::type_identity_t<V> max) {
    Check(member, value, min, static_cast<double>(max));
  }

  bool Passed() const { return _failed == nullptr; }
  // The first member found outside its range, its value and the range, as the log shows them.
  const char* member() const { return _failed != nullptr ? _failed : ""; }
  const std::string& value() const { return _value; }
  std::string Wanted() const;

  const std::vector<RowLimit>& Declared() const { return _declared; }

 private:
  template <class V>
  void Check(const char* member, V value, V min, double max) {
    static_assert(std::is_arithmetic_v<V> && !std::is_same_v<V, bool>);
    if (_listing) _declared.push_back({member, static_cast<double>(min), max});
    if (_failed != nullptr) return;
    const double v = static_cast<double>(value);
    if (value >= min && v <= max) return;
    _failed = member;
    _limit = {member, static_cast<double>(min), max};
    if constexpr (std::is_integral_v<V>) {
      _value = Text(static_cast<int64_t>(value));
    } else {
      _value = Text(value);
    }
  }
  static std::string Text(int64_t number);
  static std::string Text(float number);
  static std::string Text(double number);

  bool _listing;
  const char* _failed = nullptr;
  RowLimit _limit;
  std::string _value;
  std::vector<RowLimit> _declared;
};

// The limits `row`'s record declares (none when it declares no VisitLimits).
template <class T>
void VisitRowLimits(const T& row, RowLimits& limits) {
  if constexpr (requires { VisitLimits(row, limits); }) VisitLimits(row, limits);
}
