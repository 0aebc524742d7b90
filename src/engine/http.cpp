#include "engine/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/log.h"

namespace engine {

// --- the transfer ---------------------------------------------------------------------------------

void HttpTransfer::Finish(long responseCode, std::string body) {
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
  _body.clear();
  _done = true;
}

void HttpTransfer::Abort() {
  if (_done) return;
  _aborted = true;
  Fail("aborted");
  // Last: the client may drop its own reference to this transfer.
  if (HttpClient* client = _client) {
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
  transfer->_client = this;
  Begin(transfer);
  return transfer;
}

// --- libcurl ----------------------------------------------------------------------------------------

namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<HttpTransfer*>(user);
  transfer->BodyBuffer().append(data, size * count);
  return size * count;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Log::Error("http: libcurl did not initialise");
  });
}

}  // namespace

struct CurlHttpClient::Running {
  std::shared_ptr<HttpTransfer> transfer;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;

  ~Running() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }
};

CurlHttpClient::CurlHttpClient() {
  GlobalInit();
  _multi = curl_multi_init();
  if (_multi == nullptr) Log::Error("http: no libcurl multi handle; every request will fail");
}

CurlHttpClient::~CurlHttpClient() {
  auto* multi = static_cast<CURLM*>(_multi);
  for (auto& [easy, running] : _running) {
    if (multi != nullptr) curl_multi_remove_handle(multi, static_cast<CURL*>(easy));
    Release(*running->transfer);
    running->transfer->Fail("the HTTP client was closed");
  }
  _running.clear();
  if (multi != nullptr) curl_multi_cleanup(multi);
}

void CurlHttpClient::Begin(const std::shared_ptr<HttpTransfer>& transfer) {
  auto* multi = static_cast<CURLM*>(_multi);
  CURL* easy = multi != nullptr ? curl_easy_init() : nullptr;
  if (easy == nullptr) {
    Release(*transfer);
    transfer->Fail("the HTTP client is not available");
    return;
  }
  auto running = std::make_unique<Running>();
  running->transfer = transfer;
  running->easy = easy;
  const HttpRequest& request = transfer->request();

  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  // Only the web: no file:// or other scheme from a setting or an answer.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The defaults already verify; said here so that no later change can turn it off unnoticed.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.timeoutSeconds > 0) {
    const long ms = std::max(1L, std::lround(request.timeoutSeconds * 1000.0));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, ms);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, ms);
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
  if (request.method == HttpMethod::Post) {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  for (const auto& [name, value] : request.headers) {
    // "name;" is libcurl's way to send a header with an empty value ("name:" would drop it).
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    running->headers = curl_slist_append(running->headers, line.c_str());
  }
  // A body over 1 KB would otherwise wait for a "100 Continue" some servers never send.
  running->headers = curl_slist_append(running->headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, running->headers);

  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    Release(*transfer);
    transfer->Fail("the HTTP client refused the request");
    return;
  }
  _running.emplace(easy, std::move(running));
}

void CurlHttpClient::Poll() {
  auto* multi = static_cast<CURLM*>(_multi);
  if (multi == nullptr || _running.empty()) return;
  int stillRunning = 0;
  curl_multi_perform(multi, &stillRunning);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    auto it = _running.find(message->easy_handle);
    if (it == _running.end()) continue;
    const CURLcode result = message->data.result;
    std::unique_ptr<Running> running = std::move(it->second);
    _running.erase(it);
    curl_multi_remove_handle(multi, running->easy);
    HttpTransfer& transfer = *running->transfer;
    Release(transfer);
    if (result == CURLE_OK) {
      long code = 0;
      curl_easy_getinfo(running->easy, CURLINFO_RESPONSE_CODE, &code);
      std::string body = std::move(transfer.BodyBuffer());
      transfer.Finish(code, std::move(body));
    } else {
      transfer.Fail(curl_easy_strerror(result));
    }
  }
}

void CurlHttpClient::Wait(double maxSeconds) {
  auto* multi = static_cast<CURLM*>(_multi);
  if (multi == nullptr || _running.empty()) return HttpClient::Wait(maxSeconds);
  // libcurl wakes up early for its own timers (a time-out, a retry), so nothing is late for this.
  const int ms = static_cast<int>(std::max(0L, std::lround(maxSeconds * 1000.0)));
  curl_multi_poll(multi, nullptr, 0, ms, nullptr);
}

void CurlHttpClient::Cancel(HttpTransfer& transfer) {
  auto it = std::find_if(_running.begin(), _running.end(),
                         [&](const auto& entry) { return entry.second->transfer.get() == &transfer; });
  if (it == _running.end()) return;
  std::unique_ptr<Running> running = std::move(it->second);
  _running.erase(it);
  curl_multi_remove_handle(static_cast<CURLM*>(_multi), running->easy);
  // `running` goes last, and with it maybe the transfer itself.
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
  std::erase_if(_pending, [&](const Pending& p) { return p.transfer.get() == &transfer; });
}

int FakeHttpClient::ActiveCount() const {
  return static_cast<int>(std::count_if(_started.begin(), _started.end(), [](const auto& t) { return !t->done(); }));
}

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
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~';
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string FormEncode(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out.append(PercentEncode(key));
    out.push_back('=');
    out.append(PercentEncode(value));
  }
  return out;
}

}  // namespace engine
