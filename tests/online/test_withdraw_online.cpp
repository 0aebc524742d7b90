// Payouts end to end over real HTTP on 127.0.0.1: the main scene with the withdrawal screen,
// WeChatUtil and the game's client against our own server in-process, frames following the wall
// clock. Every fault switch on "withdraw" and "bindwechat", the answer lost after the server paid,
// and a double tap: the ledger and the record must agree that each payout happened once.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cashout/withdraw_data.h"
#include "mainpage/main_page_fixture.h"
#include "online/network/network.h"
#include "online/wechat/wechat_util.h"
#include "server/game_server.h"
#include "server/player_store.h"
#include "support/toast_recorder.h"
#include "ui/withdraw/withdraw_toggle.h"
#include "ui/withdraw/withdraw_view.h"

namespace {

namespace fs = std::filesystem;

class WithdrawOnline : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '_' : c;
    dir = fs::temp_directory_path() / ("dumpling-withdraw-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = dir.string();
    options.logSink = [this](const std::string& line) {
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded() || !j.contains("endpoint")) return;
      std::lock_guard lock(logMutex);
      outcomes[j["endpoint"].get<std::string>()].push_back(j.value("outcome", ""));
    };
    outcomes.clear();
    server = std::make_unique<GameServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    net = services->AddComponent<NetWork>();
    net->Url = "http://127.0.0.1:" + std::to_string(server->Port()) + "/";
    net->Timeout = 1;
    wechat = services->AddComponent<WeChatUtil>();
    toasts = std::make_unique<ToastRecorder>();
  }

  void TearDown() override {
    toasts.reset();
    MainPageFixture::TearDown();  // the client first: its kept-alive connections close
    server.reset();
    fs::remove_all(dir);
  }

  // Frames until `done`, each as long in game time as it took in wall time; bounded.
  bool Until(const std::function<bool()>& done, double wallSeconds = 10.0) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(wallSeconds);
    auto last = clock::now();
    while (!done()) {
      if (clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const auto now = clock::now();
      engine_->Tick(std::chrono::duration<float>(now - last).count());
      last = now;
    }
    return true;
  }
  void For(double wallSeconds) { Until([] { return false; }, wallSeconds); }

  // The scene, a connected player with `coins` advert coins on the server, bound unless told not.
  void Begin(const std::string& playerId, int coins, bool bound, const std::function<void(PlayerData&)>& arrange) {
    Start([&](PlayerData& p) {
      p.GUID = playerId;
      if (arrange) arrange(p);
    });
    bool connected = false, heard = false;
    net->Connect(playerId, [&](bool ok) {
      heard = true;
      connected = ok;
    });
    ASSERT_TRUE(Until([&] { return heard; }));
    ASSERT_TRUE(connected);
    for (int i = 0; i < coins; ++i) {
      bool done = false;
      AddAdCountReq req;
      req.adType = static_cast<int>(SyncAdType::Normal);
      net->Send(
          net_id::kAddAdCount, engine::ToJsonText(req),
          [&](const std::string& msg) {
            SyncAdCountResp r;
            if (engine::ParseRecord(msg, r)) data->SyncAdCount(r.adCoin, r.adCount);
            done = true;
          },
          [&] { done = true; });
      ASSERT_TRUE(Until([&] { return done; }));
    }
    if (bound) {
      Player().OpenId = "open-" + playerId;
      Player().UserId = "user-" + playerId;
      wechat->RealBindWeChat();
      ASSERT_TRUE(Until([&] { return !wechat->Binding(); }));
      ASSERT_TRUE(Player().BindWeChat);
    }
    toasts->Take();
  }

  WithDrawView* OpenScreen() {
    Tap(page->WithDrawBtn);
    For(0.05);
    auto* view = View<WithDrawView>("ui_withdraw");
    Require(view != nullptr && Current() == "ui_withdraw", "the cash-out button opens ui_withdraw");
    return view;
  }

  std::vector<LedgerEntry> Ledger(const std::string& playerId) {
    std::string error;
    auto opened = OpenPlayerStore("", dir.string(), std::string(DUMPLING_ASSETS_DIR) + "/server", StoreOptions{}, error);
    Require(opened != nullptr, error);
    auto ledger = opened->Ledger(playerId);
    Require(ledger.Ok(), "the ledger reads");
    return ledger.value;
  }
  std::vector<std::string> Outcomes(const std::string& endpoint) {
    std::lock_guard lock(logMutex);
    return outcomes[endpoint];
  }
  void SetFaults(const std::string& json) {
    FaultPlan plan;
    std::string error;
    Require(ParseFaultPlan(json, plan, error), "fault plan: " + error);
    server->Faults().Replace(plan);
  }
  // Drops the record so that the next Begin starts a new player.
  void Fresh() {
    TearDown();
    store.DeleteKey(DataManager::kPlayerKey);
    store.DeleteKey(DataManager::kPlayerBackupKey);
    SetUp();
  }

  fs::path dir;
  std::unique_ptr<GameServer> server;
  NetWork* net = nullptr;
  WeChatUtil* wechat = nullptr;
  std::unique_ptr<ToastRecorder> toasts;
  std::mutex logMutex;
  std::map<std::string, std::vector<std::string>> outcomes;
};

struct Fault {
  const char* name;
  const char* plan;
  bool commits;  // the server made the change although the client hears a failure
};
const Fault kFaults[] = {
    {"delay past the time-out", R"({"delay_ms": 1500, "times": 1})", true},
    {"HTTP 500", R"({"fault": "http_500", "times": 1})", false},
    {"empty 200 body", R"({"fault": "empty_body", "times": 1})", true},
    {"garbled body", R"({"fault": "garbled", "times": 1})", true},
    {"wrong key", R"({"fault": "wrong_key", "times": 1})", true},
    {"refusal envelope", R"({"fault": "refuse", "times": 1})", false},
    {"reply dropped after commit", R"({"fault": "drop_after_commit", "times": 1})", true},
};

// Each fault once on a payout: one failure heard, the record untouched; then the player asks
// again with the same id and is paid exactly once, whether or not the server had paid already.
TEST_F(WithdrawOnline, EachFaultSwitchOnWithdrawEndsInOneFailureAndTheRetryPaysOnce) {
  int n = 0;
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    const std::string player = "wd-fault-" + std::to_string(++n);
    Begin(player, 3, true, nullptr);
    ASSERT_EQ(Player().AdCoin, 3);
    SetFaults(std::string(R"({"endpoints": {"withdraw": )") + f.plan + "}}");
    int success = 0, fail = 0;
    wechat->WithDraw(101, "test", [&] { ++success; }, [&] { ++fail; });
    ASSERT_TRUE(Until([&] { return success + fail > 0; }));
    For(0.1);
    EXPECT_EQ(success, 0);
    EXPECT_EQ(fail, 1);
    EXPECT_EQ(Player().AdCoin, 3) << "nothing the client could read";
    EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
    ASSERT_TRUE(Until([&] { return Outcomes(net_id::kWithdraw).size() == 1; }, 5.0)) << "the server is done with it";
    EXPECT_EQ(Ledger(player).size(), f.commits ? 1u : 0u);

    wechat->WithDraw(101, "test", [&] { ++success; }, [&] { ++fail; });
    ASSERT_TRUE(Until([&] { return success + fail > 1; }));
    EXPECT_EQ(success, 1);
    EXPECT_EQ(Player().AdCoin, 0) << "the coins were taken once";
    EXPECT_EQ(Outcomes(net_id::kWithdraw).back(), f.commits ? "replayed" : "paid");
    EXPECT_EQ(Ledger(player).size(), 1u);
    Fresh();
  }
}

TEST_F(WithdrawOnline, EachFaultSwitchOnBindWeChatLeavesThePlayerUnboundUntilTheNextTry) {
  int n = 0;
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.name);
    const std::string player = "bind-fault-" + std::to_string(++n);
    Begin(player, 0, false, nullptr);
    SetFaults(std::string(R"({"endpoints": {"bindwechat": )") + f.plan + "}}");
    EXPECT_FALSE(wechat->CheckWeChat());
    ASSERT_TRUE(Until([&] { return !wechat->Binding() && !toasts->Take().empty(); }));
    EXPECT_FALSE(Player().BindWeChat);
    EXPECT_EQ(Player().OpenId, "desktop-openid") << "the host's login is kept for the next try";
    ASSERT_TRUE(Until([&] { return Outcomes(net_id::kBindWeChat).size() == 1; }, 5.0));

    // The next press sends the stored identifiers again, without a new login.
    const int logins = Count("wLogin");
    EXPECT_FALSE(wechat->CheckWeChat());
    ASSERT_TRUE(Until([&] { return !wechat->Binding(); }));
    EXPECT_EQ(Count("wLogin"), logins);
    EXPECT_TRUE(Player().BindWeChat);
    EXPECT_TRUE(wechat->CheckWeChat());
    Fresh();
  }
}

// The answer is lost after the server paid: the player sees "withdraw_fail", presses again, the
// same id goes out, the server tells its yes again, and the money is taken once.
TEST_F(WithdrawOnline, AReplyLostAfterThePayoutIsPaidOnceWhenThePlayerPressesAgain) {
  Begin("dropped", 3, true, [](PlayerData& p) {
    p.Money = 10000;
    p.PlayerLevel = 4;
  });
  WithDrawView* view = OpenScreen();
  SetFaults(R"({"endpoints": {"withdraw": {"fault": "drop_after_commit", "times": 1}}})");
  Tap(view->GetMoneyBtn);
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_fail")});
  EXPECT_EQ(Player().Money, 10000);
  EXPECT_EQ(Ledger("dropped").size(), 1u) << "the server paid";

  Tap(view->GetMoneyBtn);
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  EXPECT_EQ(Outcomes(net_id::kWithdraw), (std::vector<std::string>{"paid fault:drop_after_commit", "replayed"}));
  EXPECT_EQ(toasts->Take(), std::vector<std::string>{Localize("withdraw_success")});
  EXPECT_EQ(Player().Money, 7000);
  EXPECT_EQ(Player().AdCoin, 0);
  const auto ledger = Ledger("dropped");
  ASSERT_EQ(ledger.size(), 1u);
  ASSERT_EQ(Player().WithDrawData.WithDrawRecordList.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(-Player().WithDrawData.WithDrawRecordList[0].Rmb), ledger[0].amount);
  EXPECT_EQ(view->Toggles().empty() ? 0 : view->Toggles().front()->GetId(), 201);
}

TEST_F(WithdrawOnline, ADoubleTapSendsOnePayout) {
  Begin("tapper", 3, true, [](PlayerData& p) {
    p.Money = 10000;
    p.PlayerLevel = 4;
  });
  WithDrawView* view = OpenScreen();
  Tap(view->GetMoneyBtn);
  engine::HitTest::Tap(root, view->GetMoneyBtn->node()->WorldPosition().XY());
  engine_->Tick(0.01f);
  engine::HitTest::Tap(root, view->GetMoneyBtn->node()->WorldPosition().XY());
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  For(0.2);
  EXPECT_EQ(Outcomes(net_id::kWithdraw), std::vector<std::string>{"paid"});
  EXPECT_EQ(Player().Money, 7000);
  EXPECT_EQ(Ledger("tapper").size(), 1u);
}

// A new player: the host's login binds it, cash is credited, the first tier is paid, and the
// record and the server's ledger agree.
TEST_F(WithdrawOnline, ANewPlayerBindsEarnsCashAndWithdrawsTheFirstTier) {
  Begin("newcomer", 3, false, [](PlayerData& p) {
    p.PlayerLevel = 4;
    p.Money = 0;
  });
  WithDrawView* view = OpenScreen();
  EXPECT_FALSE(Player().BindWeChat);
  Tap(view->GetMoneyBtn);  // not bound yet: the host logs in, the server binds
  ASSERT_TRUE(Until([&] { return Player().BindWeChat; }));
  EXPECT_EQ(Player().OpenId, "desktop-openid");
  EXPECT_TRUE(Outcomes(net_id::kWithdraw).empty()) << "the first press only binds";

  // Cash as the game credits it (the floor pays through the same call; playing until 0.3 yuan
  // have come in takes far longer than a test should).
  ui->ReturnHome();
  economy->AddReward(static_cast<int>(ERewardType::Money), 3000, EGetMoneyType::Eating);
  EXPECT_EQ(Player().Money, 3000);
  view = OpenScreen();
  Tap(view->GetMoneyBtn);
  ASSERT_TRUE(Until([&] { return view->PendingId() == 0; }));
  const auto ledger = Ledger("newcomer");
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].withdrawId, "101");
  ASSERT_EQ(Player().WithDrawData.WithDrawRecordList.size(), 1u);
  EXPECT_EQ(static_cast<int64_t>(-Player().WithDrawData.WithDrawRecordList[0].Rmb), ledger[0].amount);
  EXPECT_EQ(Player().AdCoin, 0);
}

}  // namespace
