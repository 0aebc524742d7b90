/*
 * Holds a bar's value inside its range and tells listeners when it moves. Code that sets the value
 * goes through SetValueWithoutNotify, which refuses non-finite input before clamping. SetRange
 * passes the old value through SetValue again, so narrowing the range can fire the event.
 */
#include "engine/slider.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace engine {

float Slider::Clamp(float value) const { return std::clamp(value, _min, _max); }

void Slider::SetValueWithoutNotify(float value) {
  if (!std::isfinite(value)) {
    Log::Error("Slider on \"" + (node() != nullptr ? node()->Name() : std::string("?")) + "\": value " +
               std::to_string(value) + " refused");
    return;
  }
  _value = Clamp(value);
}

void Slider::SetValue(float value) {
  const float before = _value;
  SetValueWithoutNotify(value);
  if (_value != before) onValueChanged.Invoke(_value);
}

float Slider::normalizedValue() const { return _max > _min ? (_value - _min) / (_max - _min) : 0.0f; }

void Slider::SetRange(float minValue, float maxValue) {
  if (!std::isfinite(minValue) || !std::isfinite(maxValue)) {
    Log::Error("Slider::SetRange: bounds must be numbers; kept");
    return;
  }
  // Sorting the bounds keeps _min <= _max, which std::clamp requires.
  _min = std::min(minValue, maxValue);
  _max = std::max(minValue, maxValue);
  SetValue(_value);
}

void Slider::BindScene(SceneBinder& binder) {
  float low = _min;
  float high = _max;
  binder.Value("minValue", low);
  binder.Value("maxValue", high);
  SetRange(low, high);
  // The range is bound first; otherwise a scene value of 50 in 0..100 would be clamped to the
  // default maximum of 1.
  float value = _value;
  binder.Value("value", value);
  SetValueWithoutNotify(value);
}

DH_SCENE_COMPONENT(Slider)

}  // namespace engine
