// The real HTTP client against servers on 127.0.0.1.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/http.h"
#include "online/network/loopback.h"

using engine::HttpMethod;
using engine::HttpRequest;
using engine::HttpTransfer;

namespace {

// The real client inside an engine talks to a server on loopback whose routes each give one fixed
// kind of answer. Run() starts a transfer and ticks the engine until it is done, because results
// reach the transfer through ticks. The "/echo" route keeps a copy of the request it got, and a
// test reads that copy afterwards under seenMutex, since the server answers on a thread of its
// own.
class HttpClientTest : public ::testing::Test {
 protected:
  // All routes are in place before Start(), so no request can meet a server that lacks one. A
  // failed ASSERT here makes GoogleTest skip the test body.
  void SetUp() override {
    auto& http = server.http();
    http.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    http.Post("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("posted", "text/plain"); });
    http.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("boom", "text/plain");
    });
    http.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    // Runs on a server thread. The copy is made under the lock, and before the answer is set, so a
    // client that has its 200 can rely on the copy being there.
    http.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(seenMutex);
      seen = req;
      res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(server.Start());
  }

  // The check inside is an EXPECT because an ASSERT needs a function that returns void. A transfer
  // that does not finish in time is therefore still returned, and the caller's own checks run on
  // it.
  std::shared_ptr<HttpTransfer> Run(HttpRequest request) {
    auto t = engine.Http().Start(std::move(request));
    EXPECT_TRUE(loopback::TickUntil(engine, [&] { return t->done(); })) << "no result in time";
    return t;
  }

  // The server goes after the engine: the client's kept-alive connections are closed first.
  loopback::Server server;
  // Members are destroyed in reverse order of declaration, so this one has to stay below the
  // server to go before it.
  engine::Engine engine;
  // Guards the copy below, which a server thread writes and the test thread reads.
  std::mutex seenMutex;
  httplib::Request seen;
};

// One row: a request and what its finished transfer must report. An HTTP error means an answer
// came with a bad status, a network error means no answer came, so no row sets both flags.
struct OutcomeCase {
  const char* name;
  HttpMethod method;
  std::string url;  // "ok", "fail", "empty" on the test server; "refused" a closed port
  long code;
  bool httpError;
  bool networkError;
  // Left empty, the received body is not compared.
  std::string body;
};

TEST_F(HttpClientTest, OutcomesAsTheFrameLoopSeesThem) {
  const OutcomeCase cases[] = {
      {"success", HttpMethod::Get, "/ok", 200, false, false, "hello"},
      {"post success", HttpMethod::Post, "/ok", 200, false, false, "posted"},
      {"HTTP 500", HttpMethod::Get, "/fail", 500, true, false, "boom"},
      {"empty 200 body", HttpMethod::Get, "/empty", 200, false, false, ""},
      {"no such page", HttpMethod::Get, "/nowhere", 404, true, false, ""},
      {"connection refused", HttpMethod::Get, "refused", 0, false, true, ""},
  };
  // The rows share one engine and one server, so they also show that a failed transfer does not
  // spoil the next one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "refused" is the one value that is not a path. It becomes an address on a port where nothing
    // listens; the other values are paths such as "/nowhere" on the running server.
    const std::string url =
        c.url == "refused" ? "http://127.0.0.1:" + std::to_string(loopback::ClosedPort()) + "/ok" : server.Url(c.url);
    // The body "x" is set for the GET rows too, so their outcomes hold with a body given.
    auto t = Run({.method = c.method, .url = url, .headers = {}, .body = "x", .timeoutSeconds = 5});
    EXPECT_EQ(t->responseCode(), c.code);
    EXPECT_EQ(t->isHttpError(), c.httpError);
    EXPECT_EQ(t->isNetworkError(), c.networkError);
    if (!c.body.empty()) {
      EXPECT_EQ(t->body(), c.body);
    }
    // Just the presence of a text is checked, not its wording.
    if (c.networkError) {
      EXPECT_FALSE(t->error().empty());
    }
    // Checked per row, so a transfer left running is reported under the row that left it.
    EXPECT_EQ(engine.Http().ActiveCount(), 0);
  }
}

TEST_F(HttpClientTest, ResultShowsOnlyWhenAFrameAdvancesTheClient) {
  auto t = engine.Http().Start({.method = HttpMethod::Get, .url = server.Url("/ok"), .headers = {}, .body = {},
                                .timeoutSeconds = 5});
  // The server answers "/ok" at once, so 200 ms is ample for the answer to arrive. With no tick in
  // between, done() must still be false.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(t->done()) << "nothing may change between frames";
  EXPECT_TRUE(loopback::TickUntil(engine, [&] { return t->done(); }));
  EXPECT_EQ(t->body(), "hello");
}

TEST_F(HttpClientTest, HeadersAndBodyGoOutAsGiven) {
  // The first part is 11 bytes: 6 up to the opening quote of the value, 3 for one UTF-8 character
  // and 2 to close. With 3000 more the body has 3011. The whole need not be valid JSON, as it is
  // compared byte for byte.
  const std::string body = std::string("{\"a\":\"\xE9\xA5\xBA\"}") + std::string(3000, 'x');  // past the 1 KB past which some clients wait for a "100 Continue"
  auto t = Run({.method = HttpMethod::Post,
                .url = server.Url("/echo"),
                .headers = {{"Content-Type", "application/json;charset=utf-8"}, {"token", ""}, {"url", "syncadcount"}},
                .body = body,
                .timeoutSeconds = 5});
  // Stops here on any other status, since "/echo" may then not have run and the copy would hold
  // nothing to compare.
  ASSERT_EQ(t->responseCode(), 200);
  std::lock_guard<std::mutex> lock(seenMutex);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, body);
  // The empty "token" header is left out of these checks; the raw request head in the next test
  // covers it.
  EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json;charset=utf-8");
  EXPECT_EQ(seen.get_header_value("url"), "syncadcount");
  EXPECT_FALSE(seen.has_header("Expect"));
}

// cpp-httplib drops a header without a value, so the raw request head is read here.
TEST(HttpClientSilentServer, AHeaderWithAnEmptyValueIsStillSent) {
  engine::Engine engine;
  loopback::SilentServer silent;
  auto t = engine.Http().Start({.method = HttpMethod::Post, .url = silent.Url("/x"), .headers = {{"token", ""}},
                                .body = {}, .timeoutSeconds = 30});
  // Waits for the request to reach the server, not for done(): this server gives no answer.
  ASSERT_TRUE(loopback::TickUntil(engine, [&] { return silent.requestSeen(); }));
  // The leading line break ties the name to the start of a header line, so a longer name that ends
  // in "token" does not match.
  EXPECT_NE(silent.head().find("\r\ntoken:"), std::string::npos) << silent.head();
  // Ends the exchange now instead of leaving it to its 30 s time-out.
  t->Abort();
}

TEST_F(HttpClientTest, PostWithoutBodySendsNone) {
  auto t = Run({.method = HttpMethod::Post, .url = server.Url("/echo"), .headers = {}, .body = {}, .timeoutSeconds = 5});
  ASSERT_EQ(t->responseCode(), 200);
  std::lock_guard<std::mutex> lock(seenMutex);
  EXPECT_EQ(seen.method, "POST");
  EXPECT_TRUE(seen.body.empty());
  // The length must be stated as 0, not left out.
  EXPECT_EQ(seen.get_header_value("Content-Length"), "0");
}

// A server that never answers: the client's own time-out ends the exchange and lets the connection go.
TEST(HttpClientSilentServer, TimeOutEndsTheTransferAndClosesTheConnection) {
  engine::Engine engine;
  loopback::SilentServer silent;
  // A limit of 0.3 s keeps the test short, as nothing but the time-out can end this transfer.
  auto t = engine.Http().Start({.method = HttpMethod::Get, .url = silent.Url("/slow"), .headers = {}, .body = {},
                                .timeoutSeconds = 0.3});
  ASSERT_TRUE(loopback::TickUntil(engine, [&] { return t->done(); }));
  EXPECT_TRUE(t->isNetworkError());
  // No status line came, so the code stays 0, as it does for a refused connection.
  EXPECT_EQ(t->responseCode(), 0);
  EXPECT_EQ(engine.Http().ActiveCount(), 0);
  // Polled, not read once, because the server learns of the close somewhat later than the client
  // makes it.
  EXPECT_TRUE(loopback::TickUntil(engine, [&] { return silent.clientClosed(); }, 0.02f, 5.0));
}

TEST(HttpClientSilentServer, AbortEndsTheTransferAtOnceAndClosesTheConnection) {
  engine::Engine engine;
  loopback::SilentServer silent;
  auto t = engine.Http().Start({.method = HttpMethod::Post, .url = silent.Url("/hold"), .headers = {}, .body = "{}",
                                .timeoutSeconds = 30});
  // The abort has to hit an exchange that is under way, so the request must have arrived first.
  ASSERT_TRUE(loopback::TickUntil(engine, [&] { return silent.requestSeen(); }));
  ASSERT_FALSE(t->done());
  // No tick follows before the next checks: Abort() itself must finish the transfer and take it
  // off the active count.
  t->Abort();
  EXPECT_TRUE(t->done());
  EXPECT_TRUE(t->aborted());
  // An aborted transfer counts as a network error too, so code that asks just for that flag also
  // sees it as failed.
  EXPECT_TRUE(t->isNetworkError());
  EXPECT_EQ(engine.Http().ActiveCount(), 0);
  EXPECT_TRUE(loopback::TickUntil(engine, [&] { return silent.clientClosed(); }, 0.02f, 5.0));
  t->Abort();  // a second time does nothing
  EXPECT_TRUE(t->aborted());
}

TEST(HttpClientSilentServer, DroppingTheClientEndsWhatItRuns) {
  // Held by pointer so that the test can destroy the engine in the middle of a transfer.
  auto engine = std::make_unique<engine::Engine>();
  loopback::SilentServer silent;
  auto t = engine->Http().Start({.method = HttpMethod::Get, .url = silent.Url("/hold"), .headers = {}, .body = {},
                                 .timeoutSeconds = 30});
  ASSERT_TRUE(loopback::TickUntil(*engine, [&] { return silent.requestSeen(); }));
  // The test's shared pointer keeps the transfer alive beyond its client, which must leave it
  // finished; code still waiting on done() would otherwise wait for ever.
  engine.reset();
  EXPECT_TRUE(t->done());
  EXPECT_TRUE(t->isNetworkError());
  t->Abort();  // the client is gone: must not reach back into it
}

// A self-signed certificate for 127.0.0.1, made here so that no key file ships with the tests.
struct SelfSigned {
  // The certificate is self-signed because its issuer is its own subject and it is signed with its
  // own key.
  SelfSigned() {
    key = EVP_RSA_gen(2048);
    cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for 3600 seconds, so its dates are not what makes it fail.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    // The name still belongs to the certificate and is not freed here. Entries added to it change
    // the certificate directly.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    // Signing comes last because the signature covers the fields set above; a later change would
    // make it wrong.
    X509_sign(cert, key, EVP_sha256());
  }
  // Both free functions accept null.
  ~SelfSigned() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  // Owned here and freed in the destructor, so an instance is used in place and not copied.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
};

TEST(HttpClientTls, HttpsRefusesACertificateThatDoesNotVerify) {
  SelfSigned pair;
  ASSERT_NE(pair.key, nullptr);
  // Atomic because the handler sets it on a server thread while the test thread reads it.
  std::atomic<bool> served{false};
  loopback::Server server(std::make_unique<httplib::SSLServer>(pair.cert, pair.key));
  server.http().Get("/ok", [&](const httplib::Request&, httplib::Response& res) {
    served = true;
    res.set_content("secret", "text/plain");
  });
  ASSERT_TRUE(server.Start());
  engine::Engine engine;
  auto t = engine.Http().Start({.method = HttpMethod::Get, .url = server.Url("/ok", "https"), .headers = {},
                                .body = {}, .timeoutSeconds = 5});
  ASSERT_TRUE(loopback::TickUntil(engine, [&] { return t->done(); }));
  // The handshake fails before any HTTP is exchanged, so this is a network error and not an HTTP
  // one.
  EXPECT_TRUE(t->isNetworkError());
  EXPECT_TRUE(t->body().empty());
  EXPECT_FALSE(served) << "the request must not go out over an unverified connection";
}

TEST(HttpClientScheme, OnlyTheWebIsReached) {
  engine::Engine engine;
  auto t = engine.Http().Start({.method = HttpMethod::Get, .url = "file:///etc/hostname", .headers = {}, .body = {},
                                .timeoutSeconds = 5});
  ASSERT_TRUE(loopback::TickUntil(engine, [&] { return t->done(); }));
  // The refusal arrives like any other result, as a finished transfer with a network error. The
  // empty body shows that the file was not read.
  EXPECT_TRUE(t->isNetworkError());
  EXPECT_TRUE(t->body().empty());
}

// The proxy a request goes through is the one the environment names, read as command-line HTTP
// tools read it. Both ends are on loopback: the "direct" server answers "direct", the proxy "proxy"
// (it is sent the whole address, as a proxy is).
TEST(HttpClientProxy, TheEnvironmentNamesTheProxyAndTheHostsThatSkipIt) {
  loopback::Server direct;
  direct.http().Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
  ASSERT_TRUE(direct.Start());
  loopback::Server proxy;
  std::mutex seenMutex;
  std::string seenTarget;
  // The pattern matches any target, as a proxied request names a whole address where a direct one
  // has just "/x".
  proxy.http().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(seenMutex);
    seenTarget = req.target;
    res.set_content("proxy", "text/plain");
  });
  ASSERT_TRUE(proxy.Start());
  const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                               "no_proxy", "NO_PROXY"};
  // The env list holds the variables set for the row; the other names of the eight above are
  // unset.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> env;
    const char* answer;
  };
  const Case cases[] = {
      {"none", {}, "direct"},
      {"http_proxy", {{"http_proxy", "http://" + at}}, "proxy"},
      {"without a scheme", {{"http_proxy", at}}, "proxy"},
      {"all_proxy", {{"all_proxy", "http://" + at}}, "proxy"},
      {"ALL_PROXY", {{"ALL_PROXY", "http://" + at}}, "proxy"},
      {"HTTP_PROXY is not read", {{"HTTP_PROXY", "http://" + at}}, "direct"},
      {"https_proxy is for https", {{"https_proxy", "http://" + at}}, "direct"},
      {"no_proxy names the host", {{"http_proxy", "http://" + at}, {"no_proxy", "localhost, 127.0.0.1"}}, "direct"},
      {"NO_PROXY names the host", {{"http_proxy", "http://" + at}, {"NO_PROXY", "127.0.0.1"}}, "direct"},
      {"no_proxy is everything", {{"http_proxy", "http://" + at}, {"no_proxy", "*"}}, "direct"},
      {"no_proxy names others", {{"http_proxy", "http://" + at}, {"no_proxy", "127.0.0.10,example.org"}}, "proxy"},
      {"not an http proxy", {{"http_proxy", "socks5://" + at}}, "direct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the shell or the previous row set, so that the row's own variables alone decide.
    for (const char* name : names) unsetenv(name);
    for (const auto& [name, value] : c.env) setenv(name, value.c_str(), 1);
    {
      // The lock is confined to this block because the proxy's handler takes the same mutex;
      // holding it during the request would block the answer.
      std::lock_guard<std::mutex> lock(seenMutex);
      // The expected address is the same in every row, so one left from an earlier row would pass
      // the check below.
      seenTarget.clear();
    }
    // Made after the variables are set, so the row holds whether the client reads them when built
    // or when a request starts.
    engine::Engine engine;
    auto t = engine.Http().Start({.method = HttpMethod::Get, .url = direct.Url("/x"), .headers = {}, .body = {},
                                  .timeoutSeconds = 5});
    ASSERT_TRUE(loopback::TickUntil(engine, [&] { return t->done(); }));
    EXPECT_EQ(t->responseCode(), 200) << t->error();
    EXPECT_EQ(t->body(), c.answer);
    // Turned into a std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(c.answer) == "proxy") {
      std::lock_guard<std::mutex> lock(seenMutex);
      EXPECT_EQ(seenTarget, direct.Url("/x"));
    }
  }
  // Leaves all eight names unset, whatever they were before, so tests that run later in this
  // process start without them.
  for (const char* name : names) unsetenv(name);
}

// The order comes from std::map, which sorts by key: b=2 and a=1 go in, "a=1&b=2" comes out.
TEST(FormEncoding, ValuesAndKeysArePercentEncodedInKeyOrder) {
  struct Case {
    std::map<std::string, std::string> fields;
    std::string expected;
  };
  // A space becomes %20 and not "+", while a real "+" becomes %2B, so the two stay apart. Escapes
  // are per byte: one character of three UTF-8 bytes gives three of them. The marks "-._~" pass
  // unchanged.
  const Case cases[] = {
      {{}, ""},
      {{{"b", "2"}, {"a", "1"}}, "a=1&b=2"},
      {{{"q", "a b&c=d+e"}}, "q=a%20b%26c%3Dd%2Be"},
      {{{"name", "\xE9\xA5\xBA"}}, "name=%E9%A5%BA"},
      {{{"k y", "-._~"}}, "k%20y=-._~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(engine::FormEncode(c.fields), c.expected);
  }
}

}  // namespace
