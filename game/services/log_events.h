#pragma once
// Screen transitions as named events. Each event is one debug line; no
// analytics service receives them.
#include <string_view>

#include "platform/core/component.h"

class LogEvents : public engine::Component {
 public:
  // The component of the current scene, or a bare process-wide one when the
  // scene carries none, so callers never need to check.
  static LogEvents& Instance();

  void awake() override;
  void onDestroy() override;

  // Writes SceneName=====Identifier======value.
  void Event(std::string_view SceneName, std::string_view Identifier, std::string_view value);

  // The events of the menus: identifier equal to the scene name.
  static void screenEvent(std::string_view sceneName, std::string_view value) {
    Instance().Event(sceneName, sceneName, value);
  }

  static inline engine::Ref<LogEvents> instance;
};
