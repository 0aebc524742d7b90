// The start flow's region answer (`StartPage` reading `IPInfo` from the region service), after a
// version record with nothing to update. The first byte says whether that record asked for the
// real-name check; the rest is the region answer's body.
//
// Properties: the player is outside China exactly when the answer parses and does not say, byte for
// byte, status "success" and country "China"; then audit mode goes on (and is stored), the
// real-name check is dropped and the flow connects in audit mode (the audit report first); otherwise
// (in China, or an answer that does not parse, taken as none) audit mode stays off, the real-name
// check stays as the version record asked, and the flow goes on to the connect.
#include <string>

#include "start_flow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static fuzz::StartFlow flow;
  if (size == 0) return 0;
  const bool checkIds = (bytes[0] & 1) != 0;
  const std::string body(fuzz::Text(bytes + 1, size - 1));
  flow.Boot();
  flow.Answer("version", 200, fuzz::StartFlow::VersionText(fuzz::kAppVersion, 1, 0, checkIds ? 1 : 0));
  const size_t before = flow.Sent() + 1;  // the region request is the next one
  flow.Answer("json/", 200, body);
  flow.Frame(3);
  const auto& started = flow.http->Started();
  const std::string next = started.size() > before ? started[before]->request().url : "nothing";
  const std::string shown = fuzz::Shown(body);

  IPInfo info;
  const bool parsed = engine::ParseRecord(body, info);
  const bool outside = parsed && !(info.status == "success" && info.country == "China");
  FUZZ_CHECK(SDKManager::InAudit() == outside, "audit mode " + std::to_string(SDKManager::InAudit()) + " for " + shown);
  FUZZ_CHECK(flow.Store().GetInt("InAudit_KEPA", -1) == (outside ? 1 : 0), "audit mode stored otherwise for " + shown);
  FUZZ_CHECK(flow.page->NeedCheckID() == (checkIds && !outside), "the real-name check decided otherwise for " + shown);
  const std::string expected = std::string(fuzz::kServerUrl) + (outside ? net_id::kCheckAudit : net_id::kConnect);
  FUZZ_CHECK(next == expected, "the flow went on to " + fuzz::Shown(next) + " for " + shown);
  return 0;
}
