// dumpling.log as it stands when the game is killed outright: what the game said up to a second
// before the kill is in the file, each line with its time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits for `fragment` in `file`, up to `seconds` of real time.
bool Appears(const fs::path& file, const std::string& fragment, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (Read(file).find(fragment) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The game on a script read from a pipe: once the lines written so far are played, it waits on
// the pipe, as a game waits on its player, and writes nothing more of its own accord.
class PipedGame {
 public:
  PipedGame(const fs::path& data, const fs::path& output) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    _pid = ::fork();
    if (_pid == 0) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      const std::vector<std::string> args = {DUMPLING_BIN, "--headless", "--seed", "7", "--clock",
                                             "2026-05-04 10:00:00", "--data-dir", data.string(), "--script", "-"};
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(fds[0]);
    _script = fds[1];
  }
  ~PipedGame() {
    if (_pid > 0 && ::waitpid(_pid, nullptr, WNOHANG) == 0) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
    if (_script >= 0) ::close(_script);
  }
  PipedGame(const PipedGame&) = delete;
  PipedGame& operator=(const PipedGame&) = delete;

  bool Started() const { return _pid > 0 && _script >= 0; }
  void Send(const std::string& lines) const {
    ASSERT_EQ(::write(_script, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  }
  bool Running() const { return ::waitpid(_pid, nullptr, WNOHANG) == 0; }
  // SIGKILL: nothing of the game runs after it, no exit handler and no destructor.
  int Kill() {
    ::kill(_pid, SIGKILL);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
  }

 private:
  pid_t _pid = -1;
  int _script = -1;
};

TEST(GameLog, AGameKilledAfterSecondsOfPlayLeavesItsInfoLinesInTheFile) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-killed-log-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path data = dir / "data", output = dir / "output.txt", log = data / "dumpling.log";
  {
    PipedGame game(data, output);
    ASSERT_TRUE(game.Started());
    game.Send("wait 5s\nprint node Main\n");
    // The start and five seconds of play are over, and the game waits for the next line.
    ASSERT_TRUE(Appears(output, "node Main:", 30)) << Read(output);
    // No warning or error comes to write them out: the info lines get there on their own.
    EXPECT_TRUE(Appears(log, "[info] ", 5)) << "dumpling.log holds " << Read(log).size() << " bytes";
    ASSERT_TRUE(game.Running()) << Read(output);
    EXPECT_EQ(game.Kill(), SIGKILL);
  }
  const std::string text = Read(log);
  std::istringstream lines(text);
  const std::regex stamped(R"(2026-05-04 10:00:0\d\.\d{3} \[(info|warn|error)\] .+)");
  int info = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(std::regex_match(line, stamped)) << line;
    if (line.find("[info] ") != std::string::npos) ++info;
  }
  EXPECT_NE(text.find("[info] game server: embedded on 127.0.0.1:"), std::string::npos) << text;
  // ...and lines from the play itself, not only from the start.
  EXPECT_NE(text.find("[info] 离线时间为"), std::string::npos) << text;
  EXPECT_GE(info, 5) << text;
  EXPECT_TRUE(text.empty() || text.back() == '\n') << "a line was cut: " << text;
  fs::remove_all(dir);
}

}  // namespace
