// Who a request acts for: a connect ends the player's earlier session, only the connection's own
// key acts for the player (the text key is in every copy of the game), and identifiers out of the
// game's own form are refused. Each attack is refused and leaves the database as it was.
#include <sqlite3.h>

#include <functional>
#include <thread>

#include "server/request_forms.h"
#include "server_fixture.h"

namespace {

using namespace server_test;

class Sessions : public BackendFixture {
 protected:
  // Runs SQL of the test's own on the server's database, beside the server; the first column
  // of the first row, as text ("" when there is none or it fails).
  std::string Query(const std::string& sql) {
    if (Schema()) {
      PGconn* c = PQconnectdb(options.db.c_str());
      std::string out;
      if (PQstatus(c) == CONNECTION_OK) {
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
        PQclear(r);
      }
      PQfinish(c);
      return out;
    }
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open((DataDir() + "/server.db").c_str(), &db) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_exec(
          db, sql.c_str(),
          [](void* o, int n, char** values, char**) {
            if (n > 0 && values[0]) *static_cast<std::string*>(o) = values[0];
            return 1;  // the first row is all we want
          },
          &out, nullptr);
    }
    sqlite3_close(db);
    return out;
  }

  // What an attack could have changed: players, sessions, payouts, audit reports, counts, coins
  // and bindings, in one line.
  std::string Footprint() {
    return Query(
        "SELECT (SELECT count(*) FROM players) || ' players, ' || (SELECT count(*) FROM sessions) || ' sessions, ' || "
        "(SELECT count(*) FROM ledger) || ' payouts, ' || (SELECT count(*) FROM audit_reports) || ' reports, ' || "
        "(SELECT coalesce(sum(ad_count), 0) FROM players) || ' counts, ' || "
        "(SELECT coalesce(sum(ad_coin), 0) FROM players) || ' coins, ' || "
        "(SELECT count(*) FROM players WHERE wechat_open <> '') || ' bound'");
  }

  Reply Send(const char* id, const std::string& json, const std::string& key, const std::string& token) {
    return Post(id, key.empty() ? json : Encipher(key, json), token);
  }
};

TEST_P(Sessions, EveryAttackIsRefusedAndLeavesTheDatabaseAsItWas) {
  StartServer();
  // A bound player with coins for the first tier's payout (101 costs 3), and a guest; each
  // connected twice, so that each has a replaced session too.
  const ConnectResp boundOld = Connect("p-bound");
  const ConnectResp bound = Connect("p-bound");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Success<SyncAdCountResp>(AddAdCount(bound), bound.signKey));
  ASSERT_TRUE(Success<BindWeChatResp>(
      Send(net_id::kBindWeChat, engine::ToJsonText(BindWeChatReq{"u-bound", "o-bound"}), bound.signKey, bound.token),
      bound.signKey)->success);
  const ConnectResp guestOld = Connect("p-guest");
  const ConnectResp guest = Connect("p-guest");

  const std::string count = engine::ToJsonText(AddAdCountReq{});
  const std::string bind = engine::ToJsonText(BindWeChatReq{"u-thief", "o-thief"});
  const std::string pay = engine::ToJsonText(WithdrawReq{"101"});
  const auto connectAs = [](const std::string& playerId, const std::string& gameId = "g") {
    return engine::ToJsonText(ConnectReq{playerId, gameId});
  };
  const auto bindAs = [](const std::string& userId, const std::string& openId) {
    return engine::ToJsonText(BindWeChatReq{userId, openId});
  };
  const std::string longest(kMaxIdLength, 'a');
  const std::string tooLong(kMaxIdLength + 1, 'a');
  const std::string huge(40000, 'a');  // within the body cap once enciphered

  enum class Refusal { Http400, Http401, Envelope, NotPaid };
  const struct Attack {
    const char* name;
    const char* id;
    std::string json;
    std::string key;    // what the body is enciphered under ("" plain)
    std::string token;  // the token header
    Refusal refusal;
    std::string answerKey;  // what the answer is enciphered under
  } attacks[] = {
      // The shipped text key with a live token.
      {"addadcount under the text key", net_id::kAddAdCount, count, textKey, bound.token, Refusal::Http400, ""},
      {"bindwechat under the text key", net_id::kBindWeChat, bind, textKey, guest.token, Refusal::Http400, ""},
      {"withdraw under the text key", net_id::kWithdraw, pay, textKey, bound.token, Refusal::Http400, ""},
      {"addadcount plain with a token", net_id::kAddAdCount, count, "", bound.token, Refusal::Http400, ""},
      // A session its player's later connect replaced, under its own key.
      {"addadcount on a replaced session", net_id::kAddAdCount, count, boundOld.signKey, boundOld.token, Refusal::Http401, ""},
      {"syncadcount on a replaced session", net_id::kSyncAdCount, "", "", boundOld.token, Refusal::Http401, ""},
      {"bindwechat on a replaced session", net_id::kBindWeChat, bind, guestOld.signKey, guestOld.token, Refusal::Http401, ""},
      {"withdraw on a replaced session", net_id::kWithdraw, pay, boundOld.signKey, boundOld.token, Refusal::Http401, ""},
      // Identifiers out of the game's own form.
      {"connect, player id one too long", net_id::kConnect, connectAs(tooLong), textKey, "", Refusal::Envelope, textKey},
      {"connect, player id of 40,000", net_id::kConnect, connectAs(huge), textKey, "", Refusal::Envelope, textKey},
      {"connect, player id with a blank", net_id::kConnect, connectAs("p 1"), textKey, "", Refusal::Envelope, textKey},
      {"connect, player id with a slash", net_id::kConnect, connectAs("p/1"), textKey, "", Refusal::Envelope, textKey},
      {"connect, player id with a line break", net_id::kConnect, connectAs("p\n1"), textKey, "", Refusal::Envelope, textKey},
      {"connect, player id with a quote", net_id::kConnect, connectAs("p'1"), textKey, "", Refusal::Envelope, textKey},
      {"connect, player id not ASCII", net_id::kConnect, connectAs("玩家"), textKey, "", Refusal::Envelope, textKey},
      {"connect, game id one too long", net_id::kConnect, connectAs("p-new", tooLong), textKey, "", Refusal::Envelope, textKey},
      {"checkaudit, content of 40,000", net_id::kCheckAudit, engine::ToJsonText(CheckAuditReq{huge + kInAuditSuffix}),
       textKey, "", Refusal::Envelope, textKey},
      {"checkaudit, not a report", net_id::kCheckAudit, engine::ToJsonText(CheckAuditReq{"hello"}), textKey, "",
       Refusal::Envelope, textKey},
      {"bindwechat, openId one too long", net_id::kBindWeChat, bindAs("u", tooLong), guest.signKey, guest.token,
       Refusal::Envelope, guest.signKey},
      {"bindwechat, openId of 40,000", net_id::kBindWeChat, bindAs("u", huge), guest.signKey, guest.token,
       Refusal::Envelope, guest.signKey},
      {"bindwechat, openId with a colon", net_id::kBindWeChat, bindAs("u", "o:1"), guest.signKey, guest.token,
       Refusal::Envelope, guest.signKey},
      {"bindwechat, userId one too long", net_id::kBindWeChat, bindAs(tooLong, "o"), guest.signKey, guest.token,
       Refusal::Envelope, guest.signKey},
      {"bindwechat, userId with a blank", net_id::kBindWeChat, bindAs("u 1", "o"), guest.signKey, guest.token,
       Refusal::Envelope, guest.signKey},
      {"withdraw, id of 13 digits", net_id::kWithdraw, engine::ToJsonText(WithdrawReq{"1000000000101"}), bound.signKey,
       bound.token, Refusal::NotPaid, bound.signKey},
      {"withdraw, id of 40,000 digits", net_id::kWithdraw, engine::ToJsonText(WithdrawReq{std::string(40000, '1')}),
       bound.signKey, bound.token, Refusal::NotPaid, bound.signKey},
      {"withdraw, id with a sign", net_id::kWithdraw, engine::ToJsonText(WithdrawReq{"+101"}), bound.signKey, bound.token,
       Refusal::NotPaid, bound.signKey},
      {"withdraw, id with a blank", net_id::kWithdraw, engine::ToJsonText(WithdrawReq{" 101"}), bound.signKey,
       bound.token, Refusal::NotPaid, bound.signKey},
  };

  std::string before = Footprint();
  ASSERT_FALSE(before.empty());
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.name);
    const Reply r = Send(a.id, a.json, a.key, a.token);
    ASSERT_TRUE(r.arrived);
    switch (a.refusal) {
      case Refusal::Http400: EXPECT_EQ(r.status, 400); break;
      case Refusal::Http401: EXPECT_EQ(r.status, 401); break;
      case Refusal::Envelope: {
        const auto envelope = Envelope(r, a.answerKey);
        ASSERT_TRUE(envelope.has_value()) << r.status;
        EXPECT_NE(envelope->status, kResponseSuccess) << envelope->msg;
        break;
      }
      case Refusal::NotPaid: {
        const auto answer = Success<WithdrawResp>(r, a.answerKey);
        ASSERT_TRUE(answer.has_value()) << r.status;
        EXPECT_FALSE(answer->success);
        break;
      }
    }
    const std::string after = Footprint();
    EXPECT_EQ(after, before) << "nothing stored";
    before = after;
  }
  for (const std::string& line : LogLines()) EXPECT_EQ(line.find(huge), std::string::npos) << "an id out of form is not logged";

  // The same players under their connections' own keys and at the edge of the forms are served:
  // the refusals above were the key's, the session's and the form's, not the players'.
  EXPECT_TRUE(Success<SyncAdCountResp>(AddAdCount(bound), bound.signKey));
  const auto paid = Success<WithdrawResp>(Send(net_id::kWithdraw, pay, bound.signKey, bound.token), bound.signKey);
  ASSERT_TRUE(paid.has_value());
  EXPECT_TRUE(paid->success);
  const std::string allLetters = "AZaz09.-_" + std::string(kMaxIdLength - 9, 'x');
  const auto edge = Success<ConnectResp>(Send(net_id::kConnect, connectAs(allLetters, longest), textKey, ""), textKey);
  ASSERT_TRUE(edge.has_value());
  EXPECT_TRUE(Success<BindWeChatResp>(Send(net_id::kBindWeChat, bindAs(allLetters, longest), edge->signKey, edge->token),
                                      edge->signKey)->success);
  EXPECT_TRUE(Success<ConnectResp>(Send(net_id::kConnect, connectAs("p-no-game", ""), textKey, ""), textKey))
      << "a host without a game id";
  EXPECT_TRUE(Envelope(Send(net_id::kCheckAudit, engine::ToJsonText(CheckAuditReq{longest + kInAuditSuffix}), textKey, ""),
                       textKey)->status == kResponseSuccess);
}

TEST_P(Sessions, AConnectEndsThePlayersEarlierSessionsAndTheTableKeepsOneRowEach) {
  StartServer();
  std::vector<ConnectResp> first, second;
  for (int i = 0; i < 4; ++i) first.push_back(Connect("p1"));
  for (int i = 0; i < 2; ++i) second.push_back(Connect("p2"));
  EXPECT_EQ(Query("SELECT count(*) FROM sessions"), "2");
  for (const auto* sessions : {&first, &second}) {
    for (size_t i = 0; i < sessions->size(); ++i) {
      SCOPED_TRACE(i);
      const ConnectResp& c = (*sessions)[i];
      const Reply r = Post(net_id::kSyncAdCount, "", c.token);
      if (i + 1 < sessions->size()) {
        EXPECT_EQ(r.status, 401) << "replaced by a later connect";
      } else {
        EXPECT_TRUE(Success<SyncAdCountResp>(r, c.signKey).has_value()) << "the newest one works";
      }
    }
  }
}

TEST_P(Sessions, ConnectsOfOnePlayerAtOnceLeaveOneWorkingSession) {
  StartServer();
  constexpr int kConnects = 12;
  std::vector<std::optional<ConnectResp>> answers(kConnects);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  const std::string body = Encipher(textKey, engine::ToJsonText(ConnectReq{"p-rush", "g"}));
  for (int i = 0; i < kConnects; ++i)
    threads.emplace_back([&, i] {
      ++ready;
      while (ready.load() < kConnects) std::this_thread::yield();
      answers[static_cast<size_t>(i)] = Success<ConnectResp>(Post(net_id::kConnect, body), textKey);
    });
  for (auto& t : threads) t.join();
  int working = 0;
  for (const auto& a : answers) {
    ASSERT_TRUE(a.has_value());
    if (Success<SyncAdCountResp>(Post(net_id::kSyncAdCount, "", a->token), a->signKey)) ++working;
  }
  EXPECT_EQ(working, 1);
  EXPECT_EQ(Query("SELECT count(*) FROM sessions WHERE player_id = 'p-rush'"), "1");
}

// A database from before one session per player: each player's newest session stays, and from
// then on a connect replaces it.
TEST_P(Sessions, AnOlderDatabaseKeepsEachPlayersNewestSession) {
  StartServer();
  const ConnectResp newest = Connect("p1");
  const ConnectResp other = Connect("p2");
  server.reset();
  // A database from before one session per player: no index, and its version says so.
  Query("DROP INDEX sessions_one_per_player");
  Query("UPDATE schema_version SET version = 4");
  Query("INSERT INTO sessions (token, player_id, sign_key, created_at) VALUES "
        "('old-1', 'p1', 'aaaaaaaaaaaaaaaa', '2026-05-01 09:00:00'), "
        "('old-2', 'p1', 'bbbbbbbbbbbbbbbb', '2026-05-02 09:00:00')");
  ASSERT_EQ(Query("SELECT count(*) FROM sessions"), "4");

  StartServer();
  EXPECT_EQ(Query("SELECT count(*) FROM sessions"), "2");
  EXPECT_EQ(Post(net_id::kSyncAdCount, "", "old-1").status, 401);
  EXPECT_EQ(Post(net_id::kSyncAdCount, "", "old-2").status, 401);
  EXPECT_TRUE(Success<SyncAdCountResp>(Post(net_id::kSyncAdCount, "", newest.token), newest.signKey));
  EXPECT_TRUE(Success<SyncAdCountResp>(Post(net_id::kSyncAdCount, "", other.token), other.signKey));
  Connect("p1");
  EXPECT_EQ(Query("SELECT count(*) FROM sessions"), "2");
  EXPECT_EQ(Query("SELECT count(*) FROM schema_version WHERE version >= 5"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, Sessions, kBackends, BackendName);

}  // namespace
