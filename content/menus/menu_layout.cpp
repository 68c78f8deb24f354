/*
 * Finds the menus' data files, loads their layouts and looks up objects inside them. Failures are
 * logged and returned as null, which callers can pass straight on.
 */
#include "content/menus/menu_layout.h"

#include <filesystem>

#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/resources/resources.h"
#include "platform/ui/layout_loader.h"

namespace content {

std::string menuDataPath(std::string_view fileName) {
  // With a resource root of /game/res, "store.json" becomes /game/menus/store.json.
  return (engine::Resources::root().parent_path() / "menus" / fileName).string();
}

engine::GameObject* loadMenuLayout(engine::World& world, std::string_view fileName,
                                   engine::Transform* parent) {
  std::string error;
  const std::string path = menuDataPath("layouts/" + std::string(fileName));
  engine::GameObject* root = engine::ui::loadLayout(world, path, &error, parent);
  if (!root) engine::Debug::error("Menu layout not built: " + error);
  return root;
}

engine::GameObject* part(engine::GameObject* root, std::string_view path) {
  // Silent on purpose of order: a null root was already reported when its layout failed, so one
  // bad file does not log an error per widget.
  if (!root) return nullptr;
  engine::Transform* t = root->transform().find(path);
  if (!t) {
    engine::Debug::error("Menu layout " + root->name() + " has no " + std::string(path));
    return nullptr;
  }
  return &t->gameObject();
}

}  // namespace content
