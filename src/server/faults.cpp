/*
 * Reads a fault plan from JSON, writes it back as JSON, and keeps the plan in force for the
 * request threads. Text goes through ParseFaultPlan into a plain FaultPlan, which
 * FaultSwitchboard::Replace then installs whole. Request handlers call Take once per answer, which
 * uses up a limited fault, and read the region and version switches separately. One mutex guards
 * the plan, and readers get copies, so nobody holds the lock while acting on a fault.
 */
#include "server/faults.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/json.h"

namespace {

// Used in both directions, by parsing and by printing: a new FaultKind needs a row here, or no
// plan can name it and it prints as "none".
constexpr std::pair<FaultKind, const char*> kKindNames[] = {
    {FaultKind::None, "none"},         {FaultKind::Http500, "http_500"},
    {FaultKind::EmptyBody, "empty_body"}, {FaultKind::Garbled, "garbled"},
    {FaultKind::WrongKey, "wrong_key"},   {FaultKind::Refuse, "refuse"},
    {FaultKind::DropAfterCommit, "drop_after_commit"},
};

// The match is exact, capitals included; `kind` is left untouched when the name is not found.
bool KindFromName(const std::string& name, FaultKind& kind) {
  for (const auto& [k, n] : kKindNames) {
    if (name == n) {
      kind = k;
      return true;
    }
  }
  return false;
}

// A whole number an int holds, read exactly: 599.1 or 1e30 is out of form, not 599 or undefined.
int Whole(const nlohmann::json& v, const std::string& what) {
  int out = 0;
  try {
    engine::FromJson(v, out);
  } catch (const nlohmann::json::exception&) {
    // Thrown again with the field and endpoint in `what`, because this text becomes the caller's
    // error message.
    throw std::runtime_error(what + " is not a whole number");
  }
  return out;
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  for (const auto& [k, n] : kKindNames)
    if (k == kind) return n;
  return "none";
}

// Members left out keep their defaults, so "{}" is a valid plan that clears every fault and
// switch. On failure `plan` is not touched.
bool ParseFaultPlan(const std::string& text, FaultPlan& plan, std::string& error) {
  std::string why;
  const engine::Json j = engine::ParseJson(text, &why);
  if (j.is_discarded() || !j.is_object()) {
    error = j.is_discarded() && why != engine::kNotJson ? why : "not a JSON object";
    return false;
  }
  FaultPlan out;
  try {
    for (const auto& [key, value] : j.items()) {
      if (key == "endpoints") {
        if (!value.is_object()) throw std::runtime_error("\"endpoints\" is not an object");
        for (const auto& [name, f] : value.items()) {
          if (!f.is_object()) throw std::runtime_error("endpoint " + name + " is not an object");
          EndpointFault fault;
          for (const auto& [field, v] : f.items()) {
            if (field == "delay_ms") {
              fault.delayMs = Whole(v, "delay_ms of " + name);
            } else if (field == "fault") {
              // A value that is not a string makes get throw; the catch below turns that into the
              // error text.
              if (!KindFromName(v.get<std::string>(), fault.kind))
                throw std::runtime_error("unknown fault \"" + v.get<std::string>() + "\" for " + name);
            } else if (field == "times") {
              fault.times = Whole(v, "times of " + name);
            } else if (field == "code") {
              fault.code = Whole(v, "code of " + name);
            } else {
              throw std::runtime_error("unknown field \"" + field + "\" for " + name);
            }
          }
          if (fault.delayMs < 0) throw std::runtime_error("negative delay for " + name);
          out.endpoints[name] = fault;
        }
      } else if (key == "switches") {
        if (!value.is_object()) throw std::runtime_error("\"switches\" is not an object");
        for (const auto& [field, v] : value.items()) {
          // Only true or false will do: get<bool> throws on 0 or 1.
          if (field == "not_china") out.switches.notChina = v.get<bool>();
          else if (field == "lower_case_country") out.switches.lowerCaseCountry = v.get<bool>();
          else if (field == "audit") out.switches.audit = v.get<bool>();
          else if (field == "check_ids") out.switches.checkIds = v.get<bool>();
          else if (field == "update_type") out.switches.updateType = Whole(v, "update_type");
          else if (field == "id_minor") out.switches.idMinor = v.get<bool>();
          else if (field == "id_pending") out.switches.idPending = v.get<bool>();
          else throw std::runtime_error("unknown switch \"" + field + "\"");
        }
      } else {
        throw std::runtime_error("unknown member \"" + key + "\"");
      }
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  plan = std::move(out);
  return true;
}

// Writes every field, defaults included, under the names ParseFaultPlan reads. In a snapshot
// "times" is what remains, not what was first asked for.
std::string FaultPlanToJson(const FaultPlan& plan) {
  nlohmann::ordered_json j;
  j["endpoints"] = nlohmann::ordered_json::object();
  for (const auto& [name, f] : plan.endpoints)
    j["endpoints"][name] = {{"delay_ms", f.delayMs}, {"fault", FaultKindName(f.kind)}, {"times", f.times}, {"code", f.code}};
  j["switches"] = {{"not_china", plan.switches.notChina},
                   {"lower_case_country", plan.switches.lowerCaseCountry},
                   {"audit", plan.switches.audit},
                   {"check_ids", plan.switches.checkIds},
                   {"update_type", plan.switches.updateType},
                   {"id_minor", plan.switches.idMinor},
                   {"id_pending", plan.switches.idPending}};
  return j.dump();
}

// Counts start afresh: installing the same plan again restores its used-up `times`.
void FaultSwitchboard::Replace(FaultPlan plan) {
  std::lock_guard lock(_mutex);
  _plan = std::move(plan);
}

FaultPlan FaultSwitchboard::Snapshot() const {
  std::lock_guard lock(_mutex);
  return _plan;
}

// Finding and counting happen under one lock, so with times 1 only one of two simultaneous
// requests gets the fault. With times 2, two calls return it and the third gets the default: no
// delay, no fault.
EndpointFault FaultSwitchboard::Take(const std::string& endpoint) {
  std::lock_guard lock(_mutex);
  auto it = _plan.endpoints.find(endpoint);
  if (it == _plan.endpoints.end() || it->second.times == 0) return {};
  EndpointFault fault = it->second;
  // A negative count is never lowered, so it never runs out.
  if (it->second.times > 0) --it->second.times;
  return fault;
}

ServerSwitches FaultSwitchboard::Switches() const {
  std::lock_guard lock(_mutex);
  return _plan.switches;
}
