#pragma once
// The two process-wide accuracy settings of the collision library. They are
// atomics written through DT_SetAccuracy and DT_SetTolerance; every query
// reads each of them once, at its start (DT_Accuracy::Current), so a change on
// another thread never tears a running query.
#include <atomic>

// Squared relative error accepted in a computed distance (default 1e-6).
extern std::atomic<double> DT_RelError2;
// Factor below which a squared distance counts as zero relative to the
// largest squared vertex length of the simplex (default DBL_EPSILON).
extern std::atomic<double> DT_TolError;

struct DT_Accuracy
{
    double relError2;
    double tolError;

    static DT_Accuracy Current()
    {
        return {DT_RelError2.load(std::memory_order_relaxed), DT_TolError.load(std::memory_order_relaxed)};
    }
};
