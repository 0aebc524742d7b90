#pragma once
// Vocabulary of the management shop: item families, item states and the effect kinds the
// tables store as plain numbers.

enum class EManageType { Decoration = 0, Menu = 1, Staff = 2 };

// The tabs of the management screen, one per item family.
enum class EManageTabType { Decoration = 0, Menu = 1, Staff = 2 };

enum class EManageItemStatus { Bought = 0, Using = 1, NotBuy = 2, Lock = 3 };

enum class EDecorationEffectType { Limit = 1, PerMinuteIncome = 2 };

// Labels of the two effects a menu shows; a menu row has no effect-kind column of its own.
enum class EMenuEffectType { EatTime = 1, Gold = 2 };

enum class EStaffEffectType { EatSpeedUp = 1 };
