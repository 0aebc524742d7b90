#pragma once
// Keeps the floor's drawing order: whatever stands lower on the screen is drawn in front. The door,
// the decoration pictures, the staff, the tables and every walking figure share one container whose
// children are re-ordered by height when a figure has moved; money lies in a separate container
// above. It also shows the decoration in use in each row.
#include <vector>

#include "engine/routine.h"
#include "engine/singleton.h"

class DecorationData;
class SpinePlay;
namespace engine {
class Image;
class Node;
class SceneBinder;
}  // namespace engine

// The decoration rows (the row of a decoration record).
enum class ERow {
  BarCounter = 1,
  Table1 = 2,
  Table2 = 3,
  Lamp = 4,
  Table3 = 5,
  Table4 = 6,
  Flower = 7,
  Table5 = 8,
  Table6 = 9,
  Plant = 10,
  Table7 = 11,
  Table8 = 12,
  Billboard = 13,
  Hang = 14,
  Carpet = 15,
};

class ShowManager : public engine::SingletonBehaviour<ShowManager> {
 public:
  // Scene references.
  std::vector<engine::Image*> SigleImages;  // indexed by row number; 0, 7 and 10 unused
  std::vector<engine::Image*> Flowers;
  std::vector<engine::Image*> Plants;
  SpinePlay* Staff = nullptr;
  engine::Node* BgDoor = nullptr;
  engine::Node* MoneyContent = nullptr;  // parent of every money pickup; never sorted
  engine::Node* SortContent = nullptr;

  // Set by walking figures; served at most every tenth of a second.
  bool NeedSort = false;

  // Shows the decorations in use for these rows; empty means every row, 1 to 15.
  void Refresh(const std::vector<int>& rows = {});

  void BindScene(engine::SceneBinder& binder) override;

 protected:
  void Awake() override;
  void Update(float dt) override;

 private:
  static constexpr float kSortInterval = 0.1f;

  engine::Routine SetUp();
  void Sort();

  struct SortEntry {
    float height = 0.0f;  // world y
    engine::Node* node = nullptr;
  };
  std::vector<SortEntry> _sortList;
  float _sortTime = 0.0f;
  DecorationData* _data = nullptr;
};
