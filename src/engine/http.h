#pragma once
// HTTP for the game: GET and POST with headers, a raw body and a time-out per request. A started
// request is a HttpTransfer that the frame loop advances (Engine::Tick polls the engine's client
// before the frame's game work), so its result is only ever looked at inside a frame.
//
//   auto t = engine::Engine::Current()->Http().Start({.method = HttpMethod::Get, .url = url});
//   ... a later frame: if (t->done()) { t->responseCode(); t->body(); }
//
// The real client (WebHttpClient) checks the certificate and host name of every https address.
// FakeHttpClient answers requests the way a test tells it to.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class HttpMethod { Get, Post };

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // POST only; empty means a POST without a body
  // The whole exchange, connecting included, must be over within this many seconds.
  double timeoutSeconds = 0;
};

class HttpClient;

// One request under way or over. Owned jointly by the client (while it runs) and the caller.
class HttpTransfer {
 public:
  explicit HttpTransfer(HttpRequest request) : _request(std::move(request)) {}
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  const HttpRequest& request() const { return _request; }
  // Over: answered, failed or aborted. Nothing below changes afterwards.
  bool done() const { return _done; }
  // An answer came with a status of 400 or more.
  bool isHttpError() const { return _done && !_networkError && _responseCode >= 400; }
  // No usable answer: refused, unreachable, timed out, a certificate that did not verify, aborted.
  bool isNetworkError() const { return _networkError; }
  // The status of the answer; 0 when none came.
  long responseCode() const { return _responseCode; }
  const std::string& body() const { return _body; }
  // Why a network error happened, in words without addresses ("Timeout was reached").
  const std::string& error() const { return _error; }
  bool aborted() const { return _aborted; }

  // Ends the exchange now (connection closed, nothing more read): done, with a network error.
  // Does nothing once the transfer is over.
  void Abort();

  // For clients: records the outcome.
  void Finish(long responseCode, std::string body);
  void Fail(std::string error);
  std::string& BodyBuffer() { return _body; }

 private:
  friend class HttpClient;

  HttpRequest _request;
  HttpClient* _client = nullptr;  // the client running it; cleared when it is over
  std::string _body;
  std::string _error;
  long _responseCode = 0;
  bool _done = false;
  bool _networkError = false;
  bool _aborted = false;
};

class HttpClient {
 public:
  virtual ~HttpClient();
  HttpClient() = default;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request; the result shows in the transfer from a later Poll on. Never blocks.
  std::shared_ptr<HttpTransfer> Start(HttpRequest request);
  // Advances every transfer as far as it goes without waiting. Called once per frame.
  virtual void Poll() = 0;
  // Transfers started and not over yet.
  virtual int ActiveCount() const = 0;
  // Blocks until a transfer has something to read or write, or `maxSeconds` have passed, whichever
  // comes first; the next Poll then moves it. For a runner that waits out the answers between
  // frames: a fixed nap would add its length to every answer.
  virtual void Wait(double maxSeconds);

 protected:
  virtual void Begin(const std::shared_ptr<HttpTransfer>& transfer) = 0;
  virtual void Cancel(HttpTransfer& transfer) = 0;
  // A transfer the client is done with: it no longer reaches back into the client.
  static void Release(HttpTransfer& transfer) { transfer._client = nullptr; }

 private:
  friend class HttpTransfer;
};

// The real client, on cpp-httplib's: the library the embedded server is made of, which every
// program loads anyway, where a second HTTP library (and the TLS, Kerberos and LDAP libraries it
// brings) would be mapped and relocated at every start. Each transfer runs its exchange on a
// thread of its own and hands the outcome over under a lock; the transfer itself is only touched
// by the frame loop, in Poll. Kept-alive connections are reused, one exchange at a time each. The
// whole exchange, connecting included, ends at the request's time-out. A proxy comes from the
// environment as command-line HTTP tools read it (http_proxy; https_proxy or HTTPS_PROXY;
// all_proxy or ALL_PROXY; no_proxy or NO_PROXY), http:// proxies only.
class WebHttpClient final : public HttpClient {
 public:
  WebHttpClient();
  // Aborts whatever still runs.
  ~WebHttpClient() override;

  void Poll() override;
  int ActiveCount() const override { return static_cast<int>(_running.size()); }
  void Wait(double maxSeconds) override;

  struct Shared;  // what the exchanges' threads share with the frame loop
  struct Job;

 protected:
  void Begin(const std::shared_ptr<HttpTransfer>& transfer) override;
  void Cancel(HttpTransfer& transfer) override;

 private:
  // Ends `job`'s exchange (its connection closed) and lets its thread finish on its own.
  void Drop(const std::shared_ptr<Job>& job);

  std::shared_ptr<Shared> _shared;
  std::vector<std::shared_ptr<Job>> _running;
  std::vector<std::shared_ptr<Job>> _leaving;  // ended here, their threads not yet over
};

// For unit tests: requests are kept in the order they were started, and each waits until the test
// answers it; the answer shows at the next Poll, as a real one would.
class FakeHttpClient final : public HttpClient {
 public:
  ~FakeHttpClient() override;

  void Poll() override;
  int ActiveCount() const override;

  // Every transfer started so far, in start order (over ones included).
  const std::vector<std::shared_ptr<HttpTransfer>>& Started() const { return _started; }
  // The answer or failure of started transfer `index`, shown at the next Poll.
  void Answer(size_t index, long code, std::string body);
  void FailNetwork(size_t index, std::string error = "Couldn't connect to server");

 protected:
  void Begin(const std::shared_ptr<HttpTransfer>& transfer) override;
  void Cancel(HttpTransfer& transfer) override;

 private:
  struct Pending {
    std::shared_ptr<HttpTransfer> transfer;
    bool network = false;
    long code = 0;
    std::string text;
  };
  std::vector<std::shared_ptr<HttpTransfer>> _started;
  std::vector<Pending> _pending;
};

// `text` percent-encoded for a form or a query: letters, digits and "-._~" stay, every other byte
// becomes %XX (upper-case hex).
std::string PercentEncode(std::string_view text);
// "k1=v1&k2=v2" in key order, keys and values percent-encoded.
std::string FormEncode(const std::map<std::string, std::string>& fields);

}  // namespace engine
