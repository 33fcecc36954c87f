#include "uProgress.h"

namespace {

thread_local TProgressScope* innermost = nullptr;
thread_local const TProgressListener* listening = nullptr;

} // namespace

TProgressScope::TProgressScope(TProgressListener Listener)
    : listener_(std::move(Listener))
    , outer_(innermost)
{
    innermost = this;
    listening = listener_ ? &listener_ : nullptr;
}

TProgressScope::~TProgressScope()
{
    innermost = outer_;
    listening = outer_ && outer_->listener_ ? &outer_->listener_ : nullptr;
}

void ReportProgress(TWorkStage Stage, std::int64_t Done, std::int64_t Total)
{
    if (listening)
        (*listening)(Stage, Done, Total);
}

bool ProgressListened()
{
    return listening != nullptr;
}
