#pragma once
// What every fuzz target shares: a quiet log, the shipped settings, and a check that fails the way
// a crash does, so the fuzzer keeps the input and reports it.
//
// A parser that refuses an input says so in the log, and the fuzzer feeds it millions of inputs: the
// lines stay in memory only while DUMPLING_FUZZ_LOG is unset. Set it to see them while reproducing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/settings.h"

namespace fuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// Once per process, from LLVMFuzzerInitialize or the first input.
inline void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  if (std::getenv("DUMPLING_FUZZ_LOG") == nullptr) {
    // Above every level: nothing is echoed, nothing kept.
    engine::Log::SetEchoLevel(static_cast<engine::LogLevel>(static_cast<int>(engine::LogLevel::Error) + 1));
  }
  engine::Resources::SetRoot(DUMPLING_ASSETS_DIR);
  engine::Settings::Reset();
}

// Printable for a failure line: control bytes and bytes above ASCII as \xNN, at most 400 of them.
inline std::string Shown(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < 400; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > 400) out += "...";
  return out;
}

// Two texts that should be the same, from a little before the first place they differ.
inline std::string Difference(std::string_view a, std::string_view b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = at > 60 ? at - 60 : 0;
  return "they differ at byte " + std::to_string(at) + ":\n  " + Shown(a.substr(from)) + "\n  " + Shown(b.substr(from));
}

[[noreturn]] inline void Fail(const char* file, int line, const char* what, const std::string& detail) {
  std::fprintf(stderr, "\n%s:%d: property broken: %s\n  %s\n", file, line, what, detail.c_str());
  std::abort();
}

}  // namespace fuzz

// A property of the parser: when it does not hold the input is a finding, like a crash.
#define FUZZ_CHECK(condition, detail)                                        \
  do {                                                                       \
    if (!(condition)) ::fuzz::Fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
