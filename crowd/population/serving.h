#pragma once
// What workers and merchants do alike when they serve a citizen: face it,
// play the serving pose, and release it back to its own business.
#include "platform/core/handle.h"
#include "platform/math/math.h"

namespace engine {
class Animator;
class Transform;
}  // namespace engine

namespace Crowd {

class GajoCitizen;

// Turns `t` about the vertical only, towards the client.
void faceClient(engine::Transform& t, const engine::Ref<GajoCitizen>& client);
// The serving pose: animator back to its bind pose, idle slot 0.
void beginServing(const engine::Ref<engine::Animator>& animator);
// Back to the idle slot and the recorded pose; ends the client's producer link.
void endServing(const engine::Ref<engine::Animator>& animator, int idleAction, engine::Transform& t,
                const engine::Vec3& originalPosition, const engine::Quat& originalRotation,
                engine::Ref<GajoCitizen>& client);
// Debug overlay of the client being served.
void drawClient(const engine::Transform& t, const engine::Ref<GajoCitizen>& client);

}  // namespace Crowd
