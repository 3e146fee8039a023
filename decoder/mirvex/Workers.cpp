/*
 * Settles how many workers to use and wraps a POSIX thread that is joined by its destructor.
 * StartThreads fills the caller's vector one thread at a time. If a start fails, it calls `stop`
 * before passing the error on, because the threads already in the vector are joined when they are
 * destroyed, and that join would wait forever on work that never ends.
 */
#include "Workers.h"

#include "Failure.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>

namespace mirvex {

namespace {

// LAME's and FAAD2's deepest calls use well under 200 KiB; sanitizers need
// several times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackBytes = 8u << 20;
#else
constexpr std::size_t kStackBytes = 2u << 20;
#endif

} // namespace

int WorkerCount()
{
    if (const char *asked = std::getenv(WAVELARK_DECODER_THREADS_ENV)) {
        char *end = nullptr;
        errno = 0;
        const long n = std::strtol(asked, &end, 10);
        // The whole text must be a number: "8x" or "0" leaves the choice to the CPU count, while
        // "100" is taken and capped at 32.
        if (errno == 0 && end != asked && *end == '\0' && n >= 1)
            return static_cast<int>(std::min<long>(n, kMaxWorkers));
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpus = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(cpus, 1, kMaxWorkers);
}

Thread::Thread(std::function<void()> run)
    : run_(std::move(run))
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    // The new thread may call run_ at once through `this`, so run_ is set before this point. The
    // error comes back as the result, not in errno.
    const int error = pthread_create(&thread_, &attr, &Thread::Main, this);
    pthread_attr_destroy(&attr);
    if (error != 0)
        throw Failure(std::string("cannot start a thread: ") + std::strerror(error));
}

Thread::~Thread()
{
    pthread_join(thread_, nullptr);
}

void *Thread::Main(void *self)
{
    // Nothing here catches an exception, and one that left run_ would end the process, so the work
    // has to keep its own.
    static_cast<Thread *>(self)->run_();
    return nullptr;
}

void StartThreads(std::vector<std::unique_ptr<Thread>> &threads, int count, const std::function<void()> &work,
                  const std::function<void()> &stop)
{
    try {
        for (int i = 0; i < count; ++i)
            threads.push_back(std::make_unique<Thread>(work));
    } catch (...) {
        stop();
        throw;
    }
}

} // namespace mirvex
