#pragma once
// Whether the next gameplay scene runs in free mode: the car drives without a
// level, timer or objectives. Process-wide; level selection sets it and the
// level controller reads it, so neither needs the other's header.
struct FreeModeFlag {
  static inline bool isFreeMode = false;
};
