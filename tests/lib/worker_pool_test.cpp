#include "lib/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/ticket_mutex.hpp"

namespace plovarin {
namespace {

using namespace std::chrono_literals;

// Polls `done` for up to 10 s.
template <class F>
bool eventually(F done) {
  for (int k = 0; k < 1000; ++k) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(WorkerPool, AJobThatNeverEndsHoldsUpNoOtherAndIdleWorkersLeave) {
  WorkerPool pool(50ms);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  pool.submit([released] { released.wait(); });
  std::promise<void> short_job;
  pool.submit([&] { short_job.set_value(); });
  EXPECT_EQ(short_job.get_future().wait_for(10s), std::future_status::ready);

  // Workers are reused: short jobs one after another need no new thread each (a worker that
  // is still finishing may let one more start).
  for (int k = 0; k < 50; ++k) {
    std::promise<void> done;
    pool.submit([&] { done.set_value(); });
    done.get_future().wait();
  }
  EXPECT_LT(pool.threads(), 25u);
  release.set_value();
  EXPECT_TRUE(eventually([&] { return pool.threads() == 0; }));
}

TEST(TicketMutex, WaitersAndQueuedCallsAreServedInTheOrderTheyCame) {
  TicketMutex mutex;
  WorkerPool pool;
  std::mutex order_mutex;
  std::vector<int> order;
  const auto record = [&](int k) {
    std::lock_guard guard(order_mutex);
    order.push_back(k);
  };
  mutex.lock();
  std::vector<std::jthread> blocked;
  for (int k = 0; k < 6; ++k) {
    if (k % 2 == 0) {
      mutex.lock_async([&, k] {
        pool.submit([&, k] {
          record(k);
          mutex.unlock();
        });
      });
    } else {
      blocked.emplace_back([&, k] {
        mutex.lock();
        record(k);
        mutex.unlock();
      });
      // The thread is queued before the next one comes.
      ASSERT_TRUE(eventually([&] { return mutex.queued() == static_cast<size_t>(k + 1); }));
    }
  }
  mutex.unlock();
  blocked.clear();
  EXPECT_TRUE(eventually([&] {
    std::lock_guard guard(order_mutex);
    return order.size() == 6;
  }));
  std::lock_guard guard(order_mutex);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace plovarin
