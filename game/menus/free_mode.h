#pragma once
// The process-wide free-mode flag, apart from the level-selection screen so
// that the gameplay scene reads it without including the screen.

struct FreeModeFlag {
  // True: the next gameplay scene runs without a level, timer or objectives.
  // Cleared whenever the level selection opens; set only by its free mode.
  static inline bool isFreeMode = false;
};
