/*
 * Turns keys, notices and refused verdicts into text and passes them all through one overload,
 * which logs before it calls the sink.
 */
#include "core/util/toast.h"

#include "core/text/localization_manager.h"
#include "engine/log.h"

namespace {
// Built on first use, so a sink can be set even during static initialization.
Toast::Sink& SinkSlot() {
  static Toast::Sink sink;
  return sink;
}
}  // namespace

void Toast::ShowByKey(const std::string& key) { Show(Localize(key)); }

void Toast::Show(const std::string& text) {
  engine::Log::Info("toast: " + text);
  if (SinkSlot()) SinkSlot()(text);
}

void Toast::Show(const Notice& notice) {
  Show(notice.args.empty() ? Localize(notice.key) : LocalizeFormat(notice.key, notice.args));
}

bool Toast::Declined(const Verdict& verdict) {
  if (verdict) return false;
  if (verdict.Reason()) Show(*verdict.Reason());
  return true;
}

void Toast::SetSink(Sink sink) { SinkSlot() = std::move(sink); }
