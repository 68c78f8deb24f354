// The job pool: every item runs exactly once, whatever the threads and chunk sizes.
#include "platform/jobs/jobs.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <vector>

using engine::Jobs;

TEST(Jobs, EveryItemRunsOnceForAnyThreadCountAndGrain) {
  for (int threads : {1, 2, 4, 15}) {
    Jobs::setThreads(threads);
    EXPECT_EQ(Jobs::threads(), threads);
    for (int n : {0, 1, 7, 1000, 100003}) {
      for (int grain : {1, 64, 5000}) {
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(n));
        Jobs::parallelFor(n, grain, [&](int begin, int end) {
          // A failed ASSERT only leaves this lambda, so the chunk's items stay uncounted and show
          // up as wrong below. Requiring begin < end also means that no empty chunk may be handed
          // out, even for 0 items.
          ASSERT_LE(0, begin);
          ASSERT_LT(begin, end);
          ASSERT_LE(end, n);
          for (int i = begin; i < end; ++i) hits[static_cast<std::size_t>(i)].fetch_add(1);
        });
        int wrong = 0;
        // Catches items that were skipped (0) as well as items run twice (2).
        for (const auto& h : hits) wrong += h.load() != 1;
        EXPECT_EQ(wrong, 0) << threads << " threads, " << n << " items, grain " << grain;
      }
    }
  }
  // The thread count is shared by the whole process, so it is put back for the tests that follow.
  Jobs::setThreads(1);
}

TEST(Jobs, ThreadCountsAreClampedAndOneRunsOnTheCaller) {
  Jobs::setThreads(0);
  EXPECT_EQ(Jobs::threads(), 1);
  Jobs::setThreads(Jobs::kMaxThreads + 5);
  EXPECT_EQ(Jobs::threads(), Jobs::kMaxThreads);
  Jobs::setThreads(1);
  std::vector<int> order;
  // The unguarded push_back is allowed only because one thread means the caller runs it all, and
  // in order even at grain 1.
  Jobs::parallelFor(300, 1, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) order.push_back(i);
  });
  ASSERT_EQ(order.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// Per-thread scratch is safe: a worker index is in range and never runs two chunks at once.
TEST(Jobs, AWorkerIndexRunsOneChunkAtATime) {
  for (int threads : {1, 3, 8}) {
    Jobs::setThreads(threads);
    std::vector<std::atomic<int>> busy(static_cast<std::size_t>(threads));
    std::atomic<int> items{0}, clashes{0}, outOfRange{0};
    Jobs::parallelForWorker(20000, 16, [&](int begin, int end, int worker) {
      if (worker < 0 || worker >= threads) {
        ++outOfRange;
        return;
      }
      // fetch_add returns the value before it, so anything but 0 means another chunk is still
      // running under this worker index.
      if (busy[static_cast<std::size_t>(worker)].fetch_add(1) != 0) ++clashes;
      for (int i = begin; i < end; ++i) items.fetch_add(1, std::memory_order_relaxed);
      busy[static_cast<std::size_t>(worker)].fetch_sub(1);
    });
    EXPECT_EQ(outOfRange.load(), 0) << threads << " threads";
    EXPECT_EQ(clashes.load(), 0) << threads << " threads";
    EXPECT_EQ(items.load(), 20000) << threads << " threads";
  }
  Jobs::setThreads(1);
}

// `taskset -c 0,1` must mean two threads by default, not every core of the machine.
TEST(Jobs, AvailableCoresFollowTheAffinity) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(Jobs::availableCores(), std::min(CPU_COUNT(&all), Jobs::kMaxThreads));
  // Core 0 may be outside the allowed set, so the lowest allowed one is looked up.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(Jobs::availableCores(), 1);
  // Gives the thread its cores back. The check above is an EXPECT so that its failure still
  // reaches this line.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}
