#pragma once
// Long simulations (a played level, a soak of the city) take minutes under the
// address sanitizer's Debug build; that run skips them with a reason and the
// release run, which plays them in full, covers them.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define SKIP_LONG_RUN_UNDER_SANITIZERS() GTEST_SKIP() << "a long simulation: played in the release run, too slow here"
#else
#define SKIP_LONG_RUN_UNDER_SANITIZERS() (void)0
#endif
