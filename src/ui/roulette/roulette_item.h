#pragma once
// One segment of the prize wheel: the prize's picture and its name, turning with the wheel.
#include "engine/component.h"

struct RouletteConfig;
namespace engine {
class Image;
class Label;
class SceneBinder;
}  // namespace engine

class RouletteItem : public engine::ComponentOf<RouletteItem> {
 public:
  // Scene references.
  engine::Image* Icon = nullptr;
  engine::Label* Name = nullptr;

  // Shows the row: its picture at natural size (prizes paid in time coins or customers get a
  // fixed square, their pictures come in many sizes) and its name.
  void Bind(const RouletteConfig& config);

  void BindScene(engine::SceneBinder& binder) override;
};
