/*
 * Runs a pass over [0, n) on one process-wide pool, with the caller working as thread 0. run
 * publishes the pass under the mutex and raises generation_; the workers wake and take chunks from
 * the same counter as the caller, and the last one to finish lets run return. resize uses the same
 * wake-up, with quit_ set, to end the workers. A pass and a resize must not overlap, as they share
 * these fields.
 */
#include "platform/jobs/jobs.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

class Pool {
 public:
  // Joins the workers, since destroying a joinable std::thread terminates the program.
  ~Pool() { resize(1); }

  void resize(int threads) {
    threads = std::clamp(threads, 1, Jobs::kMaxThreads);
    if (threads == static_cast<int>(workers_.size()) + 1) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      // The workers' wait tests generation_ alone, so setting quit_ without this would not wake
      // them.
      ++generation_;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    // Left set, it would make new workers exit at their first pass without lowering pending_, and
    // run would wait forever.
    quit_ = false;
    // A worker starts from the generation of now: a pass begun before it
    // first looks must still be seen as new.
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i, g = generation_] { work(i, g); });
  }

  int threads() const { return static_cast<int>(workers_.size()) + 1; }

  void run(int n, int grain, const std::function<void(int, int, int)>& body) {
    if (n <= 0) return;
    grain = std::max(1, grain);
    // A few chunks per thread even out uneven items.
    const int chunks = std::min((n + grain - 1) / grain, threads() * 4);
    if (workers_.empty() || chunks <= 1) {
      body(0, n, 0);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      body_ = &body;
      n_ = n;
      // With n = 1000, grain 10 and 4 threads, chunks is min(100, 16) = 16 and chunk_ is 1015 / 16
      // = 63; the last chunk is cut to [945, 1000).
      chunk_ = (n + chunks - 1) / chunks;
      next_.store(0, std::memory_order_relaxed);
      // Counts workers, not chunks: even one that finds no chunk left must report, so none still
      // reads body_ or n_ after run returns.
      pending_ = static_cast<int>(workers_.size());
      ++generation_;
    }
    wake_.notify_all();
    drain(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    body_ = nullptr;
  }

 private:
  void drain(int worker) {
    for (;;) {
      const int begin = next_.fetch_add(chunk_, std::memory_order_relaxed);
      if (begin >= n_) return;
      (*body_)(begin, std::min(n_, begin + chunk_), worker);
    }
  }

  void work(int worker, std::uint64_t seen) {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Comparing with seen ignores spurious wake-ups and catches a pass announced before the
        // wait began.
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (quit_) return;
      }
      drain(worker);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (--pending_ == 0) done_.notify_one();
      }
    }
  }

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::uint64_t generation_ = 0;
  bool quit_ = false;
  const std::function<void(int, int, int)>* body_ = nullptr;
  int n_ = 0;
  int chunk_ = 1;
  std::atomic<int> next_{0};
  int pending_ = 0;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void Jobs::setThreads(int n) { pool().resize(n); }
int Jobs::threads() { return pool().threads(); }
int Jobs::availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, kMaxThreads);
}
void Jobs::parallelFor(int n, int grain, const std::function<void(int, int)>& body) {
  pool().run(n, grain, [&body](int begin, int end, int) { body(begin, end); });
}
void Jobs::parallelForWorker(int n, int grain, const std::function<void(int, int, int)>& body) {
  pool().run(n, grain, body);
}

}  // namespace engine
