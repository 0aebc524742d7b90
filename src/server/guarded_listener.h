#pragma once
// The listener's defence against clients that hold a request thread without finishing a request.
// cpp-httplib gives every connection one thread of its pool for as long as the connection lasts
// and reads each request as slowly and as far as the client sends it: a client trickling its
// headers, sending a body without end or opening connection after connection starves the players.
// This server keeps the library's parsing and routing and reads each connection itself, with
//   - a cap of open connections per remote address (IPv6: per /64 network), the extra ones closed
//     as soon as a thread takes them;
//   - a deadline for each request from its first byte to the last byte of its body, a time-out for
//     the silence between two reads, one for each write, and one for an idle kept-alive connection;
//   - a cap of the bytes one request may send (headers and body together), and a refusal of a body
//     that announces more than the body cap (413) or does not announce its length at all (411),
//     answered before any of it is read; the connection closes after such an answer.
// The connection-per-thread model itself stays until the transport becomes an event loop.
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

// What the listener has been doing, for the metrics: threads holding a connection and threads
// inside a request right now, and its refusals and cuts since it started, by reason.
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
  // Stops listening and ends at once every connection that waits for a request or is still
  // sending one; an answer being written is finished first.
  void Stop();

  // What the cap counts a connection from `peer` under: the address, or for IPv6 its /64
  // network; empty for an address of another family.
  static std::string AddressKey(sockaddr_storage peer);

  ListenerStats Stats() const;

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool TakeSlot(const std::string& key);
  void GiveSlot(const std::string& key);
  // 0 when the body may be read; otherwise the status it is refused with.
  int BodyRefusal(const httplib::Request& req) const;
  void Refuse(const httplib::Request& req, httplib::Response& res, int status);
  void Log(const char* event, const char* reason, const std::string& address, long count = 0) const;
  void Count(const char* reason);

  struct Slot {
    int open = 0;
    long refused = 0;
  };
  ListenerLimits _limits;
  int _wake[2] = {-1, -1};  // written once at Stop; every wait for a client also waits on it
  std::mutex _slotsMutex;
  std::unordered_map<std::string, Slot> _slots;
  std::atomic<int> _connections{0};
  std::atomic<int> _busy{0};
  mutable std::mutex _countsMutex;
  std::map<std::string, int64_t> _refusals;
};
