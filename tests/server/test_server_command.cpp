// The built dumpling-server as someone starts it from the command line.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;

// Starts the built server as a child process and judges it from outside, by its exit code, its
// output and its answers over HTTP. Starts that must fail go through RunServer, which returns only
// once the process has ended; the server that keeps running is forked by hand, so that the test
// can talk to it and then stop it.
struct RunResult {
  int code = -1;
  std::string out;
};

RunResult RunServer(const std::string& args) {
  RunResult r;
  // The arguments pass through a shell, so a caller has to quote its special characters. Standard
  // error joins the output, so messages on either stream are found in out.
  FILE* p = popen((std::string(DUMPLING_SERVER_BIN) + " " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // A process killed by a signal gives -1, so a crash is not mistaken for the exit codes 1 or 2.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(ServerCommand, BadArgumentsAreRefusedWithTheUsage) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-server-cmd-" + std::to_string(::getpid()));
  for (const std::string& args : {std::string("--listen nowhere"), std::string("--bogus 1"), std::string("--db")}) {
    SCOPED_TRACE(args);
    const RunResult r = RunServer(args + " --data-dir " + dir.string());
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
  }
  const RunResult db = RunServer("--listen 127.0.0.1:0 --db mysql://x --data-dir " + dir.string());
  // The arguments are well formed but the database cannot be used, which ends with 1 rather than
  // the 2 of a usage error.
  EXPECT_EQ(db.code, 1) << db.out;
  EXPECT_EQ(db.out.find("mysql://x"), std::string::npos) << "a database address may hold a password";
  fs::remove_all(dir);
}

// A database that cannot be had at start is one clear line and a failed exit, and the line never
// holds the address or its password (libpq's own messages may quote what they could not read).
TEST(ServerCommand, APostgresDatabaseThatCannotBeHadEndsTheStart) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-server-pg-" + std::to_string(::getpid()));
  // This folder is never created. libpq takes a host that begins with a slash as a socket
  // directory, so the connection fails without any network.
  const std::string socketDir = (dir / "no-cluster-here").string();
  const struct {
    std::string address;
    const char* says;
  } cases[] = {
      {"postgresql://dumpling:hunter2-secret@/game?host=" + socketDir, "cannot connect to the PostgreSQL database"},
      {"postgresql://dumpling:hunter2%zzsecret@/game?host=" + socketDir, "does not parse"},
      {"postgresql://dumpling:hunter2-secret@/game?host=" + socketDir + "&sslmode=sometimes", "invalid sslmode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    // Without the single quotes the shell would act on the & in the address.
    const RunResult r = RunServer("--listen 127.0.0.1:0 --db '" + c.address + "' --data-dir " + dir.string());
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("postgresql://"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("listening"), std::string::npos) << r.out;
  }
  fs::remove_all(dir);
}

TEST(ServerCommand, ItNamesItsPortAnswersAndStopsOnTerm) {
  const fs::path dir = fs::temp_directory_path() / ("dumpling-server-run-" + std::to_string(::getpid()));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    const std::string d = dir.string();
    execl(DUMPLING_SERVER_BIN, DUMPLING_SERVER_BIN, "--listen", "127.0.0.1:0", "--data-dir", d.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the forked copy from running the test program's own
    // exit handlers.
    _exit(127);
  }
  // With the parent's write end closed, a server that dies early ends the read below instead of
  // leaving it waiting.
  close(out[1]);
  std::string first;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') first.push_back(c);
  const auto line = nlohmann::json::parse(first, nullptr, false);
  ASSERT_TRUE(line.is_object() && line.contains("port")) << first;
  httplib::Client client("127.0.0.1", line["port"].get<int>());
  const auto r = client.Get("/json/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // Closed only after the server has ended, so that a log line written while it stops does not hit
  // a broken pipe.
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(fs::exists(dir / "server.db"));
  fs::remove_all(dir);
}

}  // namespace
