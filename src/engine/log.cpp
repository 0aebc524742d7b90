#include "engine/log.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace engine {
namespace {

struct LogState {
  LogLevel echo = LogLevel::Error;
  bool capturing = false;
  std::vector<LogLine> captured;
  std::ofstream file;
};

LogState& State() {
  static LogState state;
  return state;
}

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warn(std::string_view text) { Write(LogLevel::Warn, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  if (s.capturing) s.captured.push_back({level, std::string(text)});
  if (level >= s.echo) {
    std::cerr << '[' << LevelName(level) << "] " << text << '\n';
  }
  if (s.file.is_open()) {
    s.file << '[' << LevelName(level) << "] " << text << '\n';
    if (level == LogLevel::Error) s.file.flush();
  }
}

void Log::SetEchoLevel(LogLevel level) { State().echo = level; }

void Log::OpenFile(const std::string& path) {
  LogState& s = State();
  if (s.file.is_open()) s.file.close();
  if (!path.empty()) s.file.open(path, std::ios::app);
}

void Log::StartCapture() { State().capturing = true; }
void Log::StopCapture() { State().capturing = false; }
const std::vector<LogLine>& Log::Captured() { return State().captured; }
void Log::ClearCaptured() { State().captured.clear(); }

std::vector<std::string> Log::CapturedErrors() {
  std::vector<std::string> out;
  for (const LogLine& l : State().captured)
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

bool Log::Contains(std::string_view fragment, LogLevel level) {
  for (const LogLine& l : State().captured)
    if (l.level >= level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace engine
