#pragma once
// The process-wide free-mode flag lives with the session, so the level
// selection and the level controller share one definition.
#include "game/session/free_mode.h"
