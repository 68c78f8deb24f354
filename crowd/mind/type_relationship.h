#pragma once
#include <cstdint>

namespace Crowd {

// Kind of a citizen's current or last recorded interaction. The relationship
// memory names it as its own `TypeRelationship`; the appraisal reads it.
enum class TypeRelationship : std::int32_t { VOID = 0, SOCIAL = 1, TRADE = 2 };

}  // namespace Crowd
