#pragma once
// Where the game server keeps its players, their connections and their advert counts. One
// interface, one implementation per database; every change is one transaction, so two server
// processes on one database never lose or double a count.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The schema version this build's migration scripts (assets/server/*.sql) bring a database to and
// the only one it serves: a store that finds another after migrating does not open, and a
// database moved on under a running server (a newer build's migration) makes it not ready.
inline constexpr int kSchemaVersion = 8;

struct StoredPlayer {
  std::string playerId;
  std::string gameId;
  int adCoin = 0;
  int adCount = 0;
  int dailyCoin = 0;       // advert coins booked on dailyDate
  std::string dailyDate;   // "yyyy-MM-dd"
  std::string wechatUser;
  std::string wechatOpen;
  std::string createdAt;   // "yyyy-MM-dd HH:mm:ss": the first connect, on the server's clock
  bool Guest() const { return wechatOpen.empty(); }
};

struct StoredSession {
  std::string token;
  std::string playerId;
  std::string signKey;
};

// One payout of the ledger: the stand-in for a real transfer, and its proof.
struct LedgerEntry {
  std::string playerId;
  std::string withdrawId;
  int64_t amount = 0;  // ten-thousandths of a yuan
  int adCoinCost = 0;  // advert coins taken for it
  std::string at;      // "yyyy-MM-dd HH:mm:ss", the server's clock
  std::string outcome;
};

inline constexpr const char* kLedgerPaid = "paid";

// The feature a payout belongs to, as its ledger row keeps it (docs/withdraw-ids.md).
inline constexpr const char* kFeatureWithdrawScreen = "withdraw_screen";
inline constexpr const char* kFeatureDailyBenefits = "daily_benefits";
inline constexpr const char* kFeatureSevenDayGoals = "seven_day_goals";
inline constexpr const char* kFeatureNewPlayerTiers = "new_player_tiers";

// One watched rewarded video, as "addadcount" books it.
struct AdvertCount {
  // A daily-benefit video: counted on its own for its day, never as advert coins or as an
  // ordinary video (the phone's own counters leave it out too).
  bool benefit = false;
  std::string day;     // "yyyy-MM-dd", the server's clock
  std::string minute;  // "yyyy-MM-dd HH:mm"
  int dailyCap = 50;   // advert coins a day
  int perMinute = 0;   // videos of both kinds a player may have counted in one minute; 0: any number
};

enum class CountDecision {
  Counted,
  TooMany,  // the minute's videos are used up: nothing counted
};

struct CountResult {
  CountDecision decision = CountDecision::Counted;
  StoredPlayer player;  // as it is after the decision
};

struct BenefitDay {
  std::string day;
  int videos = 0;
};

enum class BindDecision {
  Bound,         // bound now, or already bound to this very account
  OpenIdTaken,   // the account belongs to another player
  AlreadyBound,  // the player is bound to another account
};

struct BindResult {
  BindDecision decision = BindDecision::Bound;
  StoredPlayer player;
};

// What a payout asks of the store, the tables already read (server/payouts.h).
struct PayoutRequest {
  std::string withdrawId;
  int64_t amount = 0;
  int adCoinCost = 0;
  std::vector<std::string> requiresPaid;  // withdraw ids that must be in the player's ledger first
  std::string feature;                    // one of the kFeature names, kept in the ledger row
  int benefitVideos = 0;  // daily-benefit videos the player must have had counted, all days together
  int adverts = 0;        // ordinary videos (adCount) the player must have had counted
  // Days ("yyyy-MM-dd") the player's first connect must lie between, both included; empty: any.
  std::string firstConnectFrom, firstConnectTo;
  std::string day;              // today: the day of the account's caps
  int openIdDailyPayouts = 0;   // payouts one WeChat account may take a day; 0: any number
  int64_t openIdDailyAmount = 0;  // ten-thousandths of a yuan one account may take a day; 0: any
};

enum class PayoutDecision {
  Paid,             // coins taken and the ledger row written, in one transaction
  Replayed,         // the ledger already holds this payout: nothing changes
  NotBound,         // no WeChat account to pay to
  OutOfOrder,       // a payout it requires is not in the ledger
  NotYet,           // the first connect is too recent for it
  EventOver,        // the first connect is too long ago (or not known)
  NotEnoughBenefitVideos,
  NotEnoughAdverts,
  NotEnoughAdCoin,
  OpenIdPayouts,    // the account has taken its payouts of the day
  OpenIdAmount,     // the account's yuan of the day would be exceeded
};

struct PayoutResult {
  PayoutDecision decision = PayoutDecision::NotBound;
  StoredPlayer player;  // as it is after the decision
};

// One player's real-name result. Nothing from which the identity number could be recovered
// without the server's key: the number itself is never kept, and the last four characters and
// the day of coming of age (which is the birth date) are never kept together.
struct StoredRealName {
  std::string playerId;
  std::string realName;
  std::string idMasked;  // "*" but for the last four characters; all "*" while adultOn is kept
  std::string idDigest;  // keyed digest of the number, 32 hex; empty for a result from before it
  std::string adultOn;   // "yyyy-MM-dd" the person turns 18, only while that lies ahead; else empty
  int status = 0;        // 1 verified, 2 being checked
  std::string pi;        // the service's identifier for the person
  std::string verifiedAt;
};

// What the operator sets while the game runs, kept beside the players so that a restart keeps it
// and every server process on one database serves the same.
struct ServerState {
  bool audit = false;    // the version record tells the game it is under review
  int tableVersion = 0;  // the newest table bundle published; 0: none, the table folder is served
};

// A player as `players --find` shows one.
struct PlayerFound {
  StoredPlayer player;
  std::string displayId;  // the number the game's user centre shows, from its last connect
  int payouts = 0;
  int64_t paid = 0;  // ten-thousandths of a yuan
};

// The payouts of one day and feature.
struct PayoutTotal {
  std::string day;  // "yyyy-MM-dd"
  std::string feature;
  int payouts = 0;
  int64_t amount = 0;  // ten-thousandths of a yuan
};

// What the operators' console reads (server/console.h). Days are "yyyy-MM-dd" on the server's
// clock; a range runs from its first day up to but not including its last.

// One day of the game: payouts made, and the rewarded videos counted (ordinary and daily-benefit).
struct DayActivity {
  std::string day;
  int payouts = 0;
  int64_t amount = 0;  // ten-thousandths of a yuan
  int adverts = 0;
  int benefitVideos = 0;
};

struct RefusalCount {
  std::string reason;  // PayoutRefusalName's
  int64_t refusals = 0;
};

// The ledger across players, newest first; an empty filter is no filter.
struct LedgerQuery {
  std::string fromDay, untilDay;
  std::string feature;
  std::string playerId;
  int limit = 50;
  int offset = 0;
};

struct LedgerRow {
  LedgerEntry entry;
  std::string feature;
  std::string displayId;
  int advertsThatDay = 0;  // the player's ordinary videos counted on the payout's day
};

struct LedgerPage {
  std::vector<LedgerRow> rows;
  int64_t matching = 0;  // rows of every page
  int payouts = 0;       // of them, those paid
  int64_t amount = 0;    // and what those paid, ten-thousandths of a yuan
  int players = 0;       // players paid
  int64_t adverts = 0;   // ordinary videos counted in the range (for the player filtered, if any)
};

struct AdvertDay {
  std::string day;
  int videos = 0;
};

// What the store knows of a player beyond their row.
struct PlayerHistory {
  std::string displayId;
  std::string lastConnect;  // "yyyy-MM-dd HH:mm:ss" of the session in force; empty: none
  std::vector<AdvertDay> adverts;  // ordinary videos by day, oldest first
};

// One change an operator made through the console.
struct ConsoleAuditEntry {
  int64_t id = 0;
  std::string at;       // "yyyy-MM-dd HH:mm:ss"
  std::string tokenId;  // never the token
  std::string remote;
  std::string action;
  std::string detail;   // a JSON object
};

struct ConsoleAuditPage {
  std::vector<ConsoleAuditEntry> rows;  // newest first
  int64_t total = 0;
};

enum class StoreStatus { Ok, NotFound, Failed };

// The database connections of one server process, as the metrics show them. SQLite has one
// connection under a lock; a wait is a request that found it held.
struct PoolStats {
  int size = 0;
  int inUse = 0;
  int64_t waits = 0;         // takes that had to wait for a connection
  double waitSeconds = 0;    // the time they waited, in all
  int64_t timeouts = 0;      // takes that gave up (the request failed)
};

template <class T>
struct StoreResult {
  StoreStatus status = StoreStatus::Failed;
  T value{};
  bool Ok() const { return status == StoreStatus::Ok; }
};

class PlayerStore {
 public:
  virtual ~PlayerStore() = default;
  // Creates the player when new and opens the session, in one transaction. A player has one
  // session: this one takes the place of any earlier one, whose token is then unknown. A
  // `displayId` that is not empty becomes the player's (the game sends the one its user centre
  // shows); an empty one leaves the one known.
  virtual StoreResult<StoredPlayer> Connect(const std::string& playerId, const std::string& gameId,
                                            const std::string& displayId, const StoredSession& session,
                                            const std::string& now) = 0;
  virtual StoreResult<StoredSession> FindSession(const std::string& token) = 0;
  virtual StoreResult<StoredPlayer> FindPlayer(const std::string& playerId) = 0;
  // Counts one watched video, unless the minute's videos are used up: an ordinary one adds to
  // adCount always and to adCoin while the day's coins are below `dailyCap` (the day's coins start
  // again from 0 on a new day); a daily-benefit one adds to that day's benefit videos only. The
  // minute's count and the count are one transaction.
  virtual StoreResult<CountResult> AddAdCount(const std::string& playerId, const AdvertCount& advert) = 0;
  // The player's daily-benefit videos, a row per day with any, oldest first.
  virtual StoreResult<std::vector<BenefitDay>> BenefitVideos(const std::string& playerId) = 0;
  // One account, one player: an account bound to another player is refused, and so is a player
  // bound to another account; the same binding again is Bound and changes nothing.
  virtual StoreResult<BindResult> BindWeChat(const std::string& playerId, const std::string& userId,
                                             const std::string& openId) = 0;
  // Pays `payout` to the player at most once: the (player, withdrawId) key of the ledger is unique
  // and the checks (server/payouts.h's DecidePayout), the coins, the account's day and the row are
  // one transaction, so a repeat (or a second server process racing this one) finds the row and is
  // told Replayed, and two payouts at once cannot both fit under a cap that holds one. Refusals
  // change nothing and write no row, so the player may ask again once the refusal no longer holds.
  virtual StoreResult<PayoutResult> Withdraw(const std::string& playerId, const PayoutRequest& payout,
                                             const std::string& now) = 0;
  // The player's ledger, oldest first.
  virtual StoreResult<std::vector<LedgerEntry>> Ledger(const std::string& playerId) = 0;
  virtual bool AddAuditReport(const std::string& content, const std::string& now) = 0;

  // The server's own state: read at every request that serves it, so a change made by another
  // process (the operator's command, another server) counts from the next request on.
  virtual StoreResult<ServerState> ReadServerState() = 0;
  virtual StoreResult<ServerState> SetAudit(bool on, const std::string& now) = 0;
  // Keeps `bundleJson` (a TableJson) as the newest bundle, numbered one above both the newest
  // before it and `above`, and answers that number. Two publishes at once get two numbers.
  virtual StoreResult<int> PublishTables(const std::string& bundleJson, int above, const std::string& now) = 0;
  // The bundle published as `version`; NotFound when there is none.
  virtual StoreResult<std::string> TableBundle(int version) = 0;
  // Players whose id, display id or WeChat openId is `text`, or whose id is `guid` (the GUID
  // written in the form the game sends it, when `text` is one written otherwise); at most 100.
  virtual StoreResult<std::vector<PlayerFound>> FindPlayers(const std::string& text, const std::string& guid) = 0;
  // The payouts made from `fromDay` up to but not including `untilDay` ("yyyy-MM-dd", the server's
  // clock), by day and feature, in that order.
  virtual StoreResult<std::vector<PayoutTotal>> PayoutTotals(const std::string& fromDay, const std::string& untilDay) = 0;
  // The console's reads and its log. Payouts, videos and refusals by day over a range; players
  // whose session in force was opened at or after `at`; the ledger across players; one player's
  // history; the console's log of changes, newest first.
  virtual StoreResult<std::vector<DayActivity>> Activity(const std::string& fromDay, const std::string& untilDay) = 0;
  virtual StoreResult<std::vector<RefusalCount>> PayoutRefusals(const std::string& fromDay,
                                                                const std::string& untilDay) = 0;
  virtual StoreResult<int64_t> PlayersConnectedSince(const std::string& at) = 0;
  virtual StoreResult<LedgerPage> LedgerRows(const LedgerQuery& query) = 0;
  virtual StoreResult<PlayerHistory> History(const std::string& playerId) = 0;
  virtual bool AddConsoleAudit(const ConsoleAuditEntry& entry) = 0;
  virtual StoreResult<ConsoleAuditPage> ConsoleAudit(int limit, int offset) = 0;
  // What the readiness check and the metrics ask: the schema version the database is at (a
  // statement that fails when the database does not answer), the sessions it holds, and the
  // connections of this process.
  virtual StoreResult<int> SchemaVersion() = 0;
  virtual StoreResult<int64_t> SessionCount() = 0;
  virtual PoolStats Pool() const = 0;

  // Real-name results, one per player (both backends keep them; a backend without them answers
  // Failed, and the service then answers 503).
  // Stores `r` as the player's result, durably. A result the player already has is replaced only
  // by the same number (the same idDigest; its `pi` stays): one that holds another number, or no
  // digest at all, stays as it is. Answers the row as it now stands, so the caller tells by its
  // digest whether `r` went in; NotFound when a result of another number came in at that moment.
  virtual StoreResult<StoredRealName> PutRealName(const StoredRealName& r) {
    (void)r;
    return {};
  }
  virtual StoreResult<StoredRealName> FindRealName(const std::string& playerId) {
    (void)playerId;
    return {};
  }
  // Moves the player's status from `from` to `to`; NotFound when it was not `from`.
  virtual StoreResult<StoredRealName> SetRealNameStatus(const std::string& playerId, int from, int to) {
    (void)playerId, (void)from, (void)to;
    return {};
  }
  // Clears the player's day of coming of age once it has come; NotFound when it is no longer
  // `adultOn`.
  virtual StoreResult<StoredRealName> ForgetAdultOn(const std::string& playerId, const std::string& adultOn) {
    (void)playerId, (void)adultOn;
    return {};
  }
};

// How long a change may wait, how many connections a process keeps, and where the backend tells
// what went wrong (a line without values, keys or the database address).
struct StoreOptions {
  int busyTimeoutMs = 5000;
  int poolSize = 4;                // PostgreSQL: connections per server process
  int connectTimeoutSeconds = 10;  // PostgreSQL: per connection attempt
  std::function<void(const std::string&)> log;
  // The data directory is removed when its run ends (the game's headless player): the SQLite file
  // in it is synced never, not even for a payout. A database named elsewhere is not affected.
  bool dataDirThrowaway = false;
};

// Opens the store named by `db`: empty for SQLite in `dataDir`/server.db, otherwise a URL
// ("sqlite:PATH" or "postgresql://..."). The backend's migration script under `schemaDir` is applied
// first. Nothing, with the reason in `error`, when it cannot be had; the reason never holds the
// address itself (it may carry a password).
std::unique_ptr<PlayerStore> OpenPlayerStore(const std::string& db, const std::string& dataDir,
                                             const std::string& schemaDir, const StoreOptions& options,
                                             std::string& error);
// The SQLite file `db` names (OpenPlayerStore's rule); empty when it names PostgreSQL or nothing
// that is known.
std::string SqliteFileOf(const std::string& db, const std::string& dataDir);
// Copies the SQLite database at `path` to the new file `file` through SQLite's online backup, in
// one read transaction: a server writing to it meanwhile goes on, and the copy is the database as
// it was at one moment. The copy is checked, synced and only then given its name. False, with the
// reason, when any of it fails (nothing is left under `file` then).
struct BackupCopy {
  int pages = 0;
  int payouts = 0;
};
bool BackupSqliteFile(const std::string& path, const std::string& file, int busyTimeoutMs, BackupCopy& copy,
                      std::string& error);
// The log line of a start that moved `before` real-name results of the old form, `moved` of them
// kept (a JSON object on one line, counts only).
std::string RealNamesMovedLine(int before, int moved);
// The PostgreSQL backend behind OpenPlayerStore.
std::unique_ptr<PlayerStore> OpenPostgresStore(const std::string& url, const std::string& schemaDir,
                                               const StoreOptions& options, std::string& error);
// What that backend reads of the address itself: the password it carries (left as it was when
// there is none), false when libpq cannot read the address at all; and a message of libpq's as it
// goes into the log, on one line with that password starred out.
bool ReadPostgresPassword(const std::string& url, std::string& password);
std::string PostgresLogText(const char* message, const std::string& password);
