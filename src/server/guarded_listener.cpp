#include "server/guarded_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>
#include <vector>

// Asio's scheduler reads its thread's record through a pointer gcc cannot prove set once it is
// inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#pragma GCC diagnostic pop

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Counts the requests handed to the request threads (Connection::Dispatch): the release and
// acquire on it order each task's contents before the thread that runs it.
std::atomic<uint64_t> g_handOver{0};

using Clock = std::chrono::steady_clock;

// What the request being handled on this thread has been told: the library's hooks see only the
// request, and the loop decides from it whether the connection goes on.
struct RequestState {
  bool closeAfterAnswer = false;
};
thread_local RequestState* t_request = nullptr;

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

bool CarriesBody(const std::string& method) {
  // The methods whose body the library reads (to the end of the connection when no length is
  // given).
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE" || method == "PRI";
}

bool SpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The request line and headers at the start of `in`, read as the library reads them: lines up to
// '\n', the headers ending at the first line that is only "\r\n", lines without "\r\n" skipped, a
// header without a value dropped. `length` is where the body starts; 0 while the end has not come.
struct Head {
  size_t length = 0;
  httplib::Request request;  // its method and headers only
};

Head ReadHead(const std::string& in, size_t limit) {
  Head head;
  size_t at = 0;
  bool first = true;
  while (at < in.size() && at < limit) {
    const size_t eol = in.find('\n', at);
    if (eol == std::string::npos || eol >= limit) break;
    const size_t begin = at;
    at = eol + 1;
    const bool crlf = eol > begin && in[eol - 1] == '\r';
    if (first) {
      first = false;
      const size_t space = in.find(' ', begin);
      if (space != std::string::npos && space < eol) head.request.method = in.substr(begin, space - begin);
      continue;
    }
    if (!crlf) continue;
    if (eol - begin == 1) {
      head.length = at;
      return head;
    }
    size_t end = eol - 1;
    while (end > begin && SpaceOrTab(in[end - 1])) --end;
    const size_t colon = in.find(':', begin);
    if (colon == std::string::npos || colon >= end) continue;
    size_t value = colon + 1;
    while (value < end && SpaceOrTab(in[value])) ++value;
    if (value < end) head.request.headers.emplace(in.substr(begin, colon - begin), in.substr(value, end - value));
  }
  return head;
}

// One framed request as the library's processing sees a connection: its bytes to read, and its
// answer gathered to be written by the loop.
class FramedStream final : public httplib::Stream {
 public:
  FramedStream(const std::string& request, socket_t sock, const std::string& remoteIp, int remotePort,
               const std::string& localIp, int localPort, bool continueSent)
      : _in(request), _sock(sock), _remoteIp(remoteIp), _localIp(localIp), _remotePort(remotePort),
        _localPort(localPort), _continueSent(continueSent) {}

  std::string TakeAnswer() { return std::move(_out); }

  bool is_readable() const override { return _pos < _in.size(); }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    const size_t n = std::min(size, _in.size() - _pos);
    std::memcpy(ptr, _in.data() + _pos, n);
    _pos += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    // The loop told the client to go on before it had the body; the library says so again.
    static constexpr char kContinue[] = "HTTP/1.1 100 ";
    if (_continueSent && _out.empty() && size >= sizeof kContinue - 1 && std::memcmp(ptr, kContinue, sizeof kContinue - 1) == 0) {
      _continueSent = false;
      return static_cast<ssize_t>(size);
    }
    _out.append(ptr, size);
    return static_cast<ssize_t>(size);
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
  const std::string& _in;
  size_t _pos = 0;
  std::string _out;
  socket_t _sock;
  const std::string& _remoteIp;
  const std::string& _localIp;
  int _remotePort, _localPort;
  bool _continueSent;
};

}  // namespace

struct GuardedHttpServer::Loop {
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  // The connections of each context, touched only on its thread: Stop ends the idle ones.
  std::vector<std::unordered_set<std::shared_ptr<Connection>>> open;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<asio::steady_timer> acceptPause;
  std::unique_ptr<httplib::TaskQueue> workers;
  size_t next = 0;
  long acceptFailures = 0;
};

// One client's connection, on one event-loop thread from its accept to its close.
class GuardedHttpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(GuardedHttpServer& server, Loop& loop, size_t context, tcp::socket socket, std::string key)
      : _server(server), _loop(loop), _context(context), _socket(std::move(socket)),
        _timer(*loop.contexts[context]), _key(std::move(key)), _left(server.keep_alive_max_count_) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    const int fd = _socket.native_handle();
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) Numeric(a, _remoteIp, _remotePort);
    n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) Numeric(a, _localIp, _localPort);
    // Every answer goes out in one write, but the game's client sets it too and a large answer
    // takes more than one.
    boost::system::error_code ignored;
    _socket.set_option(tcp::no_delay(true), ignored);
    _server._connections.fetch_add(1, std::memory_order_relaxed);
  }

  void Start() { AwaitRequest(); }

  // The server stops: a connection waiting for or reading a request ends now; one whose request
  // is in hand ends once its answer is written.
  void Shut() {
    if (_phase != Phase::Handling && _phase != Phase::Writing) Finish();
  }

 private:
  enum class Phase { Idle, Reading, Continuing, Handling, Writing, Lingering, Done };

  void AwaitRequest() {
    _phase = Phase::Idle;
    if (!_in.empty()) {
      BeginRequest();
      Frame();
      return;
    }
    Wait(_server._limits.keepAliveTimeoutMs, nullptr);
    Read();
  }

  void BeginRequest() {
    _phase = Phase::Reading;
    _deadline = Clock::now() + std::chrono::milliseconds(_server._limits.requestDeadlineMs);
    _continueSent = false;
  }

  // Within the request's deadline, and no longer than the read time-out at a time.
  void WaitForData() {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now()).count();
    const bool lastWait = left <= _server._limits.readTimeoutMs;
    Wait(lastWait ? static_cast<int>(std::max<int64_t>(left, 0)) : _server._limits.readTimeoutMs,
         lastWait ? "request_deadline" : "read_timeout");
    Read();
  }

  // Arms the one timer: past `ms` the connection ends, as a cut named `cut` when there is one.
  void Wait(int ms, const char* cut) {
    const uint64_t wait = ++_wait;
    _timer.expires_after(std::chrono::milliseconds(std::max(ms, 0)));
    _timer.async_wait([self = shared_from_this(), wait, cut](const boost::system::error_code& ec) {
      if (ec || self->_phase == Phase::Done || wait != self->_wait) return;
      if (cut) self->Cut(cut);
      else self->Finish();
    });
  }

  void Disarm() {
    ++_wait;
    _timer.cancel();
  }

  void Read() {
    _socket.async_read_some(asio::buffer(_chunk), [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
      self->OnData(ec, n);
    });
  }

  void OnData(const boost::system::error_code& ec, size_t n) {
    if (_phase == Phase::Done) return;
    Disarm();
    if (ec || n == 0) {
      Finish();
      return;
    }
    if (_phase == Phase::Lingering) {
      _dropped += n;
      if (_dropped >= _server._limits.maxHeaderBytes + _server._limits.maxBodyBytes || Clock::now() >= _deadline) {
        Finish();
        return;
      }
      Wait(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now()).count()), nullptr);
      Read();
      return;
    }
    _in.append(_chunk.data(), n);
    if (_phase == Phase::Idle) BeginRequest();
    Frame();
  }

  // Hands the request over once its headers and the body they announce are in; asks for more
  // otherwise.
  void Frame() {
    const ListenerLimits& limits = _server._limits;
    if (_frame == 0) {
      Head head = ReadHead(_in, limits.maxHeaderBytes);
      if (head.length == 0) {
        if (_in.size() >= limits.maxHeaderBytes) {
          Cut("request_too_large");
          return;
        }
        WaitForData();
        return;
      }
      size_t body = 0;
      // A refused body is not read: the library answers the refusal from the headers alone.
      if (_server.BodyRefusal(head.request) == 0 && CarriesBody(head.request.method) &&
          head.request.has_header("Content-Length"))
        body = static_cast<size_t>(std::stoull(head.request.get_header_value("Content-Length")));
      _frame = head.length + body;
      _askedToContinue = head.request.get_header_value("Expect") == "100-continue" && body > 0;
    }
    if (_in.size() >= _frame) {
      Dispatch();
      return;
    }
    if (_askedToContinue && !_continueSent) {
      // A client that asks before sending its body hears "go on" once its length is known good.
      _continueSent = true;
      _phase = Phase::Continuing;
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      Wait(limits.writeTimeoutMs, nullptr);
      asio::async_write(_socket, asio::buffer(kContinue), [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
        if (self->_phase == Phase::Done) return;
        self->Disarm();
        if (ec) {
          self->Finish();
          return;
        }
        self->_phase = Phase::Reading;
        self->WaitForData();
      });
      return;
    }
    WaitForData();
  }

  void Dispatch() {
    _phase = Phase::Handling;
    _server._busy.fetch_add(1, std::memory_order_relaxed);
    std::string request = _in.substr(0, _frame);
    _in.erase(0, _frame);
    _frame = 0;
    const bool last = _left <= 1;
    auto& context = *_loop.contexts[_context];
    std::function<void()> task = [self = shared_from_this(), request = std::move(request), last, &context,
                                  guard = asio::make_work_guard(context)] {
      // Taken before anything the task carries is read (see below).
      (void)g_handOver.load(std::memory_order_acquire);
      FramedStream stream(request, self->_socket.native_handle(), self->_remoteIp, self->_remotePort, self->_localIp,
                          self->_localPort, self->_continueSent);
      bool closedByClient = false;
      bool closeAfterAnswer = false;
      const bool ok = self->_server.Process(stream, last, closedByClient, closeAfterAnswer);
      asio::post(context, [self, answer = stream.TakeAnswer(), ok, last, closedByClient, closeAfterAnswer]() mutable {
        self->Answered(std::move(answer), ok && !closedByClient && !last, closeAfterAnswer);
      });
    };
    // The request threads are the library's, and its queue hands the task over under locks of its
    // own, in code built without the race detector: this release, paired with the acquire at the
    // start of the task, is the hand-over the detector can see. A counter costs one atomic add.
    g_handOver.fetch_add(1, std::memory_order_release);
    _loop.workers->enqueue(std::move(task));
  }

  void Answered(std::string answer, bool goOn, bool linger) {
    if (_phase == Phase::Done) {  // ended while its request was in hand: nobody to answer
      _server._busy.fetch_sub(1, std::memory_order_relaxed);
      return;
    }
    _phase = Phase::Writing;
    _out = std::move(answer);
    _written = 0;
    _goOn = goOn;
    _linger = linger;
    WriteSome();
  }

  void WriteSome() {
    if (_written >= _out.size()) {
      AfterAnswer();
      return;
    }
    Wait(_server._limits.writeTimeoutMs, nullptr);
    _socket.async_write_some(asio::buffer(_out.data() + _written, _out.size() - _written),
                             [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
                               if (self->_phase == Phase::Done) return;
                               self->Disarm();
                               if (ec) {
                                 self->Finish();
                                 return;
                               }
                               self->_written += n;
                               self->WriteSome();
                             });
  }

  void AfterAnswer() {
    _server._busy.fetch_sub(1, std::memory_order_relaxed);
    _phase = Phase::Idle;
    _out.clear();
    const bool stopping = _server._stopAsked.load();
    if (_linger && !stopping) {
      Linger();
      return;
    }
    if (stopping || !_goOn) {
      Finish();
      return;
    }
    --_left;
    AwaitRequest();
  }

  // After an answer that closes the connection: what the client still sends is read and dropped
  // (no more than one request may send, for no longer than one read time-out and within the
  // request's deadline), so that closing with unread bytes does not reset the connection before
  // the client has read the answer.
  void Linger() {
    _phase = Phase::Lingering;
    boost::system::error_code ignored;
    _socket.shutdown(tcp::socket::shutdown_send, ignored);
    _dropped = _in.size();
    _in.clear();
    _deadline = std::min(_deadline, Clock::now() + std::chrono::milliseconds(_server._limits.readTimeoutMs));
    if (_dropped >= _server._limits.maxHeaderBytes + _server._limits.maxBodyBytes) {
      Finish();
      return;
    }
    Wait(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(_deadline - Clock::now()).count()), nullptr);
    Read();
  }

  // A request cut short: the connection is over, or the client would start the next one as slowly.
  void Cut(const char* why) {
    _server.Log("connection_cut", why, _remoteIp);
    _server.Count(why);
    Finish();
  }

  void Finish() {
    if (_phase == Phase::Done) return;
    if (_phase == Phase::Writing) _server._busy.fetch_sub(1, std::memory_order_relaxed);
    _phase = Phase::Done;
    Disarm();
    boost::system::error_code ignored;
    _socket.shutdown(tcp::socket::shutdown_both, ignored);
    _socket.close(ignored);
    _server.GiveSlot(_key);
    _server._connections.fetch_sub(1, std::memory_order_relaxed);
    _loop.open[_context].erase(shared_from_this());
  }

  GuardedHttpServer& _server;
  Loop& _loop;
  size_t _context;
  tcp::socket _socket;
  asio::steady_timer _timer;
  uint64_t _wait = 0;  // the timer's arming: an expiry of an earlier one is no longer news
  std::string _key;
  std::string _remoteIp, _localIp;
  int _remotePort = 0, _localPort = 0;
  Phase _phase = Phase::Idle;
  size_t _left;  // requests this connection may still make
  std::array<char, 8192> _chunk{};
  std::string _in;     // what the client sent that is not handed over yet
  size_t _frame = 0;   // the length of the request at its start, once its headers are in
  bool _askedToContinue = false;
  bool _continueSent = false;
  Clock::time_point _deadline = Clock::now();
  std::string _out;
  size_t _written = 0;
  bool _goOn = false, _linger = false;
  size_t _dropped = 0;
};

GuardedHttpServer::GuardedHttpServer() {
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

GuardedHttpServer::~GuardedHttpServer() { Stop(); }

void GuardedHttpServer::SetLimits(ListenerLimits limits) {
  _limits = std::move(limits);
  // The library refuses a larger body itself should a request get past the check above.
  set_payload_max_length(_limits.maxBodyBytes);
}

void GuardedHttpServer::SetEventThreads(int threads) { _eventThreads = std::max(threads, 1); }

bool GuardedHttpServer::listen(const std::string& host, int port, int socket_flags) {
  return bind_to_port(host, port, socket_flags) && listen_after_bind();
}

bool GuardedHttpServer::is_running() const { return _running.load(); }

bool GuardedHttpServer::listen_after_bind() {
  const socket_t fd = svr_sock_.exchange(INVALID_SOCKET);
  if (fd == INVALID_SOCKET) return false;
  Loop* loop = nullptr;
  {
    std::lock_guard lock(_loopMutex);
    if (_stopAsked.load()) {
      ::close(fd);
      return false;
    }
    _loop = std::make_unique<Loop>();
    loop = _loop.get();
    for (int i = 0; i < _eventThreads; ++i) {
      loop->contexts.push_back(std::make_unique<asio::io_context>(1));
      loop->keep.push_back(asio::make_work_guard(*loop->contexts.back()));
    }
    loop->open.resize(loop->contexts.size());
    loop->acceptor = std::make_unique<tcp::acceptor>(*loop->contexts[0]);
    loop->acceptPause = std::make_unique<asio::steady_timer>(*loop->contexts[0]);
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    boost::system::error_code ec;
    loop->acceptor->assign(a.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), fd, ec);
    if (!ec) loop->acceptor->non_blocking(true, ec);
    if (ec) {
      ::close(fd);
      _loop.reset();
      return false;
    }
    loop->workers.reset(new_task_queue());
  }

  // A new connection: its own context's thread takes it from here, unless its address is full.
  const auto take = [this, loop](tcp::socket socket, size_t context) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    const std::string key =
        ::getpeername(socket.native_handle(), reinterpret_cast<sockaddr*>(&peer), &size) == 0 ? AddressKey(peer) : "";
    if (key.empty() || !TakeSlot(key)) {
      boost::system::error_code ignored;
      socket.close(ignored);
      return;
    }
    auto connection = std::make_shared<Connection>(*this, *loop, context, std::move(socket), key);
    asio::post(*loop->contexts[context], [this, loop, context, connection] {
      if (!_stopAsked.load()) {
        loop->open[context].insert(connection);
        connection->Start();
      } else {
        connection->Shut();
      }
    });
  };
  std::function<void()> accept;
  accept = [this, loop, &accept, take] {
    const size_t context = loop->next++ % loop->contexts.size();
    loop->acceptor->async_accept(*loop->contexts[context], [this, loop, context, &accept, take](
                                                               const boost::system::error_code& ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !loop->acceptor->is_open()) return;
      if (ec) {
        // Out of descriptors, most likely: the ones queued wait a moment rather than spin the loop.
        long mark = 1;
        const long failures = ++loop->acceptFailures;
        while (mark < failures) mark *= 10;
        if (mark == failures) Log("accept_failed", ec.message().c_str(), "", failures);
        Count("accept_failed");
        loop->acceptPause->expires_after(std::chrono::milliseconds(50));
        loop->acceptPause->async_wait([&accept](const boost::system::error_code& e) {
          if (!e) accept();
        });
        return;
      }
      take(std::move(socket), context);
      // A rush of players waits in the backlog: take all that are there before waiting again.
      for (int more = 0; more < 256; ++more) {
        const size_t next = loop->next++ % loop->contexts.size();
        boost::system::error_code e;
        tcp::socket another = loop->acceptor->accept(*loop->contexts[next], e);
        if (e) break;
        take(std::move(another), next);
      }
      accept();
    });
  };
  asio::post(*loop->contexts[0], accept);

  _running = true;
  std::vector<std::thread> threads;
  for (size_t i = 1; i < loop->contexts.size(); ++i) threads.emplace_back([loop, i] { loop->contexts[i]->run(); });
  loop->contexts[0]->run();
  for (auto& t : threads) t.join();
  loop->workers->shutdown();
  {
    std::lock_guard lock(_loopMutex);
    _running = false;
    _loop.reset();
  }
  return true;
}

void GuardedHttpServer::Stop() {
  std::lock_guard lock(_loopMutex);
  _stopAsked = true;
  if (!_loop) return;
  Loop* loop = _loop.get();
  asio::post(*loop->contexts[0], [loop] {
    boost::system::error_code ignored;
    loop->acceptor->close(ignored);
    loop->acceptPause->cancel();
  });
  for (size_t i = 0; i < loop->contexts.size(); ++i) {
    asio::post(*loop->contexts[i], [loop, i] {
      const auto open = loop->open[i];
      for (const auto& c : open) c->Shut();
    });
  }
  loop->keep.clear();
}

bool GuardedHttpServer::Process(httplib::Stream& stream, bool lastRequest, bool& closedByClient, bool& closeAfterAnswer) {
  RequestState state;
  t_request = &state;
  const bool ok = process_request(stream, lastRequest, closedByClient, nullptr);
  t_request = nullptr;
  closeAfterAnswer = state.closeAfterAnswer;
  return ok;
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
  if (t_request) t_request->closeAfterAnswer = true;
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
