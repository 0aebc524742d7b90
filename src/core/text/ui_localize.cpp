/*
 * Resolves the key once, so later text swaps do not update the label.
 */
#include "core/text/ui_localize.h"

#include "core/text/localization_manager.h"
#include "engine/label.h"
#include "engine/node.h"

void UILocalize::Start() {
  if (auto* label = node()->GetComponent<engine::Label>()) label->SetText(Localize(LanguageKey));
}
