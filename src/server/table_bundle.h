#pragma once
// The table bundle the start flow downloads: every table of a folder (its .json files and the
// localized-text file) as a TableJson, in name order. The tables are sent as they are: the client
// decides what parses.
#include <string>
#include <vector>

#include "online/network/net_messages.h"

// False, with the reason, when the folder cannot be read or holds no table.
bool BuildTableBundle(const std::string& folder, TableJson& bundle, std::string& error);

// What the game would make of the bundle, one line per table it would not take whole: a table
// the game has no kind for, one that does not parse as the game's own reader parses it, one with
// rows the reader leaves out, a text file with no text in it; and every cash table the server
// pays from that the bundle lacks. Empty when the game takes it all. Reads the game's table
// readers, which log through the engine's log: for one thread at a time (the publish command).
std::vector<std::string> CheckTableBundle(const TableJson& bundle);

// What `publish-tables` and the operators' console publish: the folder's bundle, built and
// checked (CheckTableBundle's lines in `problems`, with the game's readers kept off the engine's
// log meanwhile, one caller at a time). True when there is a bundle and nothing in `problems`;
// false with `error` when the folder cannot be read.
bool ReadPublishableBundle(const std::string& folder, TableJson& bundle, std::vector<std::string>& problems,
                           std::string& error);
