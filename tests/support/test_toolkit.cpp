// The tests' own toolkit, since every test that runs a program or keeps files leans on it: a runner
// that passed arguments through a shell, lost an exit code or hung on a child that never ends
// would make other tests pass for the wrong reason, or hold the whole run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::Args;
using test_support::RunOptions;
using test_support::RunResult;

RunResult Shell(const std::string& script, const Args& args = {}, const RunOptions& o = {}) {
  // The word after the script becomes the shell's $0, so the caller's arguments start at $1 and
  // "$@" holds exactly those.
  Args all = {"-c", script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  return test_support::Run("/bin/sh", all, o);
}

TEST(Run, ArgumentsArriveAsGivenWithNothingInterpreted) {
  // printf repeats its format for each argument, so every one ends in a bar and the empty one
  // shows up as two bars in a row.
  const RunResult r = Shell("printf '%s|' \"$@\"", {"two words", "", "'quoted'", "$HOME", "a;b", "*"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "two words||'quoted'|$HOME|a;b|*|");
}

TEST(Run, HowItEndedAndWhatItWroteWhere) {
  struct Case {
    const char* what;
    std::string script;
    bool merged;
    // A child ended by a signal is expected to have code -1 and the signal's number; one that
    // exited by itself has signal 0.
    int code, signal;
    std::string out, err;
  };
  const Case cases[] = {
      {"an exit code and two streams", "echo out; echo err >&2; exit 3", false, 3, 0, "out\n", "err\n"},
      {"the streams merged, in the order written", "echo 1; echo 2 >&2; echo 3", true, 0, 0, "1\n2\n3\n", ""},
      {"a signal", "echo before; kill -TERM $$", false, -1, SIGTERM, "before\n", ""},
      {"a program that is not there", "exec /no/such/program", false, 127, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.errorsIntoOutput = c.merged;
    const RunResult r = Shell(c.script, {}, o);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, c.out);
    // With 127 the shell writes its own message to the error stream, and the wording differs
    // between shells, so it is not compared.
    if (c.code != 127) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  // Above, the shell made the 127; here no shell is between, and the runner itself has to report a
  // missing program the same way.
  EXPECT_EQ(test_support::Run("no-such-program-on-the-path", {}).code, 127);
}

// More than a pipe holds both ways, so a runner that wrote all the input before reading would
// wait for ever on a child waiting for it.
TEST(Run, InputAndOutputLargerThanAPipeFlowTogether) {
  RunOptions o;
  // About 469 kB in all, against the 64 kB a Linux pipe holds by default.
  for (int i = 0; i < 20000; ++i) o.input += "line " + std::to_string(i) + " of the input\n";
  const RunResult r = test_support::Run("/bin/cat", {}, o);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, o.input);
  EXPECT_EQ(test_support::Run("/bin/cat", {}).out, "") << "no input: the child reads an end at once";
}

TEST(Run, TheEnvironmentAndFolderAreTheChildsAlone) {
  ::setenv("DUMPLING_TOOLKIT_LEFT_OUT", "ours", 1);
  RunOptions o;
  o.env = {{"DUMPLING_TOOLKIT_ADDED", "added"}, {"HOME", "/elsewhere"}};
  // The variable was set in this process first, so there is something to leave out. In the script,
  // ${NAME-unset} prints "unset" only when the variable is missing; one that was merely emptied
  // would print nothing and fail the comparison.
  o.unset = {"DUMPLING_TOOLKIT_LEFT_OUT"};
  o.cwd = "/";
  const RunResult r = Shell("echo \"$DUMPLING_TOOLKIT_ADDED:$HOME:${DUMPLING_TOOLKIT_LEFT_OUT-unset}:$(pwd)\"", {}, o);
  ::unsetenv("DUMPLING_TOOLKIT_LEFT_OUT");
  EXPECT_EQ(r.out, "added:/elsewhere:unset:/\n");
  EXPECT_EQ(std::getenv("DUMPLING_TOOLKIT_ADDED"), nullptr) << "the test's own environment changed";
}

// Not running: no such process, or one that has ended and waits to be reaped (by whichever process
// took it over, which may be slow to).
bool Gone(pid_t pid) {
  // Up to 200 looks 10 ms apart, so about two seconds before the process counts as still running.
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    // The name in brackets may itself hold spaces or brackets, so the search is for the last one.
    // The state letter is two places on: in "123 (sleep) Z" the bracket is at 10 and the Z at 12.
    // Z is a zombie, X a dead process.
    const size_t end = text.rfind(')');
    if (end != std::string::npos && end + 2 < text.size() && (text[end + 2] == 'Z' || text[end + 2] == 'X')) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A child past its time is killed with what it started, however it holds its streams open.
TEST(Run, AChildPastItsTimeIsKilledWithWhatItStarted) {
  RunOptions o;
  o.timeout = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  // The background sleep inherits the shell's output stream and would hold it open for 30 seconds
  // after the shell alone was killed. Its pid is printed so that it can be looked for afterwards,
  // and the wait keeps the shell alive past the 300 ms.
  const RunResult r = Shell("sleep 30 & echo $!; wait", {}, o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.signal, SIGKILL);
  const pid_t started = static_cast<pid_t>(std::atoi(r.out.c_str()));
  // atoi gives 0 when no pid was printed, and looking for process 0 would prove nothing.
  ASSERT_GT(started, 0) << r.out;
  EXPECT_TRUE(Gone(started)) << "what the child started outlived it";
}

TEST(Child, TakesInputAndEnds) {
  const test_support::TempDir dir("toolkit-child");
  test_support::Child::Options o;
  o.output = dir / "out.txt";
  o.errorsIntoOutput = true;
  o.pipedInput = true;
  // The reply goes to the error stream, so finding it in the output also shows that the two were
  // merged. The loop runs until its input ends, so exit code 4 can come only after CloseInput.
  test_support::Child child("/bin/sh", {"-c", "while read line; do echo \"got $line\" >&2; done; exit 4"}, o);
  ASSERT_TRUE(child.Started());
  ASSERT_TRUE(child.Send("one\n"));
  EXPECT_NE(child.WaitFor("got one").find("got one"), std::string::npos) << child.Output();
  EXPECT_TRUE(child.Running());
  child.CloseInput();
  const RunResult ended = child.Wait(std::chrono::seconds(10));
  EXPECT_EQ(ended.code, 4);
  EXPECT_FALSE(child.Running());
}

TEST(Child, ASignalOrAKillEndsItAndSoDoesTheEndOfItsChild) {
  pid_t pid = 0;
  {
    test_support::Child child("/bin/sleep", {"30"}, {});
    ASSERT_TRUE(child.Started());
    pid = child.Pid();
    EXPECT_TRUE(child.Running());
  }
  EXPECT_TRUE(Gone(pid)) << "the child outlived its Child";
  test_support::Child killed("/bin/sleep", {"30"}, {});
  EXPECT_EQ(killed.Kill(), SIGKILL);
  EXPECT_FALSE(killed.Running());
  test_support::Child signalled("/bin/sleep", {"30"}, {});
  ASSERT_TRUE(signalled.Signal(SIGTERM));
  EXPECT_EQ(signalled.Wait(std::chrono::seconds(10)).signal, SIGTERM);
  test_support::Child slow("/bin/sleep", {"30"}, {});
  // A Wait that runs out of time does not leave the child behind: it kills it and reports both the
  // timeout and SIGKILL.
  const RunResult late = slow.Wait(std::chrono::milliseconds(100));
  EXPECT_TRUE(late.timedOut);
  EXPECT_EQ(late.signal, SIGKILL);
}

TEST(Words, SplitAtSpacesOnly) {
  // Neither the double space nor the one at the end makes an empty word.
  EXPECT_EQ(test_support::Words("ledger  --player p1 "), (Args{"ledger", "--player", "p1"}));
  EXPECT_EQ(test_support::Words(""), Args{});
  EXPECT_EQ(test_support::Words("'a b'"), (Args{"'a", "b'"})) << "nothing is unquoted";
}

TEST(TempDir, GoesWithEverythingInItEvenWhatCannotBeWritten) {
  fs::path kept;
  {
    const test_support::TempDir dir("toolkit");
    kept = dir.Path();
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_empty(kept));
    fs::create_directories(dir / "locked/inner");
    std::ofstream(dir / "locked/inner/file") << "x";
    // Removing inner needs write permission on locked, so for an ordinary user the destructor has
    // to give it back before remove_all can work.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const test_support::TempDir other("toolkit");
    EXPECT_NE(other.Path(), kept) << "two folders of one tag are two folders";
  }
  EXPECT_FALSE(fs::exists(kept));
}

TEST(TempDir, IsKeptWhenTheEnvironmentAsks) {
  ::setenv("DUMPLING_KEEP_TEST_DIRS", "1", 1);
  fs::path kept;
  {
    // The variable is read in the destructor, so it must stay set until this scope closes.
    const test_support::TempDir dir("toolkit-kept");
    kept = dir.Path();
    std::ofstream(dir / "file") << "x";
  }
  ::unsetenv("DUMPLING_KEEP_TEST_DIRS");
  EXPECT_TRUE(fs::exists(kept / "file"));
  // Nothing else removes a kept folder, so the test does it by hand.
  fs::remove_all(kept);
}

}  // namespace
