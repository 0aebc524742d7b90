#pragma once
// Integer arithmetic that stops at the type's limits instead of wrapping. Balances, counters and
// moments come from saved records that anyone can edit: a coin balance at the 64-bit limit plus a
// meal's earnings stays at the limit, a moment at the end of time plus ten minutes stays there.
// Operands may be of different integer types; the result has the type of the first.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

namespace engine::sat {

template <std::integral T, std::integral U>
constexpr T Add(T a, U b) {
  T r{};
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > U{0} ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <std::integral T, std::integral U>
constexpr T Sub(T a, U b) {
  T r{};
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b > U{0} ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

template <std::integral T, std::integral U>
constexpr T Mul(T a, U b) {
  T r{};
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < T{0}) != (b < U{0}) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

// `v` in the range of To: integers are clamped; floats are cut toward zero and clamped, and
// not-a-number gives 0.
template <std::integral To, class From>
  requires std::integral<From> || std::floating_point<From>
constexpr To Cast(From v) {
  if constexpr (std::integral<From>) {
    if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
  } else {
    if (std::isnan(v)) return To{0};
    // 2^digits is one past the largest value and exact in every float type.
    const From above = std::ldexp(From{1}, std::numeric_limits<To>::digits);
    const From below = std::numeric_limits<To>::is_signed ? -above : From{-1};
    if (v >= above) return std::numeric_limits<To>::max();
    if (v <= below) return std::numeric_limits<To>::min();
    return static_cast<To>(v);
  }
}

}  // namespace engine::sat
