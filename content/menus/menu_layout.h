#pragma once
// Loading the menus' interface layouts (content/menus/layouts/*.json) and
// finding the widgets the screens' components are wired to.
#include <string>
#include <string_view>

#include "platform/core/game_object.h"
#include "platform/core/handle.h"

namespace engine {
class World;
}

namespace content {

// The layout file of that name under the menus' layout folder. A bad or
// missing file is reported (file, line, widget) and gives none: the screen
// then runs without that part of its interface.
engine::GameObject* loadMenuLayout(engine::World& world, std::string_view fileName,
                                   engine::Transform* parent = nullptr);

// Where the menus' data files live (beside the resource root).
std::string menuDataPath(std::string_view fileName);

// An object below `root` by a '/' path; none (and an error naming the layout)
// when the layout lacks it.
engine::GameObject* part(engine::GameObject* root, std::string_view path);

// The component T on the object at `path` below `root`, or none (reported).
template <class T>
engine::Ref<T> widget(engine::GameObject* root, std::string_view path) {
  engine::GameObject* g = part(root, path);
  return g ? engine::Ref<T>(g->getComponent<T>()) : engine::Ref<T>();
}

}  // namespace content
