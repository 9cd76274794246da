#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace plovarin {

// A first-come-first-served mutex: waiters are admitted in arrival order, so a busy
// background loop cannot starve a request from the page. A release hands the lock to the
// next waiter only and wakes no one else.
//
// Besides blocking `lock`, a caller may queue for the lock without a thread (`lock_async`):
// its callback runs once the lock is its own, on the thread that released it (or at once),
// and must only hand the work on; that work calls `unlock` when it ends.
class TicketMutex {
 public:
  void lock() {
    std::unique_lock guard(mutex_);
    if (!held_) {
      held_ = true;
      return;
    }
    Sleeper sleeper;
    queue_.push_back(Waiter{&sleeper, {}});
    sleeper.turn.wait(guard, [&] { return sleeper.granted; });
  }

  void unlock() {
    std::function<void()> granted;
    {
      std::lock_guard guard(mutex_);
      if (queue_.empty()) {
        held_ = false;
        return;
      }
      Waiter next = std::move(queue_.front());
      queue_.pop_front();
      if (next.sleeper) {
        // Under the mutex: the sleeper cannot leave (and free its state) before we let go.
        next.sleeper->granted = true;
        next.sleeper->turn.notify_one();
        return;
      }
      granted = std::move(next.granted);
    }
    granted();
  }

  // Callers waiting now (for tests).
  size_t queued() {
    std::lock_guard guard(mutex_);
    return queue_.size();
  }

  void lock_async(std::function<void()> granted) {
    {
      std::lock_guard guard(mutex_);
      if (held_) {
        queue_.push_back(Waiter{nullptr, std::move(granted)});
        return;
      }
      held_ = true;
    }
    granted();
  }

 private:
  struct Sleeper {
    std::condition_variable turn;
    bool granted = false;
  };
  struct Waiter {
    Sleeper* sleeper;               // a blocked `lock`, or
    std::function<void()> granted;  // a queued `lock_async`
  };

  std::mutex mutex_;
  bool held_ = false;
  std::deque<Waiter> queue_;
};

}  // namespace plovarin
