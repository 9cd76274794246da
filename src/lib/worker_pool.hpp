#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace plovarin {

// Worker threads for task commands. A job never waits for a free worker: the pool starts a
// thread when every worker is busy, and a worker that stays idle for `linger` ends, so a
// few long jobs (a scan, a silent device) never hold up short ones.
class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::milliseconds linger = std::chrono::seconds(5))
      : linger_(linger) {}
  // Waits for running jobs to end and the workers to leave.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `job` on a worker. When no thread can be started and none runs, the job runs on the
  // caller's thread, so it is never lost.
  void submit(std::function<void()> job);

  // Threads alive now (for tests).
  size_t threads() const;

 private:
  void work();

  const std::chrono::milliseconds linger_;
  mutable std::mutex mutex_;
  std::condition_variable jobs_ready_;
  std::condition_variable all_left_;
  std::deque<std::function<void()>> jobs_;
  size_t threads_ = 0;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace plovarin
