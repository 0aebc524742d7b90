/*
 * Checks StringFormat against a table of C#-style composite patterns, comparing the whole
 * resulting text. Patterns that cannot be filled go through the same call under a log capture,
 * which counts the errors. Together they fix both halves of the contract: what a good placeholder
 * becomes, and what is left of a bad one.
 */
#include <gtest/gtest.h>

#include "core/text/string_format.h"
#include "engine/log.h"

namespace {

struct FormatCase {
  const char* pattern;
  FormatArgs args;
  const char* expected;
};

TEST(StringFormat, CompositePlaceholders) {
  const FormatCase cases[] = {
      {"{0}", {30}, "30"},
      {"{0}{1}", {"1.2", "K"}, "1.2K"},
      {"{0:00}:{1:00}", {1, 1}, "01:01"},
      {"{0:00}:{1:00}", {60, 0}, "60:00"},
      {"{0:00}", {123}, "123"},
      {"{0:0.00}", {12.34}, "12.34"},
      {"{0:0.00}", {0.5}, "0.50"},
      {"-{0:0.00}", {0.5}, "-0.50"},
      {"{0:0.00}", {5}, "5.00"},
      {"{0:0.0}", {1.25}, "1.3"},        // midpoints round away from zero
      {"{0:0.0}", {-1.25}, "-1.3"},
      {"{0:0.0}", {1.15}, "1.2"},        // decided on the decimal digits, not the binary value
      {"{0:0.0}", {1.234f}, "1.2"},
      {"{0:0.0}", {9.96}, "10.0"},
      {"{0:0.#}", {2.0}, "2"},
      {"{0:#,0}", {1234567}, "1,234,567"},
      {"{0:F2}", {3.14159}, "3.14"},
      {"{0:N0}", {1234.5}, "1,235"},
      {"{0:D3}", {7}, "007"},
      {"{0:0%}", {0.25}, "25%"},
      {"{1}-{0}", {"a", "b"}, "b-a"},
      {"{0,4}|{0,-4}|", {7}, "   7|7   |"},
      {"{{0}} {0}", {1}, "{0} 1"},
      {"{0}", {"饺子"}, "饺子"},
      {"{0}", {12.5f}, "12.5"},
      {"{0}", {999.0f}, "999"},
      {"第{0}天 {1}小时", {1, 1}, "第1天 1小时"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(StringFormat(c.pattern, c.args), c.expected);
  }
}

// An index past the arguments, a name in place of an index and a brace left open: the pattern
// comes back unchanged, with one error logged per call, so three in all.
TEST(StringFormat, BadPlaceholdersAreLoggedAndKept) {
  engine::LogCapture log;
  EXPECT_EQ(StringFormat("a {1} b", {5}), "a {1} b");
  EXPECT_EQ(StringFormat("{x}", {5}), "{x}");
  EXPECT_EQ(StringFormat("open {0", {5}), "open {0");
  EXPECT_EQ(log.Errors().size(), 3u);
}

}  // namespace
