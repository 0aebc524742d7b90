#include "server/guarded_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// What the connection being served on this thread has been told: the library's hooks see only
// the request, and one connection keeps its thread from its first request to its last.
struct ConnectionState {
  bool closeAfterAnswer = false;
};
thread_local ConnectionState* t_connection = nullptr;

enum class Waited { Ready, TimedOut, Woken, Failed };

Waited Poll(int sock, short events, int timeoutMs, int wakeFd) {
  pollfd fds[2] = {{sock, events, 0}, {wakeFd, POLLIN, 0}};
  const nfds_t count = wakeFd >= 0 ? 2 : 1;
  for (;;) {
    const int r = ::poll(fds, count, std::max(timeoutMs, 0));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return Waited::Failed;
    if (r == 0) return Waited::TimedOut;
    if (count == 2 && fds[1].revents != 0) return Waited::Woken;
    return Waited::Ready;  // readable, writable, or closed: the next call on it tells which
  }
}

bool Numeric(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    if (!inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) return false;
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    if (!inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) return false;
    port = ntohs(v6.sin6_port);
  } else {
    return false;
  }
  ip = text;
  return true;
}

// One connection read through the limits. The library's parser reads the request line and the
// headers a byte at a time, so the bytes come from a buffer of our own, filled a piece at a time.
class GuardedStream final : public httplib::Stream {
 public:
  enum class Cut { None, Deadline, Silence, TooLarge, Stopped };

  GuardedStream(socket_t sock, int wakeFd, const ListenerLimits& limits)
      : _sock(sock), _wakeFd(wakeFd), _limits(limits) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &n) == 0) Numeric(a, _remoteIp, _remotePort);
    n = sizeof a;
    if (::getsockname(sock, reinterpret_cast<sockaddr*>(&a), &n) == 0) Numeric(a, _localIp, _localPort);
  }

  // Waits for the first byte of the next request: false when the connection stays idle past the
  // keep-alive time-out or the server stops.
  bool AwaitRequest() {
    if (_pos < _len) return true;
    return Poll(_sock, POLLIN, _limits.keepAliveTimeoutMs, _wakeFd) == Waited::Ready;
  }

  void BeginRequest() {
    _deadline = Clock::now() + std::chrono::milliseconds(_limits.requestDeadlineMs);
    _consumed = 0;
    _inHeaders = true;
    _tail = 0;
    _cut = Cut::None;
  }

  // After an answer that closes the connection: what the client still sends is read and dropped
  // (no more than one request may send, for no longer than one read time-out and within the
  // request's deadline), so that closing with unread bytes does not reset the connection before
  // the client has read the answer.
  void Linger() {
    ::shutdown(_sock, SHUT_WR);
    size_t dropped = _len - _pos;
    _pos = _len = 0;
    _deadline = std::min(_deadline, Clock::now() + std::chrono::milliseconds(_limits.readTimeoutMs));
    while (dropped < _limits.maxHeaderBytes + _limits.maxBodyBytes && WaitForData()) {
      const ssize_t n = ::recv(_sock, _buffer, sizeof _buffer, 0);
      if (n <= 0) return;
      dropped += static_cast<size_t>(n);
    }
  }

  Cut WhyCut() const { return _cut; }
  const std::string& RemoteIp() const { return _remoteIp; }

  bool is_readable() const override { return _pos < _len || WaitForData(); }

  bool is_writable() const override {
    return Poll(_sock, POLLOUT, _limits.writeTimeoutMs, -1) == Waited::Ready;
  }

  ssize_t read(char* ptr, size_t size) override {
    const size_t budget = _inHeaders ? _limits.maxHeaderBytes : _bodyStart + _limits.maxBodyBytes;
    if (_consumed >= budget) {
      _cut = Cut::TooLarge;
      return -1;
    }
    if (_pos == _len) {
      if (!WaitForData()) return -1;
      ssize_t n = 0;
      do {
        n = ::recv(_sock, _buffer, sizeof _buffer, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      _pos = 0;
      _len = static_cast<size_t>(n);
    }
    const size_t n = std::min({size, _len - _pos, budget - _consumed});
    std::memcpy(ptr, _buffer + _pos, n);
    _pos += n;
    _consumed += n;
    // The headers end with an empty line. The library reads them a byte at a time, so the body's
    // budget starts exactly where it does; a form the library takes and this does not see as the
    // end only leaves the request under the smaller budget of the headers.
    for (size_t i = 0; _inHeaders && i < n; ++i) {
      _tail = (_tail << 8) | static_cast<unsigned char>(ptr[i]);
      if (_tail == 0x0d0a0d0au) {
        _inHeaders = false;
        _bodyStart = _consumed - n + i + 1;
      }
    }
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      n = ::send(_sock, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = _remoteIp;
    port = _remotePort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = _localIp;
    port = _localPort;
  }
  socket_t socket() const override { return _sock; }

 private:
  // Within the request's deadline, and no longer than the read time-out at a time.
  bool WaitForData() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now()).count();
    if (left <= 0) {
      _cut = Cut::Deadline;
      return false;
    }
    const bool lastWait = left <= _limits.readTimeoutMs;
    switch (Poll(_sock, POLLIN, lastWait ? static_cast<int>(left) : _limits.readTimeoutMs, _wakeFd)) {
      case Waited::Ready: return true;
      case Waited::TimedOut: _cut = lastWait ? Cut::Deadline : Cut::Silence; return false;
      case Waited::Woken: _cut = Cut::Stopped; return false;
      case Waited::Failed: return false;
    }
    return false;
  }

  socket_t _sock;
  int _wakeFd;
  const ListenerLimits& _limits;
  std::string _remoteIp, _localIp;
  int _remotePort = 0, _localPort = 0;
  char _buffer[4096];
  size_t _pos = 0, _len = 0;
  size_t _consumed = 0;  // bytes of the request being read
  bool _inHeaders = true;
  uint32_t _tail = 0;  // its last four bytes, while in the headers
  size_t _bodyStart = 0;
  Clock::time_point _deadline = Clock::now();
  mutable Cut _cut = Cut::None;
};

const char* CutName(GuardedStream::Cut cut) {
  switch (cut) {
    case GuardedStream::Cut::Deadline: return "request_deadline";
    case GuardedStream::Cut::Silence: return "read_timeout";
    case GuardedStream::Cut::TooLarge: return "request_too_large";
    default: return nullptr;
  }
}

bool CarriesBody(const std::string& method) {
  // The methods whose body the library reads (to the end of the connection when no length is
  // given).
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

}  // namespace

GuardedHttpServer::GuardedHttpServer() {
  if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) _wake[0] = _wake[1] = -1;
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const int status = BodyRefusal(req);
    if (status == 0) return HandlerResponse::Unhandled;
    Refuse(req, res, status);
    return HandlerResponse::Handled;
  });
  // A client that asks before sending its body hears the refusal instead of "go on".
  set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    const int status = BodyRefusal(req);
    if (status == 0) return 100;
    Refuse(req, res, status);
    return status;
  });
}

GuardedHttpServer::~GuardedHttpServer() {
  for (int fd : _wake)
    if (fd >= 0) ::close(fd);
}

void GuardedHttpServer::SetLimits(ListenerLimits limits) {
  _limits = std::move(limits);
  // The library sets these on every socket it accepts (a blocking send gives up after it), and
  // refuses a larger body itself should a request get past the check above.
  set_read_timeout(std::chrono::milliseconds(_limits.readTimeoutMs));
  set_write_timeout(std::chrono::milliseconds(_limits.writeTimeoutMs));
  set_payload_max_length(_limits.maxBodyBytes);
}

void GuardedHttpServer::Stop() {
  if (_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(_wake[1], &byte, 1);
  }
  stop();
}

std::string GuardedHttpServer::AddressKey(sockaddr_storage a) {
  if (a.ss_family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(a);
    if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
      sockaddr_in v4{};
      v4.sin_family = AF_INET;
      std::memcpy(&v4.sin_addr, v6.sin6_addr.s6_addr + 12, 4);
      std::memcpy(&a, &v4, sizeof v4);
    } else {
      // One subscriber is handed a /64 network: counted per address, it would have no cap.
      std::memset(v6.sin6_addr.s6_addr + 8, 0, 8);
      std::string ip;
      int port = 0;
      return Numeric(a, ip, port) ? ip + "/64" : std::string();
    }
  }
  std::string ip;
  int port = 0;
  return Numeric(a, ip, port) ? ip : std::string();
}

bool GuardedHttpServer::TakeSlot(const std::string& key) {
  if (_limits.maxConnectionsPerAddress <= 0) return true;
  long refused = 0;
  {
    std::lock_guard lock(_slotsMutex);
    Slot& slot = _slots[key];
    if (slot.open < _limits.maxConnectionsPerAddress) {
      ++slot.open;
      return true;
    }
    refused = ++slot.refused;
  }
  Count("address_cap");
  // The first refusal, then the tenth, the hundredth ...: a flood writes a few lines, not one each.
  long mark = 1;
  while (mark < refused) mark *= 10;
  if (mark == refused) Log("connection_refused", "address_cap", key, refused);
  return false;
}

void GuardedHttpServer::GiveSlot(const std::string& key) {
  if (_limits.maxConnectionsPerAddress <= 0) return;
  std::lock_guard lock(_slotsMutex);
  const auto it = _slots.find(key);
  if (it != _slots.end() && --it->second.open <= 0) _slots.erase(it);
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  const std::string key = ::getpeername(sock, reinterpret_cast<sockaddr*>(&peer), &size) == 0 ? AddressKey(peer) : "";
  if (key.empty() || !TakeSlot(key)) {
    httplib::detail::close_socket(sock);
    return false;
  }
  GuardedStream stream(sock, _wake[0], _limits);
  ConnectionState state;
  bool ok = true;
  _connections.fetch_add(1, std::memory_order_relaxed);
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (!stream.AwaitRequest()) break;
    stream.BeginRequest();
    state.closeAfterAnswer = false;
    t_connection = &state;
    bool closedByClient = false;
    _busy.fetch_add(1, std::memory_order_relaxed);
    ok = process_request(stream, left == 1, closedByClient, nullptr);
    _busy.fetch_sub(1, std::memory_order_relaxed);
    t_connection = nullptr;
    // A request cut short may still have been answered (the library says 400 to headers it could
    // not finish), but the connection is over: the client would start the next one as slowly.
    if (stream.WhyCut() != GuardedStream::Cut::None) {
      if (const char* why = CutName(stream.WhyCut())) {
        Log("connection_cut", why, stream.RemoteIp());
        Count(why);
      }
      break;
    }
    if (state.closeAfterAnswer) {
      stream.Linger();
      break;
    }
    if (!ok || closedByClient) break;
  }
  _connections.fetch_sub(1, std::memory_order_relaxed);
  ::shutdown(sock, SHUT_RDWR);
  httplib::detail::close_socket(sock);
  GiveSlot(key);
  return ok;
}

ListenerStats GuardedHttpServer::Stats() const {
  ListenerStats s;
  s.connections = _connections.load(std::memory_order_relaxed);
  s.busy = _busy.load(std::memory_order_relaxed);
  std::lock_guard lock(_countsMutex);
  s.refusals = _refusals;
  return s;
}

void GuardedHttpServer::Count(const char* reason) {
  std::lock_guard lock(_countsMutex);
  ++_refusals[reason];
}

int GuardedHttpServer::BodyRefusal(const httplib::Request& req) const {
  // A chunked body has no length to check before it is read, and the library reads it whole.
  if (req.has_header("Transfer-Encoding")) return 411;
  if (!req.has_header("Content-Length")) return CarriesBody(req.method) ? 411 : 0;
  // Two lengths would let the library and a proxy in front of it disagree where the body ends.
  if (req.get_header_value_count("Content-Length") != 1) return 400;
  const std::string text = req.get_header_value("Content-Length");
  if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 400;
  return std::stoull(text) > _limits.maxBodyBytes ? 413 : 0;
}

void GuardedHttpServer::Refuse(const httplib::Request& req, httplib::Response& res, int status) {
  res.status = status;
  res.set_header("Connection", "close");
  if (t_connection) t_connection->closeAfterAnswer = true;
  const char* reason = status == 413 ? "body_too_large" : status == 411 ? "length_required" : "bad_length";
  Log("request_refused", reason, req.remote_addr);
  Count(reason);
}

void GuardedHttpServer::Log(const char* event, const char* reason, const std::string& address, long count) const {
  if (!_limits.log) return;
  nlohmann::ordered_json j;
  j["event"] = event;
  j["reason"] = reason;
  j["address"] = address;
  if (count > 0) j["count"] = count;
  _limits.log(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
