// The start flow's version record (`StartPage` reading `VersionJson` from the version address), on
// a first start: the input is the answer's body.
//
// Properties: a record that does not parse changes nothing (no audit mode, no secret handed on, no
// version stored) and the flow goes on to the region check; one that parses hands the real-name step
// its enciphered AppSecret exactly as sent, once; audit mode is on exactly when Audit is 1 (and so
// stored), the real-name check asked for exactly when CheckIds is 1; the next step is the one the
// record names: the bundle at its UpdateURL for a newer Config, the package page at its UpdateURL
// for a newer Package, otherwise the region check (or, in audit mode, the connect); and the record
// never stores a table version itself.
#include <string>

#include "start_flow.h"

namespace {

// The first request the page sent after the first `before` ones, or none.
std::optional<std::string> NextUrl(const fuzz::StartFlow& flow, size_t before) {
  const auto& started = flow.http->Started();
  if (started.size() <= before) return std::nullopt;
  return started[before]->request().url;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static fuzz::StartFlow flow;
  const std::string body(fuzz::Text(bytes, size));
  flow.Boot();
  const size_t before = flow.Sent() + 1;  // the version request is the next one
  flow.Answer("version", 200, body);
  flow.Frame(3);
  const std::optional<std::string> next = NextUrl(flow, before);
  const std::string region = std::string(fuzz::kServerUrl) + "json/";
  const std::string shown = fuzz::Shown(body);
  FUZZ_CHECK(flow.data->Version() == fuzz::kAppVersion, "the version record stored a table version: " + shown);

  VersionJson record;
  if (!engine::ParseRecord(body, record)) {
    FUZZ_CHECK(flow.notes.secrets.empty(), "a record that does not parse handed on a secret: " + shown);
    FUZZ_CHECK(!SDKManager::InAudit() && !flow.Store().HasKey("InAudit_KEPA"),
               "a record that does not parse switched audit mode: " + shown);
    FUZZ_CHECK(next == region, "after a record that does not parse the flow went to " + next.value_or("nowhere"));
    return 0;
  }

  FUZZ_CHECK(flow.notes.secrets.size() == 1 && flow.notes.secrets[0] == record.AppSecret,
             "the real-name step was not handed the secret as sent: " + shown);
  const bool audit = record.Audit == 1;
  FUZZ_CHECK(SDKManager::InAudit() == audit, "audit mode " + std::to_string(SDKManager::InAudit()) + " for " + shown);
  FUZZ_CHECK(flow.Store().HasKey("InAudit_KEPA") && flow.Store().GetInt("InAudit_KEPA") == (audit ? 1 : 0),
             "audit mode was not stored as decided: " + shown);
  FUZZ_CHECK(flow.page->NeedCheckID() == (record.CheckIds == 1),
             "the real-name check was decided otherwise: " + shown);

  const bool newer = fuzz::kAppVersion < record.Version;
  if (newer && record.UpdateType == static_cast<int>(EUpdateType::Config)) {
    FUZZ_CHECK(next == record.UpdateURL, "a newer Config did not fetch the bundle at its UpdateURL but " +
                                             fuzz::Shown(next.value_or("nothing")) + ": " + shown);
  } else if (newer && record.UpdateType == static_cast<int>(EUpdateType::Package)) {
    FUZZ_CHECK(!next.has_value(), "a newer Package went on to " + fuzz::Shown(*next) + ": " + shown);
    FUZZ_CHECK(flow.page->GetState() == StartPage::State::Wait, "a newer Package did not stop the start: " + shown);
    flow.page->OnClickSureTipBtn();
    FUZZ_CHECK(flow.host.opened.size() == 1 && flow.host.opened[0] == record.UpdateURL,
               "the tip's button did not open the UpdateURL: " + shown);
  } else if (audit) {
    FUZZ_CHECK(next == std::string(fuzz::kServerUrl) + net_id::kCheckAudit,
               "in audit mode the flow went to " + fuzz::Shown(next.value_or("nowhere")) + ": " + shown);
  } else {
    FUZZ_CHECK(next == region, "the flow went to " + fuzz::Shown(next.value_or("nowhere")) + " for " + shown);
  }
  return 0;
}
