#include "engine/log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/clock.h"

namespace engine {
namespace {

// How long a written line holds back its copies, and how many different lines are watched at once.
constexpr int64_t kFoldTicks = kTicksPerSecond;
constexpr size_t kFoldWatched = 32;
// How long a line may wait in memory before it is in the file, and how much may wait: a game
// killed outright keeps all but its last second. Warnings and errors do not wait at all.
constexpr auto kFlushInterval = std::chrono::seconds(1);
constexpr size_t kPendingBytes = 64 * 1024;

struct Recent {
  LogLevel level;
  std::string text;
  int64_t written;  // clock ticks when the line was last written out
  int64_t held = 0;
};

struct LogState {
  std::mutex mutex;  // held by every entry point; the flusher thread takes it too
  LogLevel echo = LogLevel::Error;
  bool capturing = false;
  std::vector<LogLine> captured;
  std::ofstream file;
  std::string path;
  int64_t fileBytes = 0;  // what the file holds, pending lines included
  int64_t fileLimit = Log::kDefaultFileLimit;
  std::deque<Recent> recent;  // oldest first
  std::string pending;        // whole lines not yet handed to the file
  std::thread flusher;
  std::condition_variable wake;
  bool stopping = false;
  bool eachLine = false;  // no flusher thread could be started: every line goes out as written

  ~LogState() {
    StopFlusher();
    std::lock_guard<std::mutex> lock(mutex);
    Release(recent.size(), Clock::Now().Ticks());
    WritePending();
  }

  void Out(LogLevel level, const std::string& line, int64_t now);
  void Release(size_t n, int64_t now);
  void Rotate();
  void WritePending();
  void StartFlusher();
  void StopFlusher();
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

// "yyyy-MM-dd HH:mm:ss.fff" of the device clock, the time the game itself goes by.
std::string Stamp(int64_t ticks) {
  const int64_t ms = (ticks % kTicksPerSecond) / kTicksPerMillisecond;
  char frac[8];
  std::snprintf(frac, sizeof frac, ".%03d", static_cast<int>(ms));
  return FormatDateTime(DateTime::FromTicks(ticks)) + frac;
}

void LogState::Out(LogLevel level, const std::string& line, int64_t now) {
  const std::string text = std::string("[") + LevelName(level) + "] " + line + '\n';
  if (level >= echo) std::cerr << text;
  if (!file.is_open()) return;
  // Only the file's lines carry the time: stderr shows the lines as the game wrote them.
  const std::string stamped = Stamp(now) + ' ' + text;
  const auto size = static_cast<int64_t>(stamped.size());
  if (fileLimit > 0 && fileBytes > 0 && fileBytes + size > fileLimit) Rotate();
  if (!file.is_open()) return;
  pending += stamped;
  fileBytes += size;
  if (level >= LogLevel::Warn || eachLine || pending.size() >= kPendingBytes) WritePending();
}

void LogState::WritePending() {
  if (pending.empty()) return;
  if (file.is_open()) {
    file.write(pending.data(), static_cast<std::streamsize>(pending.size()));
    file.flush();
  }
  pending.clear();
}

// Tells the counts of the `n` oldest watched lines and stops watching them.
void LogState::Release(size_t n, int64_t now) {
  for (; n > 0 && !recent.empty(); --n) {
    const Recent r = std::move(recent.front());
    recent.pop_front();
    if (r.held > 0)
      Out(r.level,
          r.text + " (repeated " + std::to_string(r.held) + (r.held == 1 ? " more time" : " more times") +
              " within a second)",
          now);
  }
}

// Called with the lock held. The thread only writes out what is pending, so the file's text is the
// same whenever it runs.
void LogState::StartFlusher() {
  if (flusher.joinable() || eachLine) return;
  stopping = false;
  try {
    flusher = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex);
      while (!stopping) {
        wake.wait_for(lock, kFlushInterval, [this] { return stopping; });
        WritePending();
      }
    });
  } catch (const std::system_error&) {
    eachLine = true;
  }
}

// Called without the lock, which the thread needs to finish.
void LogState::StopFlusher() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!flusher.joinable()) return;
    stopping = true;
  }
  wake.notify_all();
  flusher.join();
}

// The log is the one place nothing may be reported from, so a file that cannot be moved aside is
// simply started over: the cap holds either way.
void LogState::Rotate() {
  WritePending();
  file.close();
  std::error_code ec;
  std::filesystem::rename(path, path + ".1", ec);
  file.open(path, ec ? std::ios::trunc : std::ios::app);
  fileBytes = 0;
}

// The code point of the valid UTF-8 sequence at s[i] and its length, or length 0 when the bytes
// there are no such sequence (a stray continuation byte, an overlong form, a surrogate, a cut end).
std::pair<char32_t, size_t> DecodeUtf8(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return {c, 1};
  size_t n = 0;
  char32_t cp = 0;
  char32_t least = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1Fu, least = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0Fu, least = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07u, least = 0x10000;
  else return {0, 0};
  if (i + n > s.size()) return {0, 0};
  for (size_t k = 1; k < n; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return {0, 0};
    cp = (cp << 6) | (byte(k) & 0x3Fu);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, n};
}

// Characters that change how the text around them is shown, not what it says.
bool ShownAsEscape(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

void PutHex(std::string& out, const char* prefix, uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xFu];
}

}  // namespace

std::string Log::Outside(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto [cp, length] = DecodeUtf8(text, i);
    if (length == 0) {
      PutHex(out, "\\x", static_cast<unsigned char>(text[i]), 2);
      ++i;
      continue;
    }
    if (cp == '\\') out += "\\\\";
    else if (cp == '\n') out += "\\n";
    else if (cp == '\r') out += "\\r";
    else if (cp == '\t') out += "\\t";
    else if (cp < 0x80 && ShownAsEscape(cp)) PutHex(out, "\\x", cp, 2);
    else if (ShownAsEscape(cp)) PutHex(out, "\\u", cp, 4);
    else out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warn(std::string_view text) { Write(LogLevel::Warn, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

namespace {
std::atomic<uint64_t> g_lines{0};
}  // namespace

uint64_t Log::Lines() { return g_lines.load(std::memory_order_relaxed); }

void Log::Write(LogLevel level, std::string_view text) {
  g_lines.fetch_add(1, std::memory_order_relaxed);
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.capturing) s.captured.push_back({level, std::string(text)});
  if (level < s.echo && !s.file.is_open()) return;

  const int64_t now = Clock::Now().Ticks();
  // A clock set back counts as the second being over.
  auto over = [now](const Recent& r) { return now < r.written || now - r.written >= kFoldTicks; };
  size_t expired = 0;
  while (expired < s.recent.size() && over(s.recent[expired])) ++expired;
  s.Release(expired, now);
  for (Recent& r : s.recent) {
    if (r.level == level && r.text == text && !over(r)) {
      ++r.held;
      return;
    }
  }
  if (s.recent.size() >= kFoldWatched) s.Release(1, now);
  s.Out(level, std::string(text), now);
  s.recent.push_back({level, std::string(text), now});
}

void Log::SetEchoLevel(LogLevel level) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.echo = level;
}

void Log::OpenFile(const std::string& path) {
  LogState& s = State();
  s.StopFlusher();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.Release(s.recent.size(), Clock::Now().Ticks());
  s.WritePending();
  if (s.file.is_open()) s.file.close();
  s.path = path;
  s.fileBytes = 0;
  if (path.empty()) return;
  s.file.open(path, std::ios::app);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) s.fileBytes = static_cast<int64_t>(size);
  if (s.file.is_open()) s.StartFlusher();
}

void Log::SetFileLimit(int64_t bytes) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fileLimit = bytes < 0 ? 0 : bytes;
}

void Log::Flush() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.Release(s.recent.size(), Clock::Now().Ticks());
  s.WritePending();
}

void Log::StartCapture() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.capturing = true;
}
void Log::StopCapture() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.capturing = false;
}
const std::vector<LogLine>& Log::Captured() { return State().captured; }
void Log::ClearCaptured() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.captured.clear();
}

std::vector<std::string> Log::CapturedErrors() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::vector<std::string> out;
  for (const LogLine& l : s.captured)
    if (l.level == LogLevel::Error) out.push_back(l.text);
  return out;
}

bool Log::Contains(std::string_view fragment, LogLevel level) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (const LogLine& l : s.captured)
    if (l.level >= level && l.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace engine
