#pragma once
// Switches that make the server misbehave on purpose, for tests and for people trying the client:
// per endpoint a delay and one kind of bad answer, and the region and version answers to give.
// Read from a JSON file at start or replaced through the loopback admin call:
//
//   {"endpoints": {"addadcount": {"delay_ms": 6000, "fault": "drop_after_commit", "times": 1}},
//    "switches": {"not_china": false, "lower_case_country": false, "audit": false,
//                 "check_ids": false, "update_type": 0, "id_minor": false, "id_pending": false}}
//
// The real-name endpoints ("realNameAuth", "queryRealName", "loginReport") take the same faults;
// their "refuse" answers with the endpoint's "code" (default 2000) instead of a refusal envelope.
#include <map>
#include <mutex>
#include <string>

enum class FaultKind {
  None,
  Http500,          // HTTP 500, nothing changed
  EmptyBody,        // 200 with no body, after the change
  Garbled,          // 200 with a body that does not decipher (or parse, for plain answers), after the change
  WrongKey,         // 200 with the envelope enciphered under another key, after the change
  Refuse,           // a refusal envelope, nothing changed
  DropAfterCommit,  // the change is committed, then the connection closes mid-answer
};

struct EndpointFault {
  int delayMs = 0;
  FaultKind kind = FaultKind::None;
  int times = -1;  // answers it applies to; -1: every one
  int code = 0;    // the failure code a real-name "refuse" answers with; 0: the service's default
};

struct ServerSwitches {
  bool notChina = false;
  bool lowerCaseCountry = false;
  bool audit = false;
  bool checkIds = false;
  int updateType = 0;  // 0: no update; otherwise the version record offers a newer Version of this type
  bool idMinor = false;    // every real-name answer gives the person as 16 years old
  bool idPending = false;  // new verifications stay "being checked" (status 2) while this is on
};

struct FaultPlan {
  std::map<std::string, EndpointFault> endpoints;
  ServerSwitches switches;
};

// Nothing but the plan's JSON; false with the reason when the text is out of form (unknown
// endpoint fields and fault names are refused, so that a typo does not pass for "no fault").
bool ParseFaultPlan(const std::string& text, FaultPlan& plan, std::string& error);
std::string FaultPlanToJson(const FaultPlan& plan);
const char* FaultKindName(FaultKind kind);

// The plan in force, shared by the request threads.
class FaultSwitchboard {
 public:
  void Replace(FaultPlan plan);
  FaultPlan Snapshot() const;
  // The fault for one answer of `endpoint`; counts it against `times`.
  EndpointFault Take(const std::string& endpoint);
  ServerSwitches Switches() const;

 private:
  mutable std::mutex _mutex;
  FaultPlan _plan;
};
