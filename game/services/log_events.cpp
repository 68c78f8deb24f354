/*
 * Events go to the scene's registered component or, without one, to a static fallback, and end as
 * one debug line.
 */
#include "game/services/log_events.h"

#include <string>

#include "platform/log/log.h"

LogEvents& LogEvents::Instance() {
  if (LogEvents* scene = instance.get()) return *scene;
  static LogEvents bare;
  return bare;
}

void LogEvents::awake() { instance = this; }

void LogEvents::onDestroy() {
  // A newer component may already be registered, and its registration must survive.
  if (instance.get() == this) instance.reset();
}

void LogEvents::Event(std::string_view SceneName, std::string_view Identifier, std::string_view value) {
  std::string line;
  line.reserve(SceneName.size() + Identifier.size() + value.size() + 11);
  line.append(SceneName).append("=====").append(Identifier).append("======").append(value);
  engine::Debug::log(line);
}
