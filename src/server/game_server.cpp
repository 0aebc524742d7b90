#include "server/game_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>
#include <limits>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core/storage/cryption.h"
#include "core/util/money.h"
#include "engine/random.h"
#include "engine/resources.h"
#include "engine/settings.h"
#include "engine/version.h"
#include "online/network/net_messages.h"
#include "server/guarded_listener.h"
#include "server/metrics.h"
#include "server/payouts.h"
#include "server/player_store.h"
#include "server/realname_service.h"
#include "server/request_forms.h"
#include "server/served_tables.h"

namespace {

// Said once from the listener's thread, waited for on the starting one.
class ListenerRunning {
 public:
  void Tell() {
    {
      std::lock_guard lock(_mutex);
      _told = true;
    }
    _cv.notify_all();
  }
  // Until told or `most` has passed; a word heard is used up, so a second wait sleeps its time.
  void WaitFor(std::chrono::milliseconds most) {
    std::unique_lock lock(_mutex);
    _cv.wait_for(lock, most, [this] { return _told; });
    _told = false;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _cv;
  bool _told = false;
};

// Codes of the server's own refusals (inside a refusal envelope's NetError).
constexpr int kErrorBadRecord = 1001;     // the body deciphered but is not the request's record
constexpr int kErrorNotConnected = 1002;  // a request that needs a player came without a connection
constexpr int kErrorRefused = 1003;       // the "refuse" fault switch
constexpr int kErrorNoPlayer = 1004;      // "connect" without a player id
constexpr int kErrorTooMany = 1005;       // "addadcount" past the minute's cap
constexpr const char* kRefusalStatus = "fail";

bool IsValidKeyLength(size_t n) { return n == 16 || n == 24 || n == 32; }

// Compares the address as text. The last form is how an IPv4 loopback peer appears on an IPv6
// socket; other 127.x.x.x addresses do not pass.
bool IsLoopback(const std::string& addr) {
  return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}

// A request a proxy on this machine passed on comes from loopback but not from this machine.
bool Forwarded(const httplib::Request& req) {
  return req.has_header("Forwarded") || req.has_header("X-Forwarded-For") || req.has_header("X-Real-IP");
}

// How one request's body and its answer are written: not at all before the first connect,
// otherwise the shared text cipher under a key.
struct WireCipher {
  // A default-made WireCipher is plain. The services outside the game protocol answer with one,
  // and so does a game request that came readable and without a token.
  bool plain = true;
  std::string key;

  std::string Encipher(const std::string& text) const { return plain ? text : Cryption(key).ConductEncryption(text); }
  // Plain mode cannot fail: any text comes back as it is, so callers must check the content
  // themselves.
  std::optional<std::string> Decipher(const std::string& text) const {
    if (plain) return text;
    return Cryption(key).ConductDecrypt(text);
  }
  static WireCipher Under(const std::string& key) { return {false, key}; }
};

bool IsJsonObject(const std::string& text) {
  const engine::Json j = engine::ParseJson(text);
  return !j.is_discarded() && j.is_object();
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty string,
// which HandleGame logs as "-".
std::string LastSegment(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A request's log line, written once when the request is done.
struct RequestRecord {
  std::string endpoint;
  std::string player;
  std::string outcome = "ok";
  std::string refusal;  // why it was refused, when the outcome does not say it as "refused:<why>"
};

// One request from the listener's hand-over to its answer: its id, when it began, and the record
// its handler settles (the handler's Log hands it over; the line is written once the answer's
// status is known).
struct Exchange {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string requestId;
  RequestRecord record;
  bool settled = false;
  bool quiet = false;  // a probe: its line is written only when it is not answered 200
};
thread_local Exchange* t_exchange = nullptr;

constexpr const char* kRequestIdHeader = "X-Request-Id";

// What the server may take as a request id from a balancer in front (it goes into every log line).
bool WellFormedRequestId(const std::string& id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
  });
}

// "yyyy-MM-ddTHH:mm:ss.fff" and the zone's offset ("Z" for UTC) of a moment of the server's local
// clock: the machine zone's offset at that moment.
std::string Rfc3339(engine::DateTime moment) {
  static const int64_t kEpoch = engine::DateTime::FromParts(1970, 1, 1)->Ticks();
  const int64_t ticks = moment.Ticks();
  const int64_t asIfUtcMs = (ticks - kEpoch) / engine::kTicksPerMillisecond;
  const int off = static_cast<int>(std::llround(static_cast<double>(asIfUtcMs - moment.ToUnixMilliseconds()) / 60000.0));
  const int ms = static_cast<int>(ticks % engine::kTicksPerSecond / engine::kTicksPerMillisecond);
  char buf[48];
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", moment.Year(), moment.Month(),
                              moment.Day(), moment.Hour(), moment.Minute(), moment.Second(), ms);
  const size_t left = sizeof buf - static_cast<size_t>(n);
  if (off == 0) {
    std::snprintf(buf + n, left, "Z");
  } else {
    const int a = off < 0 ? -off : off;
    std::snprintf(buf + n, left, "%c%02d:%02d", off < 0 ? '-' : '+', a / 60, a % 60);
  }
  return buf;
}

const char* BackendKind(const std::string& db) { return db.rfind("postgres", 0) == 0 ? "postgresql" : "sqlite"; }

// The endpoints the metrics name; anything else a client makes up is "other".
bool KnownEndpoint(const std::string& name) {
  static const char* const kKnown[] = {net_id::kConnect, net_id::kCheckAudit, net_id::kAddAdCount, net_id::kSyncAdCount,
                                       net_id::kBindWeChat, net_id::kWithdraw, "version", "tables", "package", "region",
                                       "realNameAuth", "queryRealName", "loginReport", "admin", "healthz", "readyz",
                                       "metrics"};
  return std::find_if(std::begin(kKnown), std::end(kKnown), [&](const char* k) { return name == k; }) != std::end(kKnown);
}

// The settings a running server takes again at a reload, and those it takes only at a start (a
// change of one of them is named in the reload's line as waiting for a restart).
constexpr const char* kLiveSettings[] = {"server.table_version", "server.adcoin_daily_cap", "server.public_url"};
constexpr const char* kStartSettings[] = {
    "text_key", "server.app_secret", "server.idauth_hmac_key", "server.idauth_time_slack_seconds", "server.listen",
    "server.db", "server.db_pool_size", "server.db_busy_timeout_ms", "server.db_connect_timeout_seconds",
    "server.threads", "server.event_threads", "server.listen_backlog", "server.keep_alive_requests", "server.max_body_bytes",
    "server.max_header_bytes", "server.read_timeout_ms", "server.write_timeout_ms", "server.request_deadline_ms",
    "server.keep_alive_timeout_ms", "server.max_connections_per_address", "server.take_request_id",
    "server.admin_listen", "server.admin_token", "server.admin_wrong_tokens", "server.admin_wrong_token_window_seconds"};

}  // namespace

// What a reload may change while requests are being answered: each request takes the state in
// force when it begins and keeps it to its end.
// The tables themselves are the served tables' (the folder's, or the newest bundle published).
struct LiveState {
  int adCoinDailyCap = 50;
  std::string publicUrl;
};

struct GameServer::Impl {
  Impl(ServerOptions& o, FaultSwitchboard& f) : options(o), faults(f) {}

  ServerOptions& options;
  FaultSwitchboard& faults;
  std::unique_ptr<PlayerStore> store;
  std::unique_ptr<RealNameService> realName;
  GuardedHttpServer http;
  ServedTables served;  // the table version, its bundle and cash tables, and audit mode
  std::unique_ptr<OperatorConsole> console;
  ServerMetrics metrics;
  mutable std::mutex liveMutex;
  std::shared_ptr<const LiveState> live;
  std::string requestIdPrefix;  // this run's own, so that the ids of several servers do not meet
  std::atomic<uint64_t> requests{0};
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  double startedUnixSeconds = 0;
  std::vector<std::pair<std::string, std::string>> settingsInForce;  // as of the start or the last reload
  int listenSocket = -1;
  std::mutex randomMutex;
  std::mutex stopMutex;
  std::condition_variable stopSignal;
  bool stopping = false;

  // ---- plumbing ----

  std::shared_ptr<const LiveState> Live() const {
    std::lock_guard lock(liveMutex);
    return live;
  }

  // Where the served tables say what they read of the stored state: a line of the server's own.
  ServedTables::LogLine StateLog() {
    return [this](const char* level, const nlohmann::ordered_json& fields) { Emit(level, fields); };
  }

  // A line of the server's own: the time and level first, then `fields`.
  void Emit(const char* level, const nlohmann::ordered_json& fields) {
    nlohmann::ordered_json j;
    j["time"] = Rfc3339(options.now());
    j["level"] = level;
    for (const auto& [key, value] : fields.items()) j[key] = value;
    options.logSink(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  // A line another part wrote (the store, the listener), stamped the same way.
  std::function<void(const std::string&)> Stamped(std::function<const char*(const std::string&)> levelOf) {
    return [this, levelOf = std::move(levelOf)](const std::string& line) {
      if (line.size() < 2 || line.front() != '{') {
        options.logSink(line);
        return;
      }
      const std::string head = "{\"time\":\"" + Rfc3339(options.now()) + "\",\"level\":\"" + levelOf(line) + "\"";
      options.logSink(head + (line == "{}" ? "}" : "," + line.substr(1)));
    };
  }

  // The handler's record is settled: its line is written once the answer is (Serve).
  void Log(const RequestRecord& r, std::chrono::steady_clock::time_point start) {
    if (t_exchange) {
      t_exchange->record = r;
      t_exchange->settled = true;
      return;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    nlohmann::ordered_json j;
    j["endpoint"] = r.endpoint;
    j["player"] = r.player;
    j["outcome"] = r.outcome;
    j["ms"] = std::round(ms * 100.0) / 100.0;
    Emit("info", j);
  }

  std::string NewRequestId(const httplib::Request& req) {
    const uint64_t n = requests.fetch_add(1, std::memory_order_relaxed) + 1;
    if (options.takeRequestId) {
      std::string given = req.get_header_value(kRequestIdHeader);
      if (WellFormedRequestId(given)) return given;
    }
    char buf[24];
    std::snprintf(buf, sizeof buf, "-%08llx", static_cast<unsigned long long>(n));
    return requestIdPrefix + buf;
  }

  // Every route's handler runs inside this: the request id in the answer's header, the log line
  // with the answer's status, and the request in the metrics.
  template <class Handler>
  void Serve(const httplib::Request& req, httplib::Response& res, Handler&& handler, bool quiet = false) {
    Exchange exchange;
    exchange.requestId = NewRequestId(req);
    exchange.quiet = quiet;
    Exchange* outer = t_exchange;
    t_exchange = &exchange;
    handler(req, res);
    t_exchange = outer;
    res.set_header(kRequestIdHeader, exchange.requestId);
    if (!exchange.settled) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - exchange.start).count();
    const RequestRecord& r = exchange.record;
    const int status = res.status < 0 ? 200 : res.status;
    metrics.CountRequest(KnownEndpoint(r.endpoint) ? r.endpoint : "other", r.outcome, seconds);
    std::string refusal = r.refusal;
    if (refusal.empty() && r.outcome.rfind("refused:", 0) == 0) refusal = r.outcome.substr(8);
    if (!refusal.empty()) metrics.CountRefusal(refusal);
    if (exchange.quiet && status == 200) return;
    nlohmann::ordered_json j;
    j["endpoint"] = r.endpoint;
    j["player"] = r.player;
    j["outcome"] = r.outcome;
    j["status"] = status;
    j["remote"] = req.remote_addr;
    j["request_id"] = exchange.requestId;
    j["ms"] = std::round(seconds * 1000.0 * 100.0) / 100.0;
    Emit(status >= 500 ? "error" : status >= 400 ? "warn" : "info", j);
  }

  // Sleeps for a delay switch; cut short when the server stops.
  void Delay(int ms) {
    if (ms <= 0) return;
    std::unique_lock lock(stopMutex);
    // The lock is released during the wait, so delayed requests do not hold each other up. If the
    // server is already stopping, the predicate is true at once and there is no wait.
    stopSignal.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  std::string NewToken() {
    std::lock_guard lock(randomMutex);
    return options.newGuid();
  }

  // 16 characters of a 64-letter alphabet: 96 bits from the cryptographic source.
  std::string NewKey() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string guid;
    {
      std::lock_guard lock(randomMutex);
      guid = options.newGuid();
    }
    // Each pair of hex digits gives one letter: "c1" is 193, and 193 % 64 = 1 picks 'B'. As 256 is
    // four times 64, the remainder favours no letter. The guid must be bare hex digits, and 16
    // letters use up 32 of them.
    std::string key;
    for (size_t i = 0; i + 1 < guid.size() && key.size() < kSignKeyLength; i += 2)
      key.push_back(kAlphabet[std::stoi(guid.substr(i, 2), nullptr, 16) % 64]);
    return key;
  }

  std::string Today() const { return engine::FormatDate(options.now()); }
  std::string NowText() const { return engine::FormatDateTime(options.now()); }

  std::string BaseUrl(const httplib::Request& req, const LiveState& state) const {
    if (!state.publicUrl.empty()) {
      std::string base = state.publicUrl;
      while (!base.empty() && base.back() == '/') base.pop_back();
      return base;
    }
    const std::string host = req.get_header_value("Host");
    return "http://" + (host.empty() ? options.host + ":" + std::to_string(options.port) : host);
  }

  // A spoiled answer keeps the decision it spoils in the log line ("paid fault:garbled").
  static void MarkFault(RequestRecord& record, const char* fault) {
    record.outcome = record.outcome == "ok" ? std::string(fault) : record.outcome + " " + fault;
  }

  // Sends `plain` written with `cipher`, unless a fault spoils it.
  void Answer(httplib::Response& res, const std::string& plain, const char* contentType, FaultKind fault,
              const WireCipher& cipher, RequestRecord& record) {
    static const std::string kGarbled = "%%not-an-answer%%";
    // The faults handled here all arrive as a 200, because the work behind the answer is already
    // done and only its delivery is spoiled.
    res.status = 200;
    switch (fault) {
      case FaultKind::EmptyBody:
        res.set_content("", contentType);
        MarkFault(record, "fault:empty_body");
        return;
      case FaultKind::Garbled:
        res.set_content(kGarbled, contentType);
        MarkFault(record, "fault:garbled");
        return;
      case FaultKind::WrongKey:
        // A plain answer has no key to get wrong: it arrives as text that does not parse.
        res.set_content(cipher.plain ? kGarbled : WireCipher::Under(NewKey()).Encipher(plain), contentType);
        MarkFault(record, "fault:wrong_key");
        return;
      case FaultKind::DropAfterCommit: {
        // The headers promise a body that never comes: the client sees the connection fail.
        const size_t length = cipher.Encipher(plain).size();
        // The provider returns false at its first call, so the library gives up on the body and
        // closes the connection. The length is that of the real answer.
        res.set_content_provider(length, contentType, [](size_t, size_t, httplib::DataSink&) { return false; });
        MarkFault(record, "fault:drop_after_commit");
        return;
      }
      // FaultKind::None lands here. Http500 and Refuse are dealt with by the callers before they
      // get this far.
      default:
        res.set_content(cipher.Encipher(plain), contentType);
        return;
    }
  }

  // ---- game-server requests ----

  struct Action {
    bool ok = false;
    std::string msg;  // the answer record's JSON on success
    NetError error;   // the refusal otherwise
    // Outranks `error`: HandleGame then sends a bare 503 and no envelope, so an outage is not
    // mistaken for a decision.
    bool storeFailed = false;
  };

  // The reason a refusal envelope's code stands for, as the metrics count it.
  static const char* RefusalName(int code) {
    switch (code) {
      case kErrorBadRecord: return "bad_record";
      case kErrorNotConnected: return "not_connected";
      case kErrorNoPlayer: return "no_player";
      default: return "refused";
    }
  }

  static Action Refuse(int code, std::string text) { return {false, {}, NetError{code, std::move(text), 0}, false}; }
  static Action StoreFailed() { return {false, {}, {}, true}; }
  template <class T>
  static Action Success(const T& record) {
    return {true, engine::ToJsonText(record), {}, false};
  }

  Action Connect(const std::string& body, RequestRecord& record) {
    ConnectReq req;
    if (!engine::ParseRecord(body, req)) return Refuse(kErrorBadRecord, "connect: not a ConnectReq");
    if (req.playerId.empty()) return Refuse(kErrorNoPlayer, "connect: no player id");
    record.player = req.playerId;
    const StoredSession session{NewToken(), req.playerId, NewKey()};
    const auto player = store->Connect(req.playerId, req.gameId, req.displayId, session, NowText());
    if (!player.Ok()) return StoreFailed();
    return Success(ConnectResp{session.token, session.signKey, player.value.adCoin, player.value.adCount,
                               player.value.Guest()});
  }

  // Needs no player and no token: an audit report may come from a client that never connected.
  Action CheckAudit(const std::string& body) {
    CheckAuditReq req;
    if (!engine::ParseRecord(body, req)) return Refuse(kErrorBadRecord, "checkaudit: not a CheckAuditReq");
    if (!store->AddAuditReport(req.content, NowText())) return StoreFailed();
    // There is no answer record for this request, so the message is an empty JSON object.
    return {true, "{}", {}, false};
  }

  // Books a video the way the phone's own counters do: an ordinary one is an advert coin (up to the
  // day's cap) and a video of adCount; a daily-benefit one is neither, only a video of its day.
  Action AddAdCount(const std::string& body, const std::string& playerId, RequestRecord& record) {
    if (playerId.empty()) return Refuse(kErrorNotConnected, "addadcount: not connected");
    AddAdCountReq req;
    if (!engine::ParseRecord(body, req)) return Refuse(kErrorBadRecord, "addadcount: not an AddAdCountReq");
    if (req.adType != static_cast<int>(SyncAdType::Normal) && req.adType != static_cast<int>(SyncAdType::DailyBenifit))
      return Refuse(kErrorBadRecord, "addadcount: unknown adType");
    AdvertCount advert;
    advert.benefit = req.adType == static_cast<int>(SyncAdType::DailyBenifit);
    const engine::DateTime now = options.now();
    advert.day = engine::FormatDate(now);
    advert.minute = engine::FormatDateTime(now).substr(0, 16);
    advert.dailyCap = Live()->adCoinDailyCap;
    advert.perMinute = std::max(0, options.advertsPerMinute);
    const auto counted = store->AddAdCount(playerId, advert);
    if (counted.status == StoreStatus::NotFound) return Refuse(kErrorNotConnected, "addadcount: unknown player");
    if (!counted.Ok()) return StoreFailed();
    if (counted.value.decision == CountDecision::TooMany) {
      record.outcome = "refused:adverts_per_minute";
      return Refuse(kErrorTooMany, "addadcount: too many videos this minute");
    }
    return Success(SyncAdCountResp{counted.value.player.adCoin, counted.value.player.adCount});
  }

  // Changes nothing and takes no body argument: whatever the client sent with it is ignored, and
  // the stored figures go back.
  Action SyncAdCount(const std::string& playerId) {
    if (playerId.empty()) return Refuse(kErrorNotConnected, "syncadcount: not connected");
    const auto player = store->FindPlayer(playerId);
    if (player.status == StoreStatus::NotFound) return Refuse(kErrorNotConnected, "syncadcount: unknown player");
    if (!player.Ok()) return StoreFailed();
    return Success(SyncAdCountResp{player.value.adCoin, player.value.adCount});
  }

  // One WeChat account, one player: the answer is false, with the reason in the log, for an account
  // another player holds and for a player bound to another account (whoever knows a player's id
  // must not be able to redirect their payouts); the same binding again is true.
  Action BindWeChat(const std::string& body, const std::string& playerId, RequestRecord& record) {
    if (playerId.empty()) return Refuse(kErrorNotConnected, "bindwechat: not connected");
    BindWeChatReq req;
    if (!engine::ParseRecord(body, req)) return Refuse(kErrorBadRecord, "bindwechat: not a BindWeChatReq");
    if (req.openId.empty() || req.userId.empty()) return Success(BindWeChatResp{false});
    const auto bound = store->BindWeChat(playerId, req.userId, req.openId);
    if (bound.status == StoreStatus::NotFound) return Refuse(kErrorNotConnected, "bindwechat: unknown player");
    if (!bound.Ok()) return StoreFailed();
    switch (bound.value.decision) {
      case BindDecision::Bound: return Success(BindWeChatResp{true});
      case BindDecision::OpenIdTaken: record.outcome = "refused:open_id_taken"; break;
      case BindDecision::AlreadyBound: record.outcome = "refused:already_bound"; break;
    }
    return Success(BindWeChatResp{false});
  }

  // The settings' yuan a WeChat account may take a day, in ten-thousandths; 0 for no cap.
  int64_t YuanCap() const {
    const double yuan = options.openIdDailyYuan;
    return yuan > 0 ? std::max<int64_t>(1, MoneyUnits::FromYuan(static_cast<float>(yuan))) : 0;
  }

  // The server decides a payout from its own tables and its own ledger; the answer always carries
  // the player's advert coins as they are after the decision, which the client takes as its own.
  // A refusal is an answer (success false), not a refusal envelope: the client still learns the
  // figures.
  Action Withdraw(const std::string& body, const std::string& playerId, RequestRecord& record) {
    if (playerId.empty()) return Refuse(kErrorNotConnected, "withdraw: not connected");
    WithdrawReq req;
    if (!engine::ParseRecord(body, req)) return Refuse(kErrorBadRecord, "withdraw: not a WithdrawReq");
    const auto figures = [](const StoredPlayer& p, bool success) {
      return Success(WithdrawResp{success, p.adCoin, p.adCount});
    };
    // The tables the game was last served: a bundle published a moment ago counts at once.
    const ServedTables::Now release = served.Current(*store, StateLog());
    std::string why;
    const std::optional<PayoutOrder> order = PlacePayout(release.tables->payouts, req.withdrawId, why);
    if (!order) {
      record.outcome = "refused:" + why;
      const auto player = store->FindPlayer(playerId);
      if (player.status == StoreStatus::NotFound) return Refuse(kErrorNotConnected, "withdraw: unknown player");
      if (!player.Ok()) return StoreFailed();
      return figures(player.value, false);
    }
    if (!order->reachable) {
      // The tables give no way to earn it (a bar no video fills, a score no goal reaches).
      record.outcome = "refused:unreachable";
      const auto player = store->FindPlayer(playerId);
      if (player.status == StoreStatus::NotFound) return Refuse(kErrorNotConnected, "withdraw: unknown player");
      if (!player.Ok()) return StoreFailed();
      return figures(player.value, false);
    }
    const engine::DateTime now = options.now();
    const PayoutCaps caps{std::max(0, options.openIdDailyPayouts), YuanCap()};
    const auto result = store->Withdraw(playerId, RequestFor(*order, now, caps), engine::FormatDateTime(now));
    if (result.status == StoreStatus::NotFound) return Refuse(kErrorNotConnected, "withdraw: unknown player");
    if (!result.Ok()) return StoreFailed();
    switch (result.value.decision) {
      case PayoutDecision::Paid:
        record.outcome = "paid";
        metrics.CountPayout(order->feature, order->amount);
        break;
      case PayoutDecision::Replayed: record.outcome = "replayed"; break;
      case PayoutDecision::NotBound: record.outcome = "refused:not_bound"; break;
      case PayoutDecision::OutOfOrder: record.outcome = "refused:out_of_order"; break;
      case PayoutDecision::NotYet: record.outcome = "refused:not_yet"; break;
      case PayoutDecision::EventOver: record.outcome = "refused:event_over"; break;
      case PayoutDecision::NotEnoughBenefitVideos: record.outcome = "refused:benefit_videos"; break;
      case PayoutDecision::NotEnoughAdverts: record.outcome = "refused:adverts"; break;
      case PayoutDecision::NotEnoughAdCoin: record.outcome = "refused:ad_coin"; break;
      case PayoutDecision::OpenIdPayouts: record.outcome = "refused:open_id_payouts"; break;
      case PayoutDecision::OpenIdAmount: record.outcome = "refused:open_id_amount"; break;
    }
    const bool success =
        result.value.decision == PayoutDecision::Paid || result.value.decision == PayoutDecision::Replayed;
    return figures(result.value.player, success);
  }

  // The ids that HandleGame lets through. A new one also needs its own branch there, because the
  // last else runs BindWeChat for whatever is left.
  static constexpr const char* kGameRequests[] = {net_id::kConnect,     net_id::kCheckAudit, net_id::kAddAdCount,
                                                  net_id::kSyncAdCount, net_id::kBindWeChat, net_id::kWithdraw};

  static bool IsGameRequest(const std::string& id) {
    return std::find_if(std::begin(kGameRequests), std::end(kGameRequests),
                        [&](const char* known) { return id == known; }) != std::end(kGameRequests);
  }

  // Which request this is. A request without a body names itself in the "url" header and goes to
  // the client's base address, whatever that is; the others go to the base address with the id
  // appended as it is, so the id is the end of the path whether or not the address ended in "/".
  static std::string RequestId(const httplib::Request& req) {
    // A body-less request without the header falls through and is named by its path like the
    // others.
    if (req.body.empty()) {
      std::string id = req.get_header_value(net_header::kUrl);
      if (!id.empty()) return id;
    }
    // If the base address ends in "/api" and the id is "addadcount", the path is "/apiaddadcount".
    // Cutting at the last slash would give "apiaddadcount", so the known ids are tried as endings
    // first.
    for (const char* known : kGameRequests)
      if (req.path.ends_with(known)) return known;
    // Not a known id, so HandleGame answers 404; the segment serves to name the request in the
    // log.
    return LastSegment(req.path);
  }

  void HandleGame(const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    const std::string id = RequestId(req);
    record.endpoint = id.empty() ? "-" : id;
    if (!IsGameRequest(id)) {
      res.status = 404;
      record.outcome = "unknown_request";
      record.refusal = record.outcome;
      Log(record, start);
      return;
    }
    const EndpointFault fault = faults.Take(id);
    Delay(fault.delayMs);
    if (fault.kind == FaultKind::Http500) {
      res.status = 500;
      record.outcome = "fault:http_500";
      Log(record, start);
      return;
    }

    // Which cipher: the text key for the connect and the audit report, the connection's own key
    // with a token, none before the first connect. The text key is shipped inside every copy of
    // the game, so it proves nothing: whatever acts for a player needs the connection's own key.
    WireCipher cipher;
    std::string playerId;
    const std::string token = req.get_header_value(net_header::kToken);
    if (id == net_id::kConnect || id == net_id::kCheckAudit) {
      cipher = WireCipher::Under(options.textKey);
    } else if (!token.empty()) {
      const auto session = store->FindSession(token);
      if (session.status == StoreStatus::NotFound) {
        res.status = 401;
        record.outcome = "unknown_token";
        record.refusal = record.outcome;
        Log(record, start);
        return;
      }
      if (!session.Ok()) {
        res.status = 503;
        record.outcome = "storage_error";
        Log(record, start);
        return;
      }
      cipher = WireCipher::Under(session.value.signKey);
      playerId = session.value.playerId;
      record.player = playerId;
    }
    std::string body;
    if (!req.body.empty()) {
      const auto readable = [&](const WireCipher& c) {
        const auto plain = c.Decipher(req.body);
        return plain && IsJsonObject(*plain);
      };
      // A request sent while the first connect is under way is enciphered under the text key and
      // has no token: it can do nothing but be refused, and is refused the way it came.
      if (token.empty() && !readable(cipher) && readable(WireCipher::Under(options.textKey)))
        cipher = WireCipher::Under(options.textKey);
      // The cipher carries no check of its own: under a wrong key about one body in 250 still
      // deciphers (its padding reads right by chance), as garbage. Only a JSON object is a request.
      auto plain = cipher.Decipher(req.body);
      if (!plain || !IsJsonObject(*plain)) {
        res.status = 400;
        // With a token, a body under the text key is someone who knows the shipped key but not
        // the connection's (or a request built before a reconnect): named, and refused alike.
        record.outcome = !token.empty() && readable(WireCipher::Under(options.textKey)) ? "bad_body:text_key" : "bad_body";
        record.refusal = record.outcome;
        Log(record, start);
        return;
      }
      body = std::move(*plain);
    }

    Action action;
    std::optional<std::string> outOfForm;
    if (fault.kind == FaultKind::Refuse) {
      action = Refuse(kErrorRefused, id + ": refused");
      record.outcome = "fault:refuse";
    } else if ((outOfForm = IdOutOfForm(id, body))) {
      action = Refuse(kErrorBadRecord, *outOfForm);
      record.outcome = "refused:out_of_form";
    } else if (id == net_id::kConnect) {
      action = Connect(body, record);
    } else if (id == net_id::kCheckAudit) {
      action = CheckAudit(body);
    } else if (id == net_id::kAddAdCount) {
      action = AddAdCount(body, playerId, record);
    } else if (id == net_id::kSyncAdCount) {
      action = SyncAdCount(playerId);
    } else if (id == net_id::kWithdraw) {
      action = Withdraw(body, playerId, record);
    } else {
      action = BindWeChat(body, playerId, record);
    }
    if (action.storeFailed) {
      res.status = 503;
      record.outcome = "storage_error";
      Log(record, start);
      return;
    }
    Response envelope;
    if (action.ok) {
      envelope = {kResponseSuccess, action.msg};
    } else {
      envelope = {kRefusalStatus, engine::ToJsonText(action.error)};
      if (record.outcome == "ok") {
        record.outcome = "refused";
        record.refusal = RefusalName(action.error.errorCode);
      }
    }
    Answer(res, engine::ToJsonText(envelope), "text/plain; charset=utf-8",
           fault.kind == FaultKind::Refuse ? FaultKind::None : fault.kind, cipher, record);
    Log(record, start);
  }

  // ---- the start flow's other services ----

  // Runs the delay, 500 and refusal switches of a plain service; true when the answer is settled.
  bool PlainFaults(const char* endpoint, httplib::Response& res, RequestRecord& record, EndpointFault& fault) {
    record.endpoint = endpoint;
    // Handed back to the caller, because the kinds not settled here, such as an empty or garbled
    // body, are applied later by Answer.
    fault = faults.Take(endpoint);
    Delay(fault.delayMs);
    if (fault.kind == FaultKind::Http500) {
      res.status = 500;
      record.outcome = "fault:http_500";
      return true;
    }
    if (fault.kind == FaultKind::Refuse) {
      // The plain services have no refusal envelope, so a refusal is the HTTP status alone.
      res.status = 403;
      record.outcome = "fault:refuse";
      return true;
    }
    return false;
  }

  void HandleVersion(const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    EndpointFault fault;
    if (!PlainFaults("version", res, record, fault)) {
      const ServerSwitches sw = faults.Switches();
      const ServedTables::Now now = served.Current(*store, StateLog());
      const std::shared_ptr<const LiveState> state = Live();
      VersionJson v;
      v.Version = now.tables->version + (sw.updateType != 0 ? 1 : 0);
      v.UpdateType = sw.updateType != 0 ? sw.updateType : static_cast<int>(EUpdateType::Config);
      v.UpdateURL = BaseUrl(req, *state) + (v.UpdateType == static_cast<int>(EUpdateType::Package) ? "/package" : "/tables");
      v.Audit = now.audit || sw.audit ? 1 : 0;
      v.CheckIds = sw.checkIds ? 1 : 0;
      v.AppSecret = WireCipher::Under(options.textKey).Encipher(options.appSecret);
      Answer(res, engine::ToJsonText(v), "application/json; charset=utf-8", fault.kind, WireCipher{}, record);
    }
    Log(record, start);
  }

  void HandleTables(const httplib::Request&, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    EndpointFault fault;
    if (!PlainFaults("tables", res, record, fault))
      Answer(res, served.Current(*store, StateLog()).tables->bundleJson, "text/plain; charset=utf-8", fault.kind,
             WireCipher::Under(options.textKey), record);
    Log(record, start);
  }

  void HandlePackage(const httplib::Request&, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    EndpointFault fault;
    if (!PlainFaults("package", res, record, fault)) {
      // Meant for a person in a browser: it asks the player to download and install the new
      // version. Built once, at the first request.
      static const std::string kPage =
          "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>饺子馆</title></head>"
          "<body><h1>饺子馆有新版本</h1><p>请下载并安装新版本后继续游戏。</p></body></html>";
      Answer(res, kPage, "text/html; charset=utf-8", fault.kind, WireCipher{}, record);
    }
    Log(record, start);
  }

  void HandleRegion(const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    EndpointFault fault;
    if (!PlainFaults("region", res, record, fault)) {
      const ServerSwitches sw = faults.Switches();
      IPInfo info{kIpStatusSuccess, sw.notChina ? "United States" : kIpCountryChina, req.remote_addr};
      // Turns "United States" into "united states", for trying how the client compares names. The
      // cast to unsigned char is needed because std::tolower is undefined for negative values.
      if (sw.lowerCaseCountry)
        for (char& c : info.country) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      Answer(res, engine::ToJsonText(info), "application/json; charset=utf-8", fault.kind, WireCipher{}, record);
    }
    Log(record, start);
  }

  // ---- the real-name service ----

  void HandleRealName(const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record;
    const std::string endpoint = LastSegment(req.path);
    record.endpoint = endpoint;
    const EndpointFault fault = faults.Take(endpoint);
    Delay(fault.delayMs);
    if (fault.kind == FaultKind::Http500) {
      res.status = 500;
      record.outcome = "fault:http_500";
      Log(record, start);
      return;
    }
    RealNameReply reply;
    if (fault.kind == FaultKind::Refuse) {
      reply.resp.code = fault.code != 0 ? fault.code : id_code::kRefused;
      reply.resp.msg = "refused";
      reply.outcome = "fault:refuse";
    } else {
      reply = realName->Handle(endpoint, req.body, faults.Switches());
    }
    record.player = reply.player;
    record.outcome = reply.outcome;
    if (fault.kind != FaultKind::Refuse && reply.resp.code != 0) record.refusal = reply.outcome;
    if (reply.storeFailed) {
      res.status = 503;
      Log(record, start);
      return;
    }
    Answer(res, engine::ToJsonText(reply.resp), "application/json; charset=utf-8",
           fault.kind == FaultKind::Refuse ? FaultKind::None : fault.kind, WireCipher{}, record);
    Log(record, start);
  }

  void HandleAdmin(const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record{"admin", "", "ok", ""};
    if (!IsLoopback(req.remote_addr) || Forwarded(req)) {
      res.status = 403;
      record.outcome = "not_loopback";
      record.refusal = record.outcome;
    } else if (req.method == "POST") {
      FaultPlan plan;
      std::string error;
      if (ParseFaultPlan(req.body, plan, error)) {
        faults.Replace(std::move(plan));
        res.set_content(FaultPlanToJson(faults.Snapshot()), "application/json");
      } else {
        res.status = 400;
        res.set_content(error, "text/plain; charset=utf-8");
        record.outcome = "bad_plan";
      }
    } else {
      res.set_content(FaultPlanToJson(faults.Snapshot()), "application/json");
    }
    Log(record, start);
  }

  // ---- watching it run ----

  // The process answers: nothing else is asked.
  void HandleHealth(const httplib::Request&, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    res.set_content("ok\n", "text/plain; charset=utf-8");
    Log(RequestRecord{"healthz", "", "ok", ""}, start);
  }

  // Ready to serve players: the database answers and its schema is the one this build serves. A
  // balancer sends players only to a server that says so.
  void HandleReady(const httplib::Request&, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    RequestRecord record{"readyz", "", "ok", ""};
    const StoreResult<int> version = store->SchemaVersion();
    nlohmann::ordered_json answer;
    if (!version.Ok()) {
      res.status = 503;
      record.outcome = "database_down";
      answer["ready"] = false;
      answer["reason"] = "the database does not answer";
    } else if (version.value != kSchemaVersion) {
      res.status = 503;
      record.outcome = "schema_mismatch";
      answer["ready"] = false;
      answer["reason"] = "the database's schema is not the one this build serves";
      answer["schema_version"] = version.value;
      answer["expected"] = kSchemaVersion;
    } else {
      answer["ready"] = true;
      answer["schema_version"] = version.value;
    }
    res.set_content(answer.dump() + "\n", "application/json");
    Log(record, start);
  }

  void HandleMetrics(const httplib::Request&, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<const LiveState> state = Live();
    const StoreResult<int> version = store->SchemaVersion();
    const StoreResult<int64_t> sessions = store->SessionCount();
    const PoolStats pool = store->Pool();
    const ListenerStats listener = http.Stats();
    MetricsText out;
    out.Family("dumpling_build_info", "gauge", "The build serving, its database's kind and the schema version it serves.");
    out.Sample("dumpling_build_info",
               {{"version", engine::Version()}, {"backend", BackendKind(options.db)},
                {"schema_version", std::to_string(kSchemaVersion)}},
               int64_t{1});
    out.Family("process_start_time_seconds", "gauge", "When the server started, in seconds since the Unix epoch.");
    out.Sample("process_start_time_seconds", {}, startedUnixSeconds);
    out.Family("dumpling_ready", "gauge", "1 while the database answers at the schema version this build serves.");
    out.Sample("dumpling_ready", {}, int64_t{version.Ok() && version.value == kSchemaVersion ? 1 : 0});
    out.Family("dumpling_tables_version", "gauge", "The table version the version record hands out.");
    out.Sample("dumpling_tables_version", {}, int64_t{served.Current(*store, StateLog()).tables->version});
    metrics.Write(out, listener.refusals);
    out.Family("dumpling_db_pool_connections", "gauge", "Database connections of this process.");
    out.Sample("dumpling_db_pool_connections", {}, int64_t{pool.size});
    out.Family("dumpling_db_pool_in_use", "gauge", "Database connections held by a request right now.");
    out.Sample("dumpling_db_pool_in_use", {}, int64_t{pool.inUse});
    out.Family("dumpling_db_pool_waits_total", "counter", "Requests that waited for a database connection.");
    out.Sample("dumpling_db_pool_waits_total", {}, pool.waits);
    out.Family("dumpling_db_pool_wait_seconds_total", "counter", "Time requests spent waiting for a database connection.");
    out.Sample("dumpling_db_pool_wait_seconds_total", {}, pool.waitSeconds);
    out.Family("dumpling_db_pool_timeouts_total", "counter", "Requests that gave up waiting for a database connection.");
    out.Sample("dumpling_db_pool_timeouts_total", {}, pool.timeouts);
    out.Family("dumpling_request_threads_busy", "gauge", "Requests being handled or answered right now.");
    out.Sample("dumpling_request_threads_busy", {}, int64_t{listener.busy});
    out.Family("dumpling_request_threads_connected", "gauge",
               "Client connections open, idle kept-alive ones included.");
    out.Sample("dumpling_request_threads_connected", {}, int64_t{listener.connections});
    out.Family("dumpling_request_threads_max", "gauge", "Request threads of the pool (server.threads).");
    out.Sample("dumpling_request_threads_max", {}, int64_t{RequestThreads()});
    if (sessions.Ok()) {
      out.Family("dumpling_sessions_alive", "gauge",
                 "Sessions the database holds: one per player who has connected, each until the player's next connect.");
      out.Sample("dumpling_sessions_alive", {}, sessions.value);
    }
    res.set_content(out.Text(), "text/plain; version=0.0.4; charset=utf-8");
    Log(RequestRecord{"metrics", "", version.Ok() && sessions.Ok() ? "ok" : "database_down", ""}, start);
  }

  // The values of the settings a reload compares, as the engine holds them now.
  static std::vector<std::pair<std::string, std::string>> SettingsInForce() {
    std::vector<std::pair<std::string, std::string>> values;
    for (const char* key : kLiveSettings) values.emplace_back(key, engine::Settings::Get(key));
    for (const char* key : kStartSettings) values.emplace_back(key, engine::Settings::Get(key));
    return values;
  }

  int RequestThreads() const {
    // The library's own pool when the setting leaves it to it.
    return options.threads > 0 ? options.threads : static_cast<int>(CPPHTTPLIB_THREAD_POOL_COUNT);
  }

  // Takes again the table folder and the settings a running server may change (kLiveSettings);
  // whatever does not read leaves everything as it was. One line says what changed.
  bool Reload() {
    const std::vector<engine::SettingsProblem> problems = engine::Settings::Load(options.dataDir);
    const auto failed = [&](const std::string& reason, const std::vector<std::string>& details) {
      nlohmann::ordered_json j;
      j["event"] = "reload_failed";
      j["reason"] = reason;
      if (!details.empty()) j["problems"] = details;
      j["message"] = "the server goes on as it was";
      Emit("error", j);
      return false;
    };
    if (!problems.empty()) {
      std::vector<std::string> texts;
      texts.reserve(problems.size());
      for (const engine::SettingsProblem& p : problems) texts.push_back(p.text);
      return failed("the settings do not read", texts);
    }
    std::vector<std::string> missing;
    std::string error;
    const ServerOptions fresh = ServerOptions::FromSettings();
    const std::string before = served.Current(*store, StateLog()).tables->bundleJson;
    if (!served.LoadFolder(options.tablesDir, fresh.tableVersion, missing, error)) return failed(error, {});
    auto next = std::make_shared<LiveState>();
    next->adCoinDailyCap = fresh.adCoinDailyCap;
    next->publicUrl = fresh.publicUrl;
    std::vector<std::string> changed, restartNeeded;
    const auto now = SettingsInForce();
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i].second == settingsInForce[i].second) continue;
      const bool takenLive = std::find_if(std::begin(kLiveSettings), std::end(kLiveSettings),
                                          [&](const char* k) { return now[i].first == k; }) != std::end(kLiveSettings);
      (takenLive ? changed : restartNeeded).push_back(now[i].first);
    }
    settingsInForce = now;
    {
      std::lock_guard lock(liveMutex);
      live = std::move(next);
    }
    const bool tablesChanged = served.Current(*store, StateLog()).tables->bundleJson != before;
    nlohmann::ordered_json j;
    j["event"] = "reloaded";
    j["changed"] = changed;
    j["tables_changed"] = tablesChanged;
    j["tables_version"] = fresh.tableVersion;
    if (!missing.empty()) j["no_cash_table"] = missing;
    j["restart_needed"] = restartNeeded;
    Emit(restartNeeded.empty() ? "info" : "warn", j);
    return true;
  }
};

bool ServerOptions::SetListen(const std::string& text) {
  // The last colon splits the text, so "::1:8080" gives host "::1" and port 8080. An empty host is
  // refused.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  try {
    size_t used = 0;
    const int parsed = std::stoi(text.substr(colon + 1), &used);
    // `used` must reach the end of the text, so "80x" fails although std::stoi reads 80 from it.
    // Port 0 is allowed and makes Start pick a free one. Host and port are set only after this
    // test, so a bad text changes neither.
    if (used != text.size() - colon - 1 || parsed < 0 || parsed > 65535) return false;
    host = text.substr(0, colon);
    port = parsed;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

StoreOptions ServerOptions::StoreSettings() const {
  StoreOptions s;
  s.busyTimeoutMs = busyTimeoutMs;
  s.poolSize = dbPoolSize;
  s.connectTimeoutSeconds = dbConnectTimeoutSeconds;
  s.log = logSink;
  s.dataDirThrowaway = dataDirThrowaway;
  return s;
}

ServerOptions ServerOptions::FromSettings() {
  ServerOptions o;
  ServerOptions listen;
  if (listen.SetListen(engine::Settings::Get("server.listen"))) o.host = listen.host;
  o.tablesDir = engine::Resources::Root() + "/Config";
  o.schemaDir = engine::Resources::Root() + "/server";
  o.textKey = engine::Settings::Get("text_key");
  o.appSecret = engine::Settings::Get("server.app_secret");
  o.idauthHmacKey = engine::Settings::Get("server.idauth_hmac_key");
  o.publicUrl = engine::Settings::Get("server.public_url");
  o.adminFaults = engine::Settings::GetBool("server.admin_faults", o.adminFaults);
  o.tableVersion = engine::Settings::GetInt("server.table_version", o.tableVersion);
  o.adCoinDailyCap = engine::Settings::GetInt("server.adcoin_daily_cap", o.adCoinDailyCap);
  o.advertsPerMinute = engine::Settings::GetInt("server.adverts_per_minute", o.advertsPerMinute);
  o.openIdDailyPayouts = engine::Settings::GetInt("server.open_id_daily_payouts", o.openIdDailyPayouts);
  o.openIdDailyYuan = engine::Settings::GetDouble("server.open_id_daily_yuan", o.openIdDailyYuan);
  o.busyTimeoutMs = engine::Settings::GetInt("server.db_busy_timeout_ms", o.busyTimeoutMs);
  o.idTimeSlackSeconds = engine::Settings::GetInt("server.idauth_time_slack_seconds", o.idTimeSlackSeconds);
  o.db = engine::Settings::Get("server.db");
  o.threads = engine::Settings::GetInt("server.threads", o.threads);
  o.eventThreads = engine::Settings::GetInt("server.event_threads", o.eventThreads);
  o.listenBacklog = engine::Settings::GetInt("server.listen_backlog", o.listenBacklog);
  o.keepAliveRequests = engine::Settings::GetInt("server.keep_alive_requests", o.keepAliveRequests);
  o.dbPoolSize = engine::Settings::GetInt("server.db_pool_size", o.dbPoolSize);
  o.dbConnectTimeoutSeconds = engine::Settings::GetInt("server.db_connect_timeout_seconds", o.dbConnectTimeoutSeconds);
  o.maxBodyBytes = engine::Settings::GetInt("server.max_body_bytes", o.maxBodyBytes);
  o.maxHeaderBytes = engine::Settings::GetInt("server.max_header_bytes", o.maxHeaderBytes);
  o.readTimeoutMs = engine::Settings::GetInt("server.read_timeout_ms", o.readTimeoutMs);
  o.writeTimeoutMs = engine::Settings::GetInt("server.write_timeout_ms", o.writeTimeoutMs);
  o.requestDeadlineMs = engine::Settings::GetInt("server.request_deadline_ms", o.requestDeadlineMs);
  o.keepAliveTimeoutMs = engine::Settings::GetInt("server.keep_alive_timeout_ms", o.keepAliveTimeoutMs);
  o.maxConnectionsPerAddress =
      engine::Settings::GetInt("server.max_connections_per_address", o.maxConnectionsPerAddress);
  o.takeRequestId = engine::Settings::GetBool("server.take_request_id", o.takeRequestId);
  o.console = ConsoleSettings::FromSettings();
  return o;
}

GameServer::GameServer(ServerOptions options) : _options(std::move(options)) {
  // The clock, the guid source and the log sink can each be supplied by the caller, for instance
  // by a test that needs fixed values; the ones left empty get the real thing.
  if (!_options.now) _options.now = [] { return engine::Clock::Now(); };
  if (!_options.newGuid) _options.newGuid = [] { return engine::Random::NewGuid(); };
  if (!_options.logSink) {
    _options.logSink = [](const std::string& line) {
      // One lock for the process, so lines from different threads do not mix. Each line is flushed
      // at once, which matters when the output goes to a pipe.
      static std::mutex mutex;
      std::lock_guard lock(mutex);
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    };
  }
}

GameServer::~GameServer() {
  // A server that cannot stop cleanly (a thread that does not join) says so; a destructor that
  // throws would end the process instead.
  try {
    Stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dumpling-server: stopping: %s\n", e.what());
  }
}

bool GameServer::Start(std::string& error) {
  if (_impl) {
    error = "already started";
    return false;
  }
  if (!IsValidKeyLength(_options.textKey.size())) {
    error = "the text key must be 16, 24 or 32 bytes";
    return false;
  }
  for (const auto& [name, value] : {std::pair{"server.event_threads", _options.eventThreads},
                                    {"server.max_body_bytes", _options.maxBodyBytes},
                                    {"server.max_header_bytes", _options.maxHeaderBytes},
                                    {"server.read_timeout_ms", _options.readTimeoutMs},
                                    {"server.write_timeout_ms", _options.writeTimeoutMs},
                                    {"server.request_deadline_ms", _options.requestDeadlineMs},
                                    {"server.keep_alive_timeout_ms", _options.keepAliveTimeoutMs}}) {
    if (value <= 0) {
      error = std::string(name) + " must be more than 0";
      return false;
    }
  }
  if (_options.maxConnectionsPerAddress < 0) {
    error = "server.max_connections_per_address must be 0 (no cap) or more";
    return false;
  }
  auto impl = std::make_unique<Impl>(_options, _faults);
  Impl* i = impl.get();
  impl->requestIdPrefix = _options.newGuid().substr(0, 8);
  impl->settingsInForce = Impl::SettingsInForce();
  impl->startedUnixSeconds =
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count()) / 1000.0;
  if (!_options.faultsFile.empty()) {
    std::ifstream in(_options.faultsFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    FaultPlan plan;
    std::string why;
    if (!in || !ParseFaultPlan(text.str(), plan, why)) {
      error = "the fault file " + _options.faultsFile + " is out of form: " + (in ? why : "cannot be read");
      return false;
    }
    _faults.Replace(std::move(plan));
  }
  std::vector<std::string> missing;
  if (!impl->served.LoadFolder(_options.tablesDir, _options.tableVersion, missing, error)) return false;
  auto live = std::make_shared<LiveState>();
  live->adCoinDailyCap = _options.adCoinDailyCap;
  live->publicUrl = _options.publicUrl;
  impl->live = std::move(live);
  for (const std::string& name : missing) {
    nlohmann::ordered_json line;
    line["event"] = "no_cash_table";
    line["table"] = name;
    impl->Emit("warn", line);
  }
  StoreOptions storeOptions = _options.StoreSettings();
  storeOptions.log = impl->Stamped([](const std::string& line) {
    return line.find("\"database_error\"") != std::string::npos ? "error" : "info";
  });
  impl->store = OpenPlayerStore(_options.db, _options.dataDir, _options.schemaDir, storeOptions, error);
  if (!impl->store) return false;
  impl->realName = std::make_unique<RealNameService>(
      RealNameService::Options{_options.appSecret, _options.idauthHmacKey, _options.idTimeSlackSeconds, _options.now,
                               [i] { return i->NewToken(); }},
      *impl->store);

  auto& http = impl->http;
  // The library asks for its task queue once it is running, so that is when Start hears it is.
  auto running = std::make_shared<ListenerRunning>();
  const size_t threads = _options.threads > 0 ? static_cast<size_t>(_options.threads) : CPPHTTPLIB_THREAD_POOL_COUNT;
  http.new_task_queue = [threads, running] {
    running->Tell();
    return new httplib::ThreadPool(threads);
  };
  // Answers go out in more than one write: without this, each waits for the client's delayed
  // acknowledgement of the last (40 ms on Linux). The game's client sets it on its side.
  http.set_tcp_nodelay(true);
  http.SetLimits(ListenerLimits{static_cast<size_t>(_options.maxBodyBytes), static_cast<size_t>(_options.maxHeaderBytes),
                                _options.readTimeoutMs, _options.writeTimeoutMs, _options.requestDeadlineMs,
                                _options.keepAliveTimeoutMs, _options.maxConnectionsPerAddress,
                                impl->Stamped([](const std::string&) { return "warn"; })});
  // A player keeps one connection for as long as the game runs; only the idle time-out ends it.
  http.set_keep_alive_max_count(_options.keepAliveRequests > 0 ? static_cast<size_t>(_options.keepAliveRequests)
                                                               : std::numeric_limits<size_t>::max());
  http.SetEventThreads(_options.eventThreads);
  http.set_socket_options([i](socket_t s) {
    httplib::default_socket_options(s);
    i->listenSocket = s;
  });
  // Each route's handler inside Serve: its request id, its log line, its metrics.
  const auto route = [i](void (Impl::*handler)(const httplib::Request&, httplib::Response&), bool quiet = false) {
    return [i, handler, quiet](const httplib::Request& q, httplib::Response& r) {
      i->Serve(q, r, [i, handler](const httplib::Request& rq, httplib::Response& rs) { (i->*handler)(rq, rs); }, quiet);
    };
  };
  // The fault switches are for tests: there only when a setting asks for them.
  if (_options.adminFaults) {
    http.Post("/admin/faults", route(&Impl::HandleAdmin));
    http.Get("/admin/faults", route(&Impl::HandleAdmin));
  }
  http.Get("/version", route(&Impl::HandleVersion));
  http.Get("/tables", route(&Impl::HandleTables));
  http.Get("/package", route(&Impl::HandlePackage));
  http.Get("/json/?", route(&Impl::HandleRegion));
  // Probes and scrapes come every few seconds: their lines are written only when they fail.
  http.Get("/healthz", route(&Impl::HandleHealth, true));
  http.Get("/readyz", route(&Impl::HandleReady, true));
  http.Get("/metrics", route(&Impl::HandleMetrics, true));
  // The real-name service's paths end in "api/open/<request>" under whatever base the game uses.
  http.Post(R"((.*)/api/open/(realNameAuth|queryRealName|loginReport))", route(&Impl::HandleRealName));
  http.Post(".*", route(&Impl::HandleGame));

  const int port = _options.port == 0 ? http.bind_to_any_port(_options.host)
                                      : (http.bind_to_port(_options.host, _options.port) ? _options.port : -1);
  if (port <= 0) {
    error = "cannot listen on " + _options.host + ":" + std::to_string(_options.port);
    return false;
  }
  // The packaged library listens with a backlog of 5, too few for many players connecting at once
  // (the rest wait a second for the kernel's retry); listening again on the socket raises it.
  if (_options.listenBacklog > 0 && impl->listenSocket >= 0 && ::listen(impl->listenSocket, _options.listenBacklog) != 0) {
    error = "cannot raise the listening backlog";
    return false;
  }
  _port = port;
  _options.port = port;
  _impl = std::move(impl);
  _thread = std::thread([i] { i->http.listen_after_bind(); });
  // Stop before the listener runs would not reach it. Told, not polled; the look again after each
  // millisecond only guards a library that asked for its queue before it counted as running.
  while (!_impl->http.is_running()) running->WaitFor(std::chrono::milliseconds(1));
  // What is serving, and where: never a key, a secret or the database's address.
  const StoreResult<int> schema = _impl->store->SchemaVersion();
  nlohmann::ordered_json line;
  line["event"] = "listening";
  line["version"] = engine::Version();
  line["address"] = _options.host;
  line["port"] = _port;
  line["backend"] = BackendKind(_options.db);
  line["schema_version"] = schema.Ok() ? schema.value : -1;
  line["tables_version"] = _options.tableVersion;
  _impl->Emit("info", line);
  // A bundle published earlier is read now, and said so in the log, rather than at the first
  // request; after the line above, which is the one that names the port.
  _impl->served.Current(*_impl->store, _impl->StateLog());
  // The console is the operator's, not the players': whatever keeps it from starting is said in
  // the log and the game is served all the same.
  if (!_options.console.listen.empty()) {
    ConsoleOptions console{_options.console, engine::Resources::Root() + "/server/console", _options.tablesDir,
                           _options.tableVersion,
                           ListenerLimits{static_cast<size_t>(_options.maxBodyBytes),
                                          static_cast<size_t>(_options.maxHeaderBytes), _options.readTimeoutMs,
                                          _options.writeTimeoutMs, _options.requestDeadlineMs,
                                          _options.keepAliveTimeoutMs, _options.maxConnectionsPerAddress,
                                          i->Stamped([](const std::string&) { return "warn"; })},
                           _options.now,
                           [i](const char* level, const nlohmann::ordered_json& fields) { i->Emit(level, fields); },
                           [i] { return i->served.Current(*i->store, i->StateLog()); }};
    auto c = std::make_unique<OperatorConsole>(std::move(console), *_impl->store);
    std::string why;
    nlohmann::ordered_json cl;
    if (c->Start(why)) {
      cl["event"] = "console_listening";
      cl["address"] = _options.console.listen.substr(0, _options.console.listen.rfind(':'));
      cl["port"] = c->Port();
      _impl->console = std::move(c);
      _impl->Emit("info", cl);
    } else {
      cl["event"] = "console_not_started";
      cl["reason"] = why;
      _impl->Emit("error", cl);
    }
  }
  return true;
}

int GameServer::ConsolePort() const { return _impl && _impl->console ? _impl->console->Port() : 0; }

bool GameServer::Reload() { return _impl && _impl->Reload(); }

void GameServer::HandleGameRequest(const httplib::Request& request, httplib::Response& response) {
  Impl* i = _impl.get();
  i->Serve(request, response, [i](const httplib::Request& q, httplib::Response& r) { i->HandleGame(q, r); });
}

void GameServer::HandleRealNameRequest(const httplib::Request& request, httplib::Response& response) {
  Impl* i = _impl.get();
  i->Serve(request, response, [i](const httplib::Request& q, httplib::Response& r) { i->HandleRealName(q, r); });
}

// Blocks until the serving thread ends. Stop then finds nothing left to join and only clears up.
void GameServer::Wait() {
  if (_thread.joinable()) _thread.join();
}

void GameServer::Stop() {
  if (!_impl) return;
  {
    std::lock_guard lock(_impl->stopMutex);
    _impl->stopping = true;
  }
  _impl->stopSignal.notify_all();
  if (_impl->console) _impl->console->Stop();
  _impl->http.Stop();
  if (_thread.joinable()) _thread.join();
  nlohmann::ordered_json line;
  line["event"] = "stopped";
  line["uptime_seconds"] =
      std::round(std::chrono::duration<double>(std::chrono::steady_clock::now() - _impl->started).count() * 1000.0) /
      1000.0;
  line["requests"] = _impl->requests.load();
  _impl->Emit("info", line);
  _impl.reset();
}
