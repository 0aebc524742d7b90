#pragma once
// The floor the load figures stand beside: a server on the same transport as dumpling-server
// (its listener, limits and request threads from the same settings) whose every answer is a
// constant, so that what the load measures of it is the transport alone. With `plain`, the
// library's own server (a thread per connection) answering the same constant: the floor the
// server had before its event loop.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "server/game_server.h"
#include "server/guarded_listener.h"

class FloorServer {
 public:
  FloorServer() = default;
  ~FloorServer() { Stop(); }
  FloorServer(const FloorServer&) = delete;
  FloorServer& operator=(const FloorServer&) = delete;

  // Listens on options.host (port options.port, 0: any) and serves on a thread of its own; the
  // port, or 0 when it cannot listen.
  int Start(const ServerOptions& options, bool plain) {
    // About the size of an enciphered "addadcount" answer.
    static const std::string kAnswer(96, 'a');
    const auto answer = [](const httplib::Request&, httplib::Response& res) { res.set_content(kAnswer, "application/json"); };
    const size_t threads = options.threads > 0 ? static_cast<size_t>(options.threads) : 0;
    httplib::Server* server = nullptr;
    if (plain) {
      _plain = std::make_unique<httplib::Server>();
      server = _plain.get();
      server->set_keep_alive_timeout(options.keepAliveTimeoutMs / 1000 + 1);
    } else {
      _guarded = std::make_unique<GuardedHttpServer>();
      _guarded->SetLimits(ListenerLimits{static_cast<size_t>(options.maxBodyBytes), static_cast<size_t>(options.maxHeaderBytes),
                                         options.readTimeoutMs, options.writeTimeoutMs, options.requestDeadlineMs,
                                         options.keepAliveTimeoutMs, options.maxConnectionsPerAddress, nullptr});
      _guarded->SetEventThreads(options.eventThreads);
      server = _guarded.get();
    }
    if (threads > 0) server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_tcp_nodelay(true);
    server->set_keep_alive_max_count(options.keepAliveRequests > 0 ? static_cast<size_t>(options.keepAliveRequests)
                                                                   : 1000000000);
    int listenSocket = -1;
    server->set_socket_options([&listenSocket](socket_t s) {
      httplib::default_socket_options(s);
      listenSocket = s;
    });
    server->Post(".*", answer);
    server->Get(".*", answer);
    const int port = options.port == 0 ? server->bind_to_any_port(options.host)
                                       : (server->bind_to_port(options.host, options.port) ? options.port : -1);
    if (port <= 0) return 0;
    if (options.listenBacklog > 0 && listenSocket >= 0) ::listen(listenSocket, options.listenBacklog);
    if (_guarded) {
      _thread = std::thread([this] { _guarded->listen_after_bind(); });
      while (!_guarded->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      _thread = std::thread([this] { _plain->listen_after_bind(); });
      while (!_plain->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return port;
  }

  void Stop() {
    if (_guarded) _guarded->Stop();
    if (_plain) _plain->stop();
    if (_thread.joinable()) _thread.join();
  }

 private:
  std::unique_ptr<GuardedHttpServer> _guarded;
  std::unique_ptr<httplib::Server> _plain;
  std::thread _thread;
};
