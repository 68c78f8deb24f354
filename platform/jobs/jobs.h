#pragma once
// A small pool of worker threads for passes whose items are independent.
// parallelFor splits [0, n) into chunks; the calling thread works too, and
// the call returns once every item is done. With one thread (the default)
// everything runs on the caller, in order. Each item must write only its own
// state, so the result never depends on the number of threads.
#include <functional>

namespace engine {

class Jobs {
 public:
  static constexpr int kMaxThreads = 64;

  // Threads a pass uses, the caller included; clamped to 1..kMaxThreads.
  // Workers are started or stopped here, never while a pass runs.
  static void setThreads(int n);
  static int threads();
  // Cores this process may run on (its CPU affinity, so `taskset` counts),
  // at least 1 and at most kMaxThreads.
  static int availableCores();

  // body(begin, end) over chunks of at least `grain` items. Not reentrant:
  // a body must not start another parallelFor.
  static void parallelFor(int n, int grain, const std::function<void(int begin, int end)>& body);
  // The same, telling each chunk which thread runs it (0 is the caller, up to
  // threads() - 1), so a pass can keep scratch per thread. Which thread takes
  // which chunk varies from run to run: results must not depend on it.
  static void parallelForWorker(int n, int grain,
                                const std::function<void(int begin, int end, int worker)>& body);
};

}  // namespace engine
