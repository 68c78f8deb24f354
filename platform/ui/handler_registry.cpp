/*
 * Maps handler names to functions and presses buttons by those names. A call tries the full name
 * among the plain functions first, then splits at the last colon and passes the integer after it
 * to a function bound under the part before. A press goes through a matching button under a canvas
 * when there is one, so the button's own click rules decide; the bound function is called directly
 * only when no button carries the name.
 */
#include "platform/ui/handler_registry.h"

#include <charconv>

#include "platform/core/game_object.h"
#include "platform/log/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_layout.h"

namespace engine::ui {

void HandlerRegistry::bind(std::string name, std::function<void()> fn) {
  plain_[std::move(name)] = std::move(fn);
}

void HandlerRegistry::bind(std::string name, std::function<void(int)> fn) {
  withInt_[std::move(name)] = std::move(fn);
}

void HandlerRegistry::unbind(std::string_view name) {
  plain_.erase(std::string(name));
  withInt_.erase(std::string(name));
}

bool HandlerRegistry::isBound(std::string_view name) const {
  const std::string key(name);
  if (plain_.contains(key) || withInt_.contains(key)) return true;
  const auto colon = name.rfind(':');
  return colon != std::string_view::npos && withInt_.contains(std::string(name.substr(0, colon)));
}

void HandlerRegistry::clear() {
  plain_.clear();
  withInt_.clear();
}

bool HandlerRegistry::call(std::string_view handlerName) {
  const std::string key(handlerName);
  if (const auto it = plain_.find(key); it != plain_.end() && it->second) {
    const auto fn = it->second;  // the handler may rebind itself
    fn();
    return true;
  }
  // "A.LevelBtn:3" gives the base "A.LevelBtn" and the argument "3". Splitting at the last colon
  // lets the base contain colons itself.
  if (const auto colon = handlerName.rfind(':'); colon != std::string_view::npos) {
    const std::string base(handlerName.substr(0, colon));
    if (const auto it = withInt_.find(base); it != withInt_.end() && it->second) {
      const std::string_view arg = handlerName.substr(colon + 1);
      int value = 0;
      const auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
      // The whole argument must be consumed: "3x" stops at the x and an empty argument is an
      // error, so neither reaches the handler.
      if (ec != std::errc() || end != arg.data() + arg.size()) {
        Debug::warning("button handler \"" + key + "\": the argument after ':' is not an integer");
        return false;
      }
      const auto fn = it->second;
      fn(value);
      return true;
    }
  }
  Debug::warning("no button handler is bound to \"" + key + "\"");
  return false;
}

Button* HandlerRegistry::findButton(World& world, std::string_view handlerName, bool includeInactive) {
  Button* first = nullptr;
  for (const Canvas* c : world.system<UiLayout>().canvases()) {
    for (Button* b : c->gameObject().getComponentsInChildren<Button>(true)) {
      if (b->handler != handlerName || b->gameObject().isTemplate()) continue;
      if (!includeInactive && !b->isActiveAndEnabled()) continue;
      // The first interactable match wins at once; otherwise the earliest other match is returned,
      // so callers still learn that a button exists.
      if (b->isInteractable()) return b;
      if (!first) first = b;
    }
  }
  return first;
}

bool HandlerRegistry::invoke(World& world, std::string_view handlerName) {
  // Inactive buttons are included so that a hidden one ends in the warning below instead of its
  // function being called directly.
  if (Button* b = findButton(world, handlerName, true)) {
    if (b->click()) return true;
    Debug::warning("the button \"" + b->name() + "\" (" + std::string(handlerName) +
                   ") cannot be pressed now: it is hidden or not interactable");
    return false;
  }
  return world.system<HandlerRegistry>().call(handlerName);
}

}  // namespace engine::ui
