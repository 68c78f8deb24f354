#include "crowd/body/gait.h"

namespace Crowd {

// The locomotion controller has one walking style; the mood is read but does
// not pick among styles.
void Gait::adjust(float /*exuberance*/, float /*relaxation*/) {}

}  // namespace Crowd
