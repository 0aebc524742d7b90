#include "engine/http.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/log.h"

namespace engine {

// --- the transfer ---------------------------------------------------------------------------------

void HttpTransfer::Finish(long responseCode, std::string body) {
  // The first outcome stands. After an abort, a late answer changes nothing.
  if (_done) return;
  _responseCode = responseCode;
  _body = std::move(body);
  _done = true;
}

void HttpTransfer::Fail(std::string error) {
  if (_done) return;
  _networkError = true;
  _error = std::move(error);
  _responseCode = 0;
  // Part of an answer may have arrived before the failure; it is dropped so that a failed transfer
  // has no body.
  _body.clear();
  _done = true;
}

void HttpTransfer::Abort() {
  if (_done) return;
  _aborted = true;
  Fail("aborted");
  // Last: the client may drop its own reference to this transfer.
  if (HttpClient* client = _client) {
    // Cleared before the call, because Cancel may destroy this object and no member may be touched
    // after it.
    _client = nullptr;
    client->Cancel(*this);
  }
}

// --- the client -----------------------------------------------------------------------------------

HttpClient::~HttpClient() = default;

void HttpClient::Wait(double maxSeconds) {
  if (maxSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(maxSeconds));
}

std::shared_ptr<HttpTransfer> HttpClient::Start(HttpRequest request) {
  auto transfer = std::make_shared<HttpTransfer>(std::move(request));
  // Set before Begin, which may fail at once and then clears the pointer through Release. The
  // caller can thus receive a transfer that is already done.
  transfer->_client = this;
  Begin(transfer);
  return transfer;
}

// --- the real client -----------------------------------------------------------------------------

struct WebHttpClient::Shared {
  std::mutex mutex;
  std::condition_variable finished;  // a job's exchange is over
  // Idle kept-alive connections by origin ("https://host:443"), reused one exchange at a time.
  std::multimap<std::string, std::unique_ptr<httplib::Client>> idle;
};

struct WebHttpClient::Job {
  std::shared_ptr<HttpTransfer> transfer;  // the frame loop's; cleared when the job is let go
  std::string origin;
  std::unique_ptr<httplib::Client> client;
  httplib::Request request;
  bool hasDeadline = false;
  std::chrono::steady_clock::time_point deadline;
  std::thread thread;
  // Written by the job's thread under Shared::mutex.
  bool over = false;
  bool answered = false;
  int status = 0;
  std::string body;
  std::string error;
};

namespace {

using Steady = std::chrono::steady_clock;

// The words a player's log shows for a failed exchange: what went wrong, never where.
std::string ErrorText(httplib::Error error, bool pastDeadline) {
  if (pastDeadline) return "Timeout was reached";
  switch (error) {
    case httplib::Error::Connection: return "Couldn't connect to server";
    case httplib::Error::ConnectionTimeout: return "Timeout was reached";
    case httplib::Error::Read: return "Failure when receiving data from the peer";
    case httplib::Error::Write: return "Failure when sending data to the peer";
    case httplib::Error::Canceled: return "aborted";
    case httplib::Error::SSLConnection: return "SSL connect error";
    case httplib::Error::SSLLoadingCerts: return "Problem with the SSL CA cert (path? access rights?)";
    case httplib::Error::SSLServerVerification: return "SSL peer certificate or SSH remote key was not OK";
    case httplib::Error::Compression: return "Unrecognized or bad HTTP Content or Transfer-Encoding";
    default: return "Failure";
  }
}

struct Address {
  std::string scheme;  // "http" or "https"
  std::string host;    // without brackets
  int port = 0;
  bool portGiven = false;
  std::string target;  // path and query, from "/"
};

// An http or https address split up; nothing for any other scheme, a user part or a bad port.
std::optional<Address> ParseAddress(const std::string& url) {
  Address a;
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return std::nullopt;
  for (size_t i = 0; i < colon; ++i) a.scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
  if (a.scheme != "http" && a.scheme != "https") return std::nullopt;
  const size_t hostStart = colon + 3;
  const size_t hostEnd = url.find_first_of("/?#", hostStart);
  std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
  a.port = a.scheme == "https" ? 443 : 80;
  std::string portText;
  if (authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    a.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return std::nullopt;
      portText = authority.substr(close + 2);
    }
  } else {
    const size_t portColon = authority.rfind(':');
    a.host = authority.substr(0, portColon);
    if (portColon != std::string::npos) portText = authority.substr(portColon + 1);
  }
  if (a.host.empty()) return std::nullopt;
  if (!portText.empty()) {
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    a.port = std::stoi(portText);
    if (a.port <= 0 || a.port > 65535) return std::nullopt;
    a.portGiven = true;
  }
  // The path and query; a fragment never goes out, and a bare query gets its "/".
  const std::string rest = hostEnd == std::string::npos ? std::string() : url.substr(hostEnd, url.find('#', hostEnd) - hostEnd);
  a.target = rest.empty() || rest.front() != '/' ? "/" + rest : rest;
  return a;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether no_proxy exempts `host`: "*", the host itself, or a domain it lies in (".x.org" or "x.org").
bool ProxyExempts(const std::string& host) {
  std::string list = Env("no_proxy");
  if (list.empty()) list = Env("NO_PROXY");
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = std::min(list.find(',', at), list.size());
    std::string entry = list.substr(at, end - at);
    entry.erase(0, entry.find_first_not_of(" \t"));
    entry.erase(entry.find_last_not_of(" \t") + 1);
    if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry == "*") return true;
    if (!entry.empty() && (EqualNoCase(host, entry) ||
                           (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
                            EqualNoCase(std::string_view(host).substr(host.size() - entry.size()), entry))))
      return true;
    at = end + 1;
  }
  return false;
}

// The http:// proxy the environment names for `address`, if any.
std::optional<std::pair<std::string, int>> ProxyFor(const Address& address) {
  std::string proxy = address.scheme == "https" ? Env("https_proxy") : Env("http_proxy");
  if (proxy.empty() && address.scheme == "https") proxy = Env("HTTPS_PROXY");
  if (proxy.empty()) proxy = Env("all_proxy");
  if (proxy.empty()) proxy = Env("ALL_PROXY");
  if (proxy.empty() || ProxyExempts(address.host)) return std::nullopt;
  if (proxy.find("://") == std::string::npos) proxy = "http://" + proxy;
  std::optional<Address> at = ParseAddress(proxy);
  if (!at || at->scheme != "http") {
    static std::once_flag once;
    std::call_once(once, [] { Log::Warn("http: the proxy the environment names is not an http:// one; going direct"); });
    return std::nullopt;
  }
  // A proxy address without a port means 1080, as for the tools that read these variables.
  return std::make_pair(at->host, at->portGiven ? at->port : 1080);
}

}  // namespace

WebHttpClient::WebHttpClient() : _shared(std::make_shared<Shared>()) {}

WebHttpClient::~WebHttpClient() {
  for (auto& job : _running) {
    Release(*job->transfer);
    job->transfer->Fail("the HTTP client was closed");
    Drop(job);
  }
  _running.clear();
  // Every exchange has been told to end; one still connecting ends at its own time-out, on its own.
  for (auto& job : _leaving) {
    if (job->thread.joinable()) job->thread.detach();
  }
  _leaving.clear();
  std::lock_guard lock(_shared->mutex);
  _shared->idle.clear();
}

void WebHttpClient::Begin(const std::shared_ptr<HttpTransfer>& transfer) {
  const HttpRequest& request = transfer->request();
  const std::optional<Address> address = ParseAddress(request.url);
  if (!address) {
    Release(*transfer);
    // Only the web: no file:// or other scheme from a setting or an answer.
    transfer->Fail(request.url.find("://") != std::string::npos ? "Unsupported protocol"
                                                                 : "URL using bad/illegal format or missing URL");
    return;
  }
  auto job = std::make_shared<Job>();
  job->transfer = transfer;
  const std::string host = address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
  job->origin = address->scheme + "://" + host + ":" + std::to_string(address->port);
  {
    std::lock_guard lock(_shared->mutex);
    auto idle = _shared->idle.find(job->origin);
    if (idle != _shared->idle.end()) {
      job->client = std::move(idle->second);
      _shared->idle.erase(idle);
    }
  }
  if (!job->client) {
    job->client = std::make_unique<httplib::Client>(job->origin);
    job->client->set_keep_alive(true);
    job->client->set_tcp_nodelay(true);
    // The defaults already verify; said here so that no later change can turn it off unnoticed.
    job->client->enable_server_certificate_verification(true);
    // The answer as the server sent it: nothing asks for it compressed.
    job->client->set_decompress(false);
    if (const auto proxy = ProxyFor(*address)) job->client->set_proxy(proxy->first, proxy->second);
  }
  // No time-out means none: a day stands for it, the library's own limits being seconds.
  const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(
      request.timeoutSeconds > 0 ? std::chrono::duration<double>(std::max(request.timeoutSeconds, 0.001))
                                 : std::chrono::duration<double>(86400.0));
  job->client->set_connection_timeout(limit);
  job->client->set_read_timeout(limit);
  job->client->set_write_timeout(limit);
  if (request.timeoutSeconds > 0) {
    job->hasDeadline = true;
    job->deadline = Steady::now() + limit;
  }
  httplib::Request& out = job->request;
  out.method = request.method == HttpMethod::Post ? "POST" : "GET";
  out.path = address->target;
  bool typed = false;
  for (const auto& [name, value] : request.headers) {
    out.headers.emplace(name, value);
    typed = typed || EqualNoCase(name, "Content-Type");
  }
  if (request.method == HttpMethod::Post) {
    // A form unless the caller says otherwise: what an HTML form posts.
    if (!typed) out.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
    out.body = request.body;
  }

  std::shared_ptr<Shared> shared = _shared;
  // The thread holds the job: a client closed while an exchange still connects lets it run out.
  job->thread = std::thread([shared, raw = job] {
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    const bool answered = raw->client->send(raw->request, response, error);
    const bool late = raw->hasDeadline && Steady::now() >= raw->deadline;
    {
      std::lock_guard lock(shared->mutex);
      raw->answered = answered;
      if (answered) {
        raw->status = response.status;
        raw->body = std::move(response.body);
      } else {
        raw->error = ErrorText(error, late);
      }
      raw->over = true;
    }
    shared->finished.notify_all();
  });
  _running.push_back(std::move(job));
}

void WebHttpClient::Drop(const std::shared_ptr<Job>& job) {
  // Closing the connection under the exchange ends it; the client is not kept for another. From a
  // thread of its own: while the exchange still connects, closing waits for the connect, and the
  // frame must not.
  std::thread([job] { job->client->stop(); }).detach();
  job->transfer.reset();
  _leaving.push_back(job);
}

void WebHttpClient::Poll() {
  std::vector<std::shared_ptr<Job>> over;
  {
    std::lock_guard lock(_shared->mutex);
    const auto now = Steady::now();
    for (auto it = _running.begin(); it != _running.end();) {
      if ((*it)->over || ((*it)->hasDeadline && now >= (*it)->deadline)) {
        over.push_back(std::move(*it));
        it = _running.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& job : over) {
    std::shared_ptr<HttpTransfer> transfer = job->transfer;
    Release(*transfer);
    bool finished = false;
    bool answered = false;
    {
      std::lock_guard lock(_shared->mutex);
      finished = job->over;
      answered = job->answered;
    }
    if (!finished) {
      transfer->Fail("Timeout was reached");
      Drop(job);
      continue;
    }
    job->thread.join();
    if (answered) {
      transfer->Finish(job->status, std::move(job->body));
      std::lock_guard lock(_shared->mutex);
      _shared->idle.emplace(job->origin, std::move(job->client));
    } else {
      transfer->Fail(job->error);
    }
    job->transfer.reset();
  }
  // Threads of exchanges ended here that have run out since.
  std::erase_if(_leaving, [this](const std::shared_ptr<Job>& job) {
    bool finished = false;
    {
      std::lock_guard lock(_shared->mutex);
      finished = job->over;
    }
    if (finished && job->thread.joinable()) job->thread.join();
    return finished;
  });
}

void WebHttpClient::Wait(double maxSeconds) {
  if (_running.empty()) return HttpClient::Wait(maxSeconds);
  auto until = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(std::max(0.0, maxSeconds)));
  for (const auto& job : _running)
    if (job->hasDeadline) until = std::min(until, job->deadline);
  std::unique_lock lock(_shared->mutex);
  _shared->finished.wait_until(lock, until, [this] {
    return std::any_of(_running.begin(), _running.end(), [](const auto& job) { return job->over; });
  });
}

void WebHttpClient::Cancel(HttpTransfer& transfer) {
  auto it = std::find_if(_running.begin(), _running.end(), [&](const auto& job) { return job->transfer.get() == &transfer; });
  if (it == _running.end()) return;
  std::shared_ptr<Job> job = std::move(*it);
  _running.erase(it);
  // The job's hold on the transfer goes last, and with it maybe the transfer itself.
  Drop(job);
}

// --- the fake -----------------------------------------------------------------------------------------

FakeHttpClient::~FakeHttpClient() {
  for (auto& transfer : _started) {
    if (!transfer->done()) {
      Release(*transfer);
      transfer->Fail("the HTTP client was closed");
    }
  }
}

void FakeHttpClient::Begin(const std::shared_ptr<HttpTransfer>& transfer) { _started.push_back(transfer); }

void FakeHttpClient::Cancel(HttpTransfer& transfer) {
  // Drops answers already queued for the aborted transfer. It stays in _started, so the indexes a
  // test uses do not shift.
  std::erase_if(_pending, [&](const Pending& p) { return p.transfer.get() == &transfer; });
}

int FakeHttpClient::ActiveCount() const {
  return static_cast<int>(std::count_if(_started.begin(), _started.end(), [](const auto& t) { return !t->done(); }));
}

// Queues the answer without touching the transfer, which stays open until Poll. An index that was
// never started is ignored.
void FakeHttpClient::Answer(size_t index, long code, std::string body) {
  if (index >= _started.size()) return;
  _pending.push_back({_started[index], false, code, std::move(body)});
}

void FakeHttpClient::FailNetwork(size_t index, std::string error) {
  if (index >= _started.size()) return;
  _pending.push_back({_started[index], true, 0, std::move(error)});
}

void FakeHttpClient::Poll() {
  std::vector<Pending> pending;
  pending.swap(_pending);
  for (auto& p : pending) {
    // With two answers queued for one transfer, say 200 and then 500, the 200 settles it and the
    // 500 is skipped here.
    if (p.transfer->done()) continue;
    Release(*p.transfer);
    if (p.network) {
      p.transfer->Fail(std::move(p.text));
    } else {
      p.transfer->Finish(p.code, std::move(p.text));
    }
  }
}

// --- forms ------------------------------------------------------------------------------------------

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // char may be signed; without the cast, a byte such as 0xC3 could turn negative and index kHex
    // out of bounds.
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first: a space (0x20) becomes "%20", not "+", and the two UTF-8 bytes C3 A9
      // become "%C3%A9".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string FormEncode(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    // Empty only before the first pair, since even an empty key and value leave a "=". {"a b":
    // "1&2"} gives "a%20b=1%262".
    if (!out.empty()) out.push_back('&');
    out.append(PercentEncode(key));
    out.push_back('=');
    out.append(PercentEncode(value));
  }
  return out;
}

}  // namespace engine
