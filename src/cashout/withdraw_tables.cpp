/*
 * Turns a cash tier's comma-separated price and level texts into number lists and works out the
 * number and price of its next withdrawal. Both lists are parsed together at the first request for
 * either and cached in the row, so later changes to the texts have no effect. The history comes
 * from the withdrawal record passed in, which is only read here.
 */
#include "cashout/withdraw_tables.h"

#include <charconv>
#include <climits>

#include "cashout/withdraw_data.h"
#include "core/tables/table_manager.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/saturating.h"

DH_REGISTER_TABLE(WithDrawTbl)
DH_REGISTER_TABLE(WithDrawNewPlayerTbl)

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "10,20,30" -> {10, 20, 30}. Any part that is not a whole number spoils the list: a half-read
// list would shift every later withdrawal onto the wrong price.
std::vector<int> ParseIntList(const WithDrawConfig& row, const char* field, const std::string& text) {
  std::vector<int> out;
  std::string_view rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    // Without a further comma the substring runs to the end of the text. An empty text therefore
    // still yields one empty part, which is refused below.
    const std::string_view part = Trim(rest.substr(0, comma));
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Parsing stops at the first character that is no digit, so "12a" gives 12; comparing the end
    // position is what rejects it.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) {
      engine::Log::Error("提现档位" + std::to_string(row.id) + "的" + field + "无法解析: " + text);
      return {};
    }
    out.push_back(value);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

void WithDrawConfig::ParseLists() const {
  if (_parsed) return;
  // Set before parsing, so a text that cannot be read is logged once and not at each request.
  _parsed = true;
  _costList = ParseIntList(*this, "costAdCoin", costAdCoin);
  _songList = ParseIntList(*this, "songCount", songCount);
}

const std::vector<int>& WithDrawConfig::CostList() const {
  ParseLists();
  return _costList;
}

const std::vector<int>& WithDrawConfig::SongList() const {
  ParseLists();
  return _songList;
}

int WithDrawConfig::GetWithDrawTimes(const WithDrawData& data) const {
  // A once-only tier answers 1 even after it was taken.
  if (maxCount == -1) return 1;
  const WithDrawLimitItem* entry = data.GetLimitItem(id);
  return entry ? engine::sat::Add(entry->count, 1) : 1;
}

int WithDrawConfig::GetCostAdCoin(const WithDrawData& data) const {
  const std::vector<int>& costs = CostList();
  if (costs.empty()) {
    // No readable price: the tier cannot be paid for, rather than being free.
    return INT_MAX;
  }
  if (maxCount == -1) return costs.front();
  const WithDrawLimitItem* entry = data.GetLimitItem(id);
  // The completed count doubles as the zero-based index of the next price: with "10,20,30" a count
  // of 1 gives 20, and a count of 5 falls back to 30. A negative count is raised to 0, since the
  // cast would turn it into a huge index.
  const size_t index = entry ? static_cast<size_t>(std::max(entry->count, 0)) : 0;
  if (index >= costs.size()) {
    // The list is shorter than the tier's count: the last price goes on applying.
    engine::Log::Error("提现档位" + std::to_string(id) + "没有第" + std::to_string(index + 1) +
                       "次的广告币价格，沿用最后一个");
    return costs.back();
  }
  return costs[index];
}

int WithDrawTbl::GetMaxCountById(int id) const {
  const WithDrawConfig* row = GetDrawItemById(id);
  return row ? row->maxCount : 0;
}

const WithDrawConfig* WithDrawTbl::GetRandomConfig() const {
  if (list.empty()) return nullptr;
  return &list[static_cast<size_t>(engine::Random::Range(0, static_cast<int>(list.size()) - 1))];
}

float WithDrawNewPlayerConfig::RandomResult() const {
  return engine::Random::RangeF(randomRatioMin, randomRatioMax);
}
