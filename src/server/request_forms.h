#pragma once
// The forms of the identifiers the game sends, as the game's own code makes them. A request that
// carries one out of form is refused before anything is looked up or stored (or logged: the log
// line names the player only once the id is known to be in form).
//   playerId  the player's GUID: 32 hex digits, or the first 64 characters of a device id of 64
//             or more;
//   gameId    the host's game id (a package name, "com.example.game"), or none;
//   openId, userId  the two halves of the host's WeChat login answer "openId:userId" (WeChat's
//             own ids are 28 letters, digits, "-" and "_"); empty is allowed here, the binding
//             itself answers no to it;
//   checkaudit's content: a game id (or none) followed by "-inAudit".
// Each: 1 to kMaxIdLength characters of A-Z, a-z, 0-9, ".", "-" and "_". A withdrawId is placed
// by its own rule (server/payouts.h: 1 to 12 decimal digits, no leading zero).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t kMaxIdLength = 64;

bool IsIdForm(std::string_view text);

// Why the body of request `id` carries an identifier out of form; nothing when it does not (or
// is not the request's record at all, which its handler refuses in its own words).
std::optional<std::string> IdOutOfForm(const std::string& id, const std::string& body);
