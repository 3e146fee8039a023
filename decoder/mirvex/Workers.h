#pragma once
// The AAC path's threads: how many, and threads with a small stack, so that
// many of them fit in the process's memory limit (RLIMIT_DATA counts thread
// stacks; glibc gives each 8 MiB).
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace mirvex {

// Threads the work may use: MIRVEX_THREADS when it is a whole number from 1
// (the window's share for this job), else the CPUs this process may run on;
// at most kMaxWorkers.
int WorkerCount();

// Past this many the in-flight bound, not the cores, limits the work, and
// two threads of each (encoder, decoder) stay well inside the memory limit.
inline constexpr int kMaxWorkers = 32;

class Thread {
public:
    // Starts `run` on a thread of its own; throws Failure when none starts.
    explicit Thread(std::function<void()> run);
    ~Thread(); // joins
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

private:
    static void *Main(void *self);
    std::function<void()> run_;
    pthread_t thread_{};
};

// Starts `count` threads running `work` into `threads`. Should one not
// start, `stop` ends those already running and the error goes on: the
// caller's destructor does not run for a constructor that throws.
void StartThreads(std::vector<std::unique_ptr<Thread>> &threads, int count, const std::function<void()> &work,
                  const std::function<void()> &stop);

// A worker's loop over `queue`, guarded by `mutex`: until `stop`, takes the
// oldest item, runs `run` on it, keeps what that throws in the item's
// `failure`, marks it `done` and wakes whoever waits on `done`.
template <class Item, class Run>
void ServeQueue(std::mutex &mutex, std::condition_variable &work, std::condition_variable &done,
                std::deque<Item *> &queue, const bool &stop, Run run)
{
    for (;;) {
        Item *item;
        {
            std::unique_lock<std::mutex> lock(mutex);
            work.wait(lock, [&] { return stop || !queue.empty(); });
            if (stop)
                return;
            item = queue.front();
            queue.pop_front();
        }
        try {
            run(*item);
        } catch (...) {
            item->failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            item->done = true;
        }
        done.notify_all();
    }
}

} // namespace mirvex
