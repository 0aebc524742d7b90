// The SQLite backend: one file in the server's data directory, WAL journal, one connection shared by
// the request threads under a lock (SQLite serialises writers anyway).
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "server/player_store.h"

namespace {

// The statements a connection runs again and again, compiled once (the compile is half the time
// of a count, all of it under the store's lock). Used under the store's lock only.
class StatementCache {
 public:
  explicit StatementCache(sqlite3*& db) : _db(db) {}
  ~StatementCache() { Clear(); }
  // Before the connection closes, which it does not while a statement is left.
  void Clear() {
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    _statements.clear();
  }
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  sqlite3_stmt* Get(const std::string& sql) {
    sqlite3_stmt*& stmt = _statements[sql];
    if (!stmt && sqlite3_prepare_v3(_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
    return stmt;
  }

 private:
  sqlite3*& _db;
  std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { _ok = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) == SQLITE_OK; }
  // One of the cache's, handed back reset and with its values cleared.
  Statement(StatementCache& cache, const std::string& sql) : _stmt(cache.Get(sql)), _ok(_stmt != nullptr), _cached(true) {}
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
  std::string Text(int column) const {
    const unsigned char* t = sqlite3_column_text(_stmt, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(_stmt, column)))
             : std::string();
  }
  int Int(int column) const { return sqlite3_column_int(_stmt, column); }
  int64_t Int64(int column) const { return sqlite3_column_int64(_stmt, column); }

 private:
  sqlite3_stmt* _stmt = nullptr;
  bool _ok = false;
  bool _cached = false;
};

constexpr const char* kPlayerColumns =
    "player_id, game_id, ad_coin, ad_count, daily_coin, daily_date, wechat_user, wechat_open";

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

  bool Start(const std::string& path, int busyTimeoutMs) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(_db, busyTimeoutMs);
    // The store's own connection closes last and does the final checkpoint.
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A first read opens the log, which a checkpoint on an unused connection may not do itself.
    if (sqlite3_exec(_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    _thread = std::thread([this] { Run(); });
    return true;
  }

  // From the store's commit (its lock held): the log has `frames` pages.
  static int OnCommit(void* self, sqlite3*, const char*, int frames) {
    if (frames >= kCheckpointFrames) static_cast<Checkpointer*>(self)->Request();
    return SQLITE_OK;
  }

 private:
  void Request() {
    {
      std::lock_guard lock(_mutex);
      _requested = true;
    }
    _wake.notify_one();
  }

  void Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [this] { return _requested || _stop; });
      if (_stop) return;
      _requested = false;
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
  sqlite3* _db = nullptr;
  std::thread _thread;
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

class SqliteStore final : public PlayerStore {
 public:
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
    // NORMAL: a commit is not synced, so a power cut may take the last few (a crash of the process
    // takes none); the changes that must outlive one sync their own commit (DurableCommit).
    // secure_delete: what a change removes is overwritten, not left in free pages of the file (the
    // real-name rows of the old form, a coming-of-age day once forgotten).
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") || !Exec("PRAGMA foreign_keys=ON") ||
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
    if (!Exec(schema.c_str())) {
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
    if (!checkpointer->Start(path, busyTimeoutMs) || !Exec("PRAGMA wal_autocheckpoint=0")) {
      error = std::string("cannot set up the checkpoints: ") + sqlite3_errmsg(_db);
      return false;
    }
    _checkpointer = std::move(checkpointer);
    // Set after wal_autocheckpoint, which would take this hook back.
    sqlite3_wal_hook(_db, &Checkpointer::OnCommit, _checkpointer.get());
    return true;
  }

  StoreResult<StoredPlayer> Connect(const std::string& playerId, const std::string& gameId,
                                    const StoredSession& session, const std::string& now) override {
    std::lock_guard lock(_mutex);
    if (!Exec("BEGIN IMMEDIATE")) return {};
    {
      Statement up(_statements,
                   "INSERT INTO players (player_id, game_id, created_at) VALUES (?1, ?2, ?3) "
                   "ON CONFLICT(player_id) DO UPDATE SET game_id = excluded.game_id");
      Statement ses(_statements,
                    "INSERT INTO sessions (token, player_id, sign_key, created_at) VALUES (?1, ?2, ?3, ?4) "
                    "ON CONFLICT(player_id) DO UPDATE SET token = excluded.token, sign_key = excluded.sign_key, "
                    "created_at = excluded.created_at");
      if (up.Bind(1, playerId).Bind(2, gameId).Bind(3, now).Step() != SQLITE_DONE ||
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
    return {StoreStatus::Ok, {s.Text(0), s.Text(1), s.Text(2)}};
  }

  StoreResult<StoredPlayer> FindPlayer(const std::string& playerId) override {
    std::lock_guard lock(_mutex);
    return FindPlayerLocked(playerId);
  }

  StoreResult<StoredPlayer> AddAdCount(const std::string& playerId, const std::string& day, int dailyCap) override {
    std::lock_guard lock(_mutex);
    // One statement: every SET expression reads the row as it was, so the day's reset, the cap and
    // both counts move together.
    const std::string sql =
        "UPDATE players SET ad_count = ad_count + 1, "
        "ad_coin = ad_coin + (CASE WHEN (CASE WHEN daily_date = ?2 THEN daily_coin ELSE 0 END) < ?3 THEN 1 ELSE 0 END), "
        "daily_coin = (CASE WHEN daily_date = ?2 THEN daily_coin ELSE 0 END) + "
        "(CASE WHEN (CASE WHEN daily_date = ?2 THEN daily_coin ELSE 0 END) < ?3 THEN 1 ELSE 0 END), "
        "daily_date = ?2 WHERE player_id = ?1 RETURNING " + std::string(kPlayerColumns);
    Statement s(_statements, sql);
    const int rc = s.Bind(1, playerId).Bind(2, day).Bind(3, dailyCap).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    StoredPlayer p = ReadPlayer(s);
    if (s.Step() != SQLITE_DONE) return {};
    return {StoreStatus::Ok, p};
  }

  StoreResult<StoredPlayer> BindWeChat(const std::string& playerId, const std::string& userId,
                                       const std::string& openId) override {
    std::lock_guard lock(_mutex);
    const std::string sql = "UPDATE players SET wechat_user = ?2, wechat_open = ?3 WHERE player_id = ?1 RETURNING " +
                            std::string(kPlayerColumns);
    Statement s(_statements, sql);
    const int rc = s.Bind(1, playerId).Bind(2, userId).Bind(3, openId).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    StoredPlayer p = ReadPlayer(s);
    if (s.Step() != SQLITE_DONE) return {};
    return {StoreStatus::Ok, p};
  }

  StoreResult<PayoutResult> Withdraw(const std::string& playerId, const PayoutRequest& payout,
                                     const std::string& now) override {
    std::lock_guard lock(_mutex);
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
    if (rc != SQLITE_DONE) return {};
    return out;
  }

  bool AddAuditReport(const std::string& content, const std::string& now) override {
    std::lock_guard lock(_mutex);
    Statement s(_statements, "INSERT INTO audit_reports (content, at) VALUES (?1, ?2)");
    return s.Bind(1, content).Bind(2, now).Step() == SQLITE_DONE;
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
    explicit DurableCommit(SqliteStore& store) : _store(store), _ok(store.Exec("PRAGMA synchronous=FULL")) {}
    ~DurableCommit() { _store.Exec("PRAGMA synchronous=NORMAL"); }
    DurableCommit(const DurableCommit&) = delete;
    DurableCommit& operator=(const DurableCommit&) = delete;
    bool Ok() const { return _ok; }

   private:
    SqliteStore& _store;
    bool _ok;
  };

  bool Exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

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

  // Inside the caller's transaction, which commits only a Paid decision.
  StoreResult<PayoutResult> WithdrawLocked(const std::string& playerId, const PayoutRequest& payout,
                                           const std::string& now) {
    StoreResult<StoredPlayer> player = FindPlayerLocked(playerId);
    if (!player.Ok()) return {player.status, {}};
    const auto decided = [&](PayoutDecision d) {
      return StoreResult<PayoutResult>{StoreStatus::Ok, {d, player.value}};
    };
    const int paidBefore = InLedger(playerId, payout.withdrawId);
    if (paidBefore < 0) return {};
    if (paidBefore == 1) return decided(PayoutDecision::Replayed);
    if (player.value.Guest()) return decided(PayoutDecision::NotBound);
    for (const std::string& required : payout.requiresPaid) {
      const int found = InLedger(playerId, required);
      if (found < 0) return {};
      if (found == 0) return decided(PayoutDecision::OutOfOrder);
    }
    if (player.value.adCoin < payout.adCoinCost) return decided(PayoutDecision::NotEnoughAdCoin);
    const std::string sql =
        "UPDATE players SET ad_coin = ad_coin - ?2 WHERE player_id = ?1 RETURNING " + std::string(kPlayerColumns);
    Statement take(_statements, sql);
    if (take.Bind(1, playerId).Bind(2, payout.adCoinCost).Step() != SQLITE_ROW) return {};
    StoredPlayer after = ReadPlayer(take);
    if (take.Step() != SQLITE_DONE) return {};
    Statement row(_statements,
                  "INSERT INTO ledger (player_id, withdraw_id, amount, ad_coin_cost, at, outcome) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (row.Bind(1, playerId).Bind(2, payout.withdrawId).Bind(3, payout.amount).Bind(4, payout.adCoinCost)
            .Bind(5, now).Bind(6, std::string(kLedgerPaid)).Step() != SQLITE_DONE)
      return {};
    return {StoreStatus::Ok, {PayoutDecision::Paid, after}};
  }

  StoreResult<StoredPlayer> FindPlayerLocked(const std::string& playerId) {
    const std::string sql = "SELECT " + std::string(kPlayerColumns) + " FROM players WHERE player_id = ?1";
    Statement s(_statements, sql);
    const int rc = s.Bind(1, playerId).Step();
    if (rc == SQLITE_DONE) return {StoreStatus::NotFound, {}};
    if (rc != SQLITE_ROW) return {};
    return {StoreStatus::Ok, ReadPlayer(s)};
  }

  sqlite3* _db = nullptr;
  StatementCache _statements{_db};
  CountedMutex _mutex;
  std::unique_ptr<Checkpointer> _checkpointer;
};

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

std::unique_ptr<PlayerStore> OpenPlayerStore(const std::string& db, const std::string& dataDir,
                                             const std::string& schemaDir, const StoreOptions& options,
                                             std::string& error) {
  if (db.empty()) return OpenSqliteStore(dataDir + "/server.db", schemaDir, options, error);
  if (db.rfind("sqlite:", 0) == 0) return OpenSqliteStore(db.substr(7), schemaDir, options, error);
  if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(db, schemaDir, options, error);
  error = "unknown database address (expected sqlite:PATH or postgresql://...)";
  return nullptr;
}
