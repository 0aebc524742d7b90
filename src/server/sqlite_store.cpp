// The SQLite backend: one file in the server's data directory, WAL journal, one connection shared by
// the request threads under a lock (SQLite serialises writers anyway).
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/payouts.h"
#include "server/player_store.h"

namespace {

// The statements a connection runs again and again, compiled once (the compile is half the time
// of a count, all of it under the store's lock). Used under the store's lock only.
class StatementCache {
 public:
  // Holds a reference to the store's pointer, not a copy of it: the cache is built while that
  // pointer is still null, and Open fills it in later.
  explicit StatementCache(sqlite3*& db) : _db(db) {}
  ~StatementCache() { Clear(); }
  // Before the connection closes, which it does not while a statement is left.
  void Clear() {
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    _statements.clear();
  }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  // The cache keeps ownership of what it returns. The same text gives the same compiled statement,
  // so two live Statements with equal SQL would reset and rebind each other; one must be gone
  // before the next is made.
  sqlite3_stmt* Get(const std::string& sql) {
    sqlite3_stmt*& stmt = _statements[sql];
    if (!stmt && sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      // A failed compile leaves a null entry, so the next Get with this text compiles again
      // instead of returning a broken statement.
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
    return stmt;
  }

 private:
  sqlite3*& _db;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

// One use of a compiled statement: bind, step, read the columns, and let the destructor give it
// up. A failure to compile or bind is remembered in _ok and makes Step return SQLITE_ERROR, so
// callers chain the binds and check only the result of Step.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { _ok = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) == SQLITE_OK; }
  // One of the cache's, handed back reset and with its values cleared.
  Statement(StatementCache& cache, const std::string& sql) : _stmt(cache.Get(sql)), _ok(_stmt != nullptr), _cached(true) {}
  // A statement of its own is finalised, a cached one only reset. Without the reset, a SELECT left
  // on its first row would keep its read open, and the next user would meet old values.
  ~Statement() {
    if (!_cached) {
      sqlite3_finalize(_stmt);
    } else if (_stmt) {
      sqlite3_reset(_stmt);
      sqlite3_clear_bindings(_stmt);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return _ok; }
  // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string
  // may be passed; the explicit length keeps zero bytes inside the text.
  Statement& Bind(int index, const std::string& text) {
    _ok = _ok && sqlite3_bind_text(_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
    return *this;
  }
  Statement& Bind(int index, int value) {
    _ok = _ok && sqlite3_bind_int(_stmt, index, value) == SQLITE_OK;
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    _ok = _ok && sqlite3_bind_int64(_stmt, index, value) == SQLITE_OK;
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return _ok ? sqlite3_step(_stmt) : SQLITE_ERROR; }
  // Columns count from 0, unlike parameters, and are valid only after a Step that gave SQLITE_ROW.
  // NULL reads as an empty string. The text is fetched before its byte count, so the count belongs
  // to the text form.
  std::string Text(int column) const {
    const unsigned char* t = sqlite3_column_text(_stmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(_stmt, column)))
             : std::string();
  }
  int Int(int column) const { return sqlite3_column_int(_stmt, column); }
  int64_t Int64(int column) const { return sqlite3_column_int64(_stmt, column); }

 private:
  // Declared before _ok, because the cached constructor works out _ok from it.
  sqlite3_stmt* _stmt = nullptr;
  bool _ok = false;
  bool _cached = false;
};

constexpr const char* kPlayerColumns =
    "player_id, game_id, ad_coin, ad_count, daily_coin, daily_date, wechat_user, wechat_open, created_at";

constexpr const char* kRealNameColumns =
    "player_id, real_name, id_masked, id_digest, adult_on, status, pi, verified_at";

StoredRealName ReadRealName(const Statement& s) {
  StoredRealName r;
  r.playerId = s.Text(0);
  r.realName = s.Text(1);
  r.idMasked = s.Text(2);
  r.idDigest = s.Text(3);
  r.adultOn = s.Text(4);
  r.status = s.Int(5);
  r.pi = s.Text(6);
  r.verifiedAt = s.Text(7);
  return r;
}

StoredPlayer ReadPlayer(const Statement& s) {
  StoredPlayer p;
  p.playerId = s.Text(0);
  p.gameId = s.Text(1);
  p.adCoin = s.Int(2);
  p.adCount = s.Int(3);
  p.dailyCoin = s.Int(4);
  p.dailyDate = s.Text(5);
  p.wechatUser = s.Text(6);
  p.wechatOpen = s.Text(7);
  p.createdAt = s.Text(8);
  return p;
}

// The store's one connection is held under this lock by every call; it counts, for the metrics,
// the calls that found it held and how long they waited, and whether it is held now.
class CountedMutex {
 public:
  void lock() {
    if (!_mutex.try_lock()) {
      const auto start = std::chrono::steady_clock::now();
      _mutex.lock();
      _waits.fetch_add(1, std::memory_order_relaxed);
      _waitNs.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
                        std::memory_order_relaxed);
    }
    _held.store(true, std::memory_order_relaxed);
  }
  bool try_lock() {
    if (!_mutex.try_lock()) return false;
    _held.store(true, std::memory_order_relaxed);
    return true;
  }
  void unlock() {
    _held.store(false, std::memory_order_relaxed);
    _mutex.unlock();
  }
  PoolStats Stats() const {
    PoolStats s;
    s.size = 1;
    s.inUse = _held.load(std::memory_order_relaxed) ? 1 : 0;
    s.waits = _waits.load(std::memory_order_relaxed);
    s.waitSeconds = static_cast<double>(_waitNs.load(std::memory_order_relaxed)) / 1e9;
    return s;
  }

 private:
  std::mutex _mutex;
  std::atomic<bool> _held{false};
  std::atomic<int64_t> _waits{0};
  std::atomic<int64_t> _waitNs{0};
};

// SQLite's own checkpoints run inside the commit that fills the log, with the store's lock held,
// so every request waits behind the copy and its fsync (10 to 40 ms on this kind of machine, the
// whole tail of a busy server's latency). They are off here. Once a commit leaves the log at
// kCheckpointFrames or more, this thread copies it back over a connection of its own while the
// requests go on (PASSIVE), and then, holding the store's lock, copies the few pages committed in
// the meantime: with the log wholly copied the next commit starts it afresh, where a busy server
// that never paused would otherwise let it grow without end.
class Checkpointer {
 public:
  static constexpr int kCheckpointFrames = 1000;  // SQLite's own default

  explicit Checkpointer(CountedMutex& storeMutex) : _storeMutex(storeMutex) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
    if (_db) sqlite3_close(_db);
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  bool Start(const std::string& path, int busyTimeoutMs, bool throwaway) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(_db, busyTimeoutMs);
    // A checkpoint syncs as the connection running it says.
    if (throwaway && sqlite3_exec(_db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    // The store's own connection closes last and does the final checkpoint.
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A first read opens the log, which a checkpoint on an unused connection may not do itself.
    if (sqlite3_exec(_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    _thread = std::thread([this] { Run(); });
    return true;
  }

  // From the store's commit (its lock held): the log has `frames` pages.
  static int OnCommit(void* self, sqlite3*, const char*, int frames) {
    // `frames` is the length of the whole log, not of this commit: 999 does nothing, 1000 asks for
    // a checkpoint. Only a flag is set here, so the commit does not wait for the copy.
    if (frames >= kCheckpointFrames) static_cast<Checkpointer*>(self)->Request();
    // An error returned here would be reported by the statement that committed, although its
    // commit stands.
    return SQLITE_OK;
  }

 private:
  void Request() {
    {
      std::lock_guard lock(_mutex);
      // A flag, not a count: several commits during one checkpoint ask for a single further round.
      _requested = true;
    }
    _wake.notify_one();
  }

  void Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _requested || _stop; });
      // Stopping wins over a request still pending.
      if (_stop) return;
      // Cleared before the copy, so a request that arrives during it starts another round.
      _requested = false;
      // Released before the store's lock is taken. A commit holds the store's lock and then takes
      // this one in Request, so holding both here in the opposite order could deadlock.
      lock.unlock();
      // A checkpoint that fails (busy, say) is tried again at the next full log.
      sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      {
        std::lock_guard store(_storeMutex);
        sqlite3_wal_checkpoint_v2(_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      }
      lock.lock();
    }
  }

  CountedMutex& _storeMutex;
  // Used by Start, then by the thread alone until it is joined.
  sqlite3* _db = nullptr;
  std::thread _thread;
  // Guards _requested and _stop.
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _requested = false;
  bool _stop = false;
};

// One line when a start moved real-name results of the old form: how many, and what they lost.
void LogRealNamesMoved(const std::function<void(const std::string&)>& log, int before, int moved) {
  if (!log) return;
  log(RealNamesMovedLine(before, moved));
}

struct MinuteCount {
  std::string minute;  // "yyyy-MM-dd HH:mm"
  int videos = 0;
};

class SqliteStore final : public PlayerStore {
 public:
  // The order matters: the hook goes first because it points at the checkpointer, and the
  // statements go before the close, which SQLite refuses while one is left. _mutex is not taken,
  // since the checkpoint thread may need it to finish.
  ~SqliteStore() override {
    if (_db) sqlite3_wal_hook(_db, nullptr, nullptr);
    _checkpointer.reset();  // before the connection it copies the log of
    _statements.Clear();
    if (_db) sqlite3_close(_db);
  }

  bool Open(const std::string& path, const std::string& schema, const StoreOptions& options, std::string& error) {
    const int busyTimeoutMs = options.busyTimeoutMs;
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      error = "cannot open the database file " + path;
      return false;
    }
    sqlite3_busy_timeout(_db, busyTimeoutMs);
    _throwaway = options.dataDirThrowaway;
    // Nothing synced in a throw-away folder, from the making of the file on.
    if (_throwaway && !Exec("PRAGMA synchronous=OFF")) {
      error = std::string("cannot set up the database: ") + sqlite3_errmsg(_db);
      return false;
    }
    // NORMAL: a commit is not synced, so a power cut may take the last few (a crash of the process
    // takes none); the changes that must outlive one sync their own commit (DurableCommit).
    // secure_delete: what a change removes is overwritten, not left in free pages of the file (the
    // real-name rows of the old form, a coming-of-age day once forgotten).
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec(_throwaway ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL") ||
        !Exec("PRAGMA foreign_keys=ON") ||
        !Exec("PRAGMA secure_delete=ON")) {
      error = std::string("cannot set up the database: ") + sqlite3_errmsg(_db);
      return false;
    }
    // The migration runs whole or not at all.
    if (!Exec("BEGIN IMMEDIATE")) {
      error = std::string("cannot lock the database: ") + sqlite3_errmsg(_db);
      return false;
    }
    const int oldRealNames = OldFormRealNames();
    if (!ExecScript(schema)) {
      error = std::string("the schema does not apply: ") + sqlite3_errmsg(_db);
      Exec("ROLLBACK");
      return false;
    }
    const int movedRealNames = oldRealNames > 0 ? Count("SELECT count(*) FROM real_name_results") : 0;
    if (!Exec("COMMIT")) {
      error = std::string("the schema does not commit: ") + sqlite3_errmsg(_db);
      Exec("ROLLBACK");
      return false;
    }
    // A database another build has moved on serves that build, not this one.
    if (const int version = Count("SELECT coalesce(max(version), 0) FROM schema_version"); version != kSchemaVersion) {
      error = "the database's schema is at version " + std::to_string(version) + ", and this build serves version " +
              std::to_string(kSchemaVersion);
      return false;
    }
    if (oldRealNames > 0) LogRealNamesMoved(options.log, oldRealNames, movedRealNames);
    auto checkpointer = std::make_unique<Checkpointer>(_mutex);
    if (!checkpointer->Start(path, busyTimeoutMs, _throwaway) || !Exec("PRAGMA wal_autocheckpoint=0")) {
      error = std::string("cannot set up the checkpoints: ") + sqlite3_errmsg(_db);
      return false;
    }
    _checkpointer = std::move(checkpointer);
    // A throw-away file goes with its log: closing does not copy the log back first (a later
    // opener, such as the simulator reading the ledger, reads the log as well).
    if (_throwaway) sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Set after wal_autocheckpoint, which would take this hook back.
    sqlite3_wal_hook(_db, &Checkpointer::OnCommit, _checkpointer.get());
    return true;
  }

  StoreResult<StoredPlayer> Connect(const std::string& playerId, const std::string& gameId,
                                    const std::string& displayId, const StoredSession& session,
                                    const std::string& now) override {
    std::lock_guard lock(_mutex);
    if (!Exec("BEGIN IMMEDIATE")) return {};
    {
      Statement up(_statements,
                   "INSERT INTO players (player_id, game_id, created_at, display_id) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT(player_id) DO UPDATE SET game_id = excluded.game_id, display_id = "
                   "CASE WHEN excluded.display_id <> '' THEN excluded.display_id ELSE players.display_id END");
      Statement ses(_statements,
                    "INSERT INTO sessions (token, player_id, sign_key, created_at) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT(player_id) DO UPDATE SET token = excluded.token, sign_key = excluded.sign_key, "
                    "created_at = excluded.created_at");
      if (up.Bind(1, playerId).Bind(2, gameId).Bind(3, now).Bind(4, displayId).Step() != SQLITE_DONE ||
          ses.Bind(1, session.token).Bind(2, playerId).Bind(3, session.signKey).Bind(4, now).Step() != SQLITE_DONE) {
        Exec("ROLLBACK");
        return {};
      }
    }
    StoreResult<StoredPlayer> player = FindPlayerLocked(playerId);
    if (!player.Ok() || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return {};
    }
    return player;
  }

  StoreResult<StoredSession> FindSession(const std::string& token) override {
    std::lock_guard lock(_mutex);
    Statement s(_statements, "SELECT token, player_id, sign_key FROM sessions WHERE token = ?1");
    const int rc = s.Bind(1, token).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    // The braces fill StoredSession by position, so the SELECT must keep to the order of its
    // fields.
    return {StoreStatus::Ok, {s.Text(0), s.Text(1), s.Text(2)}};
  }

  StoreResult<StoredPlayer> FindPlayer(const std::string& playerId) override {
    std::lock_guard lock(_mutex);
    return FindPlayerLocked(playerId);
  }

  StoreResult<CountResult> AddAdCount(const std::string& playerId, const AdvertCount& advert) override {
    std::lock_guard lock(_mutex);
    MinuteCount* minute = nullptr;
    if (advert.perMinute > 0) {
      minute = &ThisMinute(playerId, advert.minute);
      if (minute->videos >= advert.perMinute) {
        StoreResult<StoredPlayer> player = FindPlayerLocked(playerId);
        if (!player.Ok()) {
          _minutes.erase(playerId);
          return {player.status, {}};
        }
        return {StoreStatus::Ok, {CountDecision::TooMany, player.value}};
      }
    }
    StoreResult<CountResult> result = CountLocked(playerId, advert);
    if (result.Ok() && minute != nullptr) ++minute->videos;
    if (result.status == StoreStatus::NotFound) _minutes.erase(playerId);
    return result;
  }

  StoreResult<std::vector<BenefitDay>> BenefitVideos(const std::string& playerId) override {
    std::lock_guard lock(_mutex);
    Statement s(_statements, "SELECT day, videos FROM benefit_videos WHERE player_id = ?1 ORDER BY day");
    s.Bind(1, playerId);
    StoreResult<std::vector<BenefitDay>> out{StoreStatus::Ok, {}};
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW) out.value.push_back({s.Text(0), s.Int(1)});
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  StoreResult<BindResult> BindWeChat(const std::string& playerId, const std::string& userId,
                                     const std::string& openId) override {
    std::lock_guard lock(_mutex);
    // IMMEDIATE: another process cannot bind the account between the look and the write.
    if (!Exec("BEGIN IMMEDIATE")) return {};
    StoreResult<BindResult> result = BindWeChatLocked(playerId, userId, openId);
    if (!result.Ok() || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return result.Ok() ? StoreResult<BindResult>{} : result;
    }
    return result;
  }

  StoreResult<PayoutResult> Withdraw(const std::string& playerId, const PayoutRequest& payout,
                                     const std::string& now) override {
    std::lock_guard lock(_mutex);
    StoreResult<PayoutResult> result = WithdrawDurably(playerId, payout, now);
    // After the payout's own commit, which syncs: a refusal's count need not.
    if (result.Ok()) CountRefusal(payout.day, PayoutRefusalName(result.value.decision));
    return result;
  }

  StoreResult<PayoutResult> WithdrawDurably(const std::string& playerId, const PayoutRequest& payout,
                                            const std::string& now) {
    // A payout answered is a payout on disk: a power cut after the answer must neither lose it
    // nor the guard against paying it again.
    const DurableCommit durable(*this);
    if (!durable.Ok()) return {};
    // IMMEDIATE: the write lock is taken before the ledger is read, so another process cannot
    // slip the same payout in between the look and the row.
    if (!Exec("BEGIN IMMEDIATE")) return {};
    StoreResult<PayoutResult> result = WithdrawLocked(playerId, payout, now);
    const bool paid = result.Ok() && result.value.decision == PayoutDecision::Paid;
    if (!paid) {
      Exec("ROLLBACK");
      return result;
    }
    if (!Exec("COMMIT")) {
      Exec("ROLLBACK");
      return {};
    }
    return result;
  }

  // A player without payouts, or an unknown one, gives Ok with an empty list. rowid settles the
  // order of entries with the same `at`.
  StoreResult<std::vector<LedgerEntry>> Ledger(const std::string& playerId) override {
    std::lock_guard lock(_mutex);
    Statement s(_statements,
                "SELECT player_id, withdraw_id, amount, ad_coin_cost, at, outcome FROM ledger WHERE player_id = ?1 "
                "ORDER BY at, rowid");
    s.Bind(1, playerId);
    StoreResult<std::vector<LedgerEntry>> out{StoreStatus::Ok, {}};
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW)
      out.value.push_back({s.Text(0), s.Text(1), s.Int64(2), s.Int(3), s.Text(4), s.Text(5)});
    // An error midway drops the rows already read, so a partial ledger is not taken for a whole
    // one.
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  bool AddAuditReport(const std::string& content, const std::string& now) override {
    std::lock_guard lock(_mutex);
    Statement s(_statements, "INSERT INTO audit_reports (content, at) VALUES (?1, ?2)");
    return s.Bind(1, content).Bind(2, now).Step() == SQLITE_DONE;
  }

  StoreResult<ServerState> ReadServerState() override {
    std::lock_guard lock(_mutex);
    Statement s(_statements,
                "SELECT audit, (SELECT coalesce(max(version), 0) FROM table_bundles) FROM server_state WHERE id = 1");
    return OneState(s);
  }

  StoreResult<ServerState> SetAudit(bool on, const std::string& now) override {
    std::lock_guard lock(_mutex);
    Statement s(_db,
                "UPDATE server_state SET audit = ?1, audit_at = ?2 WHERE id = 1 "
                "RETURNING audit, (SELECT coalesce(max(version), 0) FROM table_bundles)");
    s.Bind(1, on ? 1 : 0).Bind(2, now);
    return OneState(s);
  }

  StoreResult<int> PublishTables(const std::string& bundleJson, int above, const std::string& now) override {
    std::lock_guard lock(_mutex);
    // IMMEDIATE: the newest number is read under the write lock, so two publishes (from two
    // processes) never take one number.
    const DurableCommit durable(*this);
    if (!durable.Ok() || !Exec("BEGIN IMMEDIATE")) return {};
    Statement s(_db,
                "INSERT INTO table_bundles (version, bundle, published_at) "
                "SELECT max(coalesce(max(version), 0), ?2) + 1, ?1, ?3 FROM table_bundles RETURNING version");
    s.Bind(1, bundleJson).Bind(2, above).Bind(3, now);
    if (s.Step() != SQLITE_ROW) {
      Exec("ROLLBACK");
      return {};
    }
    const int version = s.Int(0);
    if (s.Step() != SQLITE_DONE || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return {};
    }
    return {StoreStatus::Ok, version};
  }

  StoreResult<std::string> TableBundle(int version) override {
    std::lock_guard lock(_mutex);
    Statement s(_db, "SELECT bundle FROM table_bundles WHERE version = ?1");
    const int rc = s.Bind(1, version).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    return {StoreStatus::Ok, s.Text(0)};
  }

  StoreResult<std::vector<PlayerFound>> FindPlayers(const std::string& text, const std::string& guid) override {
    std::lock_guard lock(_mutex);
    const std::string sql =
        "SELECT " + std::string(kPlayerColumns) + ", display_id, "
        "(SELECT count(*) FROM ledger l WHERE l.player_id = players.player_id AND l.outcome = 'paid'), "
        "(SELECT coalesce(sum(amount), 0) FROM ledger l WHERE l.player_id = players.player_id AND l.outcome = 'paid') "
        "FROM players WHERE player_id = ?1 OR player_id = ?2 OR display_id = ?1 OR wechat_open = ?1 "
        "ORDER BY created_at, player_id LIMIT 100";
    Statement s(_db, sql.c_str());
    s.Bind(1, text).Bind(2, guid);
    StoreResult<std::vector<PlayerFound>> out{StoreStatus::Ok, {}};
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW)
      out.value.push_back({ReadPlayer(s), s.Text(9), s.Int(10), s.Int64(11)});
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  StoreResult<std::vector<PayoutTotal>> PayoutTotals(const std::string& fromDay, const std::string& untilDay) override {
    std::lock_guard lock(_mutex);
    Statement s(_db,
                "SELECT substr(at, 1, 10) AS day, feature, count(*), sum(amount) FROM ledger "
                "WHERE at >= ?1 AND at < ?2 AND outcome = 'paid' GROUP BY day, feature ORDER BY day, feature");
    s.Bind(1, fromDay).Bind(2, untilDay);
    StoreResult<std::vector<PayoutTotal>> out{StoreStatus::Ok, {}};
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW) out.value.push_back({s.Text(0), s.Text(1), s.Int(2), s.Int64(3)});
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  StoreResult<std::vector<DayActivity>> Activity(const std::string& fromDay, const std::string& untilDay) override {
    std::lock_guard lock(_mutex);
    // One read transaction, so the three counts are of one moment.
    if (!Exec("BEGIN")) return {};
    std::map<std::string, DayActivity> days;
    const auto each = [&](const char* sql, const std::function<void(DayActivity&, const Statement&)>& take) {
      Statement s(_db, sql);
      s.Bind(1, fromDay).Bind(2, untilDay);
      int rc = 0;
      while ((rc = s.Step()) == SQLITE_ROW) {
        DayActivity& d = days[s.Text(0)];
        d.day = s.Text(0);
        take(d, s);
      }
      return rc == SQLITE_DONE;
    };
    const bool ok =
        each("SELECT substr(at, 1, 10) AS day, count(*), sum(amount) FROM ledger WHERE at >= ?1 AND at < ?2 "
             "AND outcome = 'paid' GROUP BY day",
             [](DayActivity& d, const Statement& s) {
               d.payouts = s.Int(1);
               d.amount = s.Int64(2);
             }) &&
        each("SELECT day, sum(videos) FROM advert_days WHERE day >= ?1 AND day < ?2 GROUP BY day",
             [](DayActivity& d, const Statement& s) { d.adverts = s.Int(1); }) &&
        each("SELECT day, sum(videos) FROM benefit_videos WHERE day >= ?1 AND day < ?2 GROUP BY day",
             [](DayActivity& d, const Statement& s) { d.benefitVideos = s.Int(1); });
    Exec("COMMIT");
    if (!ok) return {};
    StoreResult<std::vector<DayActivity>> out{StoreStatus::Ok, {}};
    for (auto& [day, d] : days) out.value.push_back(std::move(d));
    return out;
  }

  StoreResult<std::vector<RefusalCount>> PayoutRefusals(const std::string& fromDay,
                                                        const std::string& untilDay) override {
    std::lock_guard lock(_mutex);
    Statement s(_db,
                "SELECT reason, sum(refusals) FROM payout_refusals WHERE day >= ?1 AND day < ?2 GROUP BY reason "
                "ORDER BY sum(refusals) DESC, reason");
    s.Bind(1, fromDay).Bind(2, untilDay);
    StoreResult<std::vector<RefusalCount>> out{StoreStatus::Ok, {}};
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW) out.value.push_back({s.Text(0), s.Int64(1)});
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  StoreResult<int64_t> PlayersConnectedSince(const std::string& at) override {
    std::lock_guard lock(_mutex);
    Statement s(_db, "SELECT count(*) FROM sessions WHERE created_at >= ?1");
    if (s.Bind(1, at).Step() != SQLITE_ROW) return {};
    return {StoreStatus::Ok, s.Int64(0)};
  }

  StoreResult<LedgerPage> LedgerRows(const LedgerQuery& q) override {
    std::lock_guard lock(_mutex);
    if (!Exec("BEGIN")) return {};
    StoreResult<LedgerPage> out = LedgerRowsLocked(q);
    Exec("COMMIT");
    return out;
  }

  StoreResult<PlayerHistory> History(const std::string& playerId) override {
    std::lock_guard lock(_mutex);
    Statement p(_db,
                "SELECT display_id, coalesce((SELECT created_at FROM sessions WHERE player_id = ?1), '') "
                "FROM players WHERE player_id = ?1");
    const int rc = p.Bind(1, playerId).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    StoreResult<PlayerHistory> out{StoreStatus::Ok, {p.Text(0), p.Text(1), {}}};
    Statement d(_db, "SELECT day, videos FROM advert_days WHERE player_id = ?1 ORDER BY day");
    d.Bind(1, playerId);
    int step = 0;
    while ((step = d.Step()) == SQLITE_ROW) out.value.adverts.push_back({d.Text(0), d.Int(1)});
    if (step != SQLITE_DONE) return {};
    return out;
  }

  bool AddConsoleAudit(const ConsoleAuditEntry& e) override {
    std::lock_guard lock(_mutex);
    // What an operator changed is on disk before the change is answered.
    const DurableCommit durable(*this);
    Statement s(_db, "INSERT INTO console_audit (at, token_id, remote, action, detail) VALUES (?1, ?2, ?3, ?4, ?5)");
    return durable.Ok() &&
           s.Bind(1, e.at).Bind(2, e.tokenId).Bind(3, e.remote).Bind(4, e.action).Bind(5, e.detail).Step() == SQLITE_DONE;
  }

  StoreResult<ConsoleAuditPage> ConsoleAudit(int limit, int offset) override {
    std::lock_guard lock(_mutex);
    StoreResult<ConsoleAuditPage> out{StoreStatus::Ok, {}};
    Statement n(_db, "SELECT count(*) FROM console_audit");
    if (n.Step() != SQLITE_ROW) return {};
    out.value.total = n.Int64(0);
    Statement s(_db,
                "SELECT id, at, token_id, remote, action, detail FROM console_audit ORDER BY id DESC "
                "LIMIT ?1 OFFSET ?2");
    s.Bind(1, limit).Bind(2, offset);
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW)
      out.value.rows.push_back({s.Int64(0), s.Text(1), s.Text(2), s.Text(3), s.Text(4), s.Text(5)});
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  StoreResult<int> SchemaVersion() override {
    std::lock_guard lock(_mutex);
    Statement s(_statements, "SELECT coalesce(max(version), 0) FROM schema_version");
    if (s.Step() != SQLITE_ROW) return {};
    return {StoreStatus::Ok, s.Int(0)};
  }

  StoreResult<int64_t> SessionCount() override {
    std::lock_guard lock(_mutex);
    Statement s(_statements, "SELECT count(*) FROM sessions");
    if (s.Step() != SQLITE_ROW) return {};
    return {StoreStatus::Ok, s.Int64(0)};
  }

  PoolStats Pool() const override { return _mutex.Stats(); }

  StoreResult<StoredRealName> PutRealName(const StoredRealName& r) override {
    std::lock_guard lock(_mutex);
    // A result answered is a result kept: lost to a power cut, it would let another number in.
    const DurableCommit durable(*this);
    if (!durable.Ok() || !Exec("BEGIN IMMEDIATE")) return {};
    StoreResult<StoredRealName> result = PutRealNameLocked(r);
    if (result.status == StoreStatus::Failed || !Exec("COMMIT")) {
      Exec("ROLLBACK");
      return {};
    }
    return result;
  }

  StoreResult<StoredRealName> FindRealName(const std::string& playerId) override {
    std::lock_guard lock(_mutex);
    const std::string sql = "SELECT " + std::string(kRealNameColumns) + " FROM real_name_results WHERE player_id = ?1";
    Statement s(_db, sql.c_str());
    s.Bind(1, playerId);
    return OneRealName(s);
  }

  StoreResult<StoredRealName> SetRealNameStatus(const std::string& playerId, int from, int to) override {
    std::lock_guard lock(_mutex);
    const std::string sql = "UPDATE real_name_results SET status = ?3 WHERE player_id = ?1 AND status = ?2 RETURNING " +
                            std::string(kRealNameColumns);
    Statement s(_db, sql.c_str());
    s.Bind(1, playerId).Bind(2, from).Bind(3, to);
    return OneRealName(s);
  }

  StoreResult<StoredRealName> ForgetAdultOn(const std::string& playerId, const std::string& adultOn) override {
    std::lock_guard lock(_mutex);
    const std::string sql =
        "UPDATE real_name_results SET adult_on = '' WHERE player_id = ?1 AND adult_on = ?2 AND adult_on <> '' "
        "RETURNING " + std::string(kRealNameColumns);
    Statement s(_db, sql.c_str());
    s.Bind(1, playerId).Bind(2, adultOn);
    return OneRealName(s);
  }

 private:
  // For the length of one transaction (the store's lock held), its commit syncs the log, which
  // makes it and every commit before it durable. Measured under the load of 200 players, syncing
  // every commit instead took the counts' p99 from 1.3 to 2.9 ms and their p99.9 from 4 to 60 ms.
  class DurableCommit {
   public:
    explicit DurableCommit(SqliteStore& store)
        : _store(store), _ok(store._throwaway || store.Exec("PRAGMA synchronous=FULL")) {}
    ~DurableCommit() {
      if (!_store._throwaway) _store.Exec("PRAGMA synchronous=NORMAL");
    }
    DurableCommit(const DurableCommit&) = delete;
    DurableCommit& operator=(const DurableCommit&) = delete;
    bool Ok() const { return _ok; }

   private:
    SqliteStore& _store;
    bool _ok;
  };

  // A refusal that changed nothing is still counted, for the console: on its own, after the
  // payout's transaction rolled back. A count that fails is lost, never the answer.
  void CountRefusal(const std::string& day, const char* reason) {
    if (*reason == '\0') return;
    Statement s(_statements,
                "INSERT INTO payout_refusals (day, reason, refusals) VALUES (?1, ?2, 1) "
                "ON CONFLICT(day, reason) DO UPDATE SET refusals = refusals + 1");
    s.Bind(1, day).Bind(2, std::string(reason)).Step();
  }

  StoreResult<LedgerPage> LedgerRowsLocked(const LedgerQuery& q) {
    // ?1 ?2 the days, ?3 the feature, ?4 the player; an empty one matches every row.
    static constexpr const char* kWhere =
        " WHERE at >= ?1 AND at < ?2 AND (?3 = '' OR feature = ?3) AND (?4 = '' OR l.player_id = ?4)";
    StoreResult<LedgerPage> out{StoreStatus::Ok, {}};
    Statement t(_db, (std::string("SELECT count(*), coalesce(sum(outcome = 'paid'), 0), "
                                  "coalesce(sum(CASE WHEN outcome = 'paid' THEN amount ELSE 0 END), 0), "
                                  "count(DISTINCT CASE WHEN outcome = 'paid' THEN l.player_id END) FROM ledger l") +
                      kWhere).c_str());
    if (t.Bind(1, q.fromDay).Bind(2, q.untilDay).Bind(3, q.feature).Bind(4, q.playerId).Step() != SQLITE_ROW) return {};
    out.value.matching = t.Int64(0);
    out.value.payouts = t.Int(1);
    out.value.amount = t.Int64(2);
    out.value.players = t.Int(3);
    Statement a(_db,
                "SELECT coalesce(sum(videos), 0) FROM advert_days WHERE day >= ?1 AND day < ?2 "
                "AND (?3 = '' OR player_id = ?3)");
    if (a.Bind(1, q.fromDay).Bind(2, q.untilDay).Bind(3, q.playerId).Step() != SQLITE_ROW) return {};
    out.value.adverts = a.Int64(0);
    Statement s(_db, (std::string("SELECT l.player_id, withdraw_id, amount, ad_coin_cost, at, outcome, feature, "
                                  "coalesce(p.display_id, ''), coalesce((SELECT videos FROM advert_days d WHERE "
                                  "d.player_id = l.player_id AND d.day = substr(l.at, 1, 10)), 0) "
                                  "FROM ledger l LEFT JOIN players p ON p.player_id = l.player_id") +
                      kWhere + " ORDER BY at DESC, l.player_id, withdraw_id LIMIT ?5 OFFSET ?6").c_str());
    s.Bind(1, q.fromDay).Bind(2, q.untilDay).Bind(3, q.feature).Bind(4, q.playerId).Bind(5, q.limit).Bind(6, q.offset);
    int rc = 0;
    while ((rc = s.Step()) == SQLITE_ROW) {
      LedgerRow row;
      row.entry = {s.Text(0), s.Text(1), s.Int64(2), s.Int(3), s.Text(4), s.Text(5)};
      row.feature = s.Text(6);
      row.displayId = s.Text(7);
      row.advertsThatDay = s.Int(8);
      out.value.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  bool Exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // The migration script, one statement after the other. SQLite has no ADD COLUMN IF NOT EXISTS,
  // and the script runs at every start: an ADD COLUMN whose column is already there is passed
  // over; any other failure stops the script.
  bool ExecScript(const std::string& script) {
    std::string statement;
    const auto run = [&] {
      const auto added = AddedColumn(statement);
      const bool there = added && Count(("SELECT count(*) FROM pragma_table_info('" + added->first +
                                         "') WHERE name = '" + added->second + "'").c_str()) == 1;
      const bool ok = there || Exec(statement.c_str());
      statement.clear();
      return ok;
    };
    for (char c : script) {
      statement.push_back(c);
      if (c == ';' && sqlite3_complete(statement.c_str()) && !run()) return false;
    }
    return run();
  }

  // The table and the column of "ALTER TABLE t ADD COLUMN c ...", written in the script's plain
  // names (letters, digits and "_"); nothing for any other statement.
  static std::optional<std::pair<std::string, std::string>> AddedColumn(std::string_view sql) {
    std::vector<std::string> words;
    std::string word;
    for (size_t i = 0; i <= sql.size() && words.size() < 6; ++i) {
      if (i < sql.size() && sql.substr(i, 2) == "--") {
        while (i < sql.size() && sql[i] != '\n') ++i;
      }
      const unsigned char c = i < sql.size() ? static_cast<unsigned char>(sql[i]) : ' ';
      if (std::isalnum(c) || c == '_') {
        word.push_back(static_cast<char>(c));
      } else if (!word.empty()) {
        words.push_back(std::move(word));
        word.clear();
      }
    }
    const auto is = [&](size_t i, const char* keyword) {
      if (i >= words.size() || words[i].size() != std::strlen(keyword)) return false;
      for (size_t k = 0; k < words[i].size(); ++k)
        if (std::toupper(static_cast<unsigned char>(words[i][k])) != keyword[k]) return false;
      return true;
    };
    if (words.size() < 6 || !is(0, "ALTER") || !is(1, "TABLE") || !is(3, "ADD") || !is(4, "COLUMN")) return std::nullopt;
    return std::pair{words[2], words[5]};
  }

  static StoreResult<ServerState> OneState(Statement& s) {
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    ServerState state{s.Int(0) != 0, s.Int(1)};
    if (s.Step() != SQLITE_DONE) return {};
    return {StoreStatus::Ok, state};
  }

  // The count the query gives; -1 when it fails.
  int Count(const char* sql) {
    Statement s(_db, sql);
    return s.Step() == SQLITE_ROW ? s.Int(0) : -1;
  }

  // Real-name results still in the form of version 3, before the migration moves them (0 when the
  // database is new or already moved).
  int OldFormRealNames() {
    if (Count("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN ('real_names', 'schema_version')") != 2)
      return 0;
    if (Count("SELECT coalesce(max(version), 0) FROM schema_version") >= 6) return 0;
    return Count("SELECT count(*) FROM real_names");
  }

  // Inside the caller's transaction.
  StoreResult<StoredRealName> PutRealNameLocked(const StoredRealName& r) {
    // The update happens only for the number already held; otherwise nothing is returned and the
    // result that stays is read back for the caller to see.
    const std::string sql =
        "INSERT INTO real_name_results (" + std::string(kRealNameColumns) +
        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(player_id) DO UPDATE SET "
        "real_name = excluded.real_name, id_masked = excluded.id_masked, adult_on = excluded.adult_on, "
        "status = excluded.status, verified_at = excluded.verified_at "
        "WHERE real_name_results.id_digest = excluded.id_digest AND excluded.id_digest <> '' "
        "RETURNING " + std::string(kRealNameColumns);
    Statement s(_db, sql.c_str());
    s.Bind(1, r.playerId).Bind(2, r.realName).Bind(3, r.idMasked).Bind(4, r.idDigest).Bind(5, r.adultOn);
    s.Bind(6, r.status).Bind(7, r.pi).Bind(8, r.verifiedAt);
    StoreResult<StoredRealName> put = OneRealName(s);
    if (put.status != StoreStatus::NotFound) return put;
    const std::string find = "SELECT " + std::string(kRealNameColumns) + " FROM real_name_results WHERE player_id = ?1";
    Statement held(_db, find.c_str());
    held.Bind(1, r.playerId);
    return OneRealName(held);
  }

  // Runs a bound statement that yields at most one kRealNameColumns row. The second Step completes
  // a write before it is reported as done.
  static StoreResult<StoredRealName> OneRealName(Statement& s) {
    const int rc = s.Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    StoredRealName r = ReadRealName(s);
    if (s.Step() != SQLITE_DONE) return {};
    return {StoreStatus::Ok, r};
  }

  // 1: the ledger holds the payout, 0: it does not, -1: the look failed.
  int InLedger(const std::string& playerId, const std::string& withdrawId) {
    Statement s(_statements, "SELECT 1 FROM ledger WHERE player_id = ?1 AND withdraw_id = ?2");
    const int rc = s.Bind(1, playerId).Bind(2, withdrawId).Step();
    return rc == SQLITE_ROW ? 1 : rc == SQLITE_DONE ? 0 : -1;
  }

  // The player's count of `minute`, started afresh on a new minute. Counts of minutes gone by are
  // dropped as soon as a later one is seen, so the map holds the players of about one minute.
  MinuteCount& ThisMinute(const std::string& playerId, const std::string& minute) {
    if (minute > _latestMinute) {
      std::erase_if(_minutes, [&](const auto& entry) { return entry.second.minute < minute; });
      _latestMinute = minute;
    }
    MinuteCount& count = _minutes[playerId];
    if (count.minute != minute) count = {minute, 0};
    return count;
  }

  // One statement each, so a count is one commit of one page.
  StoreResult<CountResult> CountLocked(const std::string& playerId, const AdvertCount& advert) {
    if (advert.benefit) {
      Statement video(_statements,
                      "INSERT INTO benefit_videos (player_id, day, videos) SELECT player_id, ?2, 1 FROM players "
                      "WHERE player_id = ?1 ON CONFLICT(player_id, day) DO UPDATE SET videos = videos + 1");
      if (video.Bind(1, playerId).Bind(2, advert.day).Step() != SQLITE_DONE) return {};
      StoreResult<StoredPlayer> player = FindPlayerLocked(playerId);
      if (!player.Ok()) return {player.status, {}};
      return {StoreStatus::Ok, {CountDecision::Counted, player.value}};
    }
    // Every SET expression reads the row as it was, so the day's reset, the cap and both counts
    // move together.
    const std::string sql =
        "UPDATE players SET ad_count = ad_count + 1, "
        "ad_coin = ad_coin + (CASE WHEN (CASE WHEN daily_date = ?2 THEN daily_coin ELSE 0 END) < ?3 THEN 1 ELSE 0 END), "
        "daily_coin = (CASE WHEN daily_date = ?2 THEN daily_coin ELSE 0 END) + "
        "(CASE WHEN (CASE WHEN daily_date = ?2 THEN daily_coin ELSE 0 END) < ?3 THEN 1 ELSE 0 END), "
        "daily_date = ?2 WHERE player_id = ?1 RETURNING " + std::string(kPlayerColumns);
    // The player's total and the day's count are one transaction: the console's days add up to it.
    if (!Exec("BEGIN IMMEDIATE")) return {};
    StoredPlayer p;
    {
      Statement s(_statements, sql);
      const int rc = s.Bind(1, playerId).Bind(2, advert.day).Bind(3, advert.dailyCap).Step();
      if (rc != SQLITE_ROW) {
        Exec("ROLLBACK");
        if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
        return {};
      }
      p = ReadPlayer(s);
      Statement day(_statements,
                    "INSERT INTO advert_days (player_id, day, videos) VALUES (?1, ?2, 1) "
                    "ON CONFLICT(player_id, day) DO UPDATE SET videos = videos + 1");
      if (s.Step() != SQLITE_DONE || day.Bind(1, playerId).Bind(2, advert.day).Step() != SQLITE_DONE) {
        Exec("ROLLBACK");
        return {};
      }
    }
    if (!Exec("COMMIT")) {
      Exec("ROLLBACK");
      return {};
    }
    return {StoreStatus::Ok, {CountDecision::Counted, p}};
  }

  // Inside the caller's transaction.
  StoreResult<BindResult> BindWeChatLocked(const std::string& playerId, const std::string& userId,
                                           const std::string& openId) {
    StoreResult<StoredPlayer> player = FindPlayerLocked(playerId);
    if (!player.Ok()) return {player.status, {}};
    const auto decided = [](BindDecision d, const StoredPlayer& p) {
      return StoreResult<BindResult>{StoreStatus::Ok, {d, p}};
    };
    if (!player.value.Guest()) {
      const bool same = player.value.wechatOpen == openId && player.value.wechatUser == userId;
      return decided(same ? BindDecision::Bound : BindDecision::AlreadyBound, player.value);
    }
    Statement holder(_statements, "SELECT 1 FROM players WHERE wechat_open = ?1");
    const int held = holder.Bind(1, openId).Step();
    if (held == SQLITE_ROW) return decided(BindDecision::OpenIdTaken, player.value);
    if (held != SQLITE_DONE) return {};
    const std::string sql = "UPDATE players SET wechat_user = ?2, wechat_open = ?3 WHERE player_id = ?1 RETURNING " +
                            std::string(kPlayerColumns);
    Statement s(_statements, sql);
    if (s.Bind(1, playerId).Bind(2, userId).Bind(3, openId).Step() != SQLITE_ROW) return {};
    StoredPlayer p = ReadPlayer(s);
    if (s.Step() != SQLITE_DONE) return {};
    return decided(BindDecision::Bound, p);
  }

  // Inside the caller's transaction, which commits only a Paid decision.
  StoreResult<PayoutResult> WithdrawLocked(const std::string& playerId, const PayoutRequest& payout,
                                           const std::string& now) {
    StoreResult<StoredPlayer> player = FindPlayerLocked(playerId);
    if (!player.Ok()) return {player.status, {}};
    PayoutFacts facts;
    const int paidBefore = InLedger(playerId, payout.withdrawId);
    if (paidBefore < 0) return {};
    facts.paidBefore = paidBefore == 1;
    for (const std::string& required : payout.requiresPaid) {
      if (facts.paidBefore || !facts.requiredPaid) break;
      const int found = InLedger(playerId, required);
      if (found < 0) return {};
      facts.requiredPaid = found == 1;
    }
    if (payout.benefitVideos > 0) {
      Statement videos(_statements, "SELECT COALESCE(SUM(videos), 0) FROM benefit_videos WHERE player_id = ?1");
      if (videos.Bind(1, playerId).Step() != SQLITE_ROW) return {};
      facts.benefitVideos = videos.Int(0);
    }
    const std::string& openId = player.value.wechatOpen;
    if (!openId.empty()) {
      Statement day(_statements, "SELECT payouts, amount FROM open_id_days WHERE open_id = ?1 AND day = ?2");
      const int rc = day.Bind(1, openId).Bind(2, payout.day).Step();
      if (rc == SQLITE_ROW) {
        facts.openIdPayouts = day.Int(0);
        facts.openIdAmount = day.Int64(1);
      } else if (rc != SQLITE_DONE) {
        return {};
      }
    }
    const PayoutDecision decision = DecidePayout(player.value, payout, facts);
    if (decision != PayoutDecision::Paid) return {StoreStatus::Ok, {decision, player.value}};

    Statement account(_statements,
                      "INSERT INTO open_id_days (open_id, day, payouts, amount) VALUES (?1, ?2, 1, ?3) "
                      "ON CONFLICT(open_id, day) DO UPDATE SET payouts = payouts + 1, "
                      "amount = amount + excluded.amount");
    if (account.Bind(1, openId).Bind(2, payout.day).Bind(3, payout.amount).Step() != SQLITE_DONE) return {};
    const std::string sql =
        "UPDATE players SET ad_coin = ad_coin - ?2 WHERE player_id = ?1 RETURNING " + std::string(kPlayerColumns);
    Statement take(_statements, sql);
    if (take.Bind(1, playerId).Bind(2, payout.adCoinCost).Step() != SQLITE_ROW) return {};
    StoredPlayer after = ReadPlayer(take);
    if (take.Step() != SQLITE_DONE) return {};
    Statement row(_statements,
                  "INSERT INTO ledger (player_id, withdraw_id, amount, ad_coin_cost, at, outcome, feature) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (row.Bind(1, playerId).Bind(2, payout.withdrawId).Bind(3, payout.amount).Bind(4, payout.adCoinCost)
            .Bind(5, now).Bind(6, std::string(kLedgerPaid)).Bind(7, payout.feature).Step() != SQLITE_DONE)
      return {};
    return {StoreStatus::Ok, {PayoutDecision::Paid, after}};
  }

  // The caller holds _mutex, which cannot be locked twice by one thread; this is why Connect and
  // WithdrawLocked do not call FindPlayer.
  StoreResult<StoredPlayer> FindPlayerLocked(const std::string& playerId) {
    const std::string sql = "SELECT " + std::string(kPlayerColumns) + " FROM players WHERE player_id = ?1";
    Statement s(_statements, sql);
    const int rc = s.Bind(1, playerId).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    return {StoreStatus::Ok, ReadPlayer(s)};
  }

  sqlite3* _db = nullptr;
  bool _throwaway = false;  // StoreOptions::dataDirThrowaway
  StatementCache _statements{_db};
  CountedMutex _mutex;
  // A player's videos of the minute. A SQLite file is served by one server process, and every
  // count holds that process's lock: the minute's count is kept beside the lock rather than as a
  // second page written with every count (which doubled the log and its checkpoints).
  std::unordered_map<std::string, MinuteCount> _minutes;
  std::string _latestMinute;
  std::unique_ptr<Checkpointer> _checkpointer;
};

// False only when the file cannot be opened, with `text` left alone; an empty file gives an empty
// text and true.
bool ReadFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return true;
}

}  // namespace

std::string RealNamesMovedLine(int before, int moved) {
  const int dropped = before - moved;
  return "{\"event\":\"real_names_moved\",\"moved\":" + std::to_string(moved) + ",\"dropped\":" +
         std::to_string(dropped) +
         ",\"message\":\"real-name results moved to the keyed form: their MD5 digests, the adults' birth dates and "
         "the minors' last four characters are gone; " + std::to_string(dropped) +
         " whose birth date did not read were dropped. A moved result stands as it was and takes no other "
         "number\"}";
}

std::unique_ptr<PlayerStore> OpenSqliteStore(const std::string& path, const std::string& schemaDir,
                                             const StoreOptions& options, std::string& error) {
  std::string schema;
  if (!ReadFile(schemaDir + "/sqlite.sql", schema)) {
    error = "the SQLite schema " + schemaDir + "/sqlite.sql cannot be read";
    return nullptr;
  }
  auto store = std::make_unique<SqliteStore>();
  if (!store->Open(path, schema, options, error)) return nullptr;
  return store;
}

std::string SqliteFileOf(const std::string& db, const std::string& dataDir) {
  if (db.empty()) return dataDir + "/server.db";
  if (db.rfind("sqlite:", 0) == 0) return db.substr(7);
  return "";
}

namespace {

// Syncs a file or a folder; false when it cannot be opened or synced.
bool SyncPath(const std::string& path, bool folder) {
  const int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool BackupSqliteFile(const std::string& path, const std::string& file, int busyTimeoutMs, BackupCopy& copy,
                      std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::exists(file, ec) || ec) {
    error = file + " is there already: name a new file (a backup never replaces a file)";
    return false;
  }
  if (!fs::exists(path, ec)) {
    error = "there is no database at " + path;
    return false;
  }
  // Beside the copy's name, so that the rename below stays on one file system.
  const std::string part = file + ".part";
  fs::remove(part, ec);
  sqlite3* source = nullptr;
  sqlite3* target = nullptr;
  const auto fail = [&](const std::string& why) {
    error = why;
    if (target) sqlite3_close(target);
    if (source) sqlite3_close(source);
    std::error_code ignored;
    fs::remove(part, ignored);
    return false;
  };
  // No CREATE: a database that is not there is never made here.
  if (sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    return fail("cannot open the database " + path + ": " + sqlite3_errmsg(source));
  sqlite3_busy_timeout(source, busyTimeoutMs);
  if (sqlite3_open_v2(part.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    return fail("cannot write " + part + ": " + sqlite3_errmsg(target));
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  if (!backup) return fail(std::string("cannot start the backup: ") + sqlite3_errmsg(target));
  // All pages in one step: one read transaction, one moment of the database, while the server's
  // writers go on (WAL). Busy only while another connection holds the file for a checkpoint's end
  // or a recovery: tried again for the busy time-out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() > until) break;
    sqlite3_sleep(10);
  }
  copy.pages = sqlite3_backup_pagecount(backup);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) return fail(std::string("the backup did not finish: ") + sqlite3_errstr(rc));
  sqlite3_close(source);
  source = nullptr;
  // The copy is read back whole before it takes its name.
  std::string verdict;
  sqlite3_exec(
      target, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "";
        return 0;
      },
      &verdict, nullptr);
  if (verdict != "ok") return fail("the copy does not pass its integrity check: " + verdict);
  sqlite3_exec(
      target, "SELECT count(*) FROM ledger WHERE outcome = 'paid'",
      [](void* out, int, char** values, char**) {
        *static_cast<int*>(out) = values[0] ? std::atoi(values[0]) : 0;
        return 0;
      },
      &copy.payouts, nullptr);
  if (sqlite3_close(target) != SQLITE_OK) return fail("cannot close the copy " + part);
  target = nullptr;
  if (!SyncPath(part, false)) return fail("cannot sync the copy " + part);
  fs::rename(part, file, ec);
  if (ec) return fail("cannot name the copy " + file + ": " + ec.message());
  const fs::path folder = fs::path(file).parent_path();
  SyncPath(folder.empty() ? "." : folder.string(), true);
  return true;
}

std::unique_ptr<PlayerStore> OpenPlayerStore(const std::string& db, const std::string& dataDir,
                                             const std::string& schemaDir, const StoreOptions& options,
                                             std::string& error) {
  if (const std::string file = SqliteFileOf(db, dataDir); !file.empty()) {
    StoreOptions own = options;
    own.dataDirThrowaway = options.dataDirThrowaway && db.empty();
    return OpenSqliteStore(file, schemaDir, own, error);
  }
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(db, schemaDir, options, error);
  error = "unknown database address (expected sqlite:PATH or postgresql://...)";
  return nullptr;
}
