/*
 * Compares text and settings only: a host is judged by its spelling, with no name lookup, and
 * secrets are held against their shipped values. The two functions share no state, so their order
 * does not matter.
 */
#include "server/start_checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/settings.h"

namespace {

// The secrets a server reachable from outside must have of its own. A key that is no setting of
// this build is passed over.
constexpr const char* kSecrets[] = {"text_key", "server.app_secret", "idauth.app_secret", "server.idauth_hmac_key"};

}  // namespace

bool IsLoopbackHost(const std::string& host) {
  std::string h = host;
  // "[::1]" becomes "::1", since inet_pton takes no brackets. The size test comes first because
  // front() on an empty string is undefined.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  std::string lower = h;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "localhost" || lower == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
  }
  return false;
}

std::vector<std::string> ShippedSecrets() {
  std::vector<std::string> found;
  for (const char* key : kSecrets) {
    const std::optional<std::string> shipped = engine::Settings::Shipped(key);
    if (!shipped) continue;
    const std::string value = engine::Settings::Get(key);
    if (value.empty()) found.push_back(std::string("the setting ") + key + " is empty");
    else if (value == *shipped) found.push_back(std::string("the setting ") + key + " is the shipped one");
  }
  return found;
}
