#pragma once
// A dialog that takes the keyboard and pad focus as it opens: when its object
// becomes active, the first button below it that can be pressed is selected,
// so Enter or pad A reaches the dialog without the mouse.
#include "platform/core/component.h"

namespace engine::ui {

class FocusOnEnable : public Component {
 public:
  void onEnable() override;
};

}  // namespace engine::ui
