#include "game/menus/screen_start.h"

#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/loop/time.h"
#include "platform/ui/event_system.h"

void resumeGameTime() {
  engine::Time::setTimeScale(1.f);
  engine::AudioListener::setPause(false);
}

void setBackKey(engine::World& world, std::function<void()> fn) {
  world.system<engine::ui::EventSystem>().onBack = std::move(fn);
}

void clearBackKey(engine::World& world) {
  if (auto* events = world.findSystem<engine::ui::EventSystem>()) events->onBack = nullptr;
}
