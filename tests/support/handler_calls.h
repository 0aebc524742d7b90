#pragma once
// Counts the handler calls of one game-server request: every request must end in exactly one.
#include <string>

#include "online/network/network.h"

struct Calls {
  int success = 0;
  int error = 0;
  std::string msg;

  Request::CallbackHandler OnSuccess() {
    return [this](const std::string& m) {
      ++success;
      msg = m;
    };
  }
  Request::ErrorHandler OnError() {
    return [this] { ++error; };
  }
  int total() const { return success + error; }
};
