// CPU time of the calling thread, for benchmarks that compare cases side by side on a
// shared machine: time the thread spends descheduled does not count.
#pragma once

#include <chrono>

#if defined(__unix__) || defined(__APPLE__)
#  include <time.h>
#endif

namespace bench {

// Seconds of CPU time the calling thread has used where the system keeps that count
// (Linux, macOS); elsewhere the wall clock.
inline double threadSeconds()
{
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
#else
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
#endif
}

} // namespace bench
