#pragma once
// Game time. Everything timed (routines, scheduled calls, countdowns) reads
// scaled time, so a time scale of 0 holds all of it.
#include <cstdint>

namespace engine {

class Time {
 public:
  static double time() { return s().time; }          // scaled seconds since start
  static float deltaTime() { return s().deltaTime; }  // scaled seconds of this frame
  static double unscaledTime() { return s().unscaledTime; }
  static float unscaledDeltaTime() { return s().unscaledDeltaTime; }
  static float fixedDeltaTime() { return s().fixedDeltaTime; }  // physics step, 0.02 s
  static float timeScale() { return s().timeScale; }
  static void setTimeScale(float scale) { s().timeScale = scale < 0.f ? 0.f : scale; }
  static std::int64_t frameCount() { return s().frameCount; }
  // True while physics-step calls run, so deltaTime reads the fixed step there.
  static bool inFixedStep() { return s().inFixedStep; }

  static void reset() { s() = State{}; }

 private:
  struct State {
    double time = 0.0;
    float deltaTime = 0.f;
    double unscaledTime = 0.0;
    float unscaledDeltaTime = 0.f;
    float fixedDeltaTime = 0.02f;
    float timeScale = 1.f;
    std::int64_t frameCount = 0;
    bool inFixedStep = false;
  };
  static State& s() {
    static State st;
    return st;
  }
  friend class World;
};

}  // namespace engine
