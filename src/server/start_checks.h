#pragma once
// What must hold before dumpling-server serves anyone. Each check names settings, never their
// values.
#include <string>
#include <vector>

// True for an address only this machine can reach: 127.0.0.0/8, ::1 (bracketed or not, IPv4 in
// IPv6 too) and "localhost". Anything else, a name or the empty "every address" included, may be
// reachable from outside.
bool IsLoopbackHost(const std::string& host);

// The secrets still at their shipped values, or empty: every copy of the game carries those, so
// anyone can sign, encipher or verify with them. One line per setting.
std::vector<std::string> ShippedSecrets();
