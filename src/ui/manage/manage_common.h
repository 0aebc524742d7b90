#pragma once
// What the shop's screens share: sprites by family, the look of an item's state, laying out the
// rows the screens make at run time, paying and telling the floor what changed.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"
#include "management/manage_types.h"

class PlayerData;
namespace engine {
class Node;
}

namespace manage {

// Sprites of the decoration, menu and background sets; the name itself when there is no atlas
// manager (tests that build a view alone).
std::string DecorationSprite(const std::string& name);
std::string MenuSprite(const std::string& name);
std::string BgSprite(const std::string& name);

// The state an item shows: the review build never shows a locked item (it looks buyable, and a
// tap still says it is locked).
EManageItemStatus Shown(EManageItemStatus status);
// Only the object of `shown` is active; the list is indexed by EManageItemStatus.
void ShowOnly(const std::vector<engine::Node*>& objects, EManageItemStatus shown);

// Places `items` (all of one size, the first one's) inside `content`, which sits in a scroll
// window (its parent): a vertical grid of `columns` from the top, or, when `horizontal`, one row
// from the left. `spacing` is the gap between items and around them. The content grows to hold
// them (never below the window) and starts at its top or left end.
void LayOut(engine::Node* content, const std::vector<engine::Node*>& items, int columns, engine::Vec2 spacing,
            bool horizontal);

// Takes `price` coins when the player has them; false (and nothing taken) otherwise. Every shop
// purchase pays through here.
bool PayGold(PlayerData& player, int64_t price);
// The floor shows what the record now says: a table that was bought, a decoration put in use.
void RefreshFloorTable(int tableIndex);
void RefreshFloorRow(int row);

}  // namespace manage
