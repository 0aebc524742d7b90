// The reference server's payouts: the "withdraw" request's id text placed in the cash tables
// (`PlacePayout`), and the whole request through the server's handler (`GameServer::
// HandleGameRequest`) for a connected, bound player with advert coins to spend. The first byte picks:
//   even  cash tables made from the input (rows of the four tables with ids around and across the
//         ranges, so that tables can claim the same ids), then an id text placed in them;
//   odd   the shipped tables, and a "withdraw" request whose id is the rest (written as a
//         WithdrawReq) or, when bit 1 is set, whose body is the rest; both under the connection's key.
//
// Properties: an id is placed in at most one table: exactly when the text is one written form of a
// number (digits, no leading zero, at most 12) it is "unknown_id" when no table alone places it,
// "ambiguous_id" when two or more do, and otherwise the order that one table alone gives, whose
// id prints back as the same text; otherwise it is "malformed_id". A request is answered with the
// player's figures (or a refusal for a body that is no WithdrawReq); it pays only an id the
// tables place, writes the ledger row under the text as sent, and never pays one id twice.
#include <fuzzer/FuzzedDataProvider.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/storage/cryption.h"
#include "engine/json.h"
#include "fuzz_support.h"
#include "online/network/net_messages.h"
#include "server/game_server.h"
#include "server/payouts.h"
#include "server/player_store.h"

namespace {

constexpr const char* kPlayer = "fuzz-player";

// Digits, no leading zero, 1 to 12 of them: the one written form of an id.
bool OneWrittenForm(const std::string& text) {
  if (text.empty() || text.size() > 12 || text[0] == '0') return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool SameOrder(const PayoutOrder& a, const PayoutOrder& b) {
  return a.withdrawId == b.withdrawId && a.amount == b.amount && a.adCoinCost == b.adCoinCost &&
         a.requiresPaid == b.requiresPaid;
}

// A row id near the places where the ranges meet.
int NearRanges(FuzzedDataProvider& in) {
  static constexpr int kPlaces[] = {0, 1, 5, 9, 10, 11, 99, 100, 101, 9999, 10000};
  const int at = kPlaces[in.ConsumeIntegralInRange<size_t>(0, std::size(kPlaces) - 1)];
  return at + in.ConsumeIntegralInRange<int>(-2, 2);
}

PayoutTables MadeTables(FuzzedDataProvider& in) {
  PayoutTables t;
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 4); n > 0; --n) {
    WithDrawConfig row;
    row.id = NearRanges(in);
    row.amount = in.ConsumeFloatingPoint<float>();
    row.costAdCoin = in.ConsumeBool() ? std::string("1,2,3") : in.ConsumeRandomLengthString(12);
    // The screen's ids hold at most 99 withdrawals of a tier.
    row.maxCount = in.ConsumeIntegralInRange<int>(-1, 99);
    t.withdraw.list.push_back(row);
  }
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 4); n > 0; --n) {
    WithDrawVideoConfig row;
    row.id = NearRanges(in);
    row.amount = in.ConsumeFloatingPoint<float>();
    row.number = in.ConsumeIntegralInRange<int>(-1, 120);
    t.daily.list.push_back(row);
  }
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 3); n > 0; --n) {
    SevenGoalWithDrawItemConfig row;
    row.id = NearRanges(in);
    row.amount = in.ConsumeFloatingPoint<float>();
    row.actualAmount = in.ConsumeFloatingPoint<float>();
    t.sevenDay.list.push_back(row);
  }
  for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 3); n > 0; --n) {
    WithDrawNewPlayerConfig row;
    row.id = NearRanges(in);
    row.amount = in.ConsumeFloatingPoint<float>();
    row.withDrawCoin = in.ConsumeIntegral<int>();
    t.newPlayer.list.push_back(row);
  }
  for (const WithDrawConfig& row : t.withdraw.list) row.CostList();
  return t;
}

// The id of `text` in `tables` and in each table alone.
void Place(const PayoutTables& tables, const std::string& text) {
  std::string why;
  const std::optional<PayoutOrder> order = PlacePayout(tables, text, why);
  const std::string shown = fuzz::Shown(text);
  if (!OneWrittenForm(text)) {
    FUZZ_CHECK(!order && why == "malformed_id", "the id " + shown + " is not refused as malformed but " + why);
    return;
  }
  std::optional<PayoutOrder> alone;
  int claims = 0;
  for (int k = 0; k < 4; ++k) {
    PayoutTables one;
    if (k == 0) one.withdraw = tables.withdraw;
    if (k == 1) one.daily = tables.daily;
    if (k == 2) one.sevenDay = tables.sevenDay;
    if (k == 3) one.newPlayer = tables.newPlayer;
    std::string oneWhy;
    if (std::optional<PayoutOrder> placed = PlacePayout(one, text, oneWhy)) {
      ++claims;
      alone = std::move(placed);
    } else {
      FUZZ_CHECK(oneWhy == "unknown_id", "table " + std::to_string(k) + " alone refuses " + shown + " as " + oneWhy);
    }
  }
  if (claims == 0) {
    FUZZ_CHECK(!order && why == "unknown_id", "no table places " + shown + ", yet: " + (order ? "placed" : why));
  } else if (claims > 1) {
    FUZZ_CHECK(!order && why == "ambiguous_id",
               std::to_string(claims) + " tables place " + shown + ", yet: " + (order ? "placed" : why));
  } else {
    FUZZ_CHECK(order && SameOrder(*order, *alone), "one table places " + shown + ", yet: " + (order ? "another order" : why));
    FUZZ_CHECK(order->withdrawId == text, "the id " + shown + " prints back as " + fuzz::Shown(order->withdrawId));
  }
}

struct Server {
  Server() {
    fuzz::Setup();
    folder = (std::filesystem::temp_directory_path() / "dumpling-fuzz-payouts-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) std::abort();
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = folder;
    options.adCoinDailyCap = 1000000;
    options.advertsPerMinute = 0;  // the coins below are counted in one go
    options.logSink = [](const std::string&) {};
    textKey = options.textKey;
    server = std::make_unique<GameServer>(options);
    std::string error;
    std::vector<std::string> missing;
    if (!server->Start(error) || !tables.Load(options.tablesDir, missing, error)) {
      std::fprintf(stderr, "the server did not start: %s\n", error.c_str());
      std::abort();
    }
    store = OpenPlayerStore("", folder, options.schemaDir, options.StoreSettings(), error);
    if (!store) std::abort();
    const std::optional<Response> connected = Send(net_id::kConnect, engine::ToJsonText(ConnectReq{kPlayer, "fuzz-game"}),
                                                   textKey, false);
    ConnectResp answer;
    if (!connected || !engine::ParseRecord(connected->msg, answer)) std::abort();
    token = answer.token;
    signKey = answer.signKey;
    if (!Send(net_id::kBindWeChat, engine::ToJsonText(BindWeChatReq{"user-1", "open-1"}), signKey, true)) std::abort();
    // Coins for every payout the shipped tables offer, and then some.
    for (int i = 0; i < 5000; ++i)
      if (!Send(net_id::kAddAdCount, engine::ToJsonText(AddAdCountReq{}), signKey, true)) std::abort();
  }
  ~Server() {
    store.reset();
    server.reset();
    std::filesystem::remove_all(folder);
  }

  // The envelope of a request's answer; none when the answer is no envelope under the key.
  std::optional<Response> Send(const std::string& id, const std::string& plainBody, const std::string& key,
                               bool withToken) {
    httplib::Request request;
    request.method = "POST";
    request.remote_addr = "127.0.0.1";
    request.path = "/" + id;
    if (withToken) request.headers.emplace(net_header::kToken, token);
    Cryption cipher(key);
    request.body = plainBody.empty() ? plainBody : cipher.ConductEncryption(plainBody);
    httplib::Response response;
    server->HandleGameRequest(request, response);
    if (response.status != 200) return std::nullopt;
    const std::optional<std::string> plain = cipher.ConductDecrypt(response.body);
    Response envelope;
    if (!plain || !engine::ParseRecord(*plain, envelope)) return std::nullopt;
    return envelope;
  }

  std::string folder;
  std::string textKey;
  std::string token;
  std::string signKey;
  PayoutTables tables;  // the server's own, read the same way
  std::unique_ptr<GameServer> server;
  std::unique_ptr<PlayerStore> store;  // a second look at the server's database: its ledger
};

void Request(Server& s, const std::string& body, const std::string& shownWhat) {
  const StoreResult<std::vector<LedgerEntry>> before = s.store->Ledger(kPlayer);
  FUZZ_CHECK(before.Ok(), "the ledger does not read");
  const std::optional<Response> envelope = s.Send(net_id::kWithdraw, body, s.signKey, true);
  const StoreResult<std::vector<LedgerEntry>> after = s.store->Ledger(kPlayer);
  FUZZ_CHECK(after.Ok(), "the ledger does not read");
  // A body that is no JSON object is no request at all (it is what a wrong key deciphers into):
  // refused before it is read, with a bad-request status instead of an envelope.
  const bool object = engine::Json::parse(body, nullptr, false).is_object();
  if (!envelope) {
    FUZZ_CHECK(!body.empty() && !object, "a withdraw was not answered with an envelope: " + shownWhat);
    FUZZ_CHECK(after.value.size() == before.value.size(), "a body that is no request wrote the ledger: " + shownWhat);
    return;
  }
  std::map<std::string, int> rows;
  for (const LedgerEntry& e : after.value) FUZZ_CHECK(++rows[e.withdrawId] == 1, "the ledger pays " + e.withdrawId + " twice");

  WithdrawReq req;
  const bool isRequest = body.empty() ? false : engine::ParseRecord(body, req);
  if (envelope->status != kResponseSuccess) {
    NetError refusal;
    FUZZ_CHECK(engine::ParseRecord(envelope->msg, refusal), "a refusal without a NetError: " + fuzz::Shown(envelope->msg));
    FUZZ_CHECK(!isRequest, "a WithdrawReq was refused: " + shownWhat);
    FUZZ_CHECK(after.value.size() == before.value.size(), "a refused request wrote the ledger: " + shownWhat);
    return;
  }
  WithdrawResp resp;
  FUZZ_CHECK(engine::ParseRecord(envelope->msg, resp), "a withdraw answer that is no WithdrawResp: " + fuzz::Shown(envelope->msg));
  FUZZ_CHECK(isRequest, "a body that is no WithdrawReq was answered as one: " + shownWhat);
  std::string why;
  const std::optional<PayoutOrder> order = PlacePayout(s.tables, req.withdrawId, why);
  if (!order) {
    FUZZ_CHECK(!resp.success, "the unplaced id " + fuzz::Shown(req.withdrawId) + " (" + why + ") was paid");
    FUZZ_CHECK(after.value.size() == before.value.size(), "an unplaced id wrote the ledger: " + shownWhat);
    return;
  }
  if (resp.success) {
    FUZZ_CHECK(rows.count(req.withdrawId) == 1, "the paid id " + fuzz::Shown(req.withdrawId) + " has no ledger row under its text");
  } else {
    FUZZ_CHECK(after.value.size() == before.value.size(), "a refused payout wrote the ledger: " + shownWhat);
  }
  FUZZ_CHECK(after.value.size() <= before.value.size() + 1, "one request wrote more than one ledger row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = bytes[0];
  if (how % 2 == 0) {
    fuzz::Setup();
    FuzzedDataProvider in(bytes + 1, size - 1);
    const PayoutTables tables = MadeTables(in);
    Place(tables, in.ConsumeRemainingBytesAsString());
    return 0;
  }
  static Server s;
  const std::string rest(fuzz::Text(bytes + 1, size - 1));
  Place(s.tables, rest);
  if (how & 2) {
    Request(s, rest, fuzz::Shown(rest));
  } else {
    Request(s, engine::ToJsonText(WithdrawReq{rest}), "the id " + fuzz::Shown(rest));
  }
  return 0;
}
