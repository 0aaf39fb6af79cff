// Counts the whole process's heap calls and mutex locks while a watch is alive: the test
// executable defines malloc & co. and pthread_mutex_lock itself (forwarding to the C
// library), and exports them, so that every shared object it loads, the plugin and the
// engine among them, calls these. glibc only.
#pragma once

namespace lv2_testing {

class AllocationWatch {
  public:
    AllocationWatch();
    ~AllocationWatch();
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    int allocations() const; // malloc, calloc, realloc, free, aligned allocations so far
    int locks() const;       // pthread_mutex_lock calls so far
};

} // namespace lv2_testing
