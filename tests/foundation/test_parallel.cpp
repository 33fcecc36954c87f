#include "uParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

TEST(WorkerPool, RunsTasksOnAnotherThreadAndCarriesWhatTheyThrow)
{
    if (WorkerCount() == 0)
        GTEST_SKIP() << "a single processor: tasks run on the caller";
    std::thread::id ranOn;
    RunOnWorker([&] { ranOn = std::this_thread::get_id(); }).get();
    EXPECT_NE(ranOn, std::this_thread::get_id());
    std::future<void> failed = RunOnWorker([] { throw std::runtime_error("task failed"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
}

TEST(WorkerPool, SideBySideWorkEndsOnTheCallerWhenEveryWorkerIsBusy)
{
    // Every worker waits for a signal that comes only after the side-by-side work: it must not wait for them.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::future<void>> busy;
    for (unsigned w = 0; w < WorkerCount(); ++w)
        busy.push_back(RunOnWorker([released] { released.wait(); }));
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<std::atomic<int>> runs(100);
    std::atomic<int> elsewhere { 0 };
    RunSideBySide(runs.size(), [&](std::size_t i) {
        runs[i].fetch_add(1);
        if (std::this_thread::get_id() != caller)
            elsewhere.fetch_add(1);
    });
    release.set_value();
    for (std::future<void>& f : busy)
        f.get();
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(elsewhere.load(), 0);
    // Afterwards the workers take part again, and nothing left over from the busy time runs twice.
    std::vector<std::atomic<int>> again(1000);
    RunSideBySide(again.size(), [&](std::size_t i) { again[i].fetch_add(1); });
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].load(), 1) << i;
}
