// The real window on a private X server (Xvfb): a click or a touch in window coordinates reaches the
// widget at that canvas point, Escape goes to the back hook (by default: the view on top closes),
// F12 leaves a screenshot in the data directory, and typing reaches the input field that was tapped.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/game_session.h"
#include "app/desktop/window.h"
#include "core/media/mask.h"
#include "engine/engine.h"
#include "engine/host.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/widgets.h"
#include "frontend_support.h"
#include "support/require.h"
#include "support/run.h"
#include "ui/views/ui_base.h"
#include "ui/views/ui_manager.h"

namespace {

using namespace frontend_test;

// An X server of our own for the length of a test, so the test neither needs nor disturbs a
// desktop.
class Xvfb {
 public:
  Xvfb() {
    if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
    _installed = true;
    // A display number nobody holds: another server's socket must not be mistaken for ours.
    _display = 40 + static_cast<int>(::getpid() % 400);
    while (std::filesystem::exists("/tmp/.X" + std::to_string(_display) + "-lock") ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(_display)))
      ++_display;
    // The server dies with the test, whatever way the test ends, and keeps off its output.
    test_support::Child::Options quiet;
    quiet.parentDeathSignal = SIGTERM;
    _server = std::make_unique<test_support::Child>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{Numbered(":", _display), "-screen", "0", "800x1000x24", "-nolisten", "tcp"}, quiet);
    if (!_server->Started()) return;
    // A busy machine (a parallel test run on two cores) can take many seconds to bring it up; a
    // server that exits is not coming.
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(_display);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < giveUp && _server->Running())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    _ready = std::filesystem::exists(socket);
  }
  // Ended the way that lets it take its lock file and socket away.
  ~Xvfb() {
    if (_server && _server->Signal(SIGTERM)) _server->Wait(std::chrono::seconds(30));
  }
  bool Installed() const { return _installed; }
  bool Ready() const { return _ready; }
  std::string Display() const { return Numbered(":", _display); }

 private:
  std::unique_ptr<test_support::Child> _server;
  int _display = 0;
  bool _installed = false;
  bool _ready = false;
};

// One server for the whole test program: SDL keeps its video (and so its X connection) until the
// process ends, so every window of the run must open on the same display.
Xvfb& SharedXvfb() {
  static Xvfb server;
  return server;
}

Uint32 PushQuit(Uint32, void*) {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  return 0;
}

void PushClick(int x, int y, Uint32 which = 0) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
}

// A finger at a fraction of the window's width and height.
void PushTouch(float x, float y) {
  for (Uint32 type : {SDL_FINGERDOWN, SDL_FINGERUP}) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
}

void PushKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
}

// What a player types once the field has the keyboard: three characters through the IME, one
// taken back, Enter.
Uint32 PushTyping(Uint32, void*) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  SDL_strlcpy(e.text.text, "饺子馆", sizeof e.text.text);
  SDL_PushEvent(&e);
  PushKey(SDLK_BACKSPACE);
  PushKey(SDLK_RETURN);
  return 0;
}

TEST(Window, ClicksKeysAndScreenshotsGoThroughTheRealWindow) {
  Xvfb& x = SharedXvfb();
  if (!x.Installed()) GTEST_SKIP() << "no Xvfb (the xvfb package) to open a window on";
  ASSERT_TRUE(x.Ready()) << "Xvfb is installed but did not come up within a minute";
  setenv("DISPLAY", x.Display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir("window");
  {
    DesktopWindow window({dir.Path()});
    ASSERT_TRUE(window.Open());
    int backs = 0;
    window.onBack = [&] { ++backs; };
    engine::NullHost host;
    GameSession session(dir.Path(), &host);
    ASSERT_TRUE(session.Start(true));

    // A button on top of everything, 100 units square, a quarter of the canvas right of centre.
    engine::Node* probe = session.GetEngine()->CreateNode("probe");
    probe->SetSize({100, 100});
    probe->SetLocalPosition({180, 0});
    int taps = 0;
    probe->AddComponent<engine::Button>()->AddListener([&] { ++taps; });
    engine::Node* name = session.GetEngine()->CreateNode("name");
    name->SetSize({200, 60});
    name->SetLocalPosition({-180, 0});
    std::string typed = "none";
    name->AddComponent<engine::InputField>()->onEndEdit.AddListener([&](const std::string& t) { typed = t; });

    // The 450 x 800 window shows the canvas at 0.625: canvas (180, 0) is window (337, 400).
    PushClick(337, 400);
    PushClick(225, 400);  // the middle of the canvas: not the probe
    PushTouch(337.0f / 450.0f, 0.5f);
    PushClick(337, 400, SDL_TOUCH_MOUSEID);  // SDL's mouse copy of that touch: not a second tap
    PushKey(SDLK_ESCAPE);
    PushKey(SDLK_F12);
    PushClick(112, 400);  // the field, canvas (-180, 0)
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    SDL_AddTimer(300, &PushTyping, nullptr);
    SDL_AddTimer(700, &PushQuit, nullptr);
    EXPECT_EQ(window.Run(session), 0);
    SDL_QuitSubSystem(SDL_INIT_TIMER);

    EXPECT_EQ(taps, 2);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(typed, "饺子");
  }
  SDL_Surface* shot = IMG_Load(dir.File("screenshot-001.png").c_str());
  ASSERT_NE(shot, nullptr) << "F12 left no screenshot";
  EXPECT_EQ(shot->w, 450);
  EXPECT_EQ(shot->h, 800);
  SDL_FreeSurface(shot);
  unsetenv("DISPLAY");
}

int BackKeyLines(const char* what) {
  int n = 0;
  for (const engine::LogLine& line : engine::Log::Captured()) n += line.text.find(what) != std::string::npos ? 1 : 0;
  return n;
}

std::string TopView() {
  const UIBase* top = UIManager::Instance()->CurrentUI();
  return top != nullptr ? top->node()->Name() : std::string("none");
}

// With no back hook of its own, Escape closes the view on top, one per press, and says so only
// when none is open.
TEST(Window, EscapeClosesTheViewOnTop) {
  Xvfb& x = SharedXvfb();
  if (!x.Installed()) GTEST_SKIP() << "no Xvfb (the xvfb package) to open a window on";
  ASSERT_TRUE(x.Ready()) << "Xvfb is installed but did not come up within a minute";
  setenv("DISPLAY", x.Display().c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  TempDir dir("window-back");
  engine::LogCapture log;
  {
    DesktopWindow window({dir.Path()});
    ASSERT_TRUE(window.Open());
    engine::NullHost host;
    GameSession session(dir.Path(), &host);
    ASSERT_TRUE(session.Start(true));
    ASSERT_EQ(session.RunStartFlow(1.0f / 60), GameSession::StartOutcome::MainScene);
    UIManager* ui = UIManager::Instance();
    ASSERT_NE(ui, nullptr);
    ui->ShowUI("ui_usercenter", {});
    ui->ShowUI("ui_publicity", {});
    ASSERT_EQ(TopView(), "ui_publicity");
    PushKey(SDLK_ESCAPE);
    PushKey(SDLK_ESCAPE);
    PushKey(SDLK_ESCAPE);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
    SDL_AddTimer(300, &PushQuit, nullptr);
    EXPECT_EQ(window.Run(session), 0);
    SDL_QuitSubSystem(SDL_INIT_TIMER);
    EXPECT_EQ(TopView(), "none");
    EXPECT_FALSE(ui->ShowingUI());
    EXPECT_EQ(BackKeyLines("no view is open"), 1) << "only the third press found nothing to close";
  }
  unsetenv("DISPLAY");
}

}  // namespace

// The back key's own rule, without a window: the view stack from the top down, and nothing while
// the input mask holds the game for an advert.
TEST(BackKey, ClosesTheTopViewUnlessTheMaskIsUp) {
  TempDir dir("back-key");
  engine::LogCapture log;
  engine::NullHost host;
  GameSession session(dir.Path(), &host);
  ASSERT_TRUE(session.Start(true));
  ASSERT_EQ(session.RunStartFlow(1.0f / 60), GameSession::StartOutcome::MainScene);
  UIManager* ui = UIManager::Instance();
  Mask* mask = Mask::Instance();
  ASSERT_NE(ui, nullptr);
  ASSERT_NE(mask, nullptr);
  ui->ShowUI("ui_usercenter", {});
  ui->ShowUI("ui_publicity", {});

  mask->ShowMask();
  DesktopWindow::DefaultBackHandler();
  EXPECT_EQ(TopView(), "ui_publicity") << "held under the mask";
  EXPECT_EQ(BackKeyLines("held while the input mask is up"), 1);
  mask->HideMask();

  DesktopWindow::DefaultBackHandler();
  EXPECT_EQ(TopView(), "ui_usercenter");
  DesktopWindow::DefaultBackHandler();
  EXPECT_EQ(TopView(), "none");
  EXPECT_EQ(BackKeyLines("no view is open"), 0);
  DesktopWindow::DefaultBackHandler();
  EXPECT_EQ(BackKeyLines("no view is open"), 1);
}
