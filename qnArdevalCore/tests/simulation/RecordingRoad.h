#pragma once
// Move-intersection roads for tests of the move simulation: every linear
// piece that reaches the revolved road is written to a log (which pass, which
// element, where), and the road answers a result the test chooses. The
// other roads throw as the default ones do. One log per test process;
// guarded, since the parallel simulation calls from several threads.
#include <stdexcept>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace roadtest
{
struct Cut
{
    std::int32_t move = 0;
    std::int32_t kind = 0;
    std::int32_t element = 0;
    std::int32_t division = 0;
    float startX = 0.0f;
    float endX = 0.0f;
    float offset = 0.0f;
    bool removesMaterial = false;
    bool collisionCheck = false;
    bool unbuffered = false;
};

struct RoadLog
{
    std::mutex lock;
    std::vector<Cut> cuts;
    // The result flags of the road for each pass kind: cut, collision.
    std::uint32_t cutFlags = 1u;
    std::uint32_t collisionFlags = 0u;

    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        cuts.clear();
        cutFlags = 1u;
        collisionFlags = 0u;
    }
};

inline RoadLog& Log()
{
    static RoadLog log;
    return log;
}

inline Ardeval::qnvMoveIntersection::Result
RecordedPiece(const Ardeval::qnvMoveIntersection::LinearizedToolTraceSegment& piece,
              const Ardeval::qnvToolTrace&, const Ardeval::qnvMoveIntersection::Parameters& p)
{
    Cut cut;
    cut.move = p.stamp.moveIndex;
    cut.kind = p.stamp.elementKind;
    cut.element = p.toolElement->GetElementIndex();
    cut.division = p.interleaving.divisionNumber;
    cut.startX = piece.trace->GetStartFrame().position.x;
    cut.endX = piece.trace->GetEndFrame().position.x;
    cut.offset = p.offset;
    cut.removesMaterial = p.removesMaterial;
    cut.collisionCheck = p.collisionCheck;
    cut.unbuffered = p.unbuffered;
    Ardeval::qnvMoveIntersection::Result result;
    RoadLog& log = Log();
    {
        std::lock_guard<std::mutex> guard(log.lock);
        log.cuts.push_back(cut);
        result.flags = p.collisionCheck ? log.collisionFlags : log.cutFlags;
    }
    if (result.flags != 0u)
    {
        result.changedBox.AddPoint(piece.trace->GetStartFrame().position);
        result.changedBox.AddPoint(piece.trace->GetEndFrame().position);
    }
    return result;
}

inline const Ardeval::qnvMoveIntersection::Roads& RecordingRoads()
{
    static const Ardeval::qnvMoveIntersection::Roads roads = []
    {
        Ardeval::qnvMoveIntersection::Roads r = Ardeval::qnvMoveIntersection::DefaultRoads();
        r.revolved = &RecordedPiece;
        return r;
    }();
    return roads;
}

inline Ardeval::qnvMoveIntersection::Result
FailingPiece(const Ardeval::qnvMoveIntersection::LinearizedToolTraceSegment&, const Ardeval::qnvToolTrace&,
             const Ardeval::qnvMoveIntersection::Parameters&)
{
    throw std::runtime_error("the revolved road failed");
}

// Roads whose revolved road always throws.
inline const Ardeval::qnvMoveIntersection::Roads& FailingRoads()
{
    static const Ardeval::qnvMoveIntersection::Roads roads = []
    {
        Ardeval::qnvMoveIntersection::Roads r = Ardeval::qnvMoveIntersection::DefaultRoads();
        r.revolved = &FailingPiece;
        return r;
    }();
    return roads;
}

class SilentCallback final : public Ardeval::qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const Ardeval::qnvVertexData*,
                const Ardeval::qnvVertexData*, std::int32_t, float, float, const Ardeval::qnvVertexData*,
                const Ardeval::qnvVertexData*, std::int32_t) override
    {
    }
    void OnStartMoves(std::uint64_t) override {}
    // Every thread of a parallel pass tells it of each move.
    void OnNewMove(const Ardeval::qnvToolMove&) override { moves.fetch_add(1, std::memory_order_relaxed); }
    void SetNailDirection(const Ardeval::qnvCoordinateSelector&) override {}
    std::atomic<int> moves{0};
};
} // namespace roadtest
