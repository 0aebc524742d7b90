/*
 * Void and typed calls alike append to one log in call order; the typed ones then answer from the
 * public map of their return type, which a test fills before the code under test asks.
 */
#pragma once
// A host that records every call with its arguments and answers from a table set by the test.
#include <map>
#include <string>
#include <vector>

#include "engine/host.h"

struct HostCall {
  std::string method;
  std::vector<engine::HostArg> args;
};

class RecordingHost final : public engine::HostBridge {
 public:
  void Call(const std::string& method, const std::vector<engine::HostArg>& args) override {
    _calls.push_back({method, args});
  }
  int CallInt(const std::string& method) override {
    _calls.push_back({method, {}});
    auto it = ints.find(method);
    // A method with no entry answers 0, and find leaves the map unchanged.
    return it == ints.end() ? 0 : it->second;
  }
  bool CallBool(const std::string& method) override {
    _calls.push_back({method, {}});
    auto it = bools.find(method);
    return it != bools.end() && it->second;
  }
  std::string CallString(const std::string& method) override {
    _calls.push_back({method, {}});
    auto it = strings.find(method);
    return it == strings.end() ? std::string() : it->second;
  }

  // This is the live log: a later call can invalidate references to its elements, while CallsOf
  // returns copies.
  const std::vector<HostCall>& Calls() const { return _calls; }
  std::vector<HostCall> CallsOf(const std::string& method) const {
    std::vector<HostCall> out;
    for (const HostCall& c : _calls)
      if (c.method == method) out.push_back(c);
    return out;
  }
  // Forgets the calls only; the prepared answers stay.
  void Clear() { _calls.clear(); }

  std::map<std::string, int> ints;
  std::map<std::string, bool> bools;
  std::map<std::string, std::string> strings;

 private:
  std::vector<HostCall> _calls;
};
