/*
 * Each label carries its own index in the list, so enabling appends it and disabling removes it in
 * constant time, with no search.
 */
#include "platform/ui/ui_registry.h"

#include "platform/ui/rich_text.h"
#include "platform/ui/screen_text.h"
#include "platform/ui/text_mesh.h"

namespace engine {

template <class T>
void UiRegistry::add(std::vector<T*>& list, T& item) {
  if (item.registryIndex_ >= 0) return;
  item.registryIndex_ = static_cast<std::int32_t>(list.size());
  list.push_back(&item);
}

template <class T>
void UiRegistry::remove(std::vector<T*>& list, T& item) {
  const std::int32_t i = item.registryIndex_;
  if (i < 0 || static_cast<std::size_t>(i) >= list.size() || list[static_cast<std::size_t>(i)] != &item)
    return;
  // The last label fills the gap and takes over its index. When the item is itself the last, this
  // changes nothing, which is why its own index is cleared only after the pop.
  list[static_cast<std::size_t>(i)] = list.back();
  list[static_cast<std::size_t>(i)]->registryIndex_ = i;
  list.pop_back();
  item.registryIndex_ = -1;
}

void TextMesh::onEnable() { UiRegistry::add(world().system<UiRegistry>().textMeshes_, *this); }
void TextMesh::onDisable() {
  if (UiRegistry* r = world().findSystem<UiRegistry>()) UiRegistry::remove(r->textMeshes_, *this);
}
void ScreenText::onEnable() { UiRegistry::add(world().system<UiRegistry>().screenTexts_, *this); }
void ScreenText::onDisable() {
  if (UiRegistry* r = world().findSystem<UiRegistry>()) UiRegistry::remove(r->screenTexts_, *this);
}

std::string TextMesh::displayText() const {
  // Markup goes first, so that tags take up no columns when the tabs are expanded.
  return expandTabs(richText ? stripRichText(text) : text, static_cast<int>(tabSize));
}

std::string ScreenText::displayText() const { return richText ? stripRichText(text) : text; }

}  // namespace engine
