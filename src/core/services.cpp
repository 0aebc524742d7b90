/*
 * Save and view requests go to whichever owner is installed; with none they are logged and
 * dropped. Saves are held back first while a Batch lives.
 */
#include "core/services.h"

#include <utility>

#include "engine/log.h"

void SaveRequest::Request() {
  if (_held > 0) {
    _heldRequest = true;
    return;
  }
  if (_current == nullptr) {
    engine::Log::Error("没有DataManager，玩家数据未保存");
    return;
  }
  _current->RequestSave();
}

void SaveRequest::RequestNow() {
  if (_held > 0) {
    _heldRequest = true;
    _heldNow = true;
    return;
  }
  if (_current == nullptr) {
    engine::Log::Error("没有DataManager，玩家数据未保存");
    return;
  }
  _current->RequestSaveNow();
}

// Only the outermost Batch passes anything on. By then _held is 0, so the call reaches the owner
// instead of being held again, and a single RequestNow among plain requests makes the one save
// immediate.
SaveRequest::Batch::~Batch() {
  if (--_held > 0 || !_heldRequest) return;
  const bool now = _heldNow;
  _heldRequest = false;
  _heldNow = false;
  if (now)
    RequestNow();
  else
    Request();
}

bool ViewRequests::Open(const std::string& uiName, UIArgs args) {
  if (_current == nullptr) {
    engine::Log::Error("no UIManager in the scene to open " + uiName);
    return false;
  }
  _current->OpenView(uiName, std::move(args));
  return true;
}
