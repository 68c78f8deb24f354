#pragma once
// Tweens: a value eased from where it is to a target over a duration of game
// time (a time scale of 0 holds them), with a completion call made once. A
// tween is tied to its target: once the target is destroyed it ends quietly,
// without its completion call. All tweens advance at one point of the frame,
// with the world systems after the frame-step calls.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/math/math.h"

namespace engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, OutBack, OutBounce, OutElastic };

// The eased fraction of t in [0, 1]; every easing gives 0 at 0 and 1 at 1.
float ease(Ease e, float t);

class Tweens;

// Valid while its world lives.
class TweenHandle {
 public:
  TweenHandle() = default;
  // Called once when the tween reaches its end; never for a killed tween or a destroyed target.
  TweenHandle& onComplete(std::function<void()> fn);
  // Runs in unscaled time, for screens shown over a paused game.
  TweenHandle& ignoreTimeScale(bool ignore = true);
  // Stops the tween where it is, without its completion call.
  void kill();
  bool isRunning() const;

 private:
  friend class Tweens;
  TweenHandle(Tweens* owner, std::uint64_t id) : owner_(owner), id_(id) {}
  Tweens* owner_ = nullptr;
  std::uint64_t id_ = 0;
};

class Tweens : public WorldSystem {
 public:
  explicit Tweens(World&) {}

  // The object's local scale.
  TweenHandle scale(GameObject& obj, Vec3 to, float seconds, Ease ease = Ease::Linear);
  // Any float through a setter, tied to a component's life (an image's fill:
  // fill(image, [&](float v) { image.fillAmount = v; }, image.fillAmount, 1.f, 0.1f)).
  TweenHandle fill(Component& target, std::function<void(float)> set, float from, float to, float seconds,
                   Ease ease = Ease::Linear);
  // An image's fill (ui::Image or anything with a float fillAmount), from
  // where it is now to `to`.
  template <class Image>
  requires requires(Image& i) { i.fillAmount = 0.f; }
  TweenHandle fill(Image& image, float to, float seconds, Ease ease = Ease::Linear) {
    Ref<Image> ref(&image);
    return fill(
        image,
        [ref](float v) {
          if (Image* i = ref.get()) i->fillAmount = v;
        },
        image.fillAmount, to, seconds, ease);
  }
  // A float tied to nothing: ends only by completing or being killed.
  TweenHandle fillTo(std::function<void(float)> set, float from, float to, float seconds,
                     Ease ease = Ease::Linear);

  // Kills every tween on an object (its scale) or a component.
  void killAll(const Object& target);
  std::size_t runningCount() const;

  void frameStep(float dt) override;

 private:
  friend class TweenHandle;
  struct Tween {
    std::uint64_t id;
    Ref<Object> target;
    bool hasTarget;
    std::function<void(float)> apply;  // eased fraction 0..1
    float seconds;
    float elapsed = 0.f;
    Ease ease;
    std::function<void()> done;
    bool killed = false;
    bool unscaled = false;
  };
  TweenHandle add(Object* target, std::function<void(float)> apply, float seconds, Ease ease);
  Tween* find(std::uint64_t id);

  std::vector<Tween> tweens_;
  std::vector<Tween> added_;  // started during a step: they begin with the next frame
  bool stepping_ = false;
  std::uint64_t nextId_ = 1;
};

}  // namespace engine
