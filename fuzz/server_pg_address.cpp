// What the server's PostgreSQL backend reads of its database address itself (libpq parses it): the
// password it carries (`ReadPostgresPassword`), and libpq's messages made fit for the log with that
// password starred out (`PostgresLogText`). Nothing connects anywhere. The first byte picks:
//   even  the rest is an address, and libpq's message quotes it whole;
//   odd   the rest gives a password, written percent-encoded into an address, and a message with
//         text before and after the password.
//
// Properties: a password written into an address is the one read back; the log text is on one line
// and is the message with every occurrence of the password (left to right) starred out and then its
// line breaks made blanks, so the password shows neither as it is nor with its line breaks blanked.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "engine/http.h"
#include "fuzz_support.h"
#include "server/player_store.h"

namespace {

// The log text as it should be, written the plain way.
std::string Expected(std::string text, const std::string& password) {
  if (!password.empty()) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, from)) {
      out.append(text, from, at - from);
      out += "***";
      from = at + password.size();
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void CheckLogText(const std::string& message, const std::string& password) {
  const std::string logged = PostgresLogText(message.c_str(), password);
  FUZZ_CHECK(logged.find_first_of("\r\n") == std::string::npos, "a log text with a line break: " + fuzz::Shown(logged));
  const std::string expected = Expected(message, password);
  FUZZ_CHECK(logged == expected, "the password " + fuzz::Shown(password) + " was not starred out of " +
                                     fuzz::Shown(message) + "; " + fuzz::Difference(expected, logged));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  if (size == 0) return 0;
  if (bytes[0] % 2 == 0) {
    // A C string, as the address reaches libpq.
    std::string url(fuzz::Text(bytes + 1, size - 1));
    url = url.substr(0, url.find('\0'));
    std::string password;
    if (!ReadPostgresPassword(url, password)) return 0;
    CheckLogText("invalid connection option in \"" + url + "\"\n", password);
    return 0;
  }
  FuzzedDataProvider in(bytes + 1, size - 1);
  std::string password = in.ConsumeRandomLengthString(32);
  password = password.substr(0, password.find('\0'));
  const std::string before = in.ConsumeRandomLengthString(64);
  const std::string after = in.ConsumeRemainingBytesAsString();
  const std::string url = "postgresql://dumpling:" + engine::PercentEncode(password) + "@127.0.0.1:5432/dumpling";
  std::string read;
  FUZZ_CHECK(ReadPostgresPassword(url, read), "an address with a percent-encoded password does not read: " + fuzz::Shown(url));
  FUZZ_CHECK(read == password, "the address " + fuzz::Shown(url) + " gave the password " + fuzz::Shown(read));
  std::string message = before + password + after;
  message = message.substr(0, message.find('\0'));
  CheckLogText(message, password);
  return 0;
}
