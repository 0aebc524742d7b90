#pragma once
// Servers on 127.0.0.1 for the HTTP tests, each on a port the system picks, and a frame loop that
// ticks an engine until a condition holds (bounded in wall time, so a broken client fails the test
// instead of hanging it).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/engine.h"

namespace loopback {

// cpp-httplib on a thread of its own; handlers run on the server's threads.
class Server {
 public:
  explicit Server(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : _server(std::move(server)) {}
  ~Server() { Stop(); }

  httplib::Server& http() { return *_server; }

  // Binds and serves; false when it could not.
  bool Start() {
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) return false;
    _thread = std::thread([this] { _server->listen_after_bind(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!_server->is_running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return _server->is_running();
  }
  void Stop() {
    if (_thread.joinable()) {
      _server->stop();
      _thread.join();
    }
  }
  int port() const { return _port; }
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(_port) + path;
  }

 private:
  std::unique_ptr<httplib::Server> _server;
  std::thread _thread;
  int _port = 0;
};

// Takes one connection, reads the request head and then answers nothing: it only watches whether
// the client closes the connection, and tells when.
class SilentServer {
 public:
  SilentServer() {
    _listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(_listen, 1) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    _port = ntohs(addr.sin_port);
    _thread = std::thread([this] { Serve(); });
  }
  ~SilentServer() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
    if (_listen >= 0) ::close(_listen);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
  bool requestSeen() const { return _requestSeen; }
  // What came in up to the end of the request head (complete once requestSeen()).
  std::string head() const {
    std::lock_guard<std::mutex> lock(_headMutex);
    return _head;
  }
  bool clientClosed() const { return _clientClosed; }

 private:
  // Every wait is bounded: the thread ends on its own within a few seconds whatever the client does.
  void Serve() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int conn = -1;
    while (!_stop && conn < 0 && std::chrono::steady_clock::now() < until) {
      pollfd p{_listen, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) conn = ::accept(_listen, nullptr, nullptr);
    }
    if (conn < 0) return;
    char buf[4096];
    while (!_stop && std::chrono::steady_clock::now() < until) {
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) {  // an orderly close or a reset: the client let go either way
        _clientClosed = true;
        break;
      }
      std::lock_guard<std::mutex> lock(_headMutex);
      _head.append(buf, static_cast<size_t>(n));
      if (_head.find("\r\n\r\n") != std::string::npos) _requestSeen = true;
    }
    ::close(conn);
  }

  int _listen = -1;
  int _port = 0;
  std::thread _thread;
  mutable std::mutex _headMutex;
  std::string _head;
  std::atomic<bool> _stop{false};
  std::atomic<bool> _requestSeen{false};
  std::atomic<bool> _clientClosed{false};
};

// A port nobody listens on: bound, then let go.
inline int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

// Ticks `engine` with `dt` until `done` holds or `wallSeconds` of real time pass; true when it held.
inline bool TickUntil(engine::Engine& e, const std::function<bool()>& done, float dt = 0.02f,
                      double wallSeconds = 10.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    e.Tick(dt);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Ticks for `wallSeconds` of real time whatever happens (to show that nothing more comes).
inline void TickFor(engine::Engine& e, double wallSeconds, float dt = 0.02f) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (std::chrono::steady_clock::now() < until) {
    e.Tick(dt);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace loopback
