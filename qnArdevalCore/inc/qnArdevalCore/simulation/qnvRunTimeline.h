#pragma once
// Wall-clock marks of one run of simulated moves, per thread of the parallel
// region and on the calling thread around it, for finding where a parallel
// run's time goes beside its instructions. The marks are built in only when
// the simulation sources are compiled with QN_RUN_TIMELINE (the CMake option
// of that name); otherwise QN_RUN_MARK and its kin are empty statements and
// the record stays zero. Only one run at a time is recorded: a region's
// marks overwrite the previous region's, and a window's barrier marks the
// previous window's.
#include <cstdint>
#include <ctime>

#ifdef QN_RUN_TIMELINE
#include <sys/resource.h>

#include <omp.h>
#endif

namespace Ardeval
{
namespace runtimeline
{
constexpr int kThreads = 64;
constexpr int kMoves = 4096;

// Per thread of the region.
enum ThreadMark : int
{
    kEnter,     // the region's body starts on this thread
    kPrepared,  // the first window's shared records are made
    kArrive,    // at the barrier in front of a window
    kLeave,     // past it
    kCut,       // the window's moves are cut
    kArriveEnd, // at the barrier behind the last cut
    kLeaveEnd,  // past it
    kMerged,    // this thread's share of the results is merged
    kReleased,  // this thread's records are freed; the body ends
    kThreadMarks
};

// On the thread that runs the moves, in order.
enum MasterMark : int
{
    kIterateEnter,  // the run of moves starts
    kEndOfRun,      // the parallel run's extent is known
    kSimulator,     // the simulator is there
    kRecords,       // the records have their divisions
    kInterleaving,  // the stock has its divisions
    kFork,          // the region is asked for
    kJoin,          // the region is over
    kRegionDone,    // its results are in place
    kPostProcessed, // the events and the post-processing are done
    kIterateLeave,  // the run of moves ends
    kEndedEnter,    // the facade's end of the simulation starts
    kEndedFlushed,  // its flush of the pending cuts is done
    kEndRunFlushed, // the end of the run's own flush is done
    kEndRunCleared, // the intersection structures are cleared
    kEndRunLeave,   // the end of the run is done
    kMasterMarks
};

struct alignas(64) ThreadRecord
{
    std::int64_t at[kThreadMarks];
    // Minor page faults of the thread at kEnter and at kReleased.
    std::int64_t faultsIn, faultsOut;
    // When the thread finished each move (by move index).
    std::int64_t moveDone[kMoves];
};

struct Record
{
    std::int64_t master[kMasterMarks];
    std::int64_t masterFaults[kMasterMarks];
    ThreadRecord threads[kThreads];
};

inline Record& Get()
{
    static Record record;
    return record;
}

inline std::int64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

#ifdef QN_RUN_TIMELINE
inline std::int64_t ThreadFaults()
{
    rusage usage;
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

inline bool InRange(int t)
{
    return t >= 0 && t < kThreads;
}
#endif
} // namespace runtimeline
} // namespace Ardeval

#ifdef QN_RUN_TIMELINE
#define QN_RUN_MARK(mark)                                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        const int qnRunThread = omp_get_thread_num();                                                        \
        if (::Ardeval::runtimeline::InRange(qnRunThread))                                                    \
        {                                                                                                    \
            ::Ardeval::runtimeline::ThreadRecord& qnRunOwn =                                                 \
                ::Ardeval::runtimeline::Get().threads[qnRunThread];                                          \
            qnRunOwn.at[::Ardeval::runtimeline::mark] = ::Ardeval::runtimeline::Now();                       \
            if (::Ardeval::runtimeline::mark == ::Ardeval::runtimeline::kEnter)                              \
                qnRunOwn.faultsIn = ::Ardeval::runtimeline::ThreadFaults();                                  \
            if (::Ardeval::runtimeline::mark == ::Ardeval::runtimeline::kReleased)                           \
                qnRunOwn.faultsOut = ::Ardeval::runtimeline::ThreadFaults();                                 \
        }                                                                                                    \
    } while (false)
#define QN_RUN_MASTER_MARK(mark)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        ::Ardeval::runtimeline::Get().master[::Ardeval::runtimeline::mark] = ::Ardeval::runtimeline::Now();  \
        ::Ardeval::runtimeline::Get().masterFaults[::Ardeval::runtimeline::mark] =                           \
            ::Ardeval::runtimeline::ThreadFaults();                                                          \
    } while (false)
#define QN_RUN_MOVE_DONE(move)                                                                               \
    do                                                                                                       \
    {                                                                                                        \
        const int qnRunThread = omp_get_thread_num();                                                        \
        if (::Ardeval::runtimeline::InRange(qnRunThread) && (move) >= 0 &&                                   \
            (move) < ::Ardeval::runtimeline::kMoves)                                                         \
            ::Ardeval::runtimeline::Get().threads[qnRunThread].moveDone[(move)] =                            \
                ::Ardeval::runtimeline::Now();                                                               \
    } while (false)
#else
#define QN_RUN_MARK(mark) ((void)0)
#define QN_RUN_MASTER_MARK(mark) ((void)0)
#define QN_RUN_MOVE_DONE(move) ((void)0)
#endif
