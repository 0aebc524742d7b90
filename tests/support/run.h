#pragma once
// Running a program from a test: the built game or server, or a tool beside them (strace, Xvfb,
// python3). The arguments are a list, never a line for a shell, so a path with a space or a quote
// in it is one argument and nothing is interpreted. Every run is bounded: a child that outlives its
// time is killed, with anything it started, and the test fails instead of hanging.
//
// Everything the child needs (its argument list, its environment, the files it writes to) is
// prepared before the fork: the test process has threads (an embedded server, a log writer), and
// between fork and exec the child may only make system calls, not allocate.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace test_support {

// Long enough for the longest headless play of the suite on a loaded machine under the sanitizers,
// far below CTest's own limit, so a hang is reported by the run that hung.
inline constexpr std::chrono::seconds kDefaultRunTime{240};

struct RunOptions {
  std::string input;  // the child's standard input, then its end (it reads /dev/null without one)
  std::vector<std::pair<std::string, std::string>> env;  // set in the child over the test's own
  std::vector<std::string> unset;                         // left out of the child's environment
  std::chrono::milliseconds timeout = kDefaultRunTime;
  // Standard error into the same stream as standard output, in the order the two were written.
  bool errorsIntoOutput = false;
  std::optional<uid_t> user;  // run as this user (and group of the same number): the test is root
  std::filesystem::path cwd;  // where it runs; the test's own folder when empty
};

struct RunResult {
  int code = -1;     // the exit code; -1 when it did not exit (a signal, a time-out) or did not start
  int signal = 0;    // the signal that ended it
  bool timedOut = false;
  std::string out;   // standard output (and standard error, with errorsIntoOutput)
  std::string err;   // standard error
};

namespace detail {

inline std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& additions,
                                            const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : additions) replaced = replaced || entry.starts_with(name + "=");
    for (const std::string& name : unset) replaced = replaced || entry.starts_with(name + "=");
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : additions) env.push_back(name + "=" + value);
  return env;
}

inline std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (std::string& t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// What the child's standard streams are, as descriptors the parent opened.
struct Streams {
  int in = -1, out = -1, err = -1;
};

struct SpawnOptions {
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  std::optional<uid_t> user;
  int parentDeathSignal = 0;
  std::filesystem::path cwd;
};

// fork and exec; the child leads a process group of its own, so that killing the group ends what
// it started too (strace's traced game). -1 when it cannot start. A program without a slash is
// looked for on PATH; one that is not there exits 127, as from a shell.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const Streams& s,
                   const SpawnOptions& o) {
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<std::string> envText = Environment(o.env, o.unset);
  std::vector<char*> argv = Pointers(argvText), envp = Pointers(envText);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) {
    if (pid > 0) ::setpgid(pid, pid);  // also here, so that a kill right after the fork finds the group
    return pid;
  }
  ::setpgid(0, 0);
  ::signal(SIGPIPE, SIG_DFL);  // the test ignores it (IgnoreBrokenPipes); an ignored signal would stay so
  if (o.parentDeathSignal != 0 && (::prctl(PR_SET_PDEATHSIG, o.parentDeathSignal) != 0 || ::getppid() != parent))
    _exit(126);
  if (::dup2(s.in, 0) < 0 || ::dup2(s.out, 1) < 0 || ::dup2(s.err, 2) < 0) _exit(126);
  if (o.user && (::setgid(*o.user) != 0 || ::setuid(*o.user) != 0)) _exit(126);
  if (!o.cwd.empty() && ::chdir(o.cwd.c_str()) != 0) _exit(126);
  ::execvpe(argv[0], argv.data(), envp.data());
  _exit(127);
}

inline void Outcome(int status, RunResult& r) {
  if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

inline int OpenNull(int flags) { return ::open("/dev/null", flags | O_CLOEXEC); }

// A child that stops reading its input must fail that write, not end the test with SIGPIPE.
inline void IgnoreBrokenPipes() {
  static const bool once = (::signal(SIGPIPE, SIG_IGN), true);
  (void)once;
}

}  // namespace detail

// The words of `line`, split at spaces, for tables of cases that spell out a command line. Nothing is
// quoted or expanded: a path, or anything else that may hold a space, goes in as an element of its own.
using Args = std::vector<std::string>;

inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs `program` with `args` to its end and returns what it wrote and how it ended.
inline RunResult Run(const std::string& program, const std::vector<std::string>& args, const RunOptions& o = {}) {
  RunResult r;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  const auto closeAll = [&] {
    for (int* fds : {in, out, err})
      for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) ::close(std::exchange(fds[i], -1));
  };
  const bool feeds = !o.input.empty();
  if (feeds) detail::IgnoreBrokenPipes();
  if ((feeds ? ::pipe2(in, O_CLOEXEC) : ((in[0] = detail::OpenNull(O_RDONLY)) < 0 ? -1 : 0)) != 0 ||
      ::pipe2(out, O_CLOEXEC) != 0 || (!o.errorsIntoOutput && ::pipe2(err, O_CLOEXEC) != 0)) {
    closeAll();
    return r;
  }
  const detail::Streams streams{in[0], out[1], o.errorsIntoOutput ? out[1] : err[1]};
  const pid_t pid = detail::Spawn(program, args, streams, {o.env, o.unset, o.user, 0, o.cwd});
  // The parent keeps only its ends: the child's copies closing is how its output ends.
  for (int* fd : {&in[0], &out[1], &err[1]})
    if (*fd >= 0) ::close(std::exchange(*fd, -1));
  if (pid < 0) {
    closeAll();
    return r;
  }
  if (in[1] >= 0) ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t fed = 0;
  const auto deadline = std::chrono::steady_clock::now() + o.timeout;
  char buf[65536];
  while (out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3];
    nfds_t n = 0;
    int* owner[3];
    for (int* fd : {&out[0], &err[0]})
      if (*fd >= 0) {
        fds[n] = {*fd, POLLIN, 0};
        owner[n++] = fd;
      }
    if (in[1] >= 0) {
      fds[n] = {in[1], POLLOUT, 0};
      owner[n++] = &in[1];
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      r.timedOut = true;
      break;
    }
    const int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (owner[i] == &in[1]) {
        const ssize_t w = ::write(in[1], o.input.data() + fed, o.input.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) fed = o.input.size();  // it stopped reading
        if (fed == o.input.size()) ::close(std::exchange(in[1], -1));
        continue;
      }
      const ssize_t got = ::read(*owner[i], buf, sizeof buf);
      if (got > 0) {
        (owner[i] == &out[0] ? r.out : r.err).append(buf, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(std::exchange(*owner[i], -1));
      }
    }
  }
  if (r.timedOut) ::kill(-pid, SIGKILL);
  closeAll();
  int status = 0;
  // Its streams are closed, so it is ending; a child that closed them and goes on is bounded too.
  while (::waitpid(pid, &status, r.timedOut ? 0 : WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      r.timedOut = true;
      ::kill(-pid, SIGKILL);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  detail::Outcome(status, r);
  if (r.timedOut) r.code = -1;
  return r;
}

// A program running beside the test (a server to talk to, a game to kill in the middle of its
// play). Its output goes to a file the test reads as it likes; it is killed, with anything it
// started, when the Child goes, however the test ends.
class Child {
 public:
  struct Options {
    std::filesystem::path output;  // standard output; /dev/null when empty
    bool errorsIntoOutput = false;  // standard error into the same file (else /dev/null)
    bool pipedInput = false;        // a pipe the test writes with Send (else /dev/null)
    int parentDeathSignal = 0;      // sent by the kernel when the test process ends, however it ends
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
  };

  Child(const std::string& program, const std::vector<std::string>& args, const Options& o) {
    int in[2] = {-1, -1};
    if (o.pipedInput) detail::IgnoreBrokenPipes();
    if (o.pipedInput ? ::pipe2(in, O_CLOEXEC) != 0 : (in[0] = detail::OpenNull(O_RDONLY)) < 0) return;
    const int out = o.output.empty() ? detail::OpenNull(O_WRONLY)
                                     : ::open(o.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = o.errorsIntoOutput ? out : detail::OpenNull(O_WRONLY);
    if (out >= 0 && err >= 0) _pid = detail::Spawn(program, args, {in[0], out, err}, {o.env, o.unset, std::nullopt, o.parentDeathSignal, {}});
    for (int fd : {in[0], out, err != out ? err : -1})
      if (fd >= 0) ::close(fd);
    _input = in[1];
    if (_pid < 0 && _input >= 0) ::close(std::exchange(_input, -1));
    _output = o.output;
  }
  ~Child() {
    CloseInput();
    if (_pid > 0) {
      ::kill(-_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return _pid > 0; }
  pid_t Pid() const { return _pid; }

  // Writes `text` to its standard input; false when it is not reading any more.
  bool Send(const std::string& text) const {
    size_t done = 0;
    while (_input >= 0 && done < text.size()) {
      const ssize_t w = ::write(_input, text.data() + done, text.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    return _input >= 0;
  }
  void CloseInput() {
    if (_input >= 0) ::close(std::exchange(_input, -1));
  }

  bool Running() {
    if (_pid <= 0) return false;
    int status = 0;
    if (::waitpid(_pid, &status, WNOHANG) != _pid) return true;
    _pid = -1;
    detail::Outcome(status, _ended);
    return false;
  }
  // What it has written to its output file so far.
  std::string Output() const {
    std::ifstream in(_output, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits, bounded, for `text` in its output; the output so far (without `text` when the time ran
  // out or the program ended first).
  std::string WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const bool running = Running();
      std::string so = Output();
      if (so.find(text) != std::string::npos || !running || std::chrono::steady_clock::now() >= deadline) return so;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // The signal to the program itself (not to what it started): the operator's kill -HUP.
  bool Signal(int sig) const { return _pid > 0 && ::kill(_pid, sig) == 0; }

  // Waits for its end, up to `timeout`, then kills it. The code and signal it ended with.
  RunResult Wait(std::chrono::milliseconds timeout = kDefaultRunTime) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(-_pid, SIGKILL);
        int status = 0;
        ::waitpid(_pid, &status, 0);
        _pid = -1;
        RunResult r;
        r.timedOut = true;
        detail::Outcome(status, r);
        r.code = -1;
        return r;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return _ended;
  }
  // SIGKILL: nothing of it runs after, no exit handler and no destructor. The signal that ended
  // it (SIGKILL, unless it had ended before).
  int Kill() {
    if (_pid > 0) ::kill(-_pid, SIGKILL);
    return Wait().signal;
  }

 private:
  pid_t _pid = -1;
  int _input = -1;
  std::filesystem::path _output;
  RunResult _ended;
};

}  // namespace test_support
