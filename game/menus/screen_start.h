#pragma once
// What every screen of the shell does as it opens, and its back key.
#include <functional>

#include "platform/core/handle.h"

namespace engine {
class World;
}

// Time scale 1 and the global audio pause lifted.
void resumeGameTime();

// The back key (Esc, pad B, Android back) of the open screen; cleared when
// the screen goes.
void setBackKey(engine::World& world, std::function<void()> fn);
void clearBackKey(engine::World& world);

namespace engine {
class GameObject;
}

// Moves the keyboard and pad focus to the first button that can be pressed
// inside `panel` (a dialog that just opened), and gives back what had it.
engine::Ref<engine::GameObject> focusPanel(engine::World& world, engine::GameObject* panel);
// Gives the focus back to `object` (what focusPanel returned) if it is still there.
void restoreFocus(engine::World& world, const engine::Ref<engine::GameObject>& object);
