#pragma once
// The money a customer leaves on the table. Tapping it credits the dish's coins and cash (doubled
// while double profit runs), sometimes after an advert, and sends it back to the manager's pool.
#include "engine/component.h"
#include "engine/math.h"
#include "management/manage_tables.h"

namespace engine {
class Button;
class SceneBinder;
}

class EatingMoney : public engine::ComponentOf<EatingMoney> {
 public:
  // Scene reference: the pickup's own button.
  engine::Button* Btn = nullptr;

  void SetMenu(const MenuConfig& menu) { _menu = menu; }
  const MenuConfig& Menu() const { return _menu; }

  // The tap: maybe an advert first, then the payment; the pickup goes back to the pool at once.
  void OnClick();
  // Credits this pickup's dish from where it lies.
  void GetReward();

  void BindScene(engine::SceneBinder& binder) override;
  void RemapReferences(const engine::CloneMap& map) override;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // The payment itself, from values taken at the tap: by the time a full-screen advert reports
  // back, this pickup may already lie on another table with another dish.
  static void Credit(const MenuConfig& menu, engine::Vec3 from);

  MenuConfig _menu;
  int _listener = 0;
};
