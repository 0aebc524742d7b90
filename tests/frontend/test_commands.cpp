// The built game as a user runs it: an off-screen screenshot, and a plain run on a machine with no
// display, which plays a short headless session and leaves a picture in the data directory.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "frontend_support.h"

namespace {

using namespace frontend_test;

// Starts the built game through a shell, collects what it prints and how it exits, and checks that
// together with the files it leaves behind. RunGame carries all the runs but one and puts its
// findings in a RunResult, whose code stays -1 when the process could not start or did not exit by
// itself. The table of refused starts prepares a fresh folder, puts its path into the arguments
// and only then runs the game. The privacy test instead keeps one game alive on an open script
// pipe while a second one tries the same directory.
struct RunResult {
  int code = -1;
  std::string out;
};

// `env` goes before the command ("env -u DISPLAY").
RunResult RunGame(const std::string& args, const std::string& env = {}) {
  const std::string cmd = env + " " + std::string(DUMPLING_BIN) + " " + args + " 2>/dev/null";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Width and height of a PNG, or 0 x 0 when it does not load.
SDL_Point PngSize(const std::string& path) {
  SDL_Surface* s = IMG_Load(path.c_str());
  if (s == nullptr) return {0, 0};
  // The size is copied out first, as the surface is gone after the next line.
  const SDL_Point size{s->w, s->h};
  SDL_FreeSurface(s);
  return size;
}

// The summary shows that the 30 seconds of game time were played before the picture was taken. The
// size is checked twice, in the printed line and in the PNG itself.
TEST(Commands, ScreenshotRendersTheGameAfterTheGivenTime) {
  TempDir dir("shot");
  const std::string file = dir.File("floor.png");
  const RunResult r = RunGame("--screenshot " + file + " --after 30s --seed 7 --clock \"2026-05-04 10:00:00\" --bot collect");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("summary: game time 30.0 s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("screenshot: " + file + " (450 x 800)"), std::string::npos) << r.out;
  const SDL_Point size = PngSize(file);
  EXPECT_EQ(size.x, 450);
  EXPECT_EQ(size.y, 800);

  // A given --size replaces the default 450 x 800. A size without a height is a command line error
  // and exits with 2.
  const std::string big = dir.File("big.png");
  ASSERT_EQ(RunGame("--screenshot " + big + " --size 720x1280").code, 0);
  EXPECT_EQ(PngSize(big).x, 720);
  EXPECT_EQ(RunGame("--screenshot " + big + " --size 12").code, 2);
}

// The display variables are taken out of the game's environment, so the test takes the same path
// on a desktop machine. No length is given, so the 60.0 s in the summary is the session's default.
TEST(Commands, WithoutADisplayTheGamePlaysHeadlessAndLeavesAPicture) {
  TempDir dir("nodisplay");
  const RunResult run = RunGame("--data-dir " + dir.Path() + " --seed 7 --clock \"2026-05-04 10:00:00\"",
                            "env -u DISPLAY -u WAYLAND_DISPLAY");
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("no display"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("summary: game time 60.0 s"), std::string::npos) << run.out;
  EXPECT_EQ(PngSize(dir.File("screenshot-001.png")).x, 450) << run.out;
}

}  // namespace
