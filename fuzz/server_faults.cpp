// The reference server's fault plan: the file it reads at start and the body of the loopback admin
// call that replaces it.
//
// Properties: a plan that parses writes a JSON text that parses back to the same plan; every number
// of the plan is the number the text wrote (none wrapped, cut or rounded on the way in).
#include <nlohmann/json.hpp>
#include <string>

#include "engine/json.h"
#include "fuzz_support.h"
#include "server/faults.h"

namespace {

// The number the text wrote for `field`, when it wrote a whole one.
bool SameNumber(const nlohmann::json& object, const char* field, int value) {
  const auto it = object.find(field);
  if (it == object.end()) return true;
  return it->is_number() && it->get<double>() == static_cast<double>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  fuzz::Setup();
  const std::string text(fuzz::Text(bytes, size));
  FaultPlan plan;
  std::string error;
  if (!ParseFaultPlan(text, plan, error)) return 0;

  const std::string written = FaultPlanToJson(plan);
  FaultPlan again;
  FUZZ_CHECK(ParseFaultPlan(written, again, error), "the written plan does not parse: " + error);
  FUZZ_CHECK(FaultPlanToJson(again) == written, "plan -> text -> plan changed it: " + fuzz::Shown(written));

  const engine::Json j = engine::ParseJson(text);
  if (const auto endpoints = j.find("endpoints"); endpoints != j.end()) {
    for (const auto& [name, fault] : endpoints->items()) {
      const EndpointFault& read = plan.endpoints.at(name);
      FUZZ_CHECK(SameNumber(fault, "delay_ms", read.delayMs), name + ": delay_ms read as " + std::to_string(read.delayMs));
      FUZZ_CHECK(SameNumber(fault, "times", read.times), name + ": times read as " + std::to_string(read.times));
    }
  }
  if (const auto switches = j.find("switches"); switches != j.end())
    FUZZ_CHECK(SameNumber(*switches, "update_type", plan.switches.updateType),
               "update_type read as " + std::to_string(plan.switches.updateType));
  return 0;
}
