#include "uParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

TEST(RunSideBySide, EveryIndexRunsExactlyOnce)
{
    struct Case {
        std::size_t count;
        unsigned threads;
    } cases[] = { { 0, 0 }, { 1, 0 }, { 2, 8 }, { 7, 3 }, { 1000, 0 }, { 1000, 1 }, { 5, 64 } };
    for (const Case& c : cases) {
        std::vector<std::atomic<int>> runs(c.count);
        RunSideBySide(
            c.count, [&](std::size_t i) { runs[i].fetch_add(1); }, c.threads);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "count " << c.count << ", threads " << c.threads << ", index " << i;
    }
}

TEST(RunSideBySide, UsesOtherThreadsButOnlyTheCallingOneWhenAskedForOne)
{
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex m;
    std::set<std::thread::id> seen;
    const auto note = [&] {
        std::lock_guard<std::mutex> lock(m);
        seen.insert(std::this_thread::get_id());
    };

    RunSideBySide(
        4, [&](std::size_t) { note(); }, 1);
    EXPECT_EQ(seen, (std::set<std::thread::id> { caller }));

    // Each of the four calls waits until all four have started: only four threads running at once get past the
    // latch, so a run that used fewer would never end (and the test's timeout fails it).
    seen.clear();
    std::latch allStarted(4);
    RunSideBySide(
        4,
        [&](std::size_t) {
            note();
            allStarted.arrive_and_wait();
        },
        4);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.count(caller), 1u);
}

TEST(RunSideBySide, TheFailureOfTheLowestIndexIsThrownAfterEveryCallHasRun)
{
    std::vector<std::atomic<int>> runs(50);
    try {
        RunSideBySide(runs.size(), [&](std::size_t i) {
            runs[i].fetch_add(1);
            if (i == 31 || i == 7 || i == 44)
                throw std::runtime_error("failed at " + std::to_string(i));
        });
        FAIL() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed at 7");
    }
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;
}
