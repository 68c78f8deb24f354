// The animation phase of a crowd: every character's animator advances its
// state machine and moves its body by root motion, once per frame.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/animation/animator.h"
#include "platform/engine.h"

using namespace engine;

namespace {

// A citizen-like controller: locomotion that follows "velx"/"vely", side
// steps on a trigger, a few bool and int transitions to test each frame.
constexpr const char* kController = R"({
  "name": "BenchLocomotion",
  "parameters": [
    {"name": "walk", "type": "Bool"}, {"name": "run", "type": "Bool"}, {"name": "interact", "type": "Bool"},
    {"name": "velx", "type": "Float"}, {"name": "vely", "type": "Float"},
    {"name": "value_WalkingSpeed", "type": "Float", "default": 1},
    {"name": "action", "type": "Int"}, {"name": "step_right", "type": "Trigger"}
  ],
  "layers": [{"name": "Base Layer", "defaultState": "Walk", "states": [
    {"name": "Idle", "loop": true, "transitions": [
      {"to": "Walk", "conditions": [{"parameter": "walk", "mode": "If"}], "duration": 0.2}]},
    {"name": "Walk", "length": 1.1, "loop": true, "speedParameter": "value_WalkingSpeed",
     "rootMotion": {"velocity": ["velx", 0, "vely"]},
     "transitions": [
       {"to": "Idle", "conditions": [{"parameter": "walk", "mode": "IfNot"}], "duration": 0.2},
       {"to": "Run", "conditions": [{"parameter": "run", "mode": "If"}], "duration": 0.2},
       {"to": "Greet", "conditions": [{"parameter": "interact", "mode": "If"},
                                      {"parameter": "action", "mode": "Equals", "threshold": 2}]}]},
    {"name": "Run", "loop": true, "rootMotion": {"velocity": [0, 0, 3]}, "transitions": [
      {"to": "Walk", "conditions": [{"parameter": "run", "mode": "IfNot"}], "duration": 0.2}]},
    {"name": "Greet", "length": 2, "transitions": [{"to": "Walk", "exitTime": 0.9, "duration": 0.2}]},
    {"name": "turning-right", "length": 0.6, "rootMotion": {"yawRate": 90},
     "transitions": [{"to": "Walk", "exitTime": 1, "duration": 0.1}]}],
   "anyStateTransitions": [
     {"to": "turning-right", "conditions": [{"parameter": "step_right", "mode": "If"}], "duration": 0.1}]}]
})";

// Stands in for the other components on a citizen (agent, walker, mind...).
struct Passive : Component {};

// Takes the body's motion over from the animator: the callback copies the animator's root position
// onto the transform and leaves rotation alone.
struct Steered : Component {
  void onAnimatorMove() override {
    // Looked up on every call, so the lookup is part of the measured cost. The object must carry
    // an Animator, which animationPhase adds before this component.
    Animator* a = gameObject().getComponent<Animator>();
    transform().setPosition(a->rootPosition());
  }
};

// Builds n walking citizens, times whole world frames, and reports the cost per animator next to
// the benchmark's own time. handedOver adds Steered, so the two benchmarks differ only in that
// component.
void animationPhase(benchmark::State& state, bool handedOver) {
  Debug::setConsoleEnabled(false);
  const int n = static_cast<int>(state.range(0));
  World world;
  auto controller = AnimatorController::parse(kController, "bench");
  for (int i = 0; i < n; ++i) {
    GameObject* g = world.createObject("citizen");
    // Rows of 100, one unit apart: object 250 stands at x 50, z 2.
    g->transform().setPosition(Vec3(static_cast<float>(i % 100), 0.f, static_cast<float>(i / 100)));
    for (int k = 0; k < 6; ++k) g->addComponent<Passive>();
    Animator* a = g->addComponent<Animator>();
    a->setRuntimeAnimatorController(controller);
    a->setApplyRootMotion(true);
    // Walk is the default state and its way out to Idle needs walk to be false. With run, interact
    // and step_right left unset, the transitions are tested but none fires, so the whole run
    // measures steady walking.
    a->setBool("walk", true);
    // Sideways speeds repeat from 0 to 0.6: object 9 gets 0.2. Walk's root motion reads velx and
    // vely, so the bodies move at different velocities.
    a->setFloat("velx", 0.1f * static_cast<float>(i % 7));
    a->setFloat("vely", 1.2f);
    if (handedOver) g->addComponent<Steered>();
  }
  world.frame(1.f / 60);  // first-frame calls out of the way
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) world.frame(1.f / 60);
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - begin;
  // Set-up and the first frame are outside this span. With 1000 animators and 200 iterations,
  // 50000 us gives 0.25 us each.
  state.counters["us_per_animator"] = spent.count() / (static_cast<double>(state.iterations()) * n);
}

void BM_AnimationStep(benchmark::State& state) { animationPhase(state, false); }
void BM_AnimationStepOnAnimatorMove(benchmark::State& state) { animationPhase(state, true); }

}  // namespace

// The argument is the number of animators; the reported time is for a whole frame of them all.
BENCHMARK(BM_AnimationStep)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationStepOnAnimatorMove)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
