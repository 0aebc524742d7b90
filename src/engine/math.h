#pragma once
// Small value types for positions and sizes. Scene units are canvas units (720 x 1280 portrait).
#include <cmath>
#include <numbers>

namespace engine {

// cos of an angle in degrees, exact at the quarter turns: a mirror's 180 must give -1 exactly, or
// mirrored nodes would shrink their children by a hair.
inline float CosDegrees(float degrees) {
  const double turn = std::fmod(static_cast<double>(degrees), 360.0);
  const double a = turn < 0.0 ? turn + 360.0 : turn;
  if (a == 0.0) return 1.0f;
  if (a == 90.0 || a == 270.0) return 0.0f;
  if (a == 180.0) return -1.0f;
  return static_cast<float>(std::cos(a * std::numbers::pi / 180.0));
}

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float ax, float ay) : x(ax), y(ay) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr bool operator==(const Vec2&) const = default;

  float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3() = default;
  constexpr Vec3(float ax, float ay, float az = 0.0f) : x(ax), y(ay), z(az) {}
  constexpr explicit Vec3(Vec2 v, float az = 0.0f) : x(v.x), y(v.y), z(az) {}

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr bool operator==(const Vec3&) const = default;

  constexpr Vec2 XY() const { return {x, y}; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
  static float Distance(Vec3 a, Vec3 b) { return (a - b).Length(); }
};

}  // namespace engine
