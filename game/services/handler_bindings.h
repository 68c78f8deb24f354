#pragma once
// The button handlers of one component, bound by name in the world's handler
// registry ("Tallo_MainMenu.PlayBtn") while the component lives, so layouts
// name them and tests press them by name.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/world.h"
#include "platform/ui/handler_registry.h"

class HandlerBindings {
 public:
  HandlerBindings() = default;
  // A copy (a cloned component) binds nothing until it binds for itself.
  HandlerBindings(const HandlerBindings&) {}
  HandlerBindings& operator=(const HandlerBindings&) = delete;

  void bind(engine::World& world, std::string name, std::function<void()> fn) {
    world.system<engine::ui::HandlerRegistry>().bind(name, std::move(fn));
    names_.push_back(std::move(name));
    world_ = &world;
  }
  void bind(engine::World& world, std::string name, std::function<void(int)> fn) {
    world.system<engine::ui::HandlerRegistry>().bind(name, std::move(fn));
    names_.push_back(std::move(name));
    world_ = &world;
  }
  void unbindAll() {
    if (world_)
      if (auto* registry = world_->findSystem<engine::ui::HandlerRegistry>())
        for (const std::string& n : names_) registry->unbind(n);
    names_.clear();
  }

 private:
  engine::World* world_ = nullptr;
  std::vector<std::string> names_;
};
