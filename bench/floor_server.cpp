// floor_server: the transport's floor on its own, for a balancer in front (bench/balanced_load.sh
// --floor) or any client: the shipped settings' listener answering every request with a constant.
//
//   floor_server [--listen HOST:PORT] [--plain] [--set KEY=VALUE]...
//
// Prints "listening PORT" once it listens (PORT 0 in --listen: any free port), then serves until
// SIGINT or SIGTERM. --plain serves with the library's own server, a thread per connection.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "floor_server.h"
#include "engine/settings.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  bool plain = false;
  std::string listen = "127.0.0.1:0";
  std::vector<std::pair<std::string, std::string>> settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--plain") {
      plain = true;
    } else if ((arg == "--listen" || arg == "--set") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--listen") {
        listen = value;
        continue;
      }
      const size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "floor_server: --set wants KEY=VALUE\n");
        return 2;
      }
      settings.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else {
      std::fprintf(stderr, "usage: floor_server [--listen HOST:PORT] [--plain] [--set KEY=VALUE]...\n");
      return 2;
    }
  }
  const auto dir = std::filesystem::temp_directory_path() / ("dumpling-floor-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  engine::Settings::Load(dir.string());
  for (const auto& [key, value] : settings) engine::Settings::Set(key, value);
  ServerOptions options = ServerOptions::FromSettings();
  if (!options.SetListen(listen)) {
    std::fprintf(stderr, "floor_server: --listen wants HOST:PORT\n");
    return 2;
  }
  std::filesystem::remove_all(dir);
  ::signal(SIGINT, OnSignal);
  ::signal(SIGTERM, OnSignal);
  FloorServer floor;
  const int port = floor.Start(options, plain);
  if (port == 0) {
    std::fprintf(stderr, "floor_server: cannot listen on %s\n", listen.c_str());
    return 1;
  }
  std::printf("listening %d\n", port);
  std::fflush(stdout);
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  floor.Stop();
  return 0;
}
