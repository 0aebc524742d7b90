#include "server/payouts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/tables/table_manager.h"
#include "core/util/money.h"
#include "server/player_store.h"

namespace {

// A missing table pays nothing (its ids are unknown) and is named in `missing`; one that is there
// but does not parse stops the start: every payout of it would be refused without anyone knowing.
// `read` gives the table's text, nothing when the table is not there.
template <class Table, class Read>
bool LoadTable(const Read& read, const char* name, Table& table, std::vector<std::string>& missing,
               std::string& error) {
  table.list.clear();
  const std::optional<std::string> text = read(name);
  if (!text) {
    missing.push_back(name);
    return true;
  }
  std::string why;
  const engine::Json wrapped = engine::ParseJson(TableManager::Wrap(*text), &why);
  if (wrapped.is_discarded() || !table.Parse(wrapped)) {
    error = "the table " + std::string(name) + ".json does not parse" +
            (wrapped.is_discarded() && why != engine::kNotJson ? " (" + why + ")" : std::string());
    return false;
  }
  return true;
}

template <class Read>
bool LoadAll(PayoutTables& t, const Read& read, std::vector<std::string>& missing, std::string& error) {
  missing.clear();
  if (!LoadTable(read, PayoutTables::kNames[0], t.withdraw, missing, error) ||
      !LoadTable(read, PayoutTables::kNames[1], t.daily, missing, error) ||
      !LoadTable(read, PayoutTables::kNames[2], t.sevenDay, missing, error) ||
      !LoadTable(read, PayoutTables::kNames[3], t.newPlayer, missing, error) ||
      !LoadTable(read, PayoutTables::kNames[4], t.sevenGoals, missing, error))
    return false;
  // A tier reads its price list on first use, which the game does on its one thread; here many
  // request threads place ids at once, so the lists are read now and only ever looked at after.
  for (const WithDrawConfig& row : t.withdraw.list) row.CostList();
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
  order.feature = kFeatureWithdrawScreen;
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

// The fewest videos one withdrawal of a daily-benefit item takes: every video fills its bar by at
// most the larger ratio, and the bar starts again from 0 after each withdrawal. The tolerance keeps
// a float sum that reaches 1.0 a hair early from being asked for one video more; nothing when no
// number of videos fills the bar.
std::optional<int> VideosPerWithdrawal(const WithDrawVideoConfig& row) {
  constexpr double kMostVideos = 1000000;
  const double most = std::max(row.randomRatioMin, row.randomRatioMax);
  if (!(most > 0)) return std::nullopt;
  const double videos = std::max(1.0, std::ceil(1.0 / most - 1e-4));
  if (!(videos <= kMostVideos)) return std::nullopt;
  return static_cast<int>(videos);
}

std::optional<PayoutOrder> FromDailyBenefits(const WithDrawVideoTbl& table, int64_t id) {
  if (id < 100 || id >= kSevenDayIdBase) return std::nullopt;
  const int64_t item = id / 100;
  const int done = static_cast<int>(id % 100) - 1;
  const WithDrawVideoConfig* row = table.GetConfig(static_cast<int>(item));
  if (row == nullptr || done < 0 || done >= row->number) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = kFeatureDailyBenefits;
  order.amount = MoneyUnits::FromYuan(row->amount);
  for (int k = 0; k < done; ++k) order.requiresPaid.push_back(Id(item * 100 + 1 + k));
  // Every video fills every item at once, so the videos of the earlier withdrawals count towards
  // this one only once each: the k-th withdrawal needs k bars' worth in all.
  const std::optional<int> perWithdrawal = VideosPerWithdrawal(*row);
  order.reachable = perWithdrawal.has_value();
  order.benefitVideos = perWithdrawal ? *perWithdrawal * (done + 1) : 0;
  return order;
}

constexpr int kSevenDays = 7;

// When the event's score can first reach `needed`, and with how few ordinary videos. Only the goals
// of days up to today can be claimed (a later day's page does not open), a Charge goal never gets
// progress, and an advert goal needs its target of videos watched (every video counts for every
// open day's advert goal, so all of them may be watched on the last day).
void SevenDayNeeds(const SevenGoalTbl& goals, int needed, PayoutOrder& order) {
  const auto counts = [](const SevenGoalConfig& row) {
    return row.day >= 1 && row.day <= kSevenDays && row.type != SevenGoalType::Charge && row.score > 0;
  };
  int64_t score = 0;
  for (int day = 1; day <= kSevenDays && order.firstDay == 0; ++day) {
    for (const SevenGoalConfig& row : goals.list)
      if (counts(row) && row.day == day) score += row.score;
    if (score >= needed) order.firstDay = day;
  }
  order.lastDay = kSevenDays;
  int64_t withoutVideos = 0;
  std::vector<std::pair<int, int>> adverts;  // (target, score) of every advert goal
  for (const SevenGoalConfig& row : goals.list) {
    if (!counts(row)) continue;
    if (row.type == SevenGoalType::Ad) adverts.emplace_back(std::max(0, row.maxProgress), row.score);
    else withoutVideos += row.score;
  }
  std::sort(adverts.begin(), adverts.end());
  bool enough = withoutVideos >= needed;
  for (size_t i = 0; i < adverts.size() && !enough; ++i) {
    withoutVideos += adverts[i].second;
    order.adverts = adverts[i].first;
    enough = withoutVideos >= needed;
  }
  order.reachable = order.firstDay != 0 && enough;
}

std::optional<PayoutOrder> FromSevenDay(const SevenGoalWithDrawItemTbl& table, const SevenGoalTbl& goals, int64_t id) {
  const int64_t v = id - kSevenDayIdBase;
  if (v < 0 || v % 100 != 1 || v / 100 > 9999) return std::nullopt;
  const SevenGoalWithDrawItemConfig* row = table.GetWithDrawItem(static_cast<int>(v / 100));
  if (row == nullptr) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = kFeatureSevenDayGoals;
  // What the item actually pays; its shown amount only when no actual amount is given.
  order.amount = MoneyUnits::FromYuan(row->actualAmount > 0 ? row->actualAmount : row->amount);
  SevenDayNeeds(goals, row->maxProgress, order);
  return order;
}

std::optional<PayoutOrder> FromNewPlayer(const WithDrawNewPlayerTbl& table, int64_t id) {
  const int64_t v = id - kNewPlayerIdBase;
  if (v < 0 || v % 100 != 1 || v / 100 > 9999) return std::nullopt;
  const WithDrawNewPlayerConfig* row = table.GetConfig(static_cast<int>(v / 100));
  if (row == nullptr) return std::nullopt;
  PayoutOrder order;
  order.withdrawId = Id(id);
  order.feature = kFeatureNewPlayerTiers;
  order.amount = MoneyUnits::FromYuan(row->amount);
  order.adCoinCost = row->withDrawCoin;
  return order;
}

}  // namespace

bool PayoutTables::Load(const std::string& folder, std::vector<std::string>& missing, std::string& error) {
  return LoadAll(
      *this,
      [&](const char* name) -> std::optional<std::string> {
        std::ifstream in(folder + "/" + name + ".json", std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
      },
      missing, error);
}

bool PayoutTables::Load(const TableJson& bundle, std::vector<std::string>& missing, std::string& error) {
  return LoadAll(
      *this,
      [&](const char* name) -> std::optional<std::string> {
        for (const TableItem& item : bundle.TableList)
          if (item.TableName == name) return item.TableValue;
        return std::nullopt;
      },
      missing, error);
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
  for (std::optional<PayoutOrder> order :
       {FromTiers(tables.withdraw, id), FromDailyBenefits(tables.daily, id),
        FromSevenDay(tables.sevenDay, tables.sevenGoals, id), FromNewPlayer(tables.newPlayer, id)}) {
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

PayoutRequest RequestFor(const PayoutOrder& order, engine::DateTime now, const PayoutCaps& caps) {
  PayoutRequest r;
  r.withdrawId = order.withdrawId;
  r.amount = order.amount;
  r.adCoinCost = order.adCoinCost;
  r.requiresPaid = order.requiresPaid;
  r.feature = order.feature;
  r.benefitVideos = order.benefitVideos;
  r.adverts = order.adverts;
  if (order.firstDay > 0) {
    // Day n of the event is the calendar day n - 1 days after the first connect's.
    const engine::DateTime today = now.Date();
    r.firstConnectFrom = engine::FormatDate(today.AddDays(-(std::max(order.lastDay, order.firstDay) - 1)));
    r.firstConnectTo = engine::FormatDate(today.AddDays(-(order.firstDay - 1)));
  }
  r.day = engine::FormatDate(now);
  r.openIdDailyPayouts = caps.openIdDailyPayouts;
  r.openIdDailyAmount = caps.openIdDailyAmount;
  return r;
}

PayoutDecision DecidePayout(const StoredPlayer& player, const PayoutRequest& payout, const PayoutFacts& facts) {
  if (facts.paidBefore) return PayoutDecision::Replayed;
  if (player.Guest()) return PayoutDecision::NotBound;
  if (!facts.requiredPaid) return PayoutDecision::OutOfOrder;
  if (!payout.firstConnectFrom.empty() || !payout.firstConnectTo.empty()) {
    // A player whose first connect is not known cannot be placed in the event: its days are over.
    const std::string first = player.createdAt.substr(0, 10);
    if (!engine::ParseDate(first)) return PayoutDecision::EventOver;
    if (!payout.firstConnectTo.empty() && first > payout.firstConnectTo) return PayoutDecision::NotYet;
    if (!payout.firstConnectFrom.empty() && first < payout.firstConnectFrom) return PayoutDecision::EventOver;
  }
  if (facts.benefitVideos < payout.benefitVideos) return PayoutDecision::NotEnoughBenefitVideos;
  if (player.adCount < payout.adverts) return PayoutDecision::NotEnoughAdverts;
  if (player.adCoin < payout.adCoinCost) return PayoutDecision::NotEnoughAdCoin;
  if (payout.openIdDailyPayouts > 0 && facts.openIdPayouts >= payout.openIdDailyPayouts)
    return PayoutDecision::OpenIdPayouts;
  // As a difference of the cap and the day's amount, both at least 0: a sum could overflow.
  if (payout.openIdDailyAmount > 0 && payout.amount > payout.openIdDailyAmount - facts.openIdAmount)
    return PayoutDecision::OpenIdAmount;
  return PayoutDecision::Paid;
}

const char* PayoutRefusalName(PayoutDecision decision) {
  switch (decision) {
    case PayoutDecision::Paid:
    case PayoutDecision::Replayed: return "";
    case PayoutDecision::NotBound: return "not_bound";
    case PayoutDecision::OutOfOrder: return "out_of_order";
    case PayoutDecision::NotYet: return "not_yet";
    case PayoutDecision::EventOver: return "event_over";
    case PayoutDecision::NotEnoughBenefitVideos: return "benefit_videos";
    case PayoutDecision::NotEnoughAdverts: return "adverts";
    case PayoutDecision::NotEnoughAdCoin: return "ad_coin";
    case PayoutDecision::OpenIdPayouts: return "open_id_payouts";
    case PayoutDecision::OpenIdAmount: return "open_id_amount";
  }
  return "";
}
