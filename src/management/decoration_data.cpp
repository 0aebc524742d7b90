#include "management/decoration_data.h"

#include <algorithm>
#include <string>

#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/saturating.h"
#include "management/manage_tables.h"

namespace {

// A quiet lookup: a missing id here is an expected case (no cap owned yet), not a table fault.
const DecorationConfig* FindRow(int id) {
  if (id == 0) return nullptr;
  const DecorationTbl* table = TableManager::GetTable<DecorationTbl>();
  return table ? table->GetConfig(id) : nullptr;
}

}  // namespace

bool DecorationData::IsUnlock(int id) const {
  return std::find(Unlocked.begin(), Unlocked.end(), id) != Unlocked.end();
}

bool DecorationData::IsUsing(const DecorationConfig& config) const {
  for (const DecorationUsingData& entry : UsingData)
    if (entry.row == config.row) return entry.id == config.id;
  return false;
}

bool DecorationData::Unlock(const DecorationConfig& config) {
  if (IsUnlock(config.id)) {
    engine::Log::Error("重复解锁: " + std::to_string(config.id));
    return false;
  }
  Unlocked.push_back(config.id);

  if (config.effectType == static_cast<int>(EDecorationEffectType::Limit)) {
    const DecorationConfig* cap = FindRow(EffectLimitMaxId);
    // Strictly larger only: between equal caps the one bought first stays.
    if (cap == nullptr || cap->effectValue < config.effectValue) EffectLimitMaxId = config.id;
  }
  return true;
}

void DecorationData::ChangeUsing(const DecorationConfig& config) {
  if (!IsUnlock(config.id)) {
    engine::Log::Error("使用未解锁的装修: " + std::to_string(config.id));
    return;
  }
  auto entry = std::find_if(UsingData.begin(), UsingData.end(),
                            [&](const DecorationUsingData& e) { return e.row == config.row; });
  if (entry == UsingData.end()) {
    UsingData.push_back(DecorationUsingData{config.row, 0});
    entry = UsingData.end() - 1;
  }
  entry->id = config.id;
}

int DecorationData::EffectValue(EDecorationEffectType type) const { return EffectValue(static_cast<int>(type)); }

int DecorationData::EffectValue(int type) const {
  switch (type) {
    case static_cast<int>(EDecorationEffectType::Limit): {
      const DecorationConfig* cap = FindRow(EffectLimitMaxId);
      if (cap == nullptr) {
        // Without a cap the charge income cannot grow; the design data must give one in init.
        engine::Log::Error("没有封顶装修: " + std::to_string(EffectLimitMaxId));
        return 0;
      }
      return cap->effectValue;
    }
    case static_cast<int>(EDecorationEffectType::PerMinuteIncome): {
      const DecorationTbl* table = TableManager::GetTable<DecorationTbl>();
      if (table == nullptr) return 0;
      int sum = 0;
      // Every owned one counts, in use or not: buying is what raises the income.
      for (int id : Unlocked) {
        const DecorationConfig* row = table->GetConfig(id);
        if (row == nullptr) {
          engine::Log::Error("没有该装修: " + std::to_string(id));
          continue;
        }
        if (row->effectType == static_cast<int>(EDecorationEffectType::PerMinuteIncome)) sum = engine::sat::Add(sum, row->effectValue);
      }
      return sum;
    }
    default:
      engine::Log::Error("错误的效果类型：" + std::to_string(type));
      return 0;
  }
}
