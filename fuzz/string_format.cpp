// The composite formatter the texts are written for ("{0}", "{1:00}", "{0,6}", "{{"), with a
// pattern, a format string and the arguments all taken from the input.
//
// Properties: a text whose braces are doubled formats back to itself; an integer shown with "D" (or
// with no format) is its exact decimal digits, at the 64-bit limits too.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "core/text/string_format.h"
#include "fuzz_support.h"

namespace {

std::string DoubleBraces(std::string_view text) {
  std::string out;
  for (char c : text) {
    out.push_back(c);
    if (c == '{' || c == '}') out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  FuzzedDataProvider in(bytes, size);
  const int64_t whole = in.ConsumeIntegral<int64_t>();
  const double real = in.ConsumeFloatingPoint<double>();
  const float single = in.ConsumeFloatingPoint<float>();
  const std::string format = in.ConsumeRandomLengthString(64);
  const std::string pattern = in.ConsumeRemainingBytesAsString();
  const FormatArgs args{whole, real, single, format, static_cast<int>(whole)};

  StringFormat(pattern, args);
  for (const FormatArg& arg : args) FormatValue(arg, format);

  const std::string plain = StringFormat(DoubleBraces(pattern), args);
  FUZZ_CHECK(plain == pattern, "doubled braces did not format back: " + fuzz::Shown(pattern) + " -> " + fuzz::Shown(plain));
  FUZZ_CHECK(FormatValue(whole, "D") == std::to_string(whole), std::to_string(whole) + " with D: " + FormatValue(whole, "D"));
  FUZZ_CHECK(FormatValue(whole, "") == std::to_string(whole), std::to_string(whole) + " plain: " + FormatValue(whole, ""));
  return 0;
}
