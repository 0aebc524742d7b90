#pragma once
// Ports through which the lower layers reach the ones above them without including them: the
// audit flag, the host's statistics and facts, the request to save the player record and the
// request to open a view. The layer that serves a port installs itself at start (the host
// bridge, the record owner, the view manager); with nothing installed a port does the neutral
// thing and says so in the log, so a record or rule can be used and tested on its own.
#include <string>

#include "core/types/ui_args.h"

// Whether the review build's rules apply. The host bridge decides and sets it; everything that
// behaves differently in review reads it at the moment it acts.
class AuditState {
 public:
  static bool InAudit() { return _inAudit; }
  static void SetInAudit(bool inAudit) { _inAudit = inAudit; }

 private:
  inline static bool _inAudit = false;
};

// What the records tell the host app (its statistics) and ask of it.
class HostReports {
 public:
  virtual ~HostReports() = default;
  virtual void SDKRegister(const std::string& playerId) = 0;
  virtual void LevelUp(int level) = 0;
  virtual void GetRedPocket(float amount) = 0;
  virtual void UIEvent(const std::string& window, const std::string& btn) = 0;
  // The app's table version, used until the start flow has stored one.
  virtual int AppVersion() = 0;

  // The installed host, or null (reports are then dropped).
  static HostReports* Current() { return _current; }
  static void Install(HostReports* host) { _current = host; }

 private:
  inline static HostReports* _current = nullptr;
};

// The player record has changed and must be saved. The record owner decides when the write
// happens (once at the end of the frame in which the record changed).
class SaveRequest {
 public:
  virtual ~SaveRequest() = default;
  virtual void RequestSave() = 0;
  virtual void RequestSaveNow() = 0;

  // Asks the installed owner to save; logged when there is none. The write joins the end of the
  // frame that asked, or of the next frame when asked between frames (a tap).
  static void Request();
  // The same, except that asked between frames it writes at once: for a change that a game killed
  // before its next frame must not lose (a wheel spin taken with its prize, money paid out).
  static void RequestNow();
  static SaveRequest* Current() { return _current; }
  static void Install(SaveRequest* owner) { _current = owner; }

  // The requests made while a Batch lives are passed on once, when the outermost one ends. Outside
  // a frame (a tap) every request writes at once, so one action that changes the record in steps
  // (a reward credited, then marked taken) would reach the store in several writes, and a game
  // killed between them would keep one step without the other.
  class Batch {
   public:
    Batch() { ++_held; }
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
  };

 private:
  inline static SaveRequest* _current = nullptr;
  inline static int _held = 0;
  inline static bool _heldRequest = false;
  inline static bool _heldNow = false;
};

// Opening a view by name from below the views (a tapped table, a visitor, an offer at start).
class ViewRequests {
 public:
  virtual ~ViewRequests() = default;
  virtual void OpenView(const std::string& uiName, UIArgs args) = 0;

  // Opens through the installed view manager; false (logged) when there is none.
  static bool Open(const std::string& uiName, UIArgs args = {});
  static ViewRequests* Current() { return _current; }
  static void Install(ViewRequests* views) { _current = views; }

 private:
  inline static ViewRequests* _current = nullptr;
};
