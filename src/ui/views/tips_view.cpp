/*
 * Draws the toast and receives the text of Toast from anywhere in the game. Each way of showing
 * ends in the three-argument Show, which cuts off a running toast, stores text, position and
 * colour, and starts the ShowTips routine. That routine holds the toast, then raises and fades it
 * and puts the label back to full opacity. The showing flag and the routine handle tell the next
 * Show what it has to interrupt.
 */
#include "ui/views/tips_view.h"

#include "core/text/localization_manager.h"
#include "core/util/toast.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace {

// Before main: every binary that holds the game holds the toast.
const bool kToastSinkInstalled = [] {
  // Runs during static initialisation, whose order across source files is not fixed, so the
  // installation must not rely on globals set up elsewhere.
  TipsView::InstallToastSink();
  return true;
}();

float Lerp(float from, float to, float t) { return from + (to - from) * t; }

}  // namespace

void TipsView::InstallToastSink() {
  // The instance is looked up for each toast, not captured, because the sink is installed before
  // any scene exists and outlives scene changes.
  Toast::SetSink([](const std::string& text) {
    // No scene with a toast (the start scene, a tool): the toast line in the log is all there is.
    if (TipsView* tips = Instance()) tips->Show(text);
  });
}

void TipsView::BindScene(engine::SceneBinder& binder) {
  binder.Ref("TipsText", TipsText);
  binder.Ref("Bg", Bg);
  binder.Value("ShowTime", ShowTime);
}

// A clone starts with the original's pointers; without the mapping it would move and fade the
// original's label and backdrop.
void TipsView::RemapReferences(const engine::CloneMap& map) {
  TipsText = map.Map(TipsText);
  Bg = map.Map(Bg);
}

void TipsView::Awake() {
  (void)kToastSinkInstalled;
  _showing = false;
  _distance = 120.0f;
  if (TipsText == nullptr || Bg == nullptr)
    engine::Log::Warn("TipsView on " + node()->Name() + " lacks its TipsText or Bg; toasts show only in the log");
  // Written as a negation so that NaN is rejected along with zero and negative values; ShowTips
  // divides by this.
  if (!(ShowTime > 0.0f)) {
    engine::Log::Warn("TipsView ShowTime must be positive; 1 s is used");
    ShowTime = 1.0f;
  }
  SetVisible(false);
}

// Otherwise the routine could resume and touch a toast that is gone.
void TipsView::OnDestroy() {
  if (_routine.IsRunning()) StopRoutine(_routine);
}

void TipsView::SetVisible(bool visible) {
  if (TipsText != nullptr) TipsText->node()->SetActive(visible);
  if (Bg != nullptr) Bg->node()->SetActive(visible);
}

// The label keeps the colour of the last toast, so after a black one this overload shows black
// too.
void TipsView::Show(const std::string& tips) {
  const engine::Color color = TipsText != nullptr ? TipsText->color : engine::Color{0, 0, 0, 1};
  Show(tips, engine::Vec3{}, color);
}

void TipsView::Show(const std::string& tips, engine::Vec3 localPosition) {
  Show(tips, localPosition, engine::Color{0.0f, 0.0f, 0.0f, 1.0f});
}

void TipsView::Show(const std::string& tips, engine::Vec3 localPosition, engine::Color color) {
  if (TipsText == nullptr || Bg == nullptr) return;  // said at creation
  if (_showing) {
    // The new one takes over at once: the old one's fade must not carry into it.
    SetVisible(false);
    if (_routine.IsRunning()) StopRoutine(_routine);
    // The one-argument Show reads the colour off the label, which may be in mid-fade: with alpha
    // at 0.4 the new toast would start out pale.
    color.a = 1.0f;
  }
  TipsText->SetText(tips);
  _localPosition = localPosition;
  TipsText->color = color;
  // Started last, because ShowTips reads the position, text and colour from the members and the
  // label.
  _routine = StartRoutine(ShowTips());
}

void TipsView::ShowByKey(const std::string& key, const FormatArgs& pars) {
  Show(LocalizeFormat(key, pars));
}

// Holds for half a second, then moves over ShowTime. With ShowTime 1 and a distance of 120, at
// 0.25 s the toast stands 30 above its start with alpha 0.75.
engine::Routine TipsView::ShowTips() {
  engine::Node* text = TipsText->node();
  engine::Node* bg = Bg->node();
  _showing = true;
  text->SetLocalPosition(_localPosition);
  bg->SetLocalPosition(_localPosition);
  SetVisible(true);
  Bg->color = engine::Color{1.0f, 1.0f, 1.0f, 1.0f};

  co_await engine::Wait(0.5f);

  engine::Engine* eng = node()->GetEngine();
  // Taken after the hold, so the wait does not eat into the rise.
  const double start = eng->Time();
  const engine::Color textColor = TipsText->color;
  const engine::Color bgColor = Bg->color;
  for (;;) {
    const float elapsed = static_cast<float>(eng->Time() - start);
    if (!(elapsed < ShowTime)) break;
    const float t = elapsed / ShowTime;
    const engine::Vec3 at{_localPosition.x, Lerp(_localPosition.y, _localPosition.y + _distance, t),
                          _localPosition.z};
    text->SetLocalPosition(at);
    bg->SetLocalPosition(at);
    const float alpha = Lerp(1.0f, 0.0f, t);
    TipsText->color = engine::Color{textColor.r, textColor.g, textColor.b, alpha};
    Bg->color = engine::Color{bgColor.r, bgColor.g, bgColor.b, alpha};
    co_await engine::NextFrame();
  }

  // The last frame drawn still has t below 1, so the toast is hidden explicitly. Alpha goes back
  // to 1 because the next Show may take its colour from this label.
  TipsText->color = engine::Color{textColor.r, textColor.g, textColor.b, 1.0f};
  SetVisible(false);
  text->SetLocalPosition(engine::Vec3{});
  bg->SetLocalPosition(engine::Vec3{});
  _showing = false;
}

DH_SCENE_COMPONENT(TipsView)
