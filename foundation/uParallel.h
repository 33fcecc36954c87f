#pragma once

#include <cstddef>
#include <functional>

// Runs Work(0) .. Work(Count - 1), each exactly once, side by side on up to Threads threads (0: one per
// processor), the calling thread among them, and returns when all have ended. The calls must not touch each
// other's data. When calls throw, the others still run, and the exception of the lowest index is rethrown, so the
// outcome does not depend on the timing. Count 0 or 1, or a single thread, runs everything on the calling thread.
void RunSideBySide(std::size_t Count, const std::function<void(std::size_t)>& Work, unsigned Threads = 0);
