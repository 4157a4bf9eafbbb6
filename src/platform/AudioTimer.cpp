/*
 * Runs periodic callbacks from one table of timers, each bound to the clock in force when it was
 * started. Real-clock timers are served by a worker thread that starts with the first of them;
 * virtual ones fire only inside RunVirtual, on its caller's thread. Both paths re-arm a timer and
 * mark it in running_ under the mutex, then call back with the mutex released, so a callback may
 * itself start or kill timers.
 */
#include "platform/AudioTimer.h"

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace platform {
namespace {

uint64_t SteadyMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// Held by shared_ptr, so a timer killed during its own tick lives until the callback has returned.
struct Timer {
  uint32_t id = 0;
  uint32_t period = 0;
  bool isVirtual = false;
  uint64_t due = 0;     // real timers: SteadyMs time
  uint32_t vdue = 0;    // virtual timers: virtual clock value
  std::function<void()> callback;
};

class TimerService {
 public:
  ~TimerService() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Set under the mutex so that the worker cannot miss it between testing quit_ and starting
      // to wait. The join then lets a tick in progress finish before the members go away.
      quit_ = true;
      timers_.clear();
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  uint32_t Start(uint32_t period, std::function<void()> callback) {
    if (period == 0) period = 1;
    auto t = std::make_shared<Timer>();
    t->period = period;
    t->callback = std::move(callback);
    t->isVirtual = IsVirtualClock();
    std::unique_lock<std::mutex> lock(mutex_);
    do {
      // After the counter wraps, 0 and ids still in use are passed over.
      t->id = nextId_++;
    } while (t->id == 0 || timers_.count(t->id) != 0);
    if (t->isVirtual) {
      t->vdue = NowMs() + period;
    } else {
      t->due = SteadyMs() + period;
      if (!worker_.joinable()) {
        workerId_ = std::thread::id();
        // The new thread blocks on the mutex until the timer is in the table.
        worker_ = std::thread([this] { Run(); });
      }
    }
    timers_[t->id] = t;
    lock.unlock();
    // The worker may be sleeping towards a later due time than the new timer's.
    wake_.notify_all();
    return t->id;
  }

  void Kill(uint32_t id) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Erased before waiting, so no further tick can be picked while the wait below releases the
    // mutex.
    timers_.erase(id);
    // From another thread, wait for a tick of this timer in progress; from
    // inside the callback (same thread) return at once.
    if (running_.count(id) != 0 && running_[id] != std::this_thread::get_id()) {
      done_.wait(lock, [&] { return running_.count(id) == 0; });
    }
  }

  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
  }

  int RunVirtual(uint32_t now) {
    int fired = 0;
    for (;;) {
      std::shared_ptr<Timer> pick;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        int32_t best = 0;
        for (auto& [id, t] : timers_) {
          if (!t->isVirtual) continue;
          // The signed difference survives the wrap of the 32-bit clock: now 5 and vdue 0xFFFFFFFB
          // give 10 ms late.
          int32_t late = static_cast<int32_t>(now - t->vdue);
          // The latest timer goes first, which keeps ticks in due order; on a tie the lower id
          // wins, as the map is sorted.
          if (late >= 0 && (!pick || late > best)) {
            pick = t;
            best = late;
          }
        }
        if (!pick) break;
        pick->vdue += pick->period;
        // Far behind (the clock jumped): one tick now, none made up.
        if (static_cast<int32_t>(now - pick->vdue) > static_cast<int32_t>(10 * pick->period)) {
          pick->vdue = now + pick->period;
        }
        // Marked under the same lock as the pick, so Kill on another thread either prevents the
        // tick or waits for it.
        running_[pick->id] = std::this_thread::get_id();
      }
      pick->callback();
      ++fired;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.erase(pick->id);
      }
      done_.notify_all();
    }
    return fired;
  }

  bool NextVirtual(uint32_t now, uint32_t* delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    bool any = false;
    int32_t best = 0;
    for (auto& [id, t] : timers_) {
      if (!t->isVirtual) continue;
      int32_t d = static_cast<int32_t>(t->vdue - now);
      // An overdue timer reports a delay of 0.
      if (d < 0) d = 0;
      if (!any || d < best) best = d;
      any = true;
    }
    if (any) *delay = static_cast<uint32_t>(best);
    return any;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
      std::shared_ptr<Timer> next;
      for (auto& [id, t] : timers_) {
        if (t->isVirtual) continue;
        if (!next || t->due < next->due) next = t;
      }
      if (!next) {
        wake_.wait(lock);
        continue;
      }
      uint64_t now = SteadyMs();
      if (now < next->due) {
        // Start may cut this wait short, so the loop chooses again from the table instead of
        // trusting the earlier pick.
        wake_.wait_for(lock, std::chrono::milliseconds(next->due - now));
        continue;
      }
      // Re-arm first; a tick that ran late does not make up for lost ticks
      // in a burst.
      next->due += next->period;
      // With period 100, due 1000 and now 1250, re-arming gives 1100, already past, so the next
      // tick is set for 1350.
      if (next->due <= now) next->due = now + next->period;
      running_[next->id] = std::this_thread::get_id();
      lock.unlock();
      next->callback();
      lock.lock();
      running_.erase(next->id);
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::map<uint32_t, std::shared_ptr<Timer>> timers_;
  std::map<uint32_t, std::thread::id> running_;
  uint32_t nextId_ = 1;
  bool quit_ = false;
  std::thread worker_;
  std::thread::id workerId_;
};

TimerService& Service() {
  static TimerService service;
  return service;
}

}  // namespace

uint32_t StartPeriodicTimer(uint32_t periodMs, std::function<void()> callback) {
  return Service().Start(periodMs, std::move(callback));
}

void KillPeriodicTimer(uint32_t id) {
  if (id != 0) Service().Kill(id);
}

size_t PeriodicTimerCount() { return Service().Count(); }

int RunDueVirtualTimers(uint32_t now) { return Service().RunVirtual(now); }

bool NextVirtualTimerDue(uint32_t now, uint32_t* delay) { return Service().NextVirtual(now, delay); }

}  // namespace platform
