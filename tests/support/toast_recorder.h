#pragma once
// Collects the toasts shown while it lives, for tests that assert on a refusal's text.
#include <string>
#include <utility>
#include <vector>

#include "core/util/toast.h"

class ToastRecorder {
 public:
  ToastRecorder() {
    Toast::SetSink([this](const std::string& text) { _shown.push_back(text); });
  }
  ~ToastRecorder() { Toast::SetSink(nullptr); }
  ToastRecorder(const ToastRecorder&) = delete;
  ToastRecorder& operator=(const ToastRecorder&) = delete;
  // The toasts shown since the last Take.
  std::vector<std::string> Take() { return std::exchange(_shown, {}); }

 private:
  std::vector<std::string> _shown;
};
