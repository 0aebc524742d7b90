#pragma once
// The start flow's real-name step, behind a port: RealNameStep (ui/startup/id_check.h) fills it,
// installed with the run's services. With nothing installed, a start that asks for the check
// leads straight on to the connect (logged).
#include <string>

class StartPage;

class RealNameCheck {
 public:
  virtual ~RealNameCheck() = default;

  // The version record's application secret, still enciphered under the text key.
  virtual void SetAppSecret(const std::string& enciphered) = 0;
  // Runs the step. The player record is loaded by then. The step ends by the page's
  // ProceedToConnect, or by a tip whose confirm action it chooses (ShowTip).
  virtual void Check(StartPage& page) = 0;
  // Sent at the connect when the check was asked for and audit mode is off.
  virtual void SendLoginReport() = 0;

  // The installed step (not owned), or null.
  static RealNameCheck* Current() { return _current; }
  static void Install(RealNameCheck* check) { _current = check; }

 private:
  inline static RealNameCheck* _current = nullptr;
};
