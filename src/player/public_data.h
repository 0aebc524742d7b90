#pragma once
// The shared record: no fields yet; it is stored as an empty object.
#include "engine/json.h"

struct PublicData {
  static PublicData CreatePublicData() { return {}; }
  void UpdateTime(float deltaTime) { (void)deltaTime; }
};

template <class Visitor>
inline void VisitFields(PublicData&, Visitor&&) {}
template <class Visitor>
inline void VisitFields(const PublicData&, Visitor&&) {}
