// The headless player's --host-adverts option, from the command line as a player types it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct GameRun {
  int code = -1;
  std::string out;
};

GameRun Game(const std::string& args) {
  // The shell splits args into words, and 2>&1 folds the error stream into the output, so a
  // refusal printed on either stream ends up in out.
  const std::string cmd = std::string(DUMPLING_BIN) + " --headless --seed 3 --clock \"2026-05-04 10:00:00\" " + args +
                          " 2>&1";
  GameRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  // A run that did not end by a normal exit counts as -1, so it cannot pass for the 0 of a good
  // one.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

TEST(HeadlessAdverts, EveryModeRunsAndAnythingElseIsRefused) {
  for (const char* mode : {"watch", "abandon", "never"}) {
    SCOPED_TRACE(mode);
    const GameRun r = Game(std::string("--for 2s --host-adverts ") + mode);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("summary: game time 2.0 s"), std::string::npos) << r.out;
  }
  // An unknown mode and a missing value are both refused: no summary may appear, and the message
  // must name the option.
  for (const char* bad : {"--host-adverts skip", "--host-adverts"}) {
    SCOPED_TRACE(bad);
    const GameRun r = Game(bad);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out.find("summary:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--host-adverts"), std::string::npos) << r.out;
  }
}
