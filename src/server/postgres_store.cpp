// The PostgreSQL backend, for several server processes behind one load balancer sharing one
// database. A small pool of libpq connections is shared by the request threads; every statement is
// prepared once per connection and its values are always bound, never written into the SQL.
//
// Why no lost or doubled count without SERIALIZABLE and retries: every count is one statement in
// its own transaction (autocommit, READ COMMITTED). Counting an advert is one statement: the
// minute's row first (an upsert that moves only under the minute's cap), then an UPDATE ...
// RETURNING whose SET reads the row it writes. A second server counting for the same player at the
// same moment waits for the row locks the first one holds; once that commits, PostgreSQL evaluates
// the waiting statement again against the newly committed rows, so both increments land, both caps
// are checked against the latest counts, and the answer returned is the row as that statement left it.
// The connect is one statement as well (the player's upsert and the session's upsert in one WITH),
// so a new player connecting on two servers at once is created once, and keeps one session: the
// session's key is the player, and the later of two connects waits for the earlier one's row and
// then replaces it. Nothing can deadlock (each
// statement locks one player row) or fail to serialise, so nothing needs retrying; a connection
// found broken is opened again before a statement goes out on it, never after, since a count sent
// on a connection that then broke may have been committed.
//
// A payout reads before it writes (the ledger, the binding, the videos, the coins, the account's
// day), so it is one transaction that first locks the player's row (SELECT ... FOR UPDATE): every
// payout and count of that player, on any server, waits for it, and what it reads after the lock is
// what was committed before it. A binding is such a transaction too, and also takes a lock named
// after the account, so that two players binding one account at once find each other.
#include <libpq-fe.h>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "server/payouts.h"
#include "server/player_store.h"

namespace {

const std::string kPlayerColumns =
    "player_id, game_id, ad_coin, ad_count, daily_coin, daily_date, wechat_user, wechat_open, created_at";

// Several servers may start on one database together: the migration runs under this lock.
constexpr const char* kMigrationLock = "4932190141217368423";  // "Dumpling" read as a number

// In the order of Statements().
enum class Sql {
  Connect, FindSession, FindPlayer, AddAdCount, BindWeChat, AddAuditReport,
  LockPlayer, PaidAmong, TakeAdCoin, WriteLedger, Ledger,
  PutRealName, FindRealName, SetRealNameStatus, ForgetAdultOn,
  AddBenefitVideo, BenefitVideos, BenefitTotal, LockOpenId, OpenIdHolder, OpenIdDay, AddOpenIdDay,
  ReadServerState, SetAudit, LockServerState, PublishTables, TableBundle, FindPlayers, PayoutTotals,
  SchemaVersion, SessionCount,
  CountRefusal, Activity, PayoutRefusals, PlayersSince, LedgerTotals, LedgerAdverts, LedgerRows, HistoryPlayer,
  HistoryAdverts, AddConsoleAudit, ConsoleAuditCount, ConsoleAuditRows
};

const std::string kRealNameColumns = "player_id, real_name, id_masked, id_digest, adult_on, status, pi, verified_at";

struct Prepared {
  const char* name;
  std::string text;
};

const std::vector<Prepared>& Statements() {
  // The day's coins, as of `day` ($2): those booked today, or none on a new day.
  static const std::string today = "(CASE WHEN daily_date = $2 THEN daily_coin ELSE 0 END)";
  static const std::string earned = "(CASE WHEN " + today + " < $3::integer THEN 1 ELSE 0 END)";
  // The player's videos of the minute ($4 the minute, $5 the cap, 0 for none), as the first part
  // of the statement that counts a video: it moves only while below the cap or on a new minute,
  // and gives no row (so nothing is counted) otherwise or for a player who is not there. The row
  // lock it takes makes counts of one player, on any server, wait for each other.
  const auto minute = [](const char* at, const char* cap) {
    return std::string("m AS (INSERT INTO advert_minutes AS a (player_id, minute, adverts) SELECT player_id, ") + at +
           ", 1 FROM players WHERE player_id = $1 ON CONFLICT (player_id) DO UPDATE SET "
           "adverts = CASE WHEN a.minute = EXCLUDED.minute THEN a.adverts + 1 ELSE 1 END, minute = EXCLUDED.minute "
           "WHERE " + cap + "::integer <= 0 OR a.minute <> EXCLUDED.minute OR a.adverts < " + cap + "::integer "
           "RETURNING adverts)";
  };
  static const std::vector<Prepared> all = {
      {"connect",
       "WITH p AS (INSERT INTO players (player_id, game_id, created_at, display_id) VALUES ($1, $2, $3, $6) "
       "ON CONFLICT (player_id) DO UPDATE SET game_id = EXCLUDED.game_id, display_id = "
       "CASE WHEN EXCLUDED.display_id <> '' THEN EXCLUDED.display_id ELSE players.display_id END "
       "RETURNING " + kPlayerColumns + "), "
       "s AS (INSERT INTO sessions (token, player_id, sign_key, created_at) SELECT $4, player_id, $5, $3 FROM p "
       "ON CONFLICT (player_id) DO UPDATE SET token = EXCLUDED.token, sign_key = EXCLUDED.sign_key, "
       "created_at = EXCLUDED.created_at) "
       "SELECT " + kPlayerColumns + " FROM p"},
      {"find_session", "SELECT token, player_id, sign_key FROM sessions WHERE token = $1"},
      {"find_player", "SELECT " + kPlayerColumns + " FROM players WHERE player_id = $1"},
      // Every SET expression reads the row as it was before this statement, so the day's reset, the
      // cap and both counts move together.
      {"add_ad_count",
       "WITH " + minute("$4", "$5") +
           // The day's count for the console, in the same statement as the total it adds up to.
           ", d AS (INSERT INTO advert_days (player_id, day, videos) SELECT $1, $2, 1 FROM m "
           "ON CONFLICT (player_id, day) DO UPDATE SET videos = advert_days.videos + 1)"
           " UPDATE players SET ad_count = ad_count + 1, ad_coin = ad_coin + " + earned +
           ", daily_coin = " + today + " + " + earned +
           ", daily_date = $2 WHERE player_id = $1 AND EXISTS (SELECT 1 FROM m) RETURNING " + kPlayerColumns},
      {"bind_wechat",
       "UPDATE players SET wechat_user = $2, wechat_open = $3 WHERE player_id = $1 RETURNING " + kPlayerColumns},
      {"add_audit_report", "INSERT INTO audit_reports (content, at) VALUES ($1, $2)"},
      // A payout's transaction: the player's row locked first, so payouts (and counts) of one
      // player on any server wait for each other; then everything it reads is as committed.
      {"lock_player", "SELECT " + kPlayerColumns + " FROM players WHERE player_id = $1 FOR UPDATE"},
      {"paid_among", "SELECT withdraw_id FROM ledger WHERE player_id = $1 AND withdraw_id = ANY ($2::text[])"},
      {"take_ad_coin",
       "UPDATE players SET ad_coin = ad_coin - $2::integer WHERE player_id = $1 RETURNING " + kPlayerColumns},
      {"write_ledger",
       "INSERT INTO ledger (player_id, withdraw_id, amount, ad_coin_cost, at, outcome, feature) "
       "VALUES ($1, $2, $3::bigint, $4::integer, $5, $6, $7)"},
      {"ledger",
       "SELECT player_id, withdraw_id, amount, ad_coin_cost, at, outcome FROM ledger WHERE player_id = $1 "
       "ORDER BY at, seq"},
      // Only the number already held may update a result (and the identifier the service gave the
      // person stays); otherwise the result that stays is answered. Read in the statement's
      // snapshot, a result of another number committed at that very moment is not seen: no row.
      {"put_real_name",
       "WITH put AS (INSERT INTO real_name_results (" + kRealNameColumns + ") "
       "VALUES ($1, $2, $3, $4, $5, $6::integer, $7, $8) "
       "ON CONFLICT (player_id) DO UPDATE SET real_name = EXCLUDED.real_name, id_masked = EXCLUDED.id_masked, "
       "adult_on = EXCLUDED.adult_on, status = EXCLUDED.status, verified_at = EXCLUDED.verified_at "
       "WHERE real_name_results.id_digest = EXCLUDED.id_digest AND EXCLUDED.id_digest <> '' "
       "RETURNING " + kRealNameColumns + ") "
       "SELECT " + kRealNameColumns + " FROM put UNION ALL SELECT " + kRealNameColumns +
           " FROM real_name_results WHERE player_id = $1 AND NOT EXISTS (SELECT 1 FROM put)"},
      {"find_real_name", "SELECT " + kRealNameColumns + " FROM real_name_results WHERE player_id = $1"},
      {"set_real_name_status",
       "UPDATE real_name_results SET status = $3::integer WHERE player_id = $1 AND status = $2::integer RETURNING " +
           kRealNameColumns},
      {"forget_adult_on",
       "UPDATE real_name_results SET adult_on = '' WHERE player_id = $1 AND adult_on = $2 AND adult_on <> '' "
       "RETURNING " + kRealNameColumns},
      // $1 the player, $2 the day, $3 the minute, $4 the minute's cap.
      {"add_benefit_video",
       "WITH " + minute("$3", "$4") + ", b AS (INSERT INTO benefit_videos (player_id, day, videos) SELECT $1, $2, 1 "
           "FROM m ON CONFLICT (player_id, day) DO UPDATE SET videos = benefit_videos.videos + 1 RETURNING videos) "
           "SELECT " + kPlayerColumns + " FROM players WHERE player_id = $1 AND EXISTS (SELECT 1 FROM b)"},
      {"benefit_videos", "SELECT day, videos FROM benefit_videos WHERE player_id = $1 ORDER BY day"},
      {"benefit_total", "SELECT COALESCE(SUM(videos), 0)::integer FROM benefit_videos WHERE player_id = $1"},
      // Bindings of one account wait for each other, so the second finds the first's.
      {"lock_open_id", "SELECT pg_advisory_xact_lock(hashtextextended($1, 0))"},
      {"open_id_holder", "SELECT player_id FROM players WHERE wechat_open = $1"},
      {"open_id_day", "SELECT payouts, amount FROM open_id_days WHERE open_id = $1 AND day = $2"},
      {"add_open_id_day",
       "INSERT INTO open_id_days (open_id, day, payouts, amount) VALUES ($1, $2, 1, $3::bigint) "
       "ON CONFLICT (open_id, day) DO UPDATE SET payouts = open_id_days.payouts + 1, "
       "amount = open_id_days.amount + EXCLUDED.amount"},
      {"read_server_state",
       "SELECT audit, (SELECT coalesce(max(version), 0) FROM table_bundles) FROM server_state WHERE id = 1"},
      {"set_audit",
       "UPDATE server_state SET audit = $1::integer, audit_at = $2 WHERE id = 1 "
       "RETURNING audit, (SELECT coalesce(max(version), 0) FROM table_bundles)"},
      // A publish's transaction: the state's row locked first, so that the newest number is read
      // after any other publish has committed (a statement's own snapshot would not see it).
      {"lock_server_state", "SELECT id FROM server_state WHERE id = 1 FOR UPDATE"},
      {"publish_tables",
       "INSERT INTO table_bundles (version, bundle, published_at) "
       "SELECT greatest(coalesce(max(version), 0), $2::integer) + 1, $1, $3 FROM table_bundles RETURNING version"},
      {"table_bundle", "SELECT bundle FROM table_bundles WHERE version = $1::integer"},
      {"find_players",
       "SELECT " + kPlayerColumns + ", display_id, "
       "(SELECT count(*) FROM ledger l WHERE l.player_id = players.player_id AND l.outcome = 'paid'), "
       "(SELECT coalesce(sum(amount), 0) FROM ledger l WHERE l.player_id = players.player_id AND l.outcome = 'paid') "
       "FROM players WHERE player_id = $1 OR player_id = $2 OR display_id = $1 OR wechat_open = $1 "
       "ORDER BY created_at, player_id LIMIT 100"},
      {"payout_totals",
       "SELECT substr(at, 1, 10) AS day, feature, count(*), sum(amount) FROM ledger "
       "WHERE at >= $1 AND at < $2 AND outcome = 'paid' GROUP BY day, feature ORDER BY day, feature"},
      {"schema_version", "SELECT coalesce(max(version), 0) FROM schema_version"},
      {"session_count", "SELECT count(*) FROM sessions"},
      {"count_refusal",
       "INSERT INTO payout_refusals (day, reason, refusals) VALUES ($1, $2, 1) "
       "ON CONFLICT (day, reason) DO UPDATE SET refusals = payout_refusals.refusals + 1"},
      {"activity",
       "SELECT day, sum(p)::integer, sum(a)::bigint, sum(v)::integer, sum(b)::integer FROM ("
       "SELECT substr(at, 1, 10) AS day, count(*) AS p, sum(amount) AS a, 0 AS v, 0 AS b FROM ledger "
       "WHERE at >= $1 AND at < $2 AND outcome = 'paid' GROUP BY 1 UNION ALL "
       "SELECT day, 0, 0, sum(videos), 0 FROM advert_days WHERE day >= $1 AND day < $2 GROUP BY day UNION ALL "
       "SELECT day, 0, 0, 0, sum(videos) FROM benefit_videos WHERE day >= $1 AND day < $2 GROUP BY day"
       ") x GROUP BY day ORDER BY day"},
      {"payout_refusals",
       "SELECT reason, sum(refusals)::bigint FROM payout_refusals WHERE day >= $1 AND day < $2 GROUP BY reason "
       "ORDER BY 2 DESC, reason"},
      {"players_since", "SELECT count(*) FROM sessions WHERE created_at >= $1"},
      // $1 $2 the days, $3 the feature, $4 the player; an empty one matches every row.
      {"ledger_totals",
       "SELECT count(*), count(*) FILTER (WHERE outcome = 'paid'), "
       "coalesce(sum(amount) FILTER (WHERE outcome = 'paid'), 0)::bigint, "
       "count(DISTINCT player_id) FILTER (WHERE outcome = 'paid') FROM ledger "
       "WHERE at >= $1 AND at < $2 AND ($3 = '' OR feature = $3) AND ($4 = '' OR player_id = $4)"},
      {"ledger_adverts",
       "SELECT coalesce(sum(videos), 0)::bigint FROM advert_days WHERE day >= $1 AND day < $2 "
       "AND ($3 = '' OR player_id = $3)"},
      {"ledger_rows",
       "SELECT l.player_id, withdraw_id, amount, ad_coin_cost, at, outcome, feature, coalesce(p.display_id, ''), "
       "coalesce((SELECT videos FROM advert_days d WHERE d.player_id = l.player_id AND d.day = substr(l.at, 1, 10)), 0) "
       "FROM ledger l LEFT JOIN players p ON p.player_id = l.player_id "
       "WHERE at >= $1 AND at < $2 AND ($3 = '' OR feature = $3) AND ($4 = '' OR l.player_id = $4) "
       "ORDER BY at DESC, l.player_id, withdraw_id LIMIT $5::integer OFFSET $6::integer"},
      {"history_player",
       "SELECT display_id, coalesce((SELECT created_at FROM sessions WHERE player_id = $1), '') FROM players "
       "WHERE player_id = $1"},
      {"history_adverts", "SELECT day, videos FROM advert_days WHERE player_id = $1 ORDER BY day"},
      {"add_console_audit",
       "INSERT INTO console_audit (at, token_id, remote, action, detail) VALUES ($1, $2, $3, $4, $5)"},
      {"console_audit_count", "SELECT count(*) FROM console_audit"},
      {"console_audit_rows",
       "SELECT id, at, token_id, remote, action, detail FROM console_audit ORDER BY id DESC "
       "LIMIT $1::integer OFFSET $2::integer"},
  };
  return all;
}

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result Wrap(PGresult* r) { return Result(r, &PQclear); }

bool Succeeded(const PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// A message of libpq's, on one line, without the password should it quote the address. The
// password goes first, while the text is as libpq wrote it (one with a line break or a blank at its
// end is not found once the line is folded), and the search goes on after the stars it wrote (a
// password of stars would be found in them for ever).
std::string Clean(const char* message, const std::string& password) {
  static constexpr std::string_view kStars = "***";
  std::string text = message ? message : "";
  if (!password.empty())
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + kStars.size()))
      text.replace(at, password.size(), kStars);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The password the address carries, if any; false when libpq cannot read the address at all.
bool ReadAddress(const std::string& url, std::string& password) {
  char* parseError = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &parseError);
  if (parseError) PQfreemem(parseError);  // it may quote the address: never shown
  if (!options) return false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::string(o->keyword) == "password" && o->val) password = o->val;
  PQconninfoFree(options);
  return true;
}

int ToInt(const PGresult* r, int column, int row = 0) {
  return static_cast<int>(std::strtol(PQgetvalue(r, row, column), nullptr, 10));
}

int64_t ToInt64(const PGresult* r, int column, int row = 0) {
  return std::strtoll(PQgetvalue(r, row, column), nullptr, 10);
}

std::string ToText(const PGresult* r, int column, int row = 0) {
  return std::string(PQgetvalue(r, row, column), static_cast<size_t>(PQgetlength(r, row, column)));
}

// A text[] value as PostgreSQL reads it: every element quoted, its quotes and backslashes escaped.
std::string TextArray(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char c : item) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

StoredPlayer ReadPlayer(const PGresult* r, int row = 0) {
  StoredPlayer p;
  p.playerId = ToText(r, 0, row);
  p.gameId = ToText(r, 1, row);
  p.adCoin = ToInt(r, 2, row);
  p.adCount = ToInt(r, 3, row);
  p.dailyCoin = ToInt(r, 4, row);
  p.dailyDate = ToText(r, 5, row);
  p.wechatUser = ToText(r, 6, row);
  p.wechatOpen = ToText(r, 7, row);
  p.createdAt = ToText(r, 8, row);
  return p;
}

void IgnoreNotice(void*, const char*) {}

class PostgresStore final : public PlayerStore {
 public:
  PostgresStore(std::string url, std::string password, StoreOptions options)
      : _url(std::move(url)), _password(std::move(password)), _options(std::move(options)) {}

  ~PostgresStore() override {
    for (PGconn* c : _idle) PQfinish(c);
  }

  bool Open(const std::string& schema, std::string& error) {
    PGconn* first = NewConnection(error);
    if (!first) return false;
    if (!Migrate(first, schema, error) || !Prepare(first, error)) {
      PQfinish(first);
      return false;
    }
    // A database another build has moved on serves that build, not this one.
    if (const int version = CountOf(first, "SELECT coalesce(max(version), 0) FROM schema_version");
        version != kSchemaVersion) {
      error = "the database's schema is at version " + std::to_string(version) + ", and this build serves version " +
              std::to_string(kSchemaVersion);
      PQfinish(first);
      return false;
    }
    _idle.push_back(first);
    for (int i = 1; i < std::max(1, _options.poolSize); ++i) {
      PGconn* c = NewConnection(error);
      if (!c || !Prepare(c, error)) {
        if (c) PQfinish(c);
        return false;
      }
      _idle.push_back(c);
    }
    _size = static_cast<int>(_idle.size());
    return true;
  }

  StoreResult<StoredPlayer> Connect(const std::string& playerId, const std::string& gameId,
                                    const std::string& displayId, const StoredSession& session,
                                    const std::string& now) override {
    return PlayerRow(Sql::Connect, {playerId, gameId, now, session.token, session.signKey, displayId});
  }

  StoreResult<StoredSession> FindSession(const std::string& token) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::FindSession, {token});
    if (!r) return {};
    if (PQntuples(r.get()) == 0) return {StoreStatus::NotFound, {}};
    return {StoreStatus::Ok, {ToText(r.get(), 0), ToText(r.get(), 1), ToText(r.get(), 2)}};
  }

  StoreResult<StoredPlayer> FindPlayer(const std::string& playerId) override {
    return PlayerRow(Sql::FindPlayer, {playerId});
  }

  StoreResult<CountResult> AddAdCount(const std::string& playerId, const AdvertCount& advert) override {
    const std::string perMinute = std::to_string(advert.perMinute);
    const std::string dailyCap = std::to_string(advert.dailyCap);
    StoreResult<StoredPlayer> counted =
        advert.benefit ? PlayerRow(Sql::AddBenefitVideo, {playerId, advert.day, advert.minute, perMinute})
                       : PlayerRow(Sql::AddAdCount, {playerId, advert.day, dailyCap, advert.minute, perMinute});
    if (counted.Ok()) return {StoreStatus::Ok, {CountDecision::Counted, counted.value}};
    if (counted.status != StoreStatus::NotFound) return {};
    // Nothing counted: a player who is not there, or the minute's videos used up.
    StoreResult<StoredPlayer> player = FindPlayer(playerId);
    if (!player.Ok()) return {player.status, {}};
    return {StoreStatus::Ok, {CountDecision::TooMany, player.value}};
  }

  StoreResult<std::vector<BenefitDay>> BenefitVideos(const std::string& playerId) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::BenefitVideos, {playerId});
    if (!r) return {};
    StoreResult<std::vector<BenefitDay>> out{StoreStatus::Ok, {}};
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.push_back({ToText(r.get(), 0, row), ToInt(r.get(), 1, row)});
    return out;
  }

  // One transaction: the player's row locked (a second binding of the same player waits and then
  // sees the first), then the account's lock (a second player binding the same account waits and
  // then finds it taken). Only a new binding writes; everything else rolls back.
  StoreResult<BindResult> BindWeChat(const std::string& playerId, const std::string& userId,
                                     const std::string& openId) override {
    Lease lease(*this);
    if (!Command(lease, "BEGIN", true)) return {};
    StoreResult<BindResult> result = BindInTransaction(lease, playerId, userId, openId);
    if (result.Ok() && result.value.decision == BindDecision::Bound) {
      if (!Command(lease, "COMMIT", false)) return {};
    } else {
      Command(lease, "ROLLBACK", false);
    }
    return result;
  }

  bool AddAuditReport(const std::string& content, const std::string& now) override {
    Lease lease(*this);
    return Run(lease, Sql::AddAuditReport, {content, now}) != nullptr;
  }

  // One transaction under the player's row lock (READ COMMITTED): a second request for the same
  // payout, on this server or another, waits at the lock and then finds the row the first one
  // committed, so it is told Replayed and nothing is taken twice. The ledger's key stands behind
  // it should anything else write there. Only a payout commits; every other decision rolls back.
  StoreResult<PayoutResult> Withdraw(const std::string& playerId, const PayoutRequest& payout,
                                     const std::string& now) override {
    Lease lease(*this);
    if (!Command(lease, "BEGIN", true) || !CommitDurably(lease)) return {};
    StoreResult<PayoutResult> result = WithdrawInTransaction(lease, playerId, payout, now);
    if (result.Ok() && result.value.decision == PayoutDecision::Paid) {
      if (!Command(lease, "COMMIT", false)) return {};
    } else {
      Command(lease, "ROLLBACK", false);  // nothing was written; a broken connection rolls back too
      // Counted on its own, for the console; a count that fails is lost, never the answer.
      const char* reason = result.Ok() ? PayoutRefusalName(result.value.decision) : "";
      if (*reason != '\0') Run(lease, Sql::CountRefusal, {payout.day, reason});
    }
    return result;
  }

  // Durable like a payout: a result answered and then lost would let another number in.
  StoreResult<StoredRealName> PutRealName(const StoredRealName& r) override {
    Lease lease(*this);
    if (!Command(lease, "BEGIN", true) || !CommitDurably(lease)) return {};
    StoreResult<StoredRealName> result = RealNameRow(lease, Sql::PutRealName,
                                                     {r.playerId, r.realName, r.idMasked, r.idDigest, r.adultOn,
                                                      std::to_string(r.status), r.pi, r.verifiedAt},
                                                     false);
    if (result.status == StoreStatus::Failed || !Command(lease, "COMMIT", false)) {
      Command(lease, "ROLLBACK", false);
      return {};
    }
    return result;
  }

  StoreResult<StoredRealName> FindRealName(const std::string& playerId) override {
    return RealNameRow(Sql::FindRealName, {playerId});
  }

  StoreResult<StoredRealName> SetRealNameStatus(const std::string& playerId, int from, int to) override {
    return RealNameRow(Sql::SetRealNameStatus, {playerId, std::to_string(from), std::to_string(to)});
  }

  StoreResult<StoredRealName> ForgetAdultOn(const std::string& playerId, const std::string& adultOn) override {
    return RealNameRow(Sql::ForgetAdultOn, {playerId, adultOn});
  }

  StoreResult<ServerState> ReadServerState() override { return StateRow(Sql::ReadServerState, {}); }

  StoreResult<ServerState> SetAudit(bool on, const std::string& now) override {
    return StateRow(Sql::SetAudit, {on ? "1" : "0", now});
  }

  StoreResult<int> PublishTables(const std::string& bundleJson, int above, const std::string& now) override {
    Lease lease(*this);
    if (!Command(lease, "BEGIN", true) || !CommitDurably(lease)) return {};
    const auto publish = [&]() -> StoreResult<int> {
      if (!Run(lease, Sql::LockServerState, {}, false)) return {};
      const Result r = Run(lease, Sql::PublishTables, {bundleJson, std::to_string(above), now}, false);
      if (!r || PQntuples(r.get()) != 1) return {};
      return {StoreStatus::Ok, ToInt(r.get(), 0)};
    };
    StoreResult<int> version = publish();
    if (!version.Ok() || !Command(lease, "COMMIT", false)) {
      Command(lease, "ROLLBACK", false);
      return {};
    }
    return version;
  }

  StoreResult<std::string> TableBundle(int version) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::TableBundle, {std::to_string(version)});
    if (!r) return {};
    if (PQntuples(r.get()) == 0) return {StoreStatus::NotFound, {}};
    return {StoreStatus::Ok, ToText(r.get(), 0)};
  }

  StoreResult<std::vector<PlayerFound>> FindPlayers(const std::string& text, const std::string& guid) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::FindPlayers, {text, guid});
    if (!r) return {};
    StoreResult<std::vector<PlayerFound>> out{StoreStatus::Ok, {}};
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.push_back({ReadPlayer(r.get(), row), ToText(r.get(), 9, row), ToInt(r.get(), 10, row),
                           ToInt64(r.get(), 11, row)});
    return out;
  }

  StoreResult<std::vector<PayoutTotal>> PayoutTotals(const std::string& fromDay, const std::string& untilDay) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::PayoutTotals, {fromDay, untilDay});
    if (!r) return {};
    StoreResult<std::vector<PayoutTotal>> out{StoreStatus::Ok, {}};
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.push_back({ToText(r.get(), 0, row), ToText(r.get(), 1, row), ToInt(r.get(), 2, row),
                           ToInt64(r.get(), 3, row)});
    return out;
  }

  StoreResult<int> SchemaVersion() override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::SchemaVersion, {});
    if (!r || PQntuples(r.get()) != 1) return {};
    return {StoreStatus::Ok, ToInt(r.get(), 0)};
  }

  StoreResult<int64_t> SessionCount() override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::SessionCount, {});
    if (!r || PQntuples(r.get()) != 1) return {};
    return {StoreStatus::Ok, ToInt64(r.get(), 0)};
  }

  PoolStats Pool() const override {
    std::lock_guard lock(_mutex);
    PoolStats s = _pool;
    s.size = _size;
    s.inUse = _size - static_cast<int>(_idle.size());
    return s;
  }

  StoreResult<std::vector<LedgerEntry>> Ledger(const std::string& playerId) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::Ledger, {playerId});
    if (!r) return {};
    StoreResult<std::vector<LedgerEntry>> out{StoreStatus::Ok, {}};
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.push_back({ToText(r.get(), 0, row), ToText(r.get(), 1, row), ToInt64(r.get(), 2, row),
                           ToInt(r.get(), 3, row), ToText(r.get(), 4, row), ToText(r.get(), 5, row)});
    return out;
  }

  StoreResult<std::vector<DayActivity>> Activity(const std::string& fromDay, const std::string& untilDay) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::Activity, {fromDay, untilDay});
    if (!r) return {};
    StoreResult<std::vector<DayActivity>> out{StoreStatus::Ok, {}};
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.push_back({ToText(r.get(), 0, row), ToInt(r.get(), 1, row), ToInt64(r.get(), 2, row),
                           ToInt(r.get(), 3, row), ToInt(r.get(), 4, row)});
    return out;
  }

  StoreResult<std::vector<RefusalCount>> PayoutRefusals(const std::string& fromDay,
                                                        const std::string& untilDay) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::PayoutRefusals, {fromDay, untilDay});
    if (!r) return {};
    StoreResult<std::vector<RefusalCount>> out{StoreStatus::Ok, {}};
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.push_back({ToText(r.get(), 0, row), ToInt64(r.get(), 1, row)});
    return out;
  }

  StoreResult<int64_t> PlayersConnectedSince(const std::string& at) override {
    Lease lease(*this);
    const Result r = Run(lease, Sql::PlayersSince, {at});
    if (!r || PQntuples(r.get()) != 1) return {};
    return {StoreStatus::Ok, ToInt64(r.get(), 0)};
  }

  // One snapshot for the totals and the page, so that they agree while payouts go on.
  StoreResult<LedgerPage> LedgerRows(const LedgerQuery& q) override {
    Lease lease(*this);
    if (!Command(lease, "BEGIN", true)) return {};
    // Answered "SET", which Command would not take for its own.
    if (!Succeeded(Wrap(PQexec(lease.get(), "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ READ ONLY")).get())) {
      Report("SET TRANSACTION", "", Clean(PQerrorMessage(lease.get()), _password));
      Command(lease, "ROLLBACK", false);
      return {};
    }
    const auto read = [&]() -> StoreResult<LedgerPage> {
      StoreResult<LedgerPage> out{StoreStatus::Ok, {}};
      const Result t = Run(lease, Sql::LedgerTotals, {q.fromDay, q.untilDay, q.feature, q.playerId}, false);
      const Result a = Run(lease, Sql::LedgerAdverts, {q.fromDay, q.untilDay, q.playerId}, false);
      const Result r = Run(lease, Sql::LedgerRows,
                           {q.fromDay, q.untilDay, q.feature, q.playerId, std::to_string(q.limit), std::to_string(q.offset)},
                           false);
      if (!t || !a || !r || PQntuples(t.get()) != 1 || PQntuples(a.get()) != 1) return {};
      out.value.matching = ToInt64(t.get(), 0);
      out.value.payouts = ToInt(t.get(), 1);
      out.value.amount = ToInt64(t.get(), 2);
      out.value.players = ToInt(t.get(), 3);
      out.value.adverts = ToInt64(a.get(), 0);
      for (int row = 0; row < PQntuples(r.get()); ++row) {
        LedgerRow l;
        l.entry = {ToText(r.get(), 0, row), ToText(r.get(), 1, row), ToInt64(r.get(), 2, row), ToInt(r.get(), 3, row),
                   ToText(r.get(), 4, row), ToText(r.get(), 5, row)};
        l.feature = ToText(r.get(), 6, row);
        l.displayId = ToText(r.get(), 7, row);
        l.advertsThatDay = ToInt(r.get(), 8, row);
        out.value.rows.push_back(std::move(l));
      }
      return out;
    };
    StoreResult<LedgerPage> out = read();
    Command(lease, "COMMIT", false);
    return out;
  }

  StoreResult<PlayerHistory> History(const std::string& playerId) override {
    Lease lease(*this);
    const Result p = Run(lease, Sql::HistoryPlayer, {playerId});
    if (!p) return {};
    if (PQntuples(p.get()) == 0) return {StoreStatus::NotFound, {}};
    StoreResult<PlayerHistory> out{StoreStatus::Ok, {ToText(p.get(), 0), ToText(p.get(), 1), {}}};
    const Result d = Run(lease, Sql::HistoryAdverts, {playerId});
    if (!d) return {};
    for (int row = 0; row < PQntuples(d.get()); ++row)
      out.value.adverts.push_back({ToText(d.get(), 0, row), ToInt(d.get(), 1, row)});
    return out;
  }

  bool AddConsoleAudit(const ConsoleAuditEntry& e) override {
    Lease lease(*this);
    // What an operator changed is on disk before the change is answered.
    if (!Command(lease, "BEGIN", true) || !CommitDurably(lease)) return false;
    if (!Run(lease, Sql::AddConsoleAudit, {e.at, e.tokenId, e.remote, e.action, e.detail}, false) ||
        !Command(lease, "COMMIT", false)) {
      Command(lease, "ROLLBACK", false);
      return false;
    }
    return true;
  }

  StoreResult<ConsoleAuditPage> ConsoleAudit(int limit, int offset) override {
    Lease lease(*this);
    const Result n = Run(lease, Sql::ConsoleAuditCount, {});
    const Result r = Run(lease, Sql::ConsoleAuditRows, {std::to_string(limit), std::to_string(offset)});
    if (!n || !r || PQntuples(n.get()) != 1) return {};
    StoreResult<ConsoleAuditPage> out{StoreStatus::Ok, {}};
    out.value.total = ToInt64(n.get(), 0);
    for (int row = 0; row < PQntuples(r.get()); ++row)
      out.value.rows.push_back({ToInt64(r.get(), 0, row), ToText(r.get(), 1, row), ToText(r.get(), 2, row),
                                ToText(r.get(), 3, row), ToText(r.get(), 4, row), ToText(r.get(), 5, row)});
    return out;
  }

 private:
  // One connection of the pool for the length of a call; back to the pool at the end.
  class Lease {
   public:
    explicit Lease(PostgresStore& store) : _store(store), _conn(store.Take()) {}
    ~Lease() {
      if (_conn) _store.Give(_conn);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* get() const { return _conn; }

   private:
    PostgresStore& _store;
    PGconn* _conn;
  };

  PGconn* Take() {
    std::unique_lock lock(_mutex);
    if (_idle.empty()) {
      const auto start = std::chrono::steady_clock::now();
      const bool came = _free.wait_for(lock, std::chrono::milliseconds(_options.busyTimeoutMs), [this] { return !_idle.empty(); });
      ++_pool.waits;
      _pool.waitSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!came) {
        ++_pool.timeouts;
        lock.unlock();
        Report("pool", "", "no database connection came free in time");
        return nullptr;
      }
    }
    PGconn* c = _idle.back();
    _idle.pop_back();
    return c;
  }

  void Give(PGconn* c) {
    {
      std::lock_guard lock(_mutex);
      _idle.push_back(c);
    }
    _free.notify_one();
  }

  PGconn* NewConnection(std::string& error) {
    const std::string timeout = std::to_string(_options.connectTimeoutSeconds);
    // The address comes last so that whatever it names itself wins over these defaults.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {timeout.c_str(), "dumpling-server", _url.c_str(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 1);
    if (!c) {
      error = "cannot connect to the PostgreSQL database: out of memory";
      return nullptr;
    }
    if (PQstatus(c) != CONNECTION_OK) {
      error = "cannot connect to the PostgreSQL database: " + Clean(PQerrorMessage(c), _password);
      PQfinish(c);
      return nullptr;
    }
    // "relation already exists, skipping" and the like are for people at a console, not our log.
    PQsetNoticeProcessor(c, &IgnoreNotice, nullptr);
    return c;
  }

  // The session's settings and the prepared statements, on a new or a re-established connection.
  bool Prepare(PGconn* c, std::string& error) {
    const std::string timeout = std::to_string(_options.busyTimeoutMs);
    const char* values[] = {timeout.c_str()};
    Result set = Wrap(PQexecParams(c, "SELECT set_config('statement_timeout', $1, false)", 1, nullptr, values,
                                   nullptr, nullptr, 0));
    if (!Succeeded(set.get())) {
      error = "cannot set up the PostgreSQL session: " + Clean(PQerrorMessage(c), _password);
      return false;
    }
    for (const Prepared& p : Statements()) {
      Result r = Wrap(PQprepare(c, p.name, p.text.c_str(), 0, nullptr));
      if (!Succeeded(r.get())) {
        error = std::string("cannot prepare the statement ") + p.name + ": " +
                Clean(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY), _password);
        return false;
      }
    }
    return true;
  }

  bool Migrate(PGconn* c, const std::string& schema, std::string& error) {
    const auto step = [&](Result r, const char* what) {
      if (Succeeded(r.get())) return true;
      error = std::string(what) + ": " + Clean(PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY), _password);
      Wrap(PQexec(c, "ROLLBACK"));
      return false;
    };
    const auto counted = [&](int n, const char* what) {
      if (n >= 0) return true;
      error = std::string(what) + ": " + Clean(PQerrorMessage(c), _password);
      Wrap(PQexec(c, "ROLLBACK"));
      return false;
    };
    const char* lock[] = {kMigrationLock};
    int oldRealNames = 0, movedRealNames = 0, at = 0;
    // A database already at this build's version is left alone: the script's statements take their
    // tables' locks even when they change nothing, and a server that started a moment before is
    // preparing its statements on those tables (that deadlocked).
    const bool migrated =
        step(Wrap(PQexec(c, "BEGIN")), "cannot begin the migration") &&
        step(Wrap(PQexecParams(c, "SELECT pg_advisory_xact_lock($1::bigint)", 1, nullptr, lock, nullptr, nullptr, 0)),
             "cannot take the migration lock") &&
        counted(at = SchemaAt(c), "cannot read the schema's version") &&
        counted(oldRealNames = at == kSchemaVersion ? 0 : OldFormRealNames(c),
                "cannot count the real-name results to move") &&
        (at == kSchemaVersion || step(Wrap(PQexec(c, schema.c_str())), "the PostgreSQL schema does not apply")) &&
        (oldRealNames == 0 || counted(movedRealNames = CountOf(c, "SELECT count(*) FROM real_name_results"),
                                      "cannot count the real-name results moved")) &&
        step(Wrap(PQexec(c, "COMMIT")), "the PostgreSQL schema does not commit");
    if (migrated && oldRealNames > 0 && _options.log) _options.log(RealNamesMovedLine(oldRealNames, movedRealNames));
    return migrated;
  }

  // The version the database's schema is at: 0 for a new database, -1 when the look fails.
  static int SchemaAt(PGconn* c) {
    const int there = CountOf(c, "SELECT (to_regclass('schema_version') IS NOT NULL)::int");
    if (there <= 0) return there;
    return CountOf(c, "SELECT coalesce(max(version), 0) FROM schema_version");
  }

  // The count a query gives; -1 when it fails.
  static int CountOf(PGconn* c, const char* sql) {
    Result r = Wrap(PQexec(c, sql));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return -1;
    return ToInt(r.get(), 0);
  }

  // Real-name results still in the form of version 3, before the migration moves them (0 when the
  // database is new or already moved; -1 when the look fails, which fails the migration).
  static int OldFormRealNames(PGconn* c) {
    const int tables = CountOf(c,
                               "SELECT (to_regclass('real_names') IS NOT NULL)::int + "
                               "(to_regclass('schema_version') IS NOT NULL)::int");
    if (tables != 2) return tables < 0 ? -1 : 0;
    const int version = CountOf(c, "SELECT coalesce(max(version), 0) FROM schema_version");
    if (version < 0 || version >= 6) return version < 0 ? -1 : 0;
    return CountOf(c, "SELECT count(*) FROM real_names");
  }

  // A connection the database closed while it sat in the pool (a restart, a fail-over, an
  // administrator) is opened again before a statement goes out on it. libpq learns of the close
  // only by reading; an idle connection has nothing to say but its farewell, so anything waiting
  // to be read on one (looked at without waiting) means it is done.
  bool Usable(PGconn* c) {
    if (PQstatus(c) == CONNECTION_OK) {
      pollfd readable{PQsocket(c), POLLIN, 0};
      if (::poll(&readable, 1, 0) == 0) return true;
    }
    PQreset(c);
    std::string error;
    if (PQstatus(c) == CONNECTION_OK && Prepare(c, error)) return true;
    Report("reconnect", "", error.empty() ? Clean(PQerrorMessage(c), _password) : error);
    return false;
  }

  // Runs one prepared statement with its values bound as text; nothing when it failed (reported).
  // Inside a transaction a broken connection is a failure: opened again, it would run the rest of
  // the transaction's statements each on its own.
  Result Run(Lease& lease, Sql which, std::initializer_list<std::string> params, bool mayReconnect = true) {
    PGconn* c = lease.get();
    if (!c || (mayReconnect ? !Usable(c) : PQstatus(c) != CONNECTION_OK)) return Wrap(nullptr);
    const Prepared& p = Statements()[static_cast<size_t>(which)];
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const std::string& v : params) values.push_back(v.c_str());
    Result r = Wrap(PQexecPrepared(c, p.name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
    if (Succeeded(r.get())) return r;
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    Report(p.name, state ? state : "", Clean(primary ? primary : PQerrorMessage(c), _password));
    return Wrap(nullptr);
  }

  // BEGIN (which may reopen a broken connection first), COMMIT or ROLLBACK.
  bool Command(Lease& lease, const char* command, bool mayReconnect) {
    PGconn* c = lease.get();
    if (!c || (mayReconnect ? !Usable(c) : PQstatus(c) != CONNECTION_OK)) return false;
    Result r = Wrap(PQexec(c, command));
    // A COMMIT of a transaction that failed is answered "ROLLBACK", and that is not a success.
    if (Succeeded(r.get()) && std::string(PQcmdStatus(r.get())) == command) return true;
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    Report(command, state ? state : "", Clean(primary ? primary : PQerrorMessage(c), _password));
    return false;
  }

  // Inside a transaction: its commit waits until it is on disk, whatever the cluster's
  // synchronous_commit, so an answer never runs ahead of a power cut. Counts and connects keep the
  // cluster's own setting.
  bool CommitDurably(Lease& lease) {
    PGconn* c = lease.get();
    if (!c || PQstatus(c) != CONNECTION_OK) return false;
    Result r = Wrap(PQexec(c, "SET LOCAL synchronous_commit TO on"));
    if (Succeeded(r.get())) return true;
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = r ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    Report("synchronous_commit", state ? state : "", Clean(primary ? primary : PQerrorMessage(c), _password));
    Command(lease, "ROLLBACK", false);
    return false;
  }

  StoreResult<BindResult> BindInTransaction(Lease& lease, const std::string& playerId, const std::string& userId,
                                            const std::string& openId) {
    const Result locked = Run(lease, Sql::LockPlayer, {playerId}, false);
    if (!locked) return {};
    if (PQntuples(locked.get()) == 0) return {StoreStatus::NotFound, {}};
    const StoredPlayer player = ReadPlayer(locked.get());
    const auto decided = [](BindDecision d, const StoredPlayer& p) {
      return StoreResult<BindResult>{StoreStatus::Ok, {d, p}};
    };
    if (!player.Guest()) {
      const bool same = player.wechatOpen == openId && player.wechatUser == userId;
      return decided(same ? BindDecision::Bound : BindDecision::AlreadyBound, player);
    }
    if (!Run(lease, Sql::LockOpenId, {openId}, false)) return {};
    const Result holder = Run(lease, Sql::OpenIdHolder, {openId}, false);
    if (!holder) return {};
    if (PQntuples(holder.get()) > 0) return decided(BindDecision::OpenIdTaken, player);
    const Result bound = Run(lease, Sql::BindWeChat, {playerId, userId, openId}, false);
    if (!bound || PQntuples(bound.get()) != 1) return {};
    return decided(BindDecision::Bound, ReadPlayer(bound.get()));
  }

  StoreResult<PayoutResult> WithdrawInTransaction(Lease& lease, const std::string& playerId,
                                                  const PayoutRequest& payout, const std::string& now) {
    const Result locked = Run(lease, Sql::LockPlayer, {playerId}, false);
    if (!locked) return {};
    if (PQntuples(locked.get()) == 0) return {StoreStatus::NotFound, {}};
    const StoredPlayer player = ReadPlayer(locked.get());

    std::vector<std::string> ids{payout.withdrawId};
    ids.insert(ids.end(), payout.requiresPaid.begin(), payout.requiresPaid.end());
    const Result paid = Run(lease, Sql::PaidAmong, {playerId, TextArray(ids)}, false);
    if (!paid) return {};
    std::set<std::string> inLedger;
    for (int row = 0; row < PQntuples(paid.get()); ++row) inLedger.insert(ToText(paid.get(), 0, row));
    PayoutFacts facts;
    facts.paidBefore = inLedger.count(payout.withdrawId) > 0;
    for (const std::string& required : payout.requiresPaid)
      facts.requiredPaid = facts.requiredPaid && inLedger.count(required) > 0;
    if (payout.benefitVideos > 0) {
      const Result videos = Run(lease, Sql::BenefitTotal, {playerId}, false);
      if (!videos || PQntuples(videos.get()) != 1) return {};
      facts.benefitVideos = ToInt(videos.get(), 0);
    }
    // The account's day: one account is one player's, whose row this transaction holds locked.
    if (!player.Guest()) {
      const Result day = Run(lease, Sql::OpenIdDay, {player.wechatOpen, payout.day}, false);
      if (!day) return {};
      if (PQntuples(day.get()) > 0) {
        facts.openIdPayouts = ToInt(day.get(), 0);
        facts.openIdAmount = ToInt64(day.get(), 1);
      }
    }
    const PayoutDecision decision = DecidePayout(player, payout, facts);
    if (decision != PayoutDecision::Paid) return {StoreStatus::Ok, {decision, player}};

    if (!Run(lease, Sql::AddOpenIdDay, {player.wechatOpen, payout.day, std::to_string(payout.amount)}, false))
      return {};
    const Result taken = Run(lease, Sql::TakeAdCoin, {playerId, std::to_string(payout.adCoinCost)}, false);
    if (!taken || PQntuples(taken.get()) != 1) return {};
    const StoredPlayer after = ReadPlayer(taken.get());
    if (!Run(lease, Sql::WriteLedger,
             {playerId, payout.withdrawId, std::to_string(payout.amount), std::to_string(payout.adCoinCost), now,
              kLedgerPaid, payout.feature},
             false))
      return {};
    return {StoreStatus::Ok, {PayoutDecision::Paid, after}};
  }

  StoreResult<StoredPlayer> PlayerRow(Sql which, std::initializer_list<std::string> params) {
    Lease lease(*this);
    const Result r = Run(lease, which, params);
    if (!r) return {};
    if (PQntuples(r.get()) == 0) return {StoreStatus::NotFound, {}};
    return {StoreStatus::Ok, ReadPlayer(r.get())};
  }

  StoreResult<ServerState> StateRow(Sql which, std::initializer_list<std::string> params) {
    Lease lease(*this);
    const Result r = Run(lease, which, params);
    if (!r) return {};
    if (PQntuples(r.get()) == 0) return {StoreStatus::NotFound, {}};
    return {StoreStatus::Ok, {ToInt(r.get(), 0) != 0, ToInt(r.get(), 1)}};
  }

  StoreResult<StoredRealName> RealNameRow(Sql which, std::initializer_list<std::string> params) {
    Lease lease(*this);
    return RealNameRow(lease, which, params, true);
  }

  StoreResult<StoredRealName> RealNameRow(Lease& lease, Sql which, std::initializer_list<std::string> params,
                                          bool mayReconnect) {
    const Result r = Run(lease, which, params, mayReconnect);
    if (!r) return {};
    if (PQntuples(r.get()) == 0) return {StoreStatus::NotFound, {}};
    const PGresult* row = r.get();
    return {StoreStatus::Ok,
            {ToText(row, 0), ToText(row, 1), ToText(row, 2), ToText(row, 3), ToText(row, 4), ToInt(row, 5),
             ToText(row, 6), ToText(row, 7)}};
  }

  void Report(const char* statement, const std::string& sqlstate, const std::string& message) const {
    if (!_options.log) return;
    nlohmann::ordered_json j;
    j["event"] = "database_error";
    j["statement"] = statement;
    if (!sqlstate.empty()) j["sqlstate"] = sqlstate;
    j["message"] = message;
    _options.log(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }

  const std::string _url;
  const std::string _password;
  const StoreOptions _options;
  mutable std::mutex _mutex;
  std::condition_variable _free;
  std::vector<PGconn*> _idle;
  int _size = 0;    // connections of the pool, idle or leased
  PoolStats _pool;  // its waits, under _mutex
};

}  // namespace

bool ReadPostgresPassword(const std::string& url, std::string& password) { return ReadAddress(url, password); }

std::string PostgresLogText(const char* message, const std::string& password) { return Clean(message, password); }

std::unique_ptr<PlayerStore> OpenPostgresStore(const std::string& url, const std::string& schemaDir,
                                               const StoreOptions& options, std::string& error) {
  std::string password;
  if (!ReadAddress(url, password)) {
    error = "the PostgreSQL address does not parse";
    return nullptr;
  }
  std::ifstream in(schemaDir + "/postgresql.sql", std::ios::binary);
  std::ostringstream schema;
  schema << in.rdbuf();
  if (!in) {
    error = "the PostgreSQL schema " + schemaDir + "/postgresql.sql cannot be read";
    return nullptr;
  }
  auto store = std::make_unique<PostgresStore>(url, password, options);
  if (!store->Open(schema.str(), error)) return nullptr;
  return store;
}
