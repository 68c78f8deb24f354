/*
 * Prints traces of a walking body, two citizens facing apart who start an interaction, and a
 * walker whose body is moved off its route. Each test sets up a scene, gives targets or an
 * interaction, then steps the scene a frame at a time while sampling animator, navigation and
 * agent state. Nothing is asserted, so the printed rows are the whole result and behaviour has to
 * be read from them.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "walker_fixture.h"
using namespace body_test;
TEST(TmpDebug, Run) {
  crowd_test::CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {-20.f, 0.f, -18.f}, "Walker", engine::lookRotation({1,0,0}));
  scene.runFrames(1);
  g->walker->setTarget({20.f, 0.f, -18.f});
  // The mere presence of RUN selects the running gait; its value is not read, so RUN=0 also runs.
  bool run = std::getenv("RUN") != nullptr;
  if (run) nav(*g).startRunning(); else nav(*g).startWalking();
  for (int f = 0; f < 240; ++f) {
    scene.runFrames(1);
    auto& n = nav(*g);
    auto info = g->anim->getCurrentAnimatorStateInfo(0);
    const char* st = info.isName("Walk")?"Walk":info.isName("Run")?"Run":info.isName("Idle")?"Idle":info.isName("turning-right")?"TR":info.isName("turning-left")?"TL":info.isName("Restart")?"Restart":"?";
    // Every fourth frame is printed, so the 240 frames give 60 rows, for f = 0, 4, 8 up to 236.
    if (f % 4 == 0) printf("%3d pos %.2f %.2f mode %d st %s nt %.2f spd %.2f smooth %.3f %.3f vel %.1f %.1f pode %d agentv %.2f rem %.2f path %d\n", f, pos(*g).x, pos(*g).z, (int)n.locomotionMode, st, info.normalizedTime, g->anim->speed(), n.smoothDeltaPosition.x, n.smoothDeltaPosition.y, n.velocity.x, n.velocity.y, n.podeAndar, glm::length(agent(*g).velocity()), agent(*g).remainingDistance(), agent(*g).hasPath());
  }
}
#include "crowd/body/look_at.h"
#include "crowd/mind/behavior_ai.h"
#include "crowd/population/gajo_citizen.h"
TEST(TmpDebug, Gaze) {
  crowd_test::CrowdScene scene;
  auto* a = scene.spawnCitizen({0.f, 0.f, -15.f});
  auto* b = scene.spawnCitizen({1.2f, 0.f, -15.f});
  scene.runFrames(1);
  a->transform().setPositionAndRotation({0.f, 0.f, -15.f}, engine::lookRotation({-1.f, 0.f, 0.f}));
  b->transform().setPositionAndRotation({1.2f, 0.f, -15.f}, engine::lookRotation({1.f, 0.f, 0.f}));
  // Each citizen's goal is the spot it already stands on, which leaves no route to cover while the
  // scene settles.
  for (auto* c : {a, b}) c->walker->setTarget(c->transform().position());
  scene.runFrames(30);
  // The poses are set again after the 30 frames, so the interaction begins from known headings: a
  // looks along -x and b, 1.2 m further along +x, looks along +x, which puts them back to back.
  a->transform().setPositionAndRotation({0.f, 0.f, -15.f}, engine::lookRotation({-1.f, 0.f, 0.f}));
  b->transform().setPositionAndRotation({1.2f, 0.f, -15.f}, engine::lookRotation({1.f, 0.f, 0.f}));
  a->startInteraction(b, 30.f);
  for (int f = 0; f < 120; ++f) {
    scene.runFrames(1);
    auto* g = a->gameObject().getComponent<Crowd::LookAt>();
    auto info = a->anim->getCurrentAnimatorStateInfo(0);
    const char* st = info.isName("Interact")?"Interact":info.isName("Idle")?"Idle":info.isName("turning-right")?"TR":info.isName("turning-left")?"TL":info.isName("WalkBack")?"WB":"?";
    auto fw = a->transform().forward();
    printf("%3d fwd %.2f %.2f st %s nt %.2f spd %.2f rot %d dot %.2f ff %d inter %d mode %d pos %.2f %.2f applyRM %d\n", f, fw.x, fw.z, st, info.normalizedTime, a->anim->speed(), g->isRotating, g->dotOrientacoes, a->anim->getBool("frente_a_frente"), a->behavior->Interacao()->isInteracting, (int)nav(*a).locomotionMode, pos(*a).x, pos(*a).z, a->anim->applyRootMotion());
  }
}
TEST(TmpDebug, Push) {
  crowd_test::CrowdScene scene;
  Crowd::Gajo* g = spawnBody(scene, {-20.f, 0.f, -18.f}, "Walker", engine::lookRotation({1,0,0}));
  scene.runFrames(1);
  g->walker->setTarget({20.f, 0.f, -18.f});
  nav(*g).startWalking();
  scene.runSeconds(3.0);
  // Only the transform is written, with no warp of the agent. The x reached so far is kept and z
  // jumps from the route's -18 to -28, so the body and agent columns can be compared from here on.
  g->transform().setPosition({pos(*g).x, 0.f, -28.f});
  for (int f = 0; f < 600; ++f) {
    // This ends the trace after f = 80, giving 81 rows; the loop bound of 600 is not reached.
    if (f > 80) break;
    engine::NavMeshHit e; bool ok = agent(*g).findClosestEdge(e);
    auto info = g->anim->getCurrentAnimatorStateInfo(0);
    const char* st = info.isName("Walk")?"Walk":info.isName("Idle")?"Idle":info.isName("turning-right")?"TR":info.isName("turning-left")?"TL":info.isName("Restart")?"Restart":"?";
    auto av = agent(*g).velocity();
    printf("%s nt %.2f fwd %.2f %.2f av %.2f %.2f ang %.0f smooth %.3f %.3f spd %.2f ", st, info.normalizedTime, g->transform().forward().x, g->transform().forward().z, av.x, av.z, engine::angleDegrees(g->transform().forward(), av), nav(*g).smoothDeltaPosition.x, nav(*g).smoothDeltaPosition.y, g->anim->speed());
    printf("before %d body %.2f %.2f %.2f agent %.2f %.2f edge %d %.2f %.2f %.2f pode %d mode %d\n", f, pos(*g).x, pos(*g).y, pos(*g).z, agent(*g).nextPosition().x, agent(*g).nextPosition().z, ok, e.position.x, e.position.y, e.position.z, nav(*g).podeAndar, (int)nav(*g).locomotionMode);
    // The frame runs after the printing, so row 0 shows the state right after the displacement,
    // before the scene has reacted to it.
    scene.runFrames(1);
  }
}
