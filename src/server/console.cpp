/*
 * Serves the operators' console over HTTP: a fixed set of pages held in memory, and JSON calls
 * that read the player store or change the audit switch and the published tables. Start checks the
 * settings, loads the pages, registers the routes and binds the port before it starts the
 * listening thread; Stop ends that thread before it frees what the handlers use. Each /api route
 * runs through one wrapper that authorizes the caller, calls an Api method and logs the request.
 * The methods check their parameters first, then ask the store, and answer through shared helpers;
 * those that change something add an audit entry once the change is stored. Counts of wrong tokens
 * are shared between requests under a mutex, while the pages are only read after Start.
 */
#include "server/console.h"

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "core/util/money.h"
#include "engine/json.h"
#include "engine/settings.h"
#include "online/network/net_messages.h"
#include "server/table_bundle.h"

namespace {

namespace fs = std::filesystem;

// The files the pages are made of, each with its type; nothing else is served from the folder.
struct PageFile {
  const char* path;  // under the pages folder, as it is asked for after "/"
  const char* type;
};
// Drives both the loading and the routes in Start. A file listed here that cannot be read keeps
// the console from starting.
constexpr PageFile kPageFiles[] = {
    {"index.html", "text/html; charset=utf-8"},
    {"console.css", "text/css; charset=utf-8"},
    {"console.js", "text/javascript; charset=utf-8"},
    {"vendor/uPlot.iife.min.js", "text/javascript; charset=utf-8"},
    {"vendor/uPlot.min.css", "text/css; charset=utf-8"},
    {"favicon.svg", "image/svg+xml"},
};

// The features a payout can belong to, as the filter takes them.
constexpr const char* kFeatures[] = {kFeatureWithdrawScreen, kFeatureDailyBenefits, kFeatureSevenDayGoals,
                                     kFeatureNewPlayerTiers, "unknown"};

// Today is one of these days.
constexpr int kOverviewDays = 30;
// The largest limit a request may ask for, the step of the CSV export and the cap on a player's
// ledger. The refusals in ReadQuery and AuditLog spell the number out, so they change with it.
constexpr int kMaxPageRows = 500;
// The whole range of ledger times, for a player's every payout.
constexpr const char* kFirstDay = "0000-01-01";
constexpr const char* kAfterLastDay = "9999-12-31";

// False for an empty text, and signs or spaces are refused too, so std::stoi after it always finds
// a number; callers bound the length themselves.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Two lower-case digits a byte, the high half first: the byte 0xAF gives "af".
std::string Hex(const unsigned char* bytes, size_t n) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 15]);
  }
  return out;
}

std::array<unsigned char, SHA256_DIGEST_LENGTH> Sha256(const std::string& text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return digest;
}

// The whole number goes out for reckoning and the text for showing, so a reader of the answer need
// not know the unit.
nlohmann::ordered_json Money(int64_t units) {
  return {{"amount", units}, {"yuan", MoneyUnits::YuanText(units)}};
}

// "Bearer TOKEN" of the Authorization header; empty when it is not there or not of that form.
std::string BearerToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr const char* kScheme = "Bearer ";
  // True only when the header begins with the scheme, case and space included: "bearer x" gives an
  // empty token.
  if (header.rfind(kScheme, 0) != 0) return "";
  return header.substr(std::char_traits<char>::length(kScheme));
}

}  // namespace

// The first six bytes of the digest as twelve hex digits. Logs and audit entries can tell tokens
// apart by it without holding one, and a token keeps its id across restarts.
std::string ConsoleTokenId(const std::string& token) {
  const auto digest = Sha256(token);
  return Hex(digest.data(), 6);
}

bool ConsoleTokensMatch(const std::string& given, const std::string& expected) {
  // The digests are of one length whatever was sent, and compared whole.
  const auto a = Sha256(given), b = Sha256(expected);
  // CRYPTO_memcmp takes the same time wherever the bytes differ. The last test is needed because
  // an empty token would otherwise equal an empty setting.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0 && !expected.empty();
}

// Brings the ways of writing a GUID to one: "{ABCDEF01-2345-6789-ABCD-EF0123456789}" becomes
// "abcdef0123456789abcdef0123456789". Text that does not come down to 32 hex digits is returned
// untouched, since in other ids case and dashes may matter.
std::string GuidForm(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '-' || c == '{' || c == '}') continue;
    // std::tolower is undefined for negative values, which a plain char can hold for bytes above
    // 127.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  const bool hex = out.size() == 32 && std::all_of(out.begin(), out.end(), [](char c) {
                     return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                   });
  return hex ? out : text;
}

// Two steps in a fixed order: the apostrophe is put in front first, so that it lands inside the
// quotes when the field needs them. The text =1,2 comes out as "'=1,2".
std::string CsvField(const std::string& text) {
  std::string value = text;
  // Spreadsheets take a field that starts with one of these as a formula; the apostrophe makes it
  // plain text.
  if (!value.empty() && std::string_view("=+-@\t\r").find(value.front()) != std::string_view::npos)
    value.insert(value.begin(), '\'');
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string out = "\"";
  for (char c : value) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Finds the offset from the moment itself, so summer time on that day is counted in.
std::string ZoneText(engine::DateTime moment) {
  static const int64_t kEpoch = engine::DateTime::FromParts(1970, 1, 1)->Ticks();
  // Reads the local clock's digits as if they were UTC; the distance to the true UTC time is then
  // the offset. At 18:00 local and 10:00 UTC it is 28,800,000 ms, or 480 minutes, written
  // UTC+08:00.
  const int64_t asIfUtcMs = (moment.Ticks() - kEpoch) / engine::kTicksPerMillisecond;
  const int off = static_cast<int>(std::llround(static_cast<double>(asIfUtcMs - moment.ToUnixMilliseconds()) / 60000.0));
  // The sign is taken off before dividing, so -210 minutes gives 03:30 behind the minus and not
  // two negative parts.
  const int a = off < 0 ? -off : off;
  char buf[32];
  std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", off < 0 ? '-' : '+', a / 60, a % 60);
  std::string text = buf;
  // Only the zone's short name comes from the C library. When it has none, the text stays at the
  // offset.
  const std::time_t t = static_cast<std::time_t>(moment.ToUnixMilliseconds() / 1000);
  std::tm local{};
  if (localtime_r(&t, &local) != nullptr && local.tm_zone != nullptr && *local.tm_zone != '\0')
    text += std::string(" (") + local.tm_zone + ")";
  return text;
}

// The two numbers pass in the struct's own initial values, so the defaults need no second copy
// here.
ConsoleSettings ConsoleSettings::FromSettings() {
  ConsoleSettings s;
  s.listen = engine::Settings::Get("server.admin_listen");
  s.token = engine::Settings::Get("server.admin_token");
  s.wrongTokens = engine::Settings::GetInt("server.admin_wrong_tokens", s.wrongTokens);
  s.wrongTokenWindowSeconds =
      engine::Settings::GetInt("server.admin_wrong_token_window_seconds", s.wrongTokenWindowSeconds);
  return s;
}

// The routes' handlers and what they share.
struct OperatorConsole::Api {
  // Keeps references, so the options and the store must outlive this object.
  Api(ConsoleOptions& o, PlayerStore& s) : options(o), store(s) {}

  ConsoleOptions& options;
  PlayerStore& store;
  // Filled in Start before the listening thread exists and only read afterwards, which is why it
  // has no lock.
  std::map<std::string, std::pair<std::string, std::string>> pages;  // path: (type, body)

  // Wrong tokens by address, in fixed windows.
  struct Failures {
    // The first wrong token sets it and later ones leave it, so repeated tries do not lengthen the
    // window.
    std::chrono::steady_clock::time_point windowStart;
    int count = 0;
  };
  // Guards the map below; ShutOut and CountWrongToken each take it for their whole look at the
  // map.
  std::mutex failuresMutex;
  std::unordered_map<std::string, Failures> failures;

  // Made by Authorize alone, once the token has matched. It holds the id and not the token, so
  // handlers have nothing secret to pass on to a log or an answer.
  struct Caller {
    std::string tokenId;
  };

  // Without a log function in the options the line is dropped.
  void Log(const char* level, nlohmann::ordered_json fields) const {
    if (options.log) options.log(level, fields);
  }

  std::string Now() const { return engine::FormatDateTime(options.now()); }
  // Every day range here starts from the options' clock, the same one that stamps answers and
  // audit entries.
  engine::DateTime Today() const { return options.now().Date(); }

  static void Json(httplib::Response& res, const nlohmann::ordered_json& body, int status = 200) {
    res.status = status;
    // Bytes that are not valid UTF-8 are replaced; by default dump throws on them, and names or
    // query text may hold such bytes.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                    "application/json; charset=utf-8");
  }

  static void Problem(httplib::Response& res, int status, const std::string& error) {
    Json(res, {{"error", error}}, status);
  }

  // Seconds left of the address's window when it is shut out; 0 when it may try.
  int ShutOut(const std::string& address) {
    // The steady clock does not jump when the machine's time is set, so a window can neither end
    // early nor stick.
    const auto now = std::chrono::steady_clock::now();
    // A setting of zero or less still gives a window of one second.
    const auto window = std::chrono::seconds(std::max(1, options.settings.wrongTokenWindowSeconds));
    std::lock_guard lock(failuresMutex);
    const auto it = failures.find(address);
    if (it == failures.end()) return 0;
    // An expired entry is dropped here, at the address's next request.
    if (now - it->second.windowStart >= window) {
      failures.erase(it);
      return 0;
    }
    // A limit of zero or less turns shutting out off. The rest is rounded up, so 0.2 seconds left
    // is told as 1: a plain 0 would mean the address may try.
    if (options.settings.wrongTokens > 0 && it->second.count >= options.settings.wrongTokens)
      return static_cast<int>(
          std::ceil(std::chrono::duration<double>(window - (now - it->second.windowStart)).count()));
    return 0;
  }

  // Returns the count within the current window, this try included. With a window of 60 seconds,
  // tries at 0 and 59 seconds count 1 and 2, and one at 60 starts again at 1.
  int CountWrongToken(const std::string& address) {
    const auto now = std::chrono::steady_clock::now();
    const auto window = std::chrono::seconds(std::max(1, options.settings.wrongTokenWindowSeconds));
    std::lock_guard lock(failuresMutex);
    // Addresses whose window is over are forgotten, so the table stays as small as the attack.
    if (failures.size() > 4096) {
      // Swept only past 4096 addresses, so an ordinary call costs one lookup. erase hands back the
      // next element, which keeps the walk valid.
      for (auto it = failures.begin(); it != failures.end();)
        it = now - it->second.windowStart >= window ? failures.erase(it) : std::next(it);
    }
    // A new address gets an entry with a count of 0, and that zero is what opens its window on the
    // next line.
    Failures& f = failures[address];
    if (f.count == 0 || now - f.windowStart >= window) f = {now, 0};
    return ++f.count;
  }

  // The caller, when the request carries the token; otherwise the answer (401 or 429) is written.
  std::optional<Caller> Authorize(const httplib::Request& req, httplib::Response& res) {
    // Comes before the token is looked at: a shut-out address gets 429 even with the right token
    // until its window ends.
    if (const int wait = ShutOut(req.remote_addr); wait > 0) {
      res.set_header("Retry-After", std::to_string(wait));
      Problem(res, 429, "too many wrong tokens from this address: try again later");
      return std::nullopt;
    }
    const std::string token = BearerToken(req);
    // A match leaves the address's earlier wrong tries counted until their window is over.
    if (ConsoleTokensMatch(token, options.settings.token)) return Caller{ConsoleTokenId(token)};
    // A request with no token at all counts as a wrong one too.
    const int count = CountWrongToken(req.remote_addr);
    // Logged at the first wrong token and when the limit is reached, so one address writes at most
    // two lines a window however often it tries.
    if (count == 1 || count == options.settings.wrongTokens)
      Log("warn", {{"event", "console_wrong_token"}, {"remote", req.remote_addr}, {"count", count},
                   {"shut_out", options.settings.wrongTokens > 0 && count >= options.settings.wrongTokens}});
    res.set_header("WWW-Authenticate", "Bearer realm=\"dumpling-server console\"");
    Problem(res, 401, token.empty() ? "sign in: this needs the operator token" : "that is not the operator token");
    return std::nullopt;
  }

  // A change is written to the audit log before it is answered; the answer says if that failed.
  bool Audit(const Caller& caller, const httplib::Request& req, const std::string& action,
             const nlohmann::ordered_json& detail) {
    // By now the change is already stored. A failure here does not undo it but travels back to the
    // page as audit_logged.
    ConsoleAuditEntry e;
    e.at = Now();
    e.tokenId = caller.tokenId;
    e.remote = req.remote_addr;
    e.action = action;
    e.detail = detail.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const bool kept = store.AddConsoleAudit(e);
    // Written whether or not the store kept the entry, so a change the audit table missed still
    // shows in the log, as an error.
    Log(kept ? "info" : "error",
        {{"event", "console_change"}, {"action", action}, {"token_id", caller.tokenId}, {"remote", req.remote_addr},
         {"audit_logged", kept}});
    return kept;
  }

  // A whole number of a query parameter within [low, high]; `fallback` when it is not there, and
  // nothing when it is there but out of form.
  static std::optional<int> Number(const httplib::Request& req, const char* name, int fallback, int low, int high) {
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    // Nine digits at most, so the value fits an int and std::stoi cannot overflow. A sign fails
    // AllDigits, so "-1" is out of form and not out of range.
    if (text.size() > 9 || !AllDigits(text)) return std::nullopt;
    const int value = std::stoi(text);
    if (value < low || value > high) return std::nullopt;
    return value;
  }

  // ---- the routes ----

  void Session(const Caller& caller, const httplib::Request&, httplib::Response& res) {
    // Reads nothing from the store: getting this far already shows that the token was taken.
    Json(res, {{"token_id", caller.tokenId}, {"now", Now()}, {"zone", ZoneText(options.now())}});
  }

  void Overview(const Caller&, const httplib::Request&, httplib::Response& res) {
    const engine::DateTime today = Today();
    // Today is the thirtieth day, hence one less: on 30 January the first is 1 January.
    const engine::DateTime first = today.AddDays(-(kOverviewDays - 1));
    // The end is tomorrow, so that today's payouts fall inside the range.
    const std::string from = engine::FormatDate(first), until = engine::FormatDate(today.AddDays(1));
    const auto activity = store.Activity(from, until);
    const auto refusals = store.PayoutRefusals(from, until);
    const auto refusalsToday = store.PayoutRefusals(engine::FormatDate(today), until);
    const auto activeToday = store.PlayersConnectedSince(engine::FormatDate(today));
    // Six days back and today make the week.
    const auto activeWeek = store.PlayersConnectedSince(engine::FormatDate(today.AddDays(-6)));
    // One failed read refuses the whole answer; zeros in its place would look like a quiet month.
    if (!activity.Ok() || !refusals.Ok() || !refusalsToday.Ok() || !activeToday.Ok() || !activeWeek.Ok())
      return Problem(res, 503, "the database does not answer");
    std::map<std::string, DayActivity> byDay;
    for (const DayActivity& d : activity.value) byDay[d.day] = d;
    nlohmann::ordered_json days = nlohmann::ordered_json::array();
    DayActivity all;
    for (int i = 0; i < kOverviewDays; ++i) {
      const std::string day = engine::FormatDate(first.AddDays(i));
      // A day the store has no row for becomes one of zeros, so the list has an entry for each of
      // the thirty days, in order.
      const DayActivity d = byDay.count(day) ? byDay[day] : DayActivity{day};
      days.push_back({{"day", day}, {"payouts", d.payouts}, {"amount", d.amount}, {"yuan", MoneyUnits::YuanText(d.amount)},
                      {"adverts", d.adverts}, {"benefit_videos", d.benefitVideos}});
      // Summed from the same rows that are sent, so the totals agree with the days listed.
      all.payouts += d.payouts;
      all.amount += d.amount;
      all.adverts += d.adverts;
      all.benefitVideos += d.benefitVideos;
    }
    const auto refusalList = [](const std::vector<RefusalCount>& list) {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const RefusalCount& r : list) out.push_back({{"reason", r.reason}, {"refusals", r.refusals}});
      return out;
    };
    // Taken once, so the version, the audit switch and the stale mark in the answer belong to the
    // same moment.
    const ServedTables::Now state = options.current();
    nlohmann::ordered_json totals = Money(all.amount);
    totals["payouts"] = all.payouts;
    totals["adverts"] = all.adverts;
    totals["benefit_videos"] = all.benefitVideos;
    Json(res, {{"now", Now()},
               {"zone", ZoneText(options.now())},
               {"today", engine::FormatDate(today)},
               {"days", days},
               {"totals", totals},
               {"active_today", activeToday.value},
               {"active_week", activeWeek.value},
               {"refusals", refusalList(refusals.value)},
               {"refusals_today", refusalList(refusalsToday.value)},
               {"tables_version", state.tables->version},
               {"audit", state.audit},
               {"state_stale", state.storeFailed}});
  }

  void Players(const Caller&, const httplib::Request& req, httplib::Response& res) {
    std::string q = req.get_param_value("q");
    // For a text of blanks alone the search gives npos, and erasing that many characters empties
    // it. On the next line npos + 1 wraps to 0, which is harmless on an empty string.
    q.erase(0, q.find_first_not_of(" \t"));
    q.erase(q.find_last_not_of(" \t") + 1);
    if (q.empty()) return Problem(res, 400, "q: a player id, GUID, openId or the number the game shows");
    // Passes the text as typed and its GUID form, so an id pasted with braces, dashes or capitals
    // can be found as well.
    const auto found = store.FindPlayers(q, GuidForm(q));
    if (!found.Ok()) return Problem(res, 503, "the database does not answer");
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const PlayerFound& f : found.value) {
      nlohmann::ordered_json p = PlayerJson(f.player);
      p["display_id"] = f.displayId;
      p["payouts"] = f.payouts;
      p["paid"] = Money(f.paid);
      list.push_back(p);
    }
    Json(res, {{"query", q}, {"players", list}});
  }

  // The fields the search and the single player's page have in common; each caller adds its own
  // after them.
  static nlohmann::ordered_json PlayerJson(const StoredPlayer& p) {
    return {{"player_id", p.playerId},
            {"game_id", p.gameId},
            {"ad_coin", p.adCoin},
            {"ad_count", p.adCount},
            {"daily_coin", p.dailyCoin},
            {"daily_date", p.dailyDate},
            {"bound", !p.Guest()},
            {"wechat_user", p.wechatUser},
            {"open_id", p.wechatOpen},
            {"first_connect", p.createdAt}};
  }

  // A real name as the console shows it: its first character, the rest starred.
  static std::string MaskedName(const std::string& name) {
    if (name.empty()) return "";
    // Bytes of the form 10xxxxxx continue a character, so the loop below runs on to the start of
    // the next one. A Chinese character is usually three bytes, so a name of three keeps its first
    // 3 bytes.
    size_t first = 1;  // one UTF-8 character
    while (first < name.size() && (static_cast<unsigned char>(name[first]) & 0xC0) == 0x80) ++first;
    size_t rest = 0;
    // Counts characters and not bytes: the other 6 bytes of that name give two stars.
    for (size_t i = first; i < name.size(); ++i)
      if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80) ++rest;
    return name.substr(0, first) + std::string(rest, '*');
  }

  // Shared by a player's page and the payouts list. The CSV writes its own columns, so a field
  // added here does not reach it.
  static nlohmann::ordered_json RowJson(const LedgerRow& r) {
    nlohmann::ordered_json j = {{"at", r.entry.at},           {"player_id", r.entry.playerId},
                                {"display_id", r.displayId},  {"withdraw_id", r.entry.withdrawId},
                                {"feature", r.feature},       {"amount", r.entry.amount},
                                {"yuan", MoneyUnits::YuanText(r.entry.amount)},
                                {"ad_coin_cost", r.entry.adCoinCost}, {"adverts_that_day", r.advertsThatDay},
                                {"outcome", r.entry.outcome}};
    return j;
  }

  void Player(const Caller&, const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    if (id.empty()) return Problem(res, 400, "id: the player's id");
    const auto player = store.FindPlayer(id);
    // Only a missing player is answered at once; a failed read is caught below together with the
    // others.
    if (player.status == StoreStatus::NotFound) return Problem(res, 404, "no such player");
    const auto history = store.History(id);
    const auto benefit = store.BenefitVideos(id);
    const auto realName = store.FindRealName(id);
    // Covers every day the ledger can hold, but sends at most kMaxPageRows of its rows.
    LedgerQuery all;
    all.fromDay = kFirstDay;
    all.untilDay = kAfterLastDay;
    all.playerId = id;
    all.limit = kMaxPageRows;
    const auto ledger = store.LedgerRows(all);
    // The real name is judged differently: not finding one is normal and leaves real_name null, so
    // only a failed read counts against it.
    if (!player.Ok() || !history.Ok() || !benefit.Ok() || !ledger.Ok() || realName.status == StoreStatus::Failed)
      return Problem(res, 503, "the database does not answer");
    nlohmann::ordered_json p = PlayerJson(player.value);
    p["display_id"] = history.value.displayId;
    p["last_connect"] = history.value.lastConnect;
    nlohmann::ordered_json adverts = nlohmann::ordered_json::array();
    for (const AdvertDay& d : history.value.adverts) adverts.push_back({{"day", d.day}, {"videos", d.videos}});
    nlohmann::ordered_json benefits = nlohmann::ordered_json::array();
    for (const BenefitDay& d : benefit.value) benefits.push_back({{"day", d.day}, {"videos", d.videos}});
    nlohmann::ordered_json name = nullptr;
    if (realName.Ok()) {
      const StoredRealName& r = realName.value;
      // Any status other than 1 or 2 is shown as unknown. The name leaves the server masked, and a
      // filled adultOn is what marks a minor.
      name = {{"status", r.status == 1 ? "verified" : r.status == 2 ? "being_checked" : "unknown"},
              {"name", MaskedName(r.realName)},
              {"id_masked", r.idMasked},
              {"minor", !r.adultOn.empty()},
              {"verified_at", r.verifiedAt}};
    }
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const LedgerRow& r : ledger.value.rows) rows.push_back(RowJson(r));
    nlohmann::ordered_json paid = Money(ledger.value.amount);
    paid["payouts"] = ledger.value.payouts;
    Json(res, {{"player", p},
               {"advert_days", adverts},
               {"benefit_days", benefits},
               {"real_name", name},
               {"ledger", rows},
               {"paid", paid},
               {"zone", ZoneText(options.now())}});
  }

  // The payouts' filters from the query; false, with the answer written, when one is out of form.
  bool ReadQuery(const httplib::Request& req, httplib::Response& res, LedgerQuery& q, std::string& from,
                 std::string& until) {
    const engine::DateTime today = Today();
    // With neither day given, the range is the seven days that end today.
    from = req.has_param("from") ? req.get_param_value("from") : engine::FormatDate(today.AddDays(-6));
    until = req.has_param("until") ? req.get_param_value("until") : engine::FormatDate(today);
    const auto first = engine::ParseDate(from), last = engine::ParseDate(until);
    // Formatting the parsed day must give back the very text that was sent. That text goes on into
    // the query and the CSV's file name, so a day written any other way is refused even if the
    // parser takes it.
    if (!first || !last || engine::FormatDate(*first) != from || engine::FormatDate(*last) != until) {
      Problem(res, 400, "from and until are days written yyyy-MM-dd");
      return false;
    }
    // Equal days pass and ask for a single day.
    if (*last < *first) {
      Problem(res, 400, "until comes before from");
      return false;
    }
    q.fromDay = from;
    // The query gets the day after the last one asked for, 2026-12-24 becoming 2026-12-25, so that
    // the last day counts in full. The variable until keeps the operator's own day for the answer.
    q.untilDay = engine::FormatDate(last->AddDays(1));
    q.feature = req.get_param_value("feature");
    // No feature means no filter; a name outside the list is refused, so a typing error does not
    // pass for an empty result.
    if (!q.feature.empty() && std::find_if(std::begin(kFeatures), std::end(kFeatures), [&](const char* f) {
                                return q.feature == f;
                              }) == std::end(kFeatures)) {
      Problem(res, 400, "feature: one of withdraw_screen, daily_benefits, seven_day_goals, new_player_tiers, unknown");
      return false;
    }
    // Handed on as it came: an id nobody has is not an error here.
    q.playerId = req.get_param_value("player");
    const auto limit = Number(req, "limit", 50, 1, kMaxPageRows);
    const auto offset = Number(req, "offset", 0, 0, 1000000000);
    if (!limit || !offset) {
      Problem(res, 400, "limit is 1 to 500 and offset 0 or more");
      return false;
    }
    q.limit = *limit;
    q.offset = *offset;
    return true;
  }

  void Payouts(const Caller&, const httplib::Request& req, httplib::Response& res) {
    LedgerQuery q;
    std::string from, until;
    if (!ReadQuery(req, res, q, from, until)) return;
    // Rows and totals come from one read, so they describe the same ledger.
    const auto page = store.LedgerRows(q);
    if (!page.Ok()) return Problem(res, 503, "the database does not answer");
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const LedgerRow& r : page.value.rows) rows.push_back(RowJson(r));
    nlohmann::ordered_json totals = Money(page.value.amount);
    totals["payouts"] = page.value.payouts;
    totals["players"] = page.value.players;
    totals["adverts"] = page.value.adverts;
    // The count of rows that match, not of those on this page.
    totals["rows"] = page.value.matching;
    // Sends the filters back with their defaults filled in, so the caller sees which range was
    // really used.
    Json(res, {{"from", from},
               {"until", until},
               {"feature", q.feature},
               {"player", q.playerId},
               {"limit", q.limit},
               {"offset", q.offset},
               {"totals", totals},
               {"rows", rows},
               {"zone", ZoneText(options.now())}});
  }

  void PayoutsCsv(const Caller&, const httplib::Request& req, httplib::Response& res) {
    LedgerQuery q;
    std::string from, until;
    if (!ReadQuery(req, res, q, from, until)) return;
    // ReadQuery still checks the request's limit and offset, but the export sets its own and takes
    // every matching row.
    q.limit = kMaxPageRows;
    // The order of these names is the order in which the loop below joins the fields; change both
    // together.
    std::string csv = "time,player_id,display_id,withdraw_id,feature,yuan,ad_coin_cost,adverts_that_day,outcome\r\n";
    // Page after page, each a read of its own: a long ledger is never held whole in one answer of
    // the store. Rows are newest first, so a payout made meanwhile can shift them by one; the total
    // the page shows is the check.
    for (q.offset = 0;; q.offset += kMaxPageRows) {
      const auto page = store.LedgerRows(q);
      // Nothing has been put in the answer yet, so a failure on a later page gives a plain 503 and
      // never a file that stops halfway.
      if (!page.Ok()) return Problem(res, 503, "the database does not answer");
      for (const LedgerRow& r : page.value.rows) {
        // Text goes through CsvField; the amounts and counts are written as they are.
        csv += CsvField(r.entry.at) + ',' + CsvField(r.entry.playerId) + ',' + CsvField(r.displayId) + ',' +
               CsvField(r.entry.withdrawId) + ',' + CsvField(r.feature) + ',' + MoneyUnits::YuanText(r.entry.amount) +
               ',' + std::to_string(r.entry.adCoinCost) + ',' + std::to_string(r.advertsThatDay) + ',' +
               CsvField(r.entry.outcome) + "\r\n";
      }
      // A page that is not full is the last. For exactly 1000 rows the reads at 0 and 500 are full
      // and the one at 1000 is empty, which ends the loop.
      if (page.value.rows.size() < static_cast<size_t>(kMaxPageRows)) break;
    }
    // Both days are in the name: payouts-2026-12-18-2026-12-24.csv.
    res.set_header("Content-Disposition", "attachment; filename=\"payouts-" + from + "-" + until + ".csv\"");
    res.set_content(csv, "text/csv; charset=utf-8");
  }

  void AuditLog(const Caller&, const httplib::Request& req, httplib::Response& res) {
    const auto limit = Number(req, "limit", 50, 1, kMaxPageRows);
    const auto offset = Number(req, "offset", 0, 0, 1000000000);
    if (!limit || !offset) return Problem(res, 400, "limit is 1 to 500 and offset 0 or more");
    const auto page = store.ConsoleAudit(*limit, *offset);
    if (!page.Ok()) return Problem(res, 503, "the database does not answer");
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ConsoleAuditEntry& e : page.value.rows) {
      // Parsed without exceptions. A detail that is not JSON is sent as a plain string, so one
      // such entry does not spoil the page.
      nlohmann::ordered_json detail = nlohmann::ordered_json::parse(e.detail, nullptr, false);
      rows.push_back({{"id", e.id},
                      {"at", e.at},
                      {"token_id", e.tokenId},
                      {"remote", e.remote},
                      {"action", e.action},
                      {"detail", detail.is_discarded() ? nlohmann::ordered_json(e.detail) : detail}});
    }
    Json(res, {{"total", page.value.total}, {"limit", *limit}, {"offset", *offset}, {"rows", rows},
               {"zone", ZoneText(options.now())}});
  }

  void Switches(const Caller&, const httplib::Request&, httplib::Response& res) {
    // A single snapshot, so the switch, the version and the stale mark fit together.
    const ServedTables::Now state = options.current();
    Json(res, {{"audit", state.audit},
               {"tables_version", state.tables->version},
               {"tables_folder", options.tablesDir},
               {"state_stale", state.storeFailed}});
  }

  // Reads the body for all the calls that change or check something; when it returns nothing, the
  // answer is already written and the handler just leaves.
  static std::optional<nlohmann::json> Body(const httplib::Request& req, httplib::Response& res) {
    // Tests the start only, so "application/json; charset=utf-8" passes too.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      Problem(res, 415, "send the body as application/json");
      return std::nullopt;
    }
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    // Arrays and bare values are valid JSON but have no keys, and the handlers look fields up by
    // name.
    if (body.is_discarded() || !body.is_object()) {
      Problem(res, 400, "the body is not a JSON object");
      return std::nullopt;
    }
    return body;
  }

  void SetAudit(const Caller& caller, const httplib::Request& req, httplib::Response& res) {
    const auto body = Body(req, res);
    if (!body) return;
    const auto on = body->find("on");
    // Only a real boolean will do: "true" in quotes or 1 is refused, not guessed at.
    if (on == body->end() || !on->is_boolean()) return Problem(res, 400, "on: true or false");
    // Read before the store is changed, so the audit entry can show both sides.
    const bool before = options.current().audit;
    // What `dumpling-server audit on|off` does.
    const auto state = store.SetAudit(on->get<bool>(), Now());
    if (!state.Ok()) return Problem(res, 503, "audit mode cannot be stored");
    // Names the action by the state the store gave back, not by what was asked for.
    const bool logged = Audit(caller, req, state.value.audit ? "audit_on" : "audit_off",
                              {{"audit", state.value.audit}, {"before", before}});
    Json(res, {{"audit", state.value.audit}, {"audit_logged", logged}});
  }

  // The names of the tables in `bundle` that differ from those served now, or are new or gone.
  std::vector<std::string> ChangedTables(const TableJson& bundle) const {
    TableJson served;
    std::map<std::string, std::string> now;
    // If the served bundle does not parse, the map stays empty and every table counts as changed.
    if (engine::ParseRecord(options.current().tables->bundleJson, served))
      for (const TableItem& item : served.TableList) now[item.TableName] = item.TableValue;
    std::vector<std::string> changed;
    for (const TableItem& item : bundle.TableList) {
      const auto it = now.find(item.TableName);
      if (it == now.end() || it->second != item.TableValue) changed.push_back(item.TableName);
      // Each name met is struck off, so what is left at the end is gone from the new bundle. With
      // A and B served and an unchanged A and a new C in the folder, the result is C and "B
      // (gone)".
      if (it != now.end()) now.erase(it);
    }
    for (const auto& [name, value] : now) changed.push_back(name + " (gone)");
    return changed;
  }

  // The folder of a check or publish, read and checked as `publish-tables` does; false, with the
  // answer written, when it is not publishable.
  bool Publishable(const httplib::Request& req, httplib::Response& res, std::string& folder, TableJson& bundle) {
    // Checking and publishing both come through here, so a folder meets the same tests either way.
    const auto body = Body(req, res);
    if (!body) return false;
    const auto it = body->find("folder");
    if (it == body->end() || !it->is_string() || it->get<std::string>().empty()) {
      Problem(res, 400, "folder: the table folder on the server's machine");
      return false;
    }
    folder = it->get<std::string>();
    std::vector<std::string> problems;
    std::string error;
    // An empty error means the tables themselves were refused; otherwise it tells what went wrong.
    // The problems found go along in both cases.
    if (!ReadPublishableBundle(folder, bundle, problems, error)) {
      nlohmann::ordered_json j = {{"error", error.empty() ? "the game would not take the tables of " + folder + " whole"
                                                          : error},
                                  {"problems", problems}};
      Json(res, j, 422);
      return false;
    }
    return true;
  }

  // Stores nothing and leaves no audit entry; the version it reports is the one served now.
  void CheckTables(const Caller&, const httplib::Request& req, httplib::Response& res) {
    std::string folder;
    TableJson bundle;
    if (!Publishable(req, res, folder, bundle)) return;
    Json(res, {{"folder", folder},
               {"tables", bundle.TableList.size()},
               {"changed", ChangedTables(bundle)},
               {"tables_version", options.current().tables->version}});
  }

  // Reads the folder afresh and carries nothing over from an earlier check, so files edited in
  // between are published as they stand now.
  void PublishTables(const Caller& caller, const httplib::Request& req, httplib::Response& res) {
    std::string folder;
    TableJson bundle;
    if (!Publishable(req, res, folder, bundle)) return;
    // Compared before storing: afterwards the served tables may already be the new ones, and
    // nothing would seem changed.
    const std::vector<std::string> changed = ChangedTables(bundle);
    // What `dumpling-server publish-tables DIR` does.
    const auto version = store.PublishTables(engine::ToJsonText(bundle), options.tableVersionAbove, Now());
    // A failed publish returns before the audit, so the audit log holds only changes that took
    // place.
    if (!version.Ok()) return Problem(res, 503, "the tables cannot be stored");
    const bool logged = Audit(caller, req, "publish_tables",
                              {{"folder", folder}, {"version", version.value}, {"tables", bundle.TableList.size()},
                               {"changed", changed}});
    Json(res, {{"tables_version", version.value}, {"tables", bundle.TableList.size()}, {"changed", changed},
               {"audit_logged", logged}});
  }
};

OperatorConsole::OperatorConsole(ConsoleOptions options, PlayerStore& store)
    : _options(std::move(options)), _store(store) {}

// Destroying a thread that is still joinable ends the program, so the listener must be joined
// first.
OperatorConsole::~OperatorConsole() { Stop(); }

// Whatever fails, false comes back with the reason in error and _api still empty, so a later Stop
// has nothing to do.
bool OperatorConsole::Start(std::string& error) {
  const ConsoleSettings& s = _options.settings;
  if (s.token.size() < ConsoleSettings::kMinTokenLength) {
    error = "server.admin_token is " + std::string(s.token.empty() ? "empty" : "shorter than 32 characters") +
            ": the console does not start (make one with: openssl rand -hex 32)";
    return false;
  }
  // The last colon divides, so colons within the host stay with the host.
  const size_t colon = s.listen.rfind(':');
  // Stays -1 when the host is missing or the port is not a number, and the range test below then
  // refuses it.
  int port = -1;
  if (colon != std::string::npos && colon > 0) {
    const std::string digits = s.listen.substr(colon + 1);
    // Five digits at most keep std::stoi in range; 99999 gets through here and is refused below.
    if (digits.size() <= 5 && AllDigits(digits))
      port = std::stoi(digits);
  }
  if (port < 0 || port > 65535) {
    error = "server.admin_listen wants HOST:PORT: the console does not start";
    return false;
  }
  const std::string host = s.listen.substr(0, colon);
  auto api = std::make_unique<Api>(_options, _store);
  for (const PageFile& page : kPageFiles) {
    // Each page is read whole, once. An edited file shows only after the next start.
    std::ifstream in(fs::path(_options.pagesDir) / page.path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
      error = "the console's page " + (fs::path(_options.pagesDir) / page.path).string() +
              " cannot be read: the console does not start";
      return false;
    }
    api->pages[std::string("/") + page.path] = {page.type, text.str()};
  }
  api->pages["/"] = api->pages["/index.html"];

  // The routes hold this bare pointer. It stays good because _api takes over the same object
  // before the thread starts and frees it after the thread has ended.
  Api* a = api.get();
  _http.SetLimits(_options.limits);
  // Strict for every answer, the pages' own and the refusals: scripts and styles of the console's
  // own files only, nothing framed, nothing kept by a cache.
  _http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                   "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    // Browsers then keep to the declared type, so a script or style listed with the wrong one in
    // kPageFiles would not load.
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cross-Origin-Opener-Policy", "same-origin");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  });
  _http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Only an empty answer is filled in; the handlers' own refusals come through here too and must
    // keep their text.
    if (res.body.empty()) Api::Problem(res, res.status, "no such address");
  });
  const auto page = [a](const httplib::Request& req, httplib::Response& res) {
    // Looks the path up among the loaded pages and never on disk.
    const auto it = a->pages.find(req.path);
    if (it == a->pages.end()) return Api::Problem(res, 404, "no such page");
    res.set_content(it->second.second, it->second.first.c_str());
  };
  _http.Get("/", page);
  for (const PageFile& p : kPageFiles) _http.Get(std::string("/") + p.path, page);

  using Handler = void (Api::*)(const Api::Caller&, const httplib::Request&, httplib::Response&);
  // Each call the console answers a signed-in operator is one line: what was read, by which token
  // (its id), from where. The query is left out: it may hold a player's ids.
  const auto api_route = [a](Handler handler) {
    // Copies the pointer and the method into the route's own function, because this one has
    // returned long before a request comes.
    return [a, handler](const httplib::Request& req, httplib::Response& res) {
      const auto start = std::chrono::steady_clock::now();
      const std::optional<Api::Caller> caller = a->Authorize(req, res);
      // Authorize has written the 401 or 429 already; such a request gets no console_request line.
      if (!caller) return;
      (a->*handler)(*caller, req, res);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      // Refusals in the 400s are logged as info, and only 500 and above as errors. A negative
      // status means the handler set none, as PayoutsCsv does on success, and it is logged as 200.
      a->Log(res.status >= 500 ? "error" : "info",
             {{"event", "console_request"}, {"method", req.method}, {"path", req.path},
              {"status", res.status < 0 ? 200 : res.status}, {"token_id", caller->tokenId}, {"remote", req.remote_addr},
              {"ms", std::round(ms * 100.0) / 100.0}});
    };
  };
  _http.Get("/api/session", api_route(&Api::Session));
  _http.Get("/api/overview", api_route(&Api::Overview));
  _http.Get("/api/players", api_route(&Api::Players));
  _http.Get("/api/player", api_route(&Api::Player));
  _http.Get("/api/payouts", api_route(&Api::Payouts));
  _http.Get("/api/payouts.csv", api_route(&Api::PayoutsCsv));
  _http.Get("/api/audit-log", api_route(&Api::AuditLog));
  _http.Get("/api/switches", api_route(&Api::Switches));
  // The calls that take a body and can change something are POST; those above only read.
  _http.Post("/api/switches/audit", api_route(&Api::SetAudit));
  _http.Post("/api/switches/tables/check", api_route(&Api::CheckTables));
  _http.Post("/api/switches/tables/publish", api_route(&Api::PublishTables));

  // Port 0 lets the system choose a free one. Binding happens here and not on the thread, so a
  // port already taken is reported to the caller of Start.
  const int bound = port == 0 ? _http.bind_to_any_port(host) : (_http.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    error = "the console cannot listen on " + s.listen;
    return false;
  }
  // The port really bound, which for a setting of 0 is known only now.
  _port = bound;
  _api = std::move(api);
  // Started last, when routes and pages are complete. The wait after it keeps Start from returning
  // before the server runs, so a Stop that follows at once finds it running.
  _thread = std::thread([this] { _http.listen_after_bind(); });
  while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void OperatorConsole::Stop() {
  // Makes a second call, or one after a failed Start, do nothing.
  if (!_api) return;
  _http.Stop();
  if (_thread.joinable()) _thread.join();
  // Only after the join: until then a handler may still be using the object.
  _api.reset();
}
