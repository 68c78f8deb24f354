/*
 * Drives the rating prompt through tweens and named handlers. Opening activates the first child
 * and pops the panel in. A star press empties the row and refills it one star per tween, the end
 * of one fill starting the next through the shared `index`. The store link also ends in ThankYou,
 * which hides the panel and returns the focus saved at opening.
 */
#include "game/menus/rate_us.h"

#include "game/menus/screen_start.h"
#include "game/services/outside_pages.h"
#include "platform/app/application.h"
#include "platform/core/world.h"
#include "platform/log/log.h"
#include "platform/math/math.h"  // before graphic.h, which uses Vec2 without including it
#include "platform/ui/graphic.h"
#include "platform/ui/selectable.h"

void RateUs::awake() {
  // Set here as well as on the first frame: the main menu may open the
  // prompt in its own first frame, before this one's.
  Instance = this;
  handlers_.bind(world(), "RateUs.OnclickStars", [this](int stars) { OnclickStars(stars); });
  handlers_.bind(world(), "RateUs.ThankYou", [this] { ThankYou(); });
  handlers_.bind(world(), "RateUs.ShowRateUsLink", [this] { ShowRateUsLink(storeBundleId); });
  handlers_.bind(world(), "RateUs.Open", [this] { ShowRateUs(1, true); });
}

void RateUs::start() { Instance = this; }

void RateUs::onDestroy() {
  // Clears the slot only while it still names this prompt, so a newer one that has registered
  // since keeps its place.
  if (Instance.get() == this) Instance.reset();
  handlers_.unbindAll();
}

void RateUs::ShowRateUs(int rateUSValue, bool val) {
  engine::Debug::log("Inside RAte");
  if (rateUSValue == 0 || rateUSValue == 2) {
    gameObject().setActive(false);
    return;
  }
  if (rateUSValue != 1) return;
  if (transform().childCount() > 0) {
    engine::GameObject& prompt = transform().child(0).gameObject();
    // Taken before setActive changes it: a second call on an open prompt must not replace the
    // saved focus with a button inside the prompt.
    const bool opening = !prompt.activeSelf();
    prompt.setActive(true);
    if (opening && val) focusBefore_ = focusPanel(world(), &prompt);
  }
  if (DarkImage) DarkImage->setActive(true);
  if (TweenPanel) {
    engine::Tweens& tweens = world().system<engine::Tweens>();
    engine::Ref<engine::GameObject> panel = TweenPanel;
    const engine::Ease ease = _ease;
    // Shrinks to zero first so the pop starts from nothing; with `val` false the panel stays at
    // zero. The callback holds a Ref because the panel may be gone by then.
    tweens.scale(*TweenPanel, engine::Vec3(0.f), 0.01f).onComplete([&tweens, panel, val, ease] {
      if (val && panel) tweens.scale(*panel, engine::Vec3(1.f), 0.25f, ease);
    });
  }
  if (rateUsBtn) rateUsBtn->setActive(false);
}

void RateUs::setStarClickable(std::size_t star, bool clickable) {
  if (star >= Stars.size() || !Stars[star]) return;
  if (auto* button = Stars[star]->gameObject().getComponent<engine::ui::Button>())
    button->interactable = clickable;
}

void RateUs::OnclickStars(int x) {
  for (std::size_t i = 0; i < Stars.size(); ++i) {
    if (Stars[i]) Stars[i]->fillAmount = 0.f;
    setStarClickable(i, false);
  }
  index = 0;
  FillStars(x);
}

// Calls itself from the tween's completion until `index` reaches `total`. With RatingStar 3, a
// press of 4 picks the store panel (3 < 4) and fills stars 0 to 3; a press of 3 picks the thanks
// and stops after star 2.
void RateUs::FillStars(int total) {
  const bool toStore = RatingStar < total;
  if (_RateUs) _RateUs->setActive(toStore);
  if (_ThankYou) _ThankYou->setActive(!toStore);

  // More stars asked for than the prompt has: the last one ends the fill.
  if (index < 0 || static_cast<std::size_t>(index) >= Stars.size() || !Stars[static_cast<std::size_t>(index)])
    return;
  engine::ui::Image& star = *Stars[static_cast<std::size_t>(index)];
  engine::Ref<RateUs> self = this;
  world()
      .system<engine::Tweens>()
      .fill(
          star, [&star](float v) { star.fillAmount = v; }, star.fillAmount, 1.f, 0.1f)
      .onComplete([self, total] {
        RateUs* r = self.get();
        if (!r) return;
        r->setStarClickable(static_cast<std::size_t>(r->index), true);
        ++r->index;
        if (r->index < total) r->FillStars(total);
      });
}

void RateUs::ThankYou() {
  ShowRateUs(1, false);
  if (DarkImage) DarkImage->setActive(false);
  if (TweenPanel) TweenPanel->setActive(false);
  restoreFocus(world(), focusBefore_);
}

void RateUs::ShowRateUsLink(const std::string& bundleId) {
  const std::string page = storePageOf(bundleId);
  if (!page.empty()) engine::Application::openURL(page);
  ThankYou();
}
