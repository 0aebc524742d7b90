#pragma once
// A bar that shows a value between a minimum and a maximum (0 and 1 unless set).
// Scene values: "minValue", "maxValue", "value".
#include "engine/button.h"

namespace engine {

class Slider : public ComponentOf<Slider> {
 public:
  float value() const { return _value; }
  // Clamped into [minValue, maxValue]; a value that is not a number is refused (logged).
  // onValueChanged fires when the value changes.
  void SetValue(float value);
  // The same without the event.
  void SetValueWithoutNotify(float value);
  // Where the value sits between the bounds, 0..1 (0 when the bounds are equal).
  float normalizedValue() const;

  float minValue() const { return _min; }
  float maxValue() const { return _max; }
  // Bounds in either order; the value is clamped into them again.
  void SetRange(float minValue, float maxValue);

  void BindScene(SceneBinder& binder) override;

  Listeners<float> onValueChanged;

 private:
  float Clamp(float value) const;

  float _value = 0.0f;
  float _min = 0.0f;
  float _max = 1.0f;
};

}  // namespace engine
