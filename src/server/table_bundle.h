#pragma once
// The table bundle the start flow downloads: every table of a folder (its .json files and the
// localized-text file) as a TableJson, in name order. The tables are sent as they are: the client
// decides what parses.
#include <string>

#include "online/network/net_messages.h"

// False, with the reason, when the folder cannot be read or holds no table.
bool BuildTableBundle(const std::string& folder, TableJson& bundle, std::string& error);
