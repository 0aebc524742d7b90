#pragma once
// What the game and its servers say to each other. The member names and their order are the wire
// format: the game's client and our own server both build their bodies from these records, so the
// two sides cannot drift apart.
//
// Game server: POST, the request id appended to the server's address (or, for a request without a
// body, the address itself with the id in the "url" header), the connection token in the "token"
// header. Both the body and the answer are enciphered with the shared text cipher: under the text
// key for "connect" and "checkaudit", under the connect answer's `signKey` once connected, not at
// all before the first connect. The answer is a `Response` envelope.
#include <string>
#include <vector>

#include "engine/json.h"
#include "online/bridge/ad_types.h"  // AAdInfo and AddAdCountReq, the "addadcount" body

namespace net_id {
inline constexpr const char* kConnect = "connect";
inline constexpr const char* kCheckAudit = "checkaudit";
inline constexpr const char* kAddAdCount = "addadcount";
inline constexpr const char* kSyncAdCount = "syncadcount";
inline constexpr const char* kBindWeChat = "bindwechat";
inline constexpr const char* kWithdraw = "withdraw";
}  // namespace net_id

// Header names of a game-server request.
namespace net_header {
inline constexpr const char* kToken = "token";
inline constexpr const char* kUrl = "url";  // the request id of a request without a body
inline constexpr const char* kContentType = "Content-Type";
inline constexpr const char* kJsonContentType = "application/json;charset=utf-8";
}  // namespace net_header

// The answer envelope. `status` "success": `msg` is the JSON text of the request's answer record;
// any other status: `msg` is the JSON text of a NetError.
struct Response {
  std::string status;
  std::string msg;
};
DH_RECORD(Response, status, msg)

inline constexpr const char* kResponseSuccess = "success";

struct NetError {
  int errorCode = 0;
  std::string errorMsg;
  int action = 0;
};
DH_RECORD(NetError, errorCode, errorMsg, action)

struct ConnectReq {
  std::string playerId;  // the player's GUID
  std::string gameId;
  // The number the user centre shows the player (the record's `Id`): what a player who writes to
  // support can name, so the server keeps it with the player. Empty from a game without a record.
  std::string displayId = {};  // initialized: a request written with the first two members alone is one too
};
DH_RECORD(ConnectReq, playerId, gameId, displayId)

struct ConnectResp {
  std::string token;
  std::string signKey;  // key of the cipher for every later request of this connection
  int adCoin = 0;
  int adCount = 0;
  bool guest = true;
};
DH_RECORD(ConnectResp, token, signKey, adCoin, adCount, guest)

// The length of a `signKey` the text cipher accepts.
inline constexpr size_t kSignKeyLength = 16;

struct CheckAuditReq {
  std::string content;  // the game id followed by "-inAudit"
};
DH_RECORD(CheckAuditReq, content)

inline constexpr const char* kInAuditSuffix = "-inAudit";

struct SyncAdCountResp {
  int adCoin = 0;
  int adCount = 0;
};
DH_RECORD(SyncAdCountResp, adCoin, adCount)

struct BindWeChatReq {
  std::string userId;
  std::string openId;
};
DH_RECORD(BindWeChatReq, userId, openId)

struct BindWeChatResp {
  bool success = false;
};
DH_RECORD(BindWeChatResp, success)

struct WithdrawReq {
  std::string withdrawId;  // the payout item's id as decimal digits
};
DH_RECORD(WithdrawReq, withdrawId)

struct WithdrawResp {
  bool success = false;
  int adCoin = 0;
  int adCount = 0;
};
DH_RECORD(WithdrawResp, success, adCoin, adCount)

// The version record: plain JSON from the version address.
enum class EUpdateType { Config = 1, Package = 2 };

struct VersionJson {
  int Version = 0;
  int UpdateType = 0;     // an EUpdateType value
  std::string UpdateURL;  // the table bundle (Config) or the package download page (Package)
  int Audit = 0;          // 1: the build is under review
  int CheckIds = 0;       // 1: players must pass real-name verification
  std::string AppSecret;  // the real-name service's secret, enciphered under the text key
};
DH_RECORD(VersionJson, Version, UpdateType, UpdateURL, Audit, CheckIds, AppSecret)

// The table bundle: the JSON of a TableJson, enciphered as a whole under the text key.
struct TableItem {
  std::string TableName;   // the table's name (its file name without the extension)
  std::string TableValue;  // the table's JSON text, or the localized-text file
};
DH_RECORD(TableItem, TableName, TableValue)

struct TableJson {
  std::vector<TableItem> TableList;
};
DH_RECORD(TableJson, TableList)

// The region service's answer (its "json/" address).
struct IPInfo {
  std::string status;
  std::string country;
  std::string query;
};
DH_RECORD(IPInfo, status, country, query)

inline constexpr const char* kIpStatusSuccess = "success";
inline constexpr const char* kIpCountryChina = "China";

// In China exactly when the service says so, both texts compared as they are.
inline bool IsInChina(const IPInfo& info) {
  return info.status == kIpStatusSuccess && info.country == kIpCountryChina;
}
