#pragma once
// The withdrawal screen in the real main scene, opened from the page's cash-out button, with the
// game-server client on the fake HTTP client: tests answer each payout request as the server would.
#include <string>
#include <vector>

#include "engine/http.h"
#include "ui/main_page_fixture.h"
#include "online/network/network.h"
#include "online/wechat/wechat_util.h"
#include "support/toast_recorder.h"
#include "ui/withdraw/withdraw_items.h"
#include "ui/withdraw/withdraw_toggle.h"
#include "ui/withdraw/withdraw_view.h"

class WithDrawFixture : public MainPageFixture {
 protected:
  void SetUp() override {
    MainPageFixture::SetUp();
    auto fake = std::make_unique<engine::FakeHttpClient>();
    http = fake.get();
    engine_->SetHttp(std::move(fake));
    net = services->AddComponent<NetWork>();
    net->Url = "http://127.0.0.1:1/";
    net->Timeout = 2;
    wechat = services->AddComponent<WeChatUtil>();
    toasts = std::make_unique<ToastRecorder>();  // after the page's sink: every toast is kept
  }
  void TearDown() override {
    toasts.reset();
    MainPageFixture::TearDown();
  }

  // A new game core and an empty store, for the next case of a table.
  void Fresh() {
    TearDown();
    store.DeleteKey(DataManager::kPlayerKey);
    store.DeleteKey(DataManager::kPlayerBackupKey);
    adverts.Clear();
    SetUp();
  }

  // The scene with a bound player whose record `arrange` sets, and the screen open.
  void OpenScreen(const std::function<void(PlayerData&)>& arrange = nullptr) {
    Start([&](PlayerData& p) {
      p.BindWeChat = true;
      p.OpenId = "open";
      p.UserId = "user";
      if (arrange) arrange(p);
    });
    TapAndAnswer(page->WithDrawBtn);
    view = View<WithDrawView>("ui_withdraw");
    Require(view != nullptr && Current() == "ui_withdraw", "the cash-out button opens ui_withdraw");
    toasts->Take();
  }

  std::vector<int> Ids() const {
    std::vector<int> ids;
    for (const WithDrawToggle* t : view->Toggles()) ids.push_back(t->GetId());
    return ids;
  }
  WithDrawToggle* Choice(int id) const {
    for (WithDrawToggle* t : view->Toggles())
      if (t->GetId() == id) return t;
    return nullptr;
  }
  // The "withdraw" requests sent so far.
  std::vector<std::string> PayoutBodies() const {
    std::vector<std::string> bodies;
    for (const auto& t : http->Started())
      if (t->request().url.ends_with("withdraw")) bodies.push_back(t->request().body);
    return bodies;
  }
  size_t LastRequest() const { return http->Started().size() - 1; }
  // Answers the last request with the server's envelope around `record`.
  void AnswerLast(const std::string& record) {
    engine::OrderedJson j;
    j["status"] = "success";
    j["msg"] = record;
    http->Answer(LastRequest(), 200, j.dump());
    Frames(2);
  }
  static std::string Said(const std::string& key) { return Localize(key); }
  static std::string Said(const std::string& key, const FormatArgs& args) { return LocalizeFormat(key, args); }

  engine::FakeHttpClient* http = nullptr;
  NetWork* net = nullptr;
  WeChatUtil* wechat = nullptr;
  WithDrawView* view = nullptr;
  std::unique_ptr<ToastRecorder> toasts;
};
