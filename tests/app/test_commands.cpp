// The built game as a user runs it: an off-screen screenshot, and a plain run on a machine with no
// display, which plays a short headless session and leaves a picture in the data directory.
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "frontend_support.h"
#include "support/run.h"

namespace {

using namespace frontend_test;

using test_support::RunResult;
using test_support::Args;
using test_support::operator+;

enum class Display { Inherited, None };

// `Display::None`: as on a machine without one, whatever the test's own desktop has. `errors`:
// stderr is read too.
RunResult RunGame(const Args& args, Display display = Display::Inherited, bool errors = false) {
  test_support::RunOptions o;
  if (display == Display::None) o.unset = {"DISPLAY", "WAYLAND_DISPLAY"};
  o.errorsIntoOutput = errors;
  return test_support::Run(DUMPLING_BIN, args, o);
}

// Width and height of a PNG, or 0 x 0 when it does not load.
SDL_Point PngSize(const std::string& path) {
  SDL_Surface* s = IMG_Load(path.c_str());
  if (s == nullptr) return {0, 0};
  const SDL_Point size{s->w, s->h};
  SDL_FreeSurface(s);
  return size;
}

TEST(Commands, ScreenshotRendersTheGameAfterTheGivenTime) {
  TempDir dir("shot");
  const std::string file = dir.File("floor.png");
  const RunResult r = RunGame({"--screenshot", file, "--after", "30s", "--seed", "7", "--clock", "2026-05-04 10:00:00", "--bot", "collect"});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("summary: game time 30.0 s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("screenshot: " + file + " (450 x 800)"), std::string::npos) << r.out;
  const SDL_Point size = PngSize(file);
  EXPECT_EQ(size.x, 450);
  EXPECT_EQ(size.y, 800);

  const std::string big = dir.File("big.png");
  ASSERT_EQ(RunGame({"--screenshot", big, "--size", "720x1280"}).code, 0);
  EXPECT_EQ(PngSize(big).x, 720);
  EXPECT_EQ(RunGame({"--screenshot", big, "--size", "12"}).code, 2);
}

TEST(Commands, WithoutADisplayTheGamePlaysHeadlessAndLeavesAPicture) {
  TempDir dir("nodisplay");
  const RunResult run = RunGame({"--data-dir", dir.Path(), "--seed", "7", "--clock", "2026-05-04 10:00:00"}, Display::None);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("no display"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("summary: game time 60.0 s"), std::string::npos) << run.out;
  EXPECT_EQ(PngSize(dir.File("screenshot-001.png")).x, 450) << run.out;
}

// --- what stops the start ------------------------------------------------------------------------

// A game that started with one of these would play on and lose or mix up the record, or run
// nothing while saying all went well: each is refused before the first frame.
struct StartCase {
  const char* name;
  Args args;  // "{dir}" is a fresh folder
  std::function<int(const TempDir&)> setup;  // returns a descriptor to close after the run, or -1
  int code;
  const char* says;
  const char* never;  // a setting's value that must not be shown
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

Args Fill(Args args, const TempDir& dir) {
  const std::string from = "{dir}";
  for (std::string& text : args)
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), dir.Path());
  return args;
}

TEST(Commands, ABadSetupOrCommandLineStopsTheStart) {
  const auto none = [](const TempDir&) { return -1; };
  const auto settings = [](std::string json) {
    return [json](const TempDir& d) {
      Write(d.File("settings.json"), json);
      return -1;
    };
  };
  const auto assets = [](bool withSettings, bool withConfig) {
    return [=](const TempDir& d) {
      fs::create_directories(d.File("assets"));
      if (withSettings) Write(d.File("assets/settings.json"), R"({"text_key": "0123456789abcdef"})");
      if (withConfig) fs::create_directories(d.File("assets/Config"));
      return -1;
    };
  };
  const auto script = [](std::string text) {
    return [text](const TempDir& d) {
      Write(d.File("script.txt"), text);
      return -1;
    };
  };
  const Args headless = {"--headless", "--seed", "7", "--for", "1s"};
  const std::vector<StartCase> cases = {
      {"a save key set short", headless + Args{"--set", "save_key=SECRET4711"}, none, 1,
       "the setting save_key must be exactly 32 characters", "SECRET4711"},
      {"a save key that is a short number", headless + Args{"--data-dir", "{dir}"}, settings(R"({"save_key": 4711471147})"), 1,
       "the setting save_key must be exactly 32 characters", "4711471147"},
      {"a save key that is a 33-digit number", headless + Args{"--data-dir", "{dir}"},
       settings(R"({"save_key": 813114462680944871505371525420351})"), 1, "save_key must be exactly 32", "81311"},
      {"a save key that is a 32-digit number", headless + Args{"--data-dir", "{dir}"},
       settings(R"({"save_key": 81311446268094487150537152542035})"), 0, "summary: game time 1.0 s", "81311"},
      {"a text key set short", headless + Args{"--set", "text_key=SECRET4711"}, none, 1,
       "the setting text_key must be exactly 16 characters", "SECRET4711"},
      {"assets without a save key", headless + Args{"--assets", "{dir}/assets"}, assets(true, true), 1,
       "the setting save_key is missing", nullptr},
      {"the window too", Args{"--data-dir", "{dir}", "--set", "save_key=SECRET4711"}, none, 1, "save_key must be exactly 32",
       "SECRET4711"},
      {"a mistyped assets folder", headless + Args{"--assets", "{dir}/asets"}, none, 2, "assets folder", nullptr},
      {"assets without settings.json", headless + Args{"--assets", "{dir}/assets"}, assets(false, true), 2,
       "has no settings.json", nullptr},
      {"assets without Config", headless + Args{"--assets", "{dir}/assets"}, assets(true, false), 2, "has no Config folder",
       nullptr},
      {"a second game on the data directory", headless + Args{"--data-dir", "{dir}"},
       [](const TempDir& d) {
         const int fd = ::open(d.File("dumpling.lock").c_str(), O_RDWR | O_CREAT, 0600);
         EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
         return fd;
       },
       1, "another game is already running on the data directory", nullptr},
      {"an empty data directory", headless + Args{"--data-dir", ""}, none, 2, "--data-dir wants a folder", nullptr},
      {"--for beyond a week", Args{"--headless", "--for", "1e300"}, none, 2, "at most 168h", nullptr},
      {"--for just past a week", Args{"--headless", "--for", "169h"}, none, 2, "at most 168h", nullptr},
      {"--after beyond a week", Args{"--screenshot", "{dir}/x.png", "--after", "1e300"}, none, 2, "at most 168h", nullptr},
      {"a folder as the script", Args{"--headless", "--script", "{dir}"}, none, 2, "--script wants a file", nullptr},
      {"wait beyond a week", Args{"--headless", "--script", "{dir}/script.txt"}, script("wait 1e300s\n"), 2, "at most 168h",
       nullptr},
      {"frames beyond a week", Args{"--headless", "--script", "{dir}/script.txt"}, script("frames 99999999999999\n"), 2,
       "frames wants a count of at most", nullptr},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("start");
    const int held = c.setup(dir);
    const RunResult r = RunGame(Fill(c.args, dir), Display::None, true);
    if (held >= 0) ::close(held);
    EXPECT_EQ(r.code, c.code) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    if (c.code != 0) {
      const bool noFrame = r.out.find("summary:") == std::string::npos || r.out.find(", frames 0,") != std::string::npos;
      EXPECT_TRUE(noFrame) << "a frame ran: " << r.out;
    }
    if (c.never) {
      EXPECT_EQ(r.out.find(c.never), std::string::npos) << r.out;
      std::ifstream log(dir.File("dumpling.log"));
      std::string logged;
      for (std::string line; std::getline(log, line);) logged += line + "\n";
      EXPECT_EQ(logged.find(c.never), std::string::npos) << logged;
    }
  }
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The data directory holds the record and the keys: only its owner reads it, and one game at a
// time writes it.
TEST(Commands, TheDataDirectoryIsPrivateAndHeldByOneGame) {
  TempDir parent("private");
  const std::string data = parent.File("new/data");
  const std::string out = parent.File("first.txt");
  // The first game waits on its script, so its store stays open while we look.
  test_support::Child::Options piped;
  piped.output = out;
  piped.errorsIntoOutput = true;
  piped.pipedInput = true;
  test_support::Child first(DUMPLING_BIN, {"--headless", "--seed", "7", "--data-dir", data, "--script", "-"}, piped);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.Send("wait 1s\n"));
  const std::vector<std::string> files = {"prefs.db", "prefs.db-wal", "prefs.db-shm", "dumpling.log", "dumpling.lock"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto allThere = [&] {
    for (const auto& f : files)
      if (!fs::exists(data + "/" + f)) return false;
    return true;
  };
  while (!allThere() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(allThere());
  EXPECT_EQ(Mode(parent.File("new")), 0700u);
  EXPECT_EQ(Mode(data), 0700u);
  for (const auto& f : files) EXPECT_EQ(Mode(data + "/" + f), 0600u) << f;

  const RunResult second = RunGame({"--headless", "--for", "1s", "--data-dir", data}, Display::Inherited, true);
  EXPECT_EQ(second.code, 1) << second.out;
  EXPECT_NE(second.out.find("another game is already running"), std::string::npos) << second.out;
  first.CloseInput();
  EXPECT_EQ(first.Wait().code, 0);

  // Files an older version left open to others are narrowed; screenshots are written private.
  fs::permissions(data + "/dumpling.log", fs::perms(0644));
  Write(data + "/settings.json", "{}");
  fs::permissions(data + "/settings.json", fs::perms(0644));
  const RunResult plain = RunGame({"--data-dir", data, "--seed", "7"}, Display::None);
  ASSERT_EQ(plain.code, 0) << plain.out;
  for (const char* f : {"dumpling.log", "settings.json", "screenshot-001.png"})
    EXPECT_EQ(Mode(data + "/" + f), 0600u) << f;
}

TEST(Commands, TheLogSizeIsASetting) {
  TempDir dir("logcap");
  for (int run = 0; run < 3; ++run)
    ASSERT_EQ(RunGame({"--headless", "--seed", "7", "--for", "2s", "--data-dir", dir.Path(), "--set", "log.max_bytes=120"}).code, 0);
  // Lines are kept whole, so the cap is above the longest line of a start (the region answer's).
  ASSERT_TRUE(fs::exists(dir.File("dumpling.log.1")));
  EXPECT_LE(fs::file_size(dir.File("dumpling.log")), 120u);
  EXPECT_LE(fs::file_size(dir.File("dumpling.log.1")), 120u);
}

}  // namespace
