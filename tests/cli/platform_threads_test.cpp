// The platform seam's threads and monitor on this system: numbers handed one
// at a time through one place to threads that take them, each wait and wake
// through the monitor, every number taken once and every thread joined.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform.h"

namespace quorvel {
namespace {

struct Handover {
    Monitor* monitor;
    std::uint64_t number;  // the number waiting to be taken, 0 when none
    bool done;             // no number will come any more
    std::uint64_t taken[4];
    std::uint64_t sums[4];
};

struct Taker {
    Handover* handover;
    int index;
};

void take_numbers(void* context) {
    Taker& taker = *static_cast<Taker*>(context);
    Handover& h = *taker.handover;
    enter_monitor(h.monitor);
    for (;;) {
        while (h.number == 0 && !h.done) wait_monitor(h.monitor);
        if (h.number == 0) break;
        h.sums[taker.index] += h.number;
        ++h.taken[taker.index];
        h.number = 0;
        wake_monitor(h.monitor);
    }
    leave_monitor(h.monitor);
}

TEST(PlatformThreads, HardwareThreadsAtLeastOne) { EXPECT_GE(hardware_threads(), 1u); }

TEST(PlatformThreads, NumbersHandedThroughTheMonitor) {
    Handover h{make_monitor(), 0, false, {}, {}};
    ASSERT_NE(h.monitor, nullptr);
    Taker takers[4] = {{&h, 0}, {&h, 1}, {&h, 2}, {&h, 3}};
    std::vector<Thread*> threads;
    for (Taker& taker : takers) {
        Thread* thread = start_thread(take_numbers, &taker);
        ASSERT_NE(thread, nullptr);
        threads.push_back(thread);
    }
    const std::uint64_t count = 20000;
    enter_monitor(h.monitor);
    for (std::uint64_t n = 1; n <= count; ++n) {
        while (h.number != 0) wait_monitor(h.monitor);
        h.number = n;
        wake_monitor(h.monitor);
    }
    while (h.number != 0) wait_monitor(h.monitor);
    h.done = true;
    wake_monitor(h.monitor);
    leave_monitor(h.monitor);
    for (Thread* thread : threads) join_thread(thread);
    free_monitor(h.monitor);
    std::uint64_t taken = 0, sum = 0;
    for (int i = 0; i < 4; ++i) {
        taken += h.taken[i];
        sum += h.sums[i];
    }
    EXPECT_EQ(taken, count);
    EXPECT_EQ(sum, count * (count + 1) / 2);
}

}  // namespace
}  // namespace quorvel
