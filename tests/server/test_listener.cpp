// What one client can take of the listener: a body beyond the cap is refused before it is read,
// a slow client is cut off, and an address holds no more than its share of the connections, so
// the players are still answered. Raw sockets, so that a request can be sent as badly as an
// attacker sends it; the attackers come from 127.0.0.2 (all of 127.0.0.0/8 is loopback).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "server/guarded_listener.h"
#include "server_fixture.h"

namespace {

using namespace server_test;
using Clock = std::chrono::steady_clock;

// Both are loopback addresses, so one machine can play two clients: the listener counts
// connections by source address, and what is dialled from the second uses up none of the first
// one's share. Dial also connects to the first, whichever address it dials from.
constexpr const char* kPlayer = "127.0.0.1";
constexpr const char* kAttacker = "127.0.0.2";

// Negative while t is still to come, which ClosedByServer uses to get the time it has left: with t
// 200 ms ahead the result is -200. The steady clock does not jump when the system time is set.
double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A connection to the server on 127.0.0.1 from `from`; -1 when it cannot be made.
int Dial(int port, const char* from) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one for each connection and hundreds can be open
  // from one address at the same time.
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, kPlayer, &server.sin_addr);
  // Tested from left to right, so a failed socket reaches neither bind nor connect. The bind has
  // to come before the connect: it fixes the source address, which the kernel would otherwise
  // choose itself.
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
    if (s >= 0) ::close(s);
    return -1;
  }
  return s;
}

// Sends the bytes as they are, looping because one send may take only part of them. False means
// the connection broke on the way; several tests ignore that, since the server may refuse a
// request and close while its body is still being sent.
bool SendAll(int s, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE
    // would end the whole test program.
    const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// True when the server has closed the connection (it may have answered first); waits up to `ms`.
bool ClosedByServer(int s, int ms) {
  // One end time for the whole call, so a server that keeps sending cannot stretch the wait with
  // each piece. With `ms` 0 the loop drains what has already arrived and returns without waiting,
  // which lets a test look at many sockets in turn.
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    pollfd p{s, POLLIN, 0};
    const int left = static_cast<int>(std::max<double>(0, -MsSince(until)));
    if (::poll(&p, 1, left) <= 0) return false;
    // The bytes are thrown away, so an answer still wanted must be read before this is called.
    char buffer[4096];
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return true;  // the end, or a reset
  }
}

// The status of the first answer on `s`, 0 when none comes within `ms`.
int StatusOf(int s, int ms) {
  // Collects until the first line is whole, as the status line may come in pieces. What a read
  // brings beyond that line is lost with `head`, so this suits the first answer on a connection;
  // AnswerOf is for several in a row.
  std::string head;
  const auto start = Clock::now();
  while (head.find("\r\n") == std::string::npos && MsSince(start) < ms) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(ms - MsSince(start))) <= 0) break;
    char buffer[512];
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<size_t>(n));
  }
  // "HTTP/1.1 " is 9 characters, so the status stands at 9 to 11 and 12 characters are the least
  // that can hold it: "HTTP/1.1 413 " gives 413. A connection closed without an answer ends here
  // as 0.
  if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) return 0;
  return std::atoi(head.substr(9, 3).c_str());
}

// One whole answer on `s` (its head and the body its length names), as it came: empty when none
// comes within `ms`.
std::string AnswerOf(int s, int ms, std::string& pending) {
  // `pending` belongs to the caller and must stay with one socket from call to call. A single read
  // may bring the end of one answer and the start of the next; the surplus waits there, and the
  // next call looks at it before it reads the socket.
  const auto start = Clock::now();
  for (;;) {
    const size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      size_t length = 0;
      const size_t at = pending.find("Content-Length: ");
      // The name with its colon and space is 16 characters. It must lie before the blank line, or
      // the length of a following answer would be taken for this one's. In "HTTP/1.1 200
      // OK\r\nContent-Length: 2\r\n\r\nok" the name is at 17 and the blank line at 34, so the
      // answer is 34 + 4 + 2 = 40 bytes. Without the header the length is 0.
      if (at != std::string::npos && at < end) length = std::strtoul(pending.c_str() + at + 16, nullptr, 10);
      // An interim answer has no body and the real one follows it.
      if (pending.rfind("HTTP/1.1 100 ", 0) == 0) length = 0;
      if (pending.size() >= end + 4 + length) {
        std::string answer = pending.substr(0, end + 4 + length);
        pending.erase(0, end + 4 + length);
        return answer;
      }
    }
    pollfd p{s, POLLIN, 0};
    const int left = static_cast<int>(ms - MsSince(start));
    // On a time-out the part that did arrive stays in `pending`, so a later call can still
    // complete that answer.
    if (left <= 0 || ::poll(&p, 1, left) <= 0) return "";
    char buffer[4096];
    const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    pending.append(buffer, static_cast<size_t>(n));
  }
}

class Listener : public ServerFixture {
 protected:
  // A connect as the game sends it, enciphered, for `playerId`.
  std::string ConnectBody(const std::string& playerId) const {
    // Several requests call this twice, once for the length header and once for the body, so the
    // result for one id must have the same length each time.
    return Encipher(textKey, engine::ToJsonText(ConnectReq{playerId, "g"}));
  }
  // Opens a store of its own on the server's database, so it tells what was written there and not
  // what the server holds in memory. It is how a test learns whether a connect took effect,
  // whatever the client was answered.
  bool Stored(const std::string& playerId) {
    std::string error;
    StoreOptions o;
    o.poolSize = 1;
    const auto store = OpenPlayerStore(options.db, DataDir(), options.schemaDir, o, error);
    Require(store != nullptr, "the store opens beside the server: " + error);
    return store->FindPlayer(playerId).status == StoreStatus::Ok;
  }
};

TEST_F(Listener, ABodyBeyondTheCapOrOfNoKnownLengthIsRefusedBeforeItIsRead) {
  // The caps are small so that a few kilobytes pass them, and they differ so that the headers' cap
  // can be passed while the body stays within its own.
  options.maxBodyBytes = 4096;
  options.maxHeaderBytes = 2048;
  StartServer();
  // Adds the blank line that ends the head, so each header passed in must carry its own line end.
  // With no headers at all it makes a request without a length.
  const auto head = [](const std::string& headers) { return "POST /connect HTTP/1.1\r\nHost: x\r\n" + headers + "\r\n"; };
  // One chunk and the closing empty one. The size is written in hexadecimal, as chunked encoding
  // asks: a body of 26 bytes begins with "1a".
  const auto chunked = [](const std::string& body) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
  };
  std::string padding;
  // The first ten lines are 71 bytes each (9 of name, 60 of filling, 2 of line end) and the other
  // thirty 72, together 2870 bytes: beyond the 2048 allowed before the real headers are added.
  for (int i = 0; i < 40; ++i) padding += "X-Pad-" + std::to_string(i) + ": " + std::string(60, 'p') + "\r\n";
  // Where a row carries a real connect it is one the server would accept if it read it, so a
  // player found in the store afterwards shows that the refused body was used after all. Each row
  // has a player of its own to keep that trace apart.
  const struct {
    const char* name;
    std::string player;  // whose connect the body carries, if it were read
    std::string request;
    int status;  // 0: no answer other than the connection closing
  } attacks[] = {
      {"a length of 100 MB, 1 KiB of it sent", "p-huge",
       head("Content-Length: 100000000\r\n") + ConnectBody("p-huge") + std::string(1024, ' '), 413},
      {"one byte beyond the cap", "p-over", head("Content-Length: 4097\r\n") + std::string(4097, 'x'), 413},
      {"the same, asking before it sends", "p-ask",
       head("Content-Length: 100000000\r\nExpect: 100-continue\r\n"), 413},
      {"a chunked body", "p-chunked", head("Transfer-Encoding: chunked\r\n") + chunked(ConnectBody("p-chunked")), 411},
      {"a body with no length", "p-unsized", head("") + ConnectBody("p-unsized"), 411},
      {"two lengths", "p-twice",
       head("Content-Length: 0\r\nContent-Length: " + std::to_string(ConnectBody("p-twice").size()) + "\r\n") +
           ConnectBody("p-twice"),
       400},
      {"headers beyond their cap", "p-padded",
       head(padding + "Content-Length: " + std::to_string(ConnectBody("p-padded").size()) + "\r\n") +
           ConnectBody("p-padded"),
       0},
  };
  for (const auto& a : attacks) {
    SCOPED_TRACE(a.name);
    const int s = Dial(server->Port(), kPlayer);
    ASSERT_GE(s, 0);
    SendAll(s, a.request);
    // The clock starts once the request is out, so it measures the server's answer and not the
    // sending. In the 100 MB rows the promised rest never comes: a server that waited for it would
    // miss the limit of one second.
    const auto start = Clock::now();
    const int status = StatusOf(s, 2000);
    if (a.status != 0) {
      EXPECT_EQ(status, a.status);
      EXPECT_LT(MsSince(start), 1000) << "answered without waiting for the rest";
    } else {
      // Either ending is accepted here, a bare close or an error status, as long as the connect is
      // not served.
      EXPECT_NE(status, 200);
    }
    EXPECT_TRUE(ClosedByServer(s, 2000)) << "the connection closes after the refusal";
    ::close(s);
    EXPECT_FALSE(Stored(a.player));
  }

  // A body of exactly the cap is read (and refused for what it is); a connect that fits is served.
  const int s = Dial(server->Port(), kPlayer);
  // The cap itself is still allowed: 4096 bytes pass the listener, and the 400 comes from what
  // reads them, as a row of x is no enciphered connect. The 4097 bytes above got 413.
  SendAll(s, head("Content-Length: 4096\r\n") + std::string(4096, 'x'));
  EXPECT_EQ(StatusOf(s, 2000), 400);
  ::close(s);
  const Reply ok = Post(net_id::kConnect, ConnectBody("p-fits"));
  EXPECT_TRUE(Success<ConnectResp>(ok, textKey).has_value()) << ok.status;
  EXPECT_TRUE(Stored("p-fits"));
  bool logged = false;
  for (const std::string& line : LogLines()) logged = logged || line.find("\"body_too_large\"") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(Listener, SlowClientsAreCutOffByTheTimeOutsAndTheDeadline) {
  // The three limits are set apart so that the rows below can tell them from one another: a client
  // that falls silent meets one of the two shorter ones, while one that sends a byte every 50 ms
  // stays within the 200 ms read time-out and is ended by the 600 ms deadline.
  options.readTimeoutMs = 200;
  options.keepAliveTimeoutMs = 300;
  options.requestDeadlineMs = 600;
  StartServer();
  const std::string request = "POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
  struct Client {
    const char* name;
    std::string first;    // sent at once
    std::string trickle;  // then a byte every 50 ms
    // The earliest and the latest moment, in ms from the common start. The tricklers' lower bound
    // of 450 lies above the read time-out, so being cut by that one would fail. The upper bounds
    // leave room for a slow machine.
    double closedAfterMs[2];  // when the server must have closed it
    int socket = -1;
    size_t trickled = 0;
    double closedMs = -1;
  } clients[] = {
      {"says nothing", "", "", {150, 1200}},
      {"stops within the request line", "POST /con", "", {100, 1200}},
      {"trickles its headers", "POST /connect HTTP/1.1\r\n", std::string(4000, 'h'), {450, 1500}},
      {"trickles its body", request, std::string(100, 'b'), {450, 1500}},
  };
  const auto start = Clock::now();
  for (Client& c : clients) {
    c.socket = Dial(server->Port(), kAttacker);
    ASSERT_GE(c.socket, 0);
    SendAll(c.socket, c.first);
  }
  int open = static_cast<int>(std::size(clients));
  // Runs past the latest bound, 1500 ms, so a close that comes too late is still seen and timed.
  // All four clients are served from this one thread, which is why nothing in the loop may block.
  while (open > 0 && MsSince(start) < 1800) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (Client& c : clients) {
      if (c.closedMs >= 0) continue;
      // Byte k, counted from 0, is due at 50 * (k + 1) ms: the first at 50, the second at 100.
      // Counting from the start keeps the pace even when a pass is late. The filling outlasts the
      // loop, 100 bytes being 5 seconds' worth.
      if (c.trickled < c.trickle.size() && MsSince(start) >= 50.0 * static_cast<double>(c.trickled + 1))
        ::send(c.socket, &c.trickle[c.trickled++], 1, MSG_NOSIGNAL);
      if (ClosedByServer(c.socket, 0)) {
        c.closedMs = MsSince(start);
        --open;
      }
    }
  }
  for (Client& c : clients) {
    SCOPED_TRACE(c.name);
    ::close(c.socket);
    // A client that was not closed keeps its -1 and fails here.
    EXPECT_GE(c.closedMs, c.closedAfterMs[0]);
    EXPECT_LE(c.closedMs, c.closedAfterMs[1]) << (c.closedMs < 0 ? "still open" : "closed late");
  }
  int cut = 0;
  for (const std::string& line : LogLines())
    cut += line.find("\"connection_cut\"") != std::string::npos && line.find(kAttacker) != std::string::npos;
  EXPECT_GE(cut, 2) << "each cut within a request is logged with the address";
  EXPECT_TRUE(Success<ConnectResp>(Post(net_id::kConnect, ConnectBody("p-prompt")), textKey).has_value());
}

TEST_F(Listener, AnAddressHoldsNoMoreThanItsCapAndGetsItsSlotsBack) {
  options.maxConnectionsPerAddress = 3;
  StartServer();
  std::vector<int> sockets;
  // All five connects are expected to succeed, even beyond the cap: the kernel completes a
  // connection before the server accepts it. The refusal shows afterwards, as a close.
  for (int i = 0; i < 5; ++i) sockets.push_back(Dial(server->Port(), kAttacker));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // long enough to take them all
  int closed = 0;
  std::vector<int> held;
  for (int s : sockets) {
    ASSERT_GE(s, 0);
    if (ClosedByServer(s, 0)) {
      ++closed;
      ::close(s);
    } else {
      held.push_back(s);
    }
  }
  EXPECT_EQ(closed, 2) << "the ones beyond the cap are closed at once";
  EXPECT_TRUE(Success<ConnectResp>(Post(net_id::kConnect, ConnectBody("p-other-address")), textKey).has_value());

  // A held connection is served as any other; once they close, the address may connect again.
  ASSERT_FALSE(held.empty());
  SendAll(held.front(), "POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(ConnectBody("p-held").size()) + "\r\n\r\n" + ConnectBody("p-held"));
  EXPECT_EQ(StatusOf(held.front(), 2000), 200);
  for (int s : held) ::close(s);
  // Time for the server to notice the closes and give the slots back.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<int> again;
  // As many as the cap allows, so a single slot not given back would have one of these closed.
  for (int i = 0; i < 3; ++i) again.push_back(Dial(server->Port(), kAttacker));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  for (int s : again) {
    ASSERT_GE(s, 0);
    EXPECT_FALSE(ClosedByServer(s, 0)) << "the slots came back";
    ::close(s);
  }
}

TEST_F(Listener, APlayerIsAnsweredWhileThreeHundredConnectionsTrickle) {
  StartServer();  // the shipped settings: request threads, time-outs and the cap per address
  constexpr int kTricklers = 300;
  std::vector<int> tricklers;
  for (int i = 0; i < kTricklers; ++i) {
    const int s = Dial(server->Port(), kAttacker);
    ASSERT_GE(s, 0) << i;
    SendAll(s, "POST /connect HTTP/1.1\r\n");
    tricklers.push_back(s);
  }
  std::atomic<bool> done{false};
  // Keeps the tricklers sending while the main thread waits for its answer. Until the join nothing
  // may leave the test early, since destroying a thread that is still joinable ends the program.
  std::thread trickle([&] {
    for (int round = 0; round < 8 && !done; ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Failures are ignored, as the server closes most of these sockets under way.
      for (int s : tricklers) ::send(s, "h", 1, MSG_NOSIGNAL);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto asked = Clock::now();
  const Reply r = Post(net_id::kConnect, ConnectBody("p-patient"), "", 2.0);
  const double tookMs = MsSince(asked);
  // Stops the rounds after the sleep in progress. The join has to come before the sockets are
  // closed below, or the thread could write to a descriptor that is closed or already used for
  // something else.
  done = true;
  trickle.join();
  EXPECT_TRUE(Success<ConnectResp>(r, textKey).has_value()) << "no answer in " << tookMs << " ms";
  int open = 0;
  for (int s : tricklers) {
    open += !ClosedByServer(s, 0);
    ::close(s);
  }
  EXPECT_LE(open, options.maxConnectionsPerAddress) << "the rest were closed";
}

TEST_F(Listener, StoppingEndsIdleAndHalfSentConnectionsAtOnce) {
  StartServer();  // the shipped time-outs: seconds
  const int idle = Dial(server->Port(), kAttacker);
  const int halfway = Dial(server->Port(), kAttacker);
  ASSERT_GE(idle, 0);
  ASSERT_GE(halfway, 0);
  SendAll(halfway, "POST /connect HTTP/1.1\r\nHost: x\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both in the hands of a thread
  const auto stopping = Clock::now();
  // Destroying the server is what stops it, and the call returns when that is done, so the time
  // measured covers the whole stop. Waiting out either connection's time-out would take longer
  // than the second allowed.
  server.reset();
  EXPECT_LT(MsSince(stopping), 1000);
  ::close(idle);
  ::close(halfway);
}

TEST_F(Listener, AKeptAliveConnectionServesUntilItsRequestLimit) {
  const struct {
    const char* name;
    int keepAliveRequests;  // the setting; 0: no limit
    int answered;           // of 8 sent one after another on one connection
  } cases[] = {
      {"no limit: a player keeps the connection", 0, 8},
      {"a limit of 3: the third answer closes it", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    options.keepAliveRequests = c.keepAliveRequests;
    StartServer();
    const int s = Dial(server->Port(), kPlayer);
    ASSERT_GE(s, 0);
    std::string pending, last;
    int answered = 0;
    for (int i = 0; i < 8; ++i) {
      // Sending can still succeed just after the server has closed; the missing answer then ends
      // the loop in the test below it.
      if (!SendAll(s, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")) break;
      const std::string answer = AnswerOf(s, 2000, pending);
      if (answer.rfind("HTTP/1.1 200 ", 0) != 0) break;
      ++answered;
      last = answer;
    }
    EXPECT_EQ(answered, c.answered);
    // `last` is the final answer that was counted: with a limit of 3 it is the third, which must
    // announce the close, and without a limit it is the eighth, which must not.
    EXPECT_EQ(last.find("Connection: close") != std::string::npos, c.keepAliveRequests > 0) << last;
    ::close(s);
  }
}

TEST_F(Listener, RequestsAreFramedAsTheClientSendsThem) {
  StartServer();
  const std::string body = ConnectBody("p-framed");
  // Left without its blank line, so that a case can add a header or end the head itself.
  const std::string connect =
      "POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  const std::string probe = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  const struct {
    const char* name;
    std::vector<std::string> pieces;  // sent one after another, 30 ms apart
    std::vector<int> statuses;        // the answers in order, interim ones included
  } cases[] = {
      {"two requests in one write", {probe + connect + "\r\n" + body}, {200, 200}},
      {"a request split inside its headers and its body",
       {connect.substr(0, 20), connect.substr(20) + "\r\n" + body.substr(0, 5), body.substr(5)},
       {200}},
      {"asking before it sends: one interim answer, then the answer",
       {connect + "Expect: 100-continue\r\n\r\n", body},
       {100, 200}},
      {"asking and sending at once: the interim answer as the library writes it",
       {connect + "Expect: 100-continue\r\n\r\n" + body},
       {100, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int s = Dial(server->Port(), kPlayer);
    ASSERT_GE(s, 0);
    std::string pending;
    std::vector<int> statuses;
    for (const std::string& piece : c.pieces) {
      SendAll(s, piece);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    // The first answer gets 2 seconds. After it, 300 ms of silence count as the end, so an answer
    // too many is caught as well as one missing.
    for (std::string answer = AnswerOf(s, 2000, pending); !answer.empty(); answer = AnswerOf(s, 300, pending))
      statuses.push_back(answer.size() > 12 ? std::atoi(answer.substr(9, 3).c_str()) : 0);
    EXPECT_EQ(statuses, c.statuses);
    ::close(s);
  }
  EXPECT_TRUE(Stored("p-framed"));
}

TEST_F(Listener, IdleConnectionsHoldNoRequestThread) {
  // Two threads against fifty open connections: if an idle one held a thread, the connect further
  // down would find none free. The cap per address is lifted because all fifty come from one.
  options.threads = 2;
  options.maxConnectionsPerAddress = 0;
  StartServer();
  std::vector<int> idle;
  for (int i = 0; i < 50; ++i) {
    idle.push_back(Dial(server->Port(), kAttacker));
    ASSERT_GE(idle.back(), 0);
  }
  // Half of them have been answered once and are kept alive; the rest have said nothing yet.
  for (size_t i = 0; i < idle.size(); i += 2) {
    std::string pending;
    SendAll(idle[i], "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(AnswerOf(idle[i], 2000, pending).rfind("HTTP/1.1 200 ", 0), 0u) << i;
  }
  const auto asked = Clock::now();
  const Reply r = Post(net_id::kConnect, ConnectBody("p-among-idle"), "", 2.0);
  EXPECT_TRUE(Success<ConnectResp>(r, textKey).has_value()) << r.status;
  EXPECT_LT(MsSince(asked), 1000);
  for (int s : idle) ::close(s);
}

TEST_F(Listener, StoppingFinishesTheAnswerInHand) {
  StartServer();
  SetFaults(R"({"endpoints": {"connect": {"delay_ms": 3000}}})");
  const int s = Dial(server->Port(), kPlayer);
  ASSERT_GE(s, 0);
  const std::string body = ConnectBody("p-in-hand");
  SendAll(s, "POST /connect HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // in its handler, waiting out the delay
  // On a thread of its own, because stopping waits for the request in hand while this thread has
  // to read its answer.
  std::thread stopping([this] { server.reset(); });
  std::string pending;
  // Reading ends about 2.2 seconds after the request was sent, short of the 3 seconds of delay, so
  // the answer must come early: stopping cuts the delay short but still lets the handler answer.
  const std::string answer = AnswerOf(s, 2000, pending);
  stopping.join();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << "answered before the connection ends: " << answer;
  EXPECT_TRUE(ClosedByServer(s, 1000));
  ::close(s);
}

TEST(ListenerAddressKey, IPv6IsCountedPerNetworkAndMappedIPv4AsIPv4) {
  // The two addresses under 2001:db8:1:2 differ only in their last 64 bits and share one key, so
  // changing those bits gives a client no new share. An IPv4 address written in IPv6 form gets the
  // same key as the plain one.
  const struct {
    int family;
    const char* address;
    const char* key;
  } cases[] = {
      {AF_INET, "127.0.0.2", "127.0.0.2"},
      {AF_INET, "203.0.113.9", "203.0.113.9"},
      {AF_INET6, "::ffff:203.0.113.9", "203.0.113.9"},
      {AF_INET6, "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {AF_INET6, "2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {AF_INET6, "::1", "::/64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    sockaddr_storage a{};
    a.ss_family = static_cast<sa_family_t>(c.family);
    // The binary address lies at a different place in the structure of each family, and inet_pton
    // writes it straight there.
    void* where = c.family == AF_INET ? static_cast<void*>(&reinterpret_cast<sockaddr_in&>(a).sin_addr)
                                      : static_cast<void*>(&reinterpret_cast<sockaddr_in6&>(a).sin6_addr);
    ASSERT_EQ(::inet_pton(c.family, c.address, where), 1);
    EXPECT_EQ(GuardedHttpServer::AddressKey(a), c.key);
  }
  sockaddr_storage local{};
  // A family without an IP address gives an empty key.
  local.ss_family = AF_UNIX;
  EXPECT_EQ(GuardedHttpServer::AddressKey(local), "");
}

}  // namespace
