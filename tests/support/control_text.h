#pragma once
// Characters a server or host could slip into text the game logs, each with the escape the log
// shows instead, and a log file to read back what was written.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/log.h"
#include "support/temp_dir.h"

struct ControlChar {
  const char* name;
  std::string raw;
  std::string shown;
  bool inJson;  // a JSON string can carry it (text that is no UTF-8 cannot)
};

inline const std::vector<ControlChar>& ControlChars() {
  static const std::vector<ControlChar> chars = {
      {"newline", "\n", "\\n", true},
      {"carriage return", "\r", "\\r", true},
      {"tab", "\t", "\\t", true},
      {"escape (a terminal's cursor and colours)", "\x1b[2J", "\\x1b[2J", true},
      {"NUL", std::string(1, '\0'), "\\x00", true},
      {"bell", "\x07", "\\x07", true},
      {"DEL", "\x7f", "\\x7f", true},
      {"C1 next line", "\xc2\x85", "\\u0085", true},
      {"C1 control sequence introducer", "\xc2\x9b", "\\u009b", true},
      {"a lone 8-bit CSI byte", "\x9b", "\\x9b", false},
      {"a cut UTF-8 sequence", "\xe4\xb8", "\\xe4\\xb8", false},
      {"line separator", "\xe2\x80\xa8", "\\u2028", true},
      {"right-to-left override", "\xe2\x80\xae", "\\u202e", true},
      {"a backslash, so that no text passes for an escape", "\\n", "\\\\n", true},
  };
  return chars;
}

// Appends the log to `dir`/dumpling.log while it lives; Text() is what the file holds so far.
class LogFileInFolder {
 public:
  LogFileInFolder() { engine::Log::OpenFile((_dir / "dumpling.log").string()); }
  ~LogFileInFolder() { engine::Log::OpenFile(""); }
  LogFileInFolder(const LogFileInFolder&) = delete;
  LogFileInFolder& operator=(const LogFileInFolder&) = delete;
  std::string Text() const {
    engine::Log::Flush();
    std::ifstream in(_dir / "dumpling.log", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  test_support::TempDir _dir{"logtext"};
};
