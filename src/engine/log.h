#pragma once
// The engine log. Error lines go to stderr and, when a log file is open, to that file; tests capture
// lines to assert the game's exact messages.
//
// What reaches stderr and the file is kept small: a line repeated within a second of game-clock
// time is written once, and the copies held back are told as one count line when the second is
// over; the file is capped (one older copy kept as PATH.1). The capture sees every line as written.
//
// In the file each line starts with the device clock's time, "2026-05-04 10:00:00.250 [info] …"
// (stderr and the capture keep the line as the game wrote it). A line is in the file within a
// second (a thread of the log's own writes out what waits), a warning or an error at once: a game
// killed outright loses at most its last second of info lines. Every entry point may be called
// from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info = 0, Warn = 1, Error = 2 };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Warn(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);
  // Lines written so far in this process, at any level and from any thread: a caller that must
  // know whether some work logged anything compares the count before and after.
  static uint64_t Lines();

  // Lines at or above this level are echoed to stderr (default: Error).
  static void SetEchoLevel(LogLevel level);
  // Appends every line to this file from now on; an empty path closes it.
  static void OpenFile(const std::string& path);
  // Once the file would pass `bytes`, it becomes PATH.1 (replacing the older one) and a new file
  // starts. 0 lifts the cap.
  static void SetFileLimit(int64_t bytes);
  static constexpr int64_t kDefaultFileLimit = 1 << 20;
  // Writes the counts of lines still held back and every line still waiting (at exit, or before a
  // test reads the file).
  static void Flush();

  // Capture keeps every line in memory until Clear; tests read it back.
  static void StartCapture();
  static void StopCapture();
  static const std::vector<LogLine>& Captured();
  static std::vector<std::string> CapturedErrors();
  static void ClearCaptured();
  // True when a captured line at `level` or above contains `fragment`.
  static bool Contains(std::string_view fragment, LogLevel level = LogLevel::Info);

  // Text from outside the game (a server's or the host's answer, a transfer's error) made fit for
  // a line: control characters (C0, DEL, C1), line and paragraph separators, direction overrides
  // and bytes that are no UTF-8 are written as escapes (\n, \r, \t, \x1b, \u0085, \u202e), and a
  // backslash as \\. So an answer can neither start a line of its own that reads like ours, nor
  // drive the terminal that shows the log, nor pass for one of these escapes.
  static std::string Outside(std::string_view text);
};

// Captures for the lifetime of the scope; handy in tests.
class LogCapture {
 public:
  LogCapture() { Log::ClearCaptured(); Log::StartCapture(); }
  ~LogCapture() { Log::StopCapture(); Log::ClearCaptured(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> Errors() const { return Log::CapturedErrors(); }
  bool Contains(std::string_view fragment, LogLevel level = LogLevel::Info) const {
    return Log::Contains(fragment, level);
  }
};

}  // namespace engine
