#pragma once
// The engine core in one include.
#include "platform/app/application.h"
#include "platform/core/game_object.h"
#include "platform/core/handle.h"
#include "platform/core/layers.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/loop/runner.h"
#include "platform/loop/time.h"
#include "platform/math/math.h"
#include "platform/random/random.h"
#include "platform/routines/routine.h"
#include "platform/scenes/scene_manager.h"
