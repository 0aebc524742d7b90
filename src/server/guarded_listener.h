#pragma once
// The listener: cpp-httplib's parsing, routing and answers, behind an event loop of our own.
// cpp-httplib gives every connection one thread of its pool for as long as the connection lasts,
// so a thousand kept-alive players need a thousand threads and a slow client holds one. Here the
// connections live on a few event-loop threads (Boost.Asio) and cost no thread; the loop frames
// each request itself and only a complete one goes to a request thread of the library's pool,
// which hands its bytes to the library's own request processing and gives the answer back to the
// loop to write. The routes, their handlers and the answers are the library's, byte for byte.
// The loop applies what one client may hold:
//   - a cap of open connections per remote address (IPv6: per /64 network), the extra ones closed
//     as soon as they are accepted;
//   - a deadline for each request from its first byte to the last byte of its body, a time-out for
//     the silence between two reads, one for each write, and one for an idle kept-alive connection;
//   - a cap of the bytes of the request line and headers, and a refusal of a body that announces
//     more than the body cap (413) or does not announce its length at all (411), answered before
//     any of it is read; the connection closes after such an answer.
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// What the listener has been doing, for the metrics: connections open and requests being handled
// or answered right now, and its refusals and cuts since it started, by reason.
struct ListenerStats {
  int connections = 0;
  int busy = 0;
  std::map<std::string, int64_t> refusals;
};

struct ListenerLimits {
  size_t maxBodyBytes = 0;
  size_t maxHeaderBytes = 0;  // the request line and the headers
  int readTimeoutMs = 0;      // the longest silence within a request
  int writeTimeoutMs = 0;     // the longest wait for the client to take a piece of the answer
  int requestDeadlineMs = 0;  // from the first byte of a request to the last of its body
  int keepAliveTimeoutMs = 0; // how long a connection may wait for its next request
  int maxConnectionsPerAddress = 0;  // 0: no cap
  std::function<void(const std::string&)> log;  // one JSON line per refusal or cut
};

class GuardedHttpServer : public httplib::Server {
 public:
  GuardedHttpServer();
  ~GuardedHttpServer() override;
  GuardedHttpServer(const GuardedHttpServer&) = delete;
  GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

  // Before listening.
  void SetLimits(ListenerLimits limits);
  // Event-loop threads (at least one). The request threads are the library's task queue
  // (`new_task_queue`), as before.
  void SetEventThreads(int threads);

  // Bind with the library's bind_to_port / bind_to_any_port, then serve on the calling thread
  // until Stop. These hide the library's own, which would serve a thread per connection.
  bool listen_after_bind();
  bool listen(const std::string& host, int port, int socket_flags = 0);
  bool is_running() const;
  // Stops listening and ends at once every connection that waits for a request or is still
  // sending one; an answer being handled or written is finished first.
  void Stop();
  void stop() { Stop(); }

  // What the cap counts a connection from `peer` under: the address, or for IPv6 its /64
  // network; empty for an address of another family.
  static std::string AddressKey(sockaddr_storage peer);

  ListenerStats Stats() const;

  class Connection;
  struct Loop;

 private:
  friend class Connection;
  // 0 when the body may be read; otherwise the status it is refused with.
  int BodyRefusal(const httplib::Request& req) const;
  void Refuse(const httplib::Request& req, httplib::Response& res, int status);
  bool TakeSlot(const std::string& key);
  void GiveSlot(const std::string& key);
  void Log(const char* event, const char* reason, const std::string& address, long count = 0) const;
  void Count(const char* reason);
  // On a request thread: the library's processing of one framed request.
  bool Process(httplib::Stream& stream, bool lastRequest, bool& closedByClient, bool& closeAfterAnswer);

  struct Slot {
    int open = 0;
    long refused = 0;
  };
  ListenerLimits _limits;
  int _eventThreads = 1;
  std::unique_ptr<Loop> _loop;
  mutable std::mutex _loopMutex;  // _loop while it starts and stops
  std::atomic<bool> _running{false};
  std::atomic<bool> _stopAsked{false};
  std::mutex _slotsMutex;
  std::unordered_map<std::string, Slot> _slots;
  std::atomic<int> _connections{0};
  std::atomic<int> _busy{0};
  mutable std::mutex _countsMutex;
  std::map<std::string, int64_t> _refusals;
};
