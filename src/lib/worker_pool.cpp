#include "lib/worker_pool.hpp"

#include <system_error>
#include <thread>

namespace plovarin {
namespace {

constexpr auto kSpin = std::chrono::microseconds(200);

}  // namespace

WorkerPool::~WorkerPool() {
  std::unique_lock guard(mutex_);
  stopping_ = true;
  jobs_ready_.notify_all();
  all_left_.wait(guard, [&] { return threads_ == 0; });
}

void WorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard guard(mutex_);
    jobs_.push_back(std::move(job));
    // Each idle worker takes one queued job; start a thread for a job none will take.
    if (jobs_.size() <= idle_) {
      jobs_ready_.notify_one();
      return;
    }
    ++threads_;
  }
  try {
    std::thread([this] { work(); }).detach();
    return;
  } catch (const std::system_error&) {
  }
  std::function<void()> inline_job;
  {
    std::lock_guard guard(mutex_);
    --threads_;
    // A running worker will get to the job; with none, run it here.
    if (threads_ > 0 || jobs_.empty()) return;
    inline_job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  inline_job();
}

void WorkerPool::work() {
  std::unique_lock guard(mutex_);
  for (;;) {
    if (!jobs_.empty()) {
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      guard.unlock();
      job();
      job = nullptr;  // its captures go before the lock is taken again
      guard.lock();
      continue;
    }
    if (stopping_) break;
    ++idle_;
    // Calls often come one after another: look again for a moment before sleeping, which
    // spares the next call the wake-up of a sleeping thread.
    for (const auto until = std::chrono::steady_clock::now() + kSpin;
         jobs_.empty() && !stopping_ && std::chrono::steady_clock::now() < until;) {
      guard.unlock();
      std::this_thread::yield();
      guard.lock();
    }
    const bool woken =
        jobs_ready_.wait_for(guard, linger_, [&] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (!woken) break;
  }
  if (--threads_ == 0) all_left_.notify_all();
}

size_t WorkerPool::threads() const {
  std::lock_guard guard(mutex_);
  return threads_;
}

}  // namespace plovarin
