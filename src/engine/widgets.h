#pragma once
// Every headless widget in one include. Each is a component the front end draws and tests drive
// directly; none needs a renderer. The scene loader knows them by their class names.
#include "engine/button.h"       // Listeners, Selectable, Button
#include "engine/image.h"        // Image, SpriteCatalog
#include "engine/input_field.h"  // InputField
#include "engine/label.h"        // Label, Color
#include "engine/scroll_view.h"  // ScrollView
#include "engine/slider.h"       // Slider
#include "engine/toggle.h"       // Toggle
