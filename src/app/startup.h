#pragma once
// What must hold before the game starts at all. Each check gives the reason it failed, or nothing.
// A game that starts without them plays on and then loses the record (a save that cannot be
// enciphered), so they stop the start instead.
#include <optional>
#include <string>

// The save and text keys have the lengths their ciphers take. Names the setting, never its value.
std::optional<std::string> KeyProblem();
