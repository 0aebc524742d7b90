/*
 * Sends log lines to stderr and an optional file, folding repeats so that a line logged every
 * frame does not flood either. All state sits in one LogState. Write stores the line for the
 * capture first, then releases watched lines whose second is over, and either counts the new line
 * as a held copy or passes it to Out and starts watching it. Out does the writing and rotates the
 * file when the next line would pass the limit.
 */
#include "engine/log.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/clock.h"

namespace engine {
namespace {

// How long a written line holds back its copies, and how many different lines are watched at once.
constexpr int64_t kFoldTicks = kTicksPerSecond;
constexpr size_t kFoldWatched = 32;

struct Recent {
  LogLevel level;
  std::string text;
  int64_t written;  // clock ticks when the line was last written out
  int64_t held = 0;
};

struct LogState {
  LogLevel echo = LogLevel::Error;
  bool capturing = false;
  std::vector<LogLine> captured;
  std::ofstream file;
  std::string path;
  int64_t fileBytes = 0;
  int64_t fileLimit = Log::kDefaultFileLimit;
  std::deque<Recent> recent;  // oldest first

  // The body runs before the members are destroyed, so the file is still open for the last counts.
  ~LogState() { Release(recent.size()); }

  void Out(LogLevel level, const std::string& line);
  void Release(size_t n);
  void Rotate();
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

void LogState::Out(LogLevel level, const std::string& line) {
  const std::string text = std::string("[") + LevelName(level) + "] " + line + '\n';
  if (level >= echo) std::cerr << text;
  if (!file.is_open()) return;
  // With a limit of 100 and 90 bytes written, a 10-byte line still fits and an 11-byte one rotates
  // first. An empty file never rotates, so a line longer than the limit is written whole.
  if (fileLimit > 0 && fileBytes > 0 && fileBytes + static_cast<int64_t>(text.size()) > fileLimit) Rotate();
  if (!file.is_open()) return;
  file << text;
  fileBytes += static_cast<int64_t>(text.size());
  if (level == LogLevel::Error) file.flush();
}

// Tells the counts of the `n` oldest watched lines and stops watching them.
void LogState::Release(size_t n) {
  for (; n > 0 && !recent.empty(); --n) {
    const Recent r = std::move(recent.front());
    recent.pop_front();
    if (r.held > 0)
      Out(r.level, r.text + " (repeated " + std::to_string(r.held) + (r.held == 1 ? " more time" : " more times") +
                       " within a second)");
  }
}

// The log is the one place nothing may be reported from, so a file that cannot be moved aside is
// simply started over: the cap holds either way.
void LogState::Rotate() {
  file.close();
  std::error_code ec;
  std::filesystem::rename(path, path + ".1", ec);
  file.open(path, ec ? std::ios::trunc : std::ios::app);
  fileBytes = 0;
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warn(std::string_view text) { Write(LogLevel::Warn, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  if (s.capturing) s.captured.push_back({level, std::string(text)});
  if (level < s.echo && !s.file.is_open()) return;

  const int64_t now = Clock::Now().Ticks();
  // A clock set back counts as the second being over.
  auto over = [now](const Recent& r) { return now < r.written || now - r.written >= kFoldTicks; };
  size_t expired = 0;
  while (expired < s.recent.size() && over(s.recent[expired])) ++expired;
  // Released before the new line goes out, so a count precedes whatever is logged after it.
  s.Release(expired);
  for (Recent& r : s.recent) {
    // The scan above stops at the first line still in its second. After the clock is set back from
    // 9 to 7, a line written at 5 can shield one written at 9, so over is tested again here.
    if (r.level == level && r.text == text && !over(r)) {
      // The written time stays as it was, so a steady repeat comes out again once its second is
      // over.
      ++r.held;
      return;
    }
  }
  // A full list gives up its oldest line early; the next copy of that one is written in full.
  if (s.recent.size() >= kFoldWatched) s.Release(1);
  s.Out(level, std::string(text));
  s.recent.push_back({level, std::string(text), now});
}

void Log::SetEchoLevel(LogLevel level) { State().echo = level; }

void Log::OpenFile(const std::string& path) {
  LogState& s = State();
  // Held counts belong to the old file, so they go out before it closes.
  s.Release(s.recent.size());
  if (s.file.is_open()) s.file.close();
  s.path = path;
  s.fileBytes = 0;
  if (path.empty()) return;
  s.file.open(path, std::ios::app);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Appending continues an existing file, so its present size counts towards the limit.
  if (!ec) s.fileBytes = static_cast<int64_t>(size);
}

void Log::SetFileLimit(int64_t bytes) { State().fileLimit = bytes < 0 ? 0 : bytes; }

void Log::Flush() {
  LogState& s = State();
  s.Release(s.recent.size());
  if (s.file.is_open()) s.file.flush();
}

void Log::StartCapture() { State().capturing = true; }
void Log::StopCapture() { State().capturing = false; }
// This refers to the live list, which later captured lines and ClearCaptured change.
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
