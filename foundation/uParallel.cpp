#include "uParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

void RunSideBySide(std::size_t Count, const std::function<void(std::size_t)>& Work, unsigned Threads)
{
    if (Threads == 0)
        Threads = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>(Threads, Count);
    std::vector<std::exception_ptr> errors(Count);
    std::atomic<std::size_t> next { 0 };
    auto run = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < Count;) {
            try {
                Work(i);
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };

    std::vector<std::thread> helpers;
    if (threads > 1) {
        helpers.reserve(threads - 1);
        try {
            for (std::size_t t = 1; t < threads; ++t)
                helpers.emplace_back(run);
        } catch (const std::system_error&) {
            // fewer helpers than asked for: the calling thread and those started take the rest
        }
    }
    run();
    for (std::thread& h : helpers)
        h.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}
