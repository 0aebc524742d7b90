/*
 * Picks the record by request id, parses the body into it and runs its identifiers through
 * IsIdForm; the first one that fails decides the refusal text.
 */
#include "server/request_forms.h"

#include <algorithm>

#include "engine/json.h"
#include "online/network/net_messages.h"

bool IsIdForm(std::string_view text) {
  // The empty test is needed because all_of is true of an empty range; callers that allow an empty
  // id test for it first.
  return !text.empty() && text.size() <= kMaxIdLength && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                  c == '_';
         });
}

std::optional<std::string> IdOutOfForm(const std::string& id, const std::string& body) {
  if (id == net_id::kConnect) {
    ConnectReq req;
    if (!engine::ParseRecord(body, req) || req.playerId.empty()) return std::nullopt;
    if (!IsIdForm(req.playerId)) return "connect: player id out of form";
    if (!req.gameId.empty() && !IsIdForm(req.gameId)) return "connect: game id out of form";
    if (!req.displayId.empty() && !IsIdForm(req.displayId)) return "connect: display id out of form";
  } else if (id == net_id::kCheckAudit) {
    CheckAuditReq req;
    if (!engine::ParseRecord(body, req)) return std::nullopt;
    const std::string_view content = req.content;
    // The cut is by length alone, and min keeps it from wrapping below zero: "abc" gives 3 - 3 =
    // 0, an empty id, which the ends_with test below then refuses.
    const std::string_view gameId = content.substr(0, content.size() - std::min(content.size(), std::string_view(kInAuditSuffix).size()));
    if (!content.ends_with(kInAuditSuffix) || (!gameId.empty() && !IsIdForm(gameId)))
      return "checkaudit: content out of form";
  } else if (id == net_id::kBindWeChat) {
    BindWeChatReq req;
    if (!engine::ParseRecord(body, req)) return std::nullopt;
    if (!req.openId.empty() && !IsIdForm(req.openId)) return "bindwechat: openId out of form";
    if (!req.userId.empty() && !IsIdForm(req.userId)) return "bindwechat: userId out of form";
  }
  // Also reached by request ids without a branch above, whose bodies are not parsed here.
  return std::nullopt;
}
