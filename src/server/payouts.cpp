#include "server/payouts.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "core/tables/table_manager.h"
#include "core/util/money.h"

namespace {

// A missing table pays nothing (its ids are unknown) and is named in `missing`; one that is there
// but does not parse stops the start: every payout of it would be refused without anyone knowing.
template <class Table>
bool LoadTable(const std::string& folder, const char* name, Table& table, std::vector<std::string>& missing,
               std::string& error) {
  table.list.clear();
  const std::string path = folder + "/" + name + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    missing.push_back(name);
    return true;
  }
  std::ostringstream text;
  text << in.rdbuf();
  const engine::Json wrapped = engine::Json::parse(TableManager::Wrap(text.str()), nullptr, false);
  if (wrapped.is_discarded() || !table.Parse(wrapped)) {
    error = "the table " + std::string(name) + ".json does not parse";
    return false;
  }
  return true;
}

std::string Id(int64_t n) { return std::to_string(n); }

// A payout of each of these tables is named by one id; every table that produces `id` from one of
// its rows fills an order.
std::optional<PayoutOrder> FromTiers(const WithDrawTbl& table, int64_t id) {
  if (id < 1 || id >= 1000) return std::nullopt;
  const int tier = static_cast<int>(id / 100);
  const int n = static_cast<int>(id % 100);
  const WithDrawConfig* row = table.GetDrawItemById(tier);
  if (row == nullptr || n < 1) return std::nullopt;
  const int allowed = row->maxCount == -1 ? 1 : row->maxCount;
  const std::vector<int>& costs = row->CostList();
  if (n > allowed || costs.empty()) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = "withdraw";
  order.amount = MoneyUnits::FromYuan(row->amount);
  // The client's price of the n-th withdrawal: the single number of a once-only tier, otherwise
  // the n-th, the last one going on for a short list.
  order.adCoinCost = row->maxCount == -1 ? costs.front() : costs[std::min(static_cast<size_t>(n), costs.size()) - 1];
  // Tiers open in order: every enabled lower tier taken as often as it allows (once for a
  // once-only tier), and this tier's own withdrawals one after the other.
  for (const WithDrawConfig& lower : table.list) {
    if (lower.id >= tier || lower.maxCount == 0) continue;
    const int times = lower.maxCount == -1 ? 1 : lower.maxCount;
    for (int k = 1; k <= times; ++k) order.requiresPaid.push_back(Id(int64_t{lower.id} * 100 + k));
  }
  for (int k = 1; k < n; ++k) order.requiresPaid.push_back(Id(int64_t{tier} * 100 + k));
  return order;
}

std::optional<PayoutOrder> FromDailyBenefits(const WithDrawVideoTbl& table, int64_t id) {
  if (id < 100 || id >= kSevenDayIdBase) return std::nullopt;
  const int64_t item = id / 100;
  const int done = static_cast<int>(id % 100) - 1;
  const WithDrawVideoConfig* row = table.GetConfig(static_cast<int>(item));
  if (row == nullptr || done < 0 || done >= row->number) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = "daily_benefit";
  order.amount = MoneyUnits::FromYuan(row->amount);
  for (int k = 0; k < done; ++k) order.requiresPaid.push_back(Id(item * 100 + 1 + k));
  return order;
}

std::optional<PayoutOrder> FromSevenDay(const SevenGoalWithDrawItemTbl& table, int64_t id) {
  const int64_t v = id - kSevenDayIdBase;
  if (v < 0 || v % 100 != 1 || v / 100 > 9999) return std::nullopt;
  const SevenGoalWithDrawItemConfig* row = table.GetWithDrawItem(static_cast<int>(v / 100));
  if (row == nullptr) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = "seven_day";
  // What the item actually pays; its shown amount only when no actual amount is given.
  order.amount = MoneyUnits::FromYuan(row->actualAmount > 0 ? row->actualAmount : row->amount);
  return order;
}

std::optional<PayoutOrder> FromNewPlayer(const WithDrawNewPlayerTbl& table, int64_t id) {
  const int64_t v = id - kNewPlayerIdBase;
  if (v < 0 || v % 100 != 1 || v / 100 > 9999) return std::nullopt;
  const WithDrawNewPlayerConfig* row = table.GetConfig(static_cast<int>(v / 100));
  if (row == nullptr) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = "new_player";
  order.amount = MoneyUnits::FromYuan(row->amount);
  order.adCoinCost = row->withDrawCoin;
  return order;
}

}  // namespace

bool PayoutTables::Load(const std::string& folder, std::vector<std::string>& missing, std::string& error) {
  missing.clear();
  if (!LoadTable(folder, "WithDraw", withdraw, missing, error) ||
      !LoadTable(folder, "WithDrawVideo", daily, missing, error) ||
      !LoadTable(folder, "SevenGoalWithDrawItem", sevenDay, missing, error) ||
      !LoadTable(folder, "WithDrawNewPlayer", newPlayer, missing, error))
    return false;
  // A tier reads its price list on first use, which the game does on its one thread; here many
  // request threads place ids at once, so the lists are read now and only ever looked at after.
  for (const WithDrawConfig& row : withdraw.list) row.CostList();
  return true;
}

std::optional<PayoutOrder> PlacePayout(const PayoutTables& tables, const std::string& withdrawId, std::string& why) {
  // One written form per id: "0101" and "101" must not be two ledger keys for one payout.
  int64_t id = 0;
  const char* end = withdrawId.data() + withdrawId.size();
  const auto [last, ec] = std::from_chars(withdrawId.data(), end, id);
  if (withdrawId.empty() || withdrawId.size() > 12 || withdrawId.front() == '0' || ec != std::errc() ||
      last != end || id < 1) {
    why = "malformed_id";
    return std::nullopt;
  }
  std::optional<PayoutOrder> found;
  int claims = 0;
  for (std::optional<PayoutOrder> order : {FromTiers(tables.withdraw, id), FromDailyBenefits(tables.daily, id),
                                           FromSevenDay(tables.sevenDay, id), FromNewPlayer(tables.newPlayer, id)}) {
    if (!order) continue;
    ++claims;
    found = std::move(order);
  }
  if (claims == 0) {
    why = "unknown_id";
    return std::nullopt;
  }
  if (claims > 1) {
    why = "ambiguous_id";
    return std::nullopt;
  }
  return found;
}
