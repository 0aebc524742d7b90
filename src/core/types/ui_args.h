#pragma once
// What a view is opened with: an ordered list of loosely typed values (a number, a flag, a text, a
// record, a callback). Each view reads the positions it expects; callers with nothing to pass give
// an empty list.
#include <any>
#include <vector>

using UIArgs = std::vector<std::any>;
