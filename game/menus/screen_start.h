#pragma once
// What every screen of the shell does as it opens, and its back key.
#include <functional>

namespace engine {
class World;
}

// Time scale 1 and the global audio pause lifted.
void resumeGameTime();

// The back key (Esc, pad B, Android back) of the open screen; cleared when
// the screen goes.
void setBackKey(engine::World& world, std::function<void()> fn);
void clearBackKey(engine::World& world);
