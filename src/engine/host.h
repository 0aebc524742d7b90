#pragma once
// The bridge to the host application that embeds the game (on a phone, its Java activity; on the
// desktop, our own stand-in). Calls go out by method name with int, float or text arguments and
// read back an int, bool or text; the host's answers come back later as messages delivered on the
// main thread between frames (Engine::Post).
#include <string>
#include <variant>
#include <vector>

namespace engine {

using HostArg = std::variant<int, float, std::string>;

class HostBridge {
 public:
  virtual ~HostBridge() = default;
  virtual void Call(const std::string& method, const std::vector<HostArg>& args) = 0;
  virtual int CallInt(const std::string& method) = 0;
  virtual bool CallBool(const std::string& method) = 0;
  virtual std::string CallString(const std::string& method) = 0;
};

// A host that answers nothing: every result is 0, false or empty. Used until a real one is set.
class NullHost final : public HostBridge {
 public:
  void Call(const std::string&, const std::vector<HostArg>&) override {}
  int CallInt(const std::string&) override { return 0; }
  bool CallBool(const std::string&) override { return false; }
  std::string CallString(const std::string&) override { return {}; }
};

}  // namespace engine
