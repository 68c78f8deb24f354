#pragma once
// Button handlers by name. A scene binds names to functions
// ("Tallo_MainMenu.PlayBtn", or "Tallo_LevelSelection.LevelBtn" taking the
// integer a button adds after a colon, "Tallo_LevelSelection.LevelBtn:3");
// buttons name them, so layouts are data and tests press buttons by name.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/world.h"

namespace engine::ui {

class Button;

class HandlerRegistry : public WorldSystem {  // world.system<ui::HandlerRegistry>()
 public:
  explicit HandlerRegistry(World& world) : world_(&world) {}

  void bind(std::string name, std::function<void()> fn);
  void bind(std::string name, std::function<void(int)> fn);
  void unbind(std::string_view name);
  bool isBound(std::string_view name) const;
  void clear();

  // Calls the function a handler name stands for; false (with a warning) when
  // nothing is bound to it or its argument is not an integer.
  bool call(std::string_view handlerName);

  // Presses the button under a canvas that names this handler, as a player
  // would (an interactable one first); false when it cannot be pressed
  // (hidden, not interactable). When no button names it, the bound function
  // is called directly.
  static bool invoke(World& world, std::string_view handlerName);
  // A button under a canvas naming this handler, interactable ones first; none when there is none.
  static Button* findButton(World& world, std::string_view handlerName, bool includeInactive = false);

 private:
  World* world_;
  std::unordered_map<std::string, std::function<void()>> plain_;
  std::unordered_map<std::string, std::function<void(int)>> withInt_;
};

}  // namespace engine::ui
