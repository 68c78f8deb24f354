/*
 * One component fills an image by elapsed time; the other turns an image's fill into a percentage
 * label, each once per update.
 */
#include "game/menus/loading_calculation.h"

#include <algorithm>

#include "game/menus/percent.h"
#include "platform/loop/time.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"

void LoadingCalculation::update() {
  if (!Loading) return;
  temp = percentOf(Loading->fillAmount);
  if (LoadingText) LoadingText->text = loadingLabel(temp);
}

void FillWhileActive::onEnable() {
  if (image) image->fillAmount = 0.f;
}

void FillWhileActive::update() {
  if (!image) return;
  // At 3 seconds, a 0.3 s frame adds 0.1; zero or negative seconds fills the image in one update.
  const float step = seconds > 0.f ? engine::Time::deltaTime() / seconds : 1.f;
  image->fillAmount = std::min(1.f, image->fillAmount + step);
}
