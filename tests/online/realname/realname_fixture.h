#pragma once
// The game's real-name client and our own service, each the real one, over real HTTP on
// 127.0.0.1: the server runs in-process on a free port, the client on the game's HTTP client,
// in frames whose game time follows the wall clock. The service's clock is the fixture's own (the
// server's threads must not read the game's manual clock); Both() moves the two together.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "online/realname/id_authentic.h"
#include "server/faults.h"
#include "engine/settings.h"
#include "server/game_server.h"
#include "server/realname_service.h"
#include "support/game_fixture.h"
#include "support/id_numbers.h"
#include "support/temp_dir.h"

// What a real-name request's handlers heard: exactly one of them must be called.
struct IdCalls {
  int success = 0;
  int error = 0;
  int code = 0;
  IDInfo info;
  IDRequest::CallbackHandler OnSuccess() {
    return [this](const IDInfo& i) {
      ++success;
      info = i;
    };
  }
  IDRequest::ErrorHandler OnError() {
    return [this](int c) {
      ++error;
      code = c;
    };
  }
  int total() const { return success + error; }
};

class RealNameLoopback : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    NewPlayer();
    serverTicks = Now().Ticks();
    StartServer();
    id = engine_->CreateNode("IdServices")->AddComponent<IdAuthentic>();
    id->Url = BaseUrl();
    id->Timeout = 1;
  }

  void TearDown() override {
    GameFixture::TearDown();  // the client first: its kept-alive connections close
    server.reset();
  }

  void StartServer() {
    server.reset();
    ServerOptions options = ServerOptions::FromSettings();
    options.host = "127.0.0.1";
    options.port = 0;
    options.dataDir = dir.string();
    options.now = [this] { return engine::DateTime::FromTicks(serverTicks.load()); };
    options.logSink = [this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
      const auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded() && j.contains("endpoint")) ++served[j["endpoint"].get<std::string>()];
    };
    server = std::make_unique<GameServer>(options);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
  }

  std::string BaseUrl(const std::string& path = "/") const {
    return "http://127.0.0.1:" + std::to_string(server->Port()) + path;
  }

  // The game's clock and the service's to `moment`.
  void Both(const std::string& moment) {
    SetNow(moment);
    serverTicks = Now().Ticks();
  }

  bool Frames(const std::function<bool()>& done, double wallSeconds = 10.0) {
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
  void FramesFor(double wallSeconds) {
    Frames([] { return false; }, wallSeconds);
  }

  // Frames until the request has ended, and a little more: nothing may be heard after that.
  void Await(const std::shared_ptr<IRequest>& sent, const IdCalls& calls) {
    auto* request = dynamic_cast<IDRequest*>(sent.get());
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(Frames([&] { return request->Remove(); })) << "the request never ended";
    FramesFor(0.05);
    EXPECT_EQ(calls.total(), 1) << "exactly one handler per request";
  }

  IdCalls Verify(const std::string& name, const std::string& number) {
    IdCalls calls;
    Await(id->sendCheckID(name, number, calls.OnSuccess(), calls.OnError()), calls);
    return calls;
  }
  IdCalls Query() {
    IdCalls calls;
    Await(id->sendQuery(calls.OnSuccess(), calls.OnError()), calls);
    return calls;
  }

  void SetFaults(const std::string& json) {
    FaultPlan plan;
    std::string error;
    ASSERT_TRUE(ParseFaultPlan(json, plan, error)) << error;
    server->Faults().Replace(plan);
  }

  int Served(const std::string& endpoint) {
    std::lock_guard lock(logMutex);
    const auto it = served.find(endpoint);
    return it == served.end() ? 0 : it->second;
  }
  int ServedAll() {
    std::lock_guard lock(logMutex);
    int n = 0;
    for (const auto& [e, count] : served) n += e == "admin" ? 0 : count;
    return n;
  }
  std::vector<std::string> LogLines() {
    std::lock_guard lock(logMutex);
    return logLines;
  }

  test_support::TempDir dir{"idauth"};
  std::unique_ptr<GameServer> server;
  std::atomic<int64_t> serverTicks{0};
  IdAuthentic* id = nullptr;
  std::mutex logMutex;
  std::map<std::string, int> served;
  std::vector<std::string> logLines;
};
