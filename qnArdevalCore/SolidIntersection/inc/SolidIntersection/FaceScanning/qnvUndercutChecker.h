#pragma once
// Decides move by move whether a run of buffered moves may go on. Each
// criterion accepts one family of moves that cannot reach buffered material
// from the wrong side; the run goes on while at least one criterion has held
// for every move since the run began. A criterion that fails restarts its own
// run at the failing move, but it no longer keeps the checker's run alive.
// Check answers true when the run must end; the caller then writes its buffer
// and calls Reset with the same move. A fresh checker, and one after
// RequestReset, only starts a run on its next Check.
//
// The move records only point at the caller's data for the length of a call.
// A checker and its criteria belong to one intersector and one thread.
#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace MATH
{
template <typename T> class Frame;
}
namespace cadcam
{
template <typename T> class qn2dContour;
template <typename T> class qn2dLine;
} // namespace cadcam

namespace Ardeval
{
class qnvSolidPosition;
class qnvSweepDirections;

namespace SI
{
// A move of the two-sided intersector: its start and its directions.
struct qnvUndercutMoveParams_3Plus2
{
    const qnvSolidPosition* position = nullptr;
    const qnvSweepDirections* directions = nullptr;
};

// A move of the polygon intersector: the tool frames at both ends.
struct qnvUndercutMoveParams_Polygon
{
    const MATH::Frame<float>* start = nullptr;
    const MATH::Frame<float>* end = nullptr;
};

template <typename Params> class UndercutCriterion
{
public:
    virtual ~UndercutCriterion() = default;
    // Whether the move continues the criterion's run.
    virtual bool Check(const Params& params, bool first) = 0;
    // Starts the criterion's run at this move.
    virtual void Reset(const Params& params) = 0;
    virtual std::wstring GetName() const = 0;

    // The checker's check number at the last failure; 0 after a run reset.
    std::int32_t lastFailure = 0;
    std::int32_t successCount = 0;
    std::int32_t failureCount = 0;
    bool wasReset = false;
};

template <typename Params> class qnvUndercutChecker
{
public:
    using Criterion = UndercutCriterion<Params>;

    qnvUndercutChecker() = default;
    ~qnvUndercutChecker();
    qnvUndercutChecker(const qnvUndercutChecker&) = delete;
    qnvUndercutChecker& operator=(const qnvUndercutChecker&) = delete;

    // Takes ownership.
    void Add(Criterion* criterion);
    // True when the run must end.
    bool Check(const Params& params, bool first);
    void Reset(const Params& params);
    void RequestReset() { resetPending = true; }
    // One debug line per criterion with its counts.
    void PrintStatistics() const;

    const std::vector<Criterion*>& GetCriteria() const { return criteria; }
    std::int32_t GetCheckCount() const { return checkCount; }
    bool IsResetPending() const { return resetPending; }

private:
    bool CheckCriterion(Criterion& criterion, const Params& params, bool first);

    std::vector<Criterion*> criteria;
    std::int32_t checkCount = 0;
    bool resetPending = true;
};

using Params3Plus2 = qnvUndercutMoveParams_3Plus2;

// Every move keeps the XY direction (and sense) of the run's first move.
class SameDirectionUndercutCriterion : public UndercutCriterion<Params3Plus2>
{
public:
    bool Check(const Params3Plus2& params, bool first) override;
    void Reset(const Params3Plus2& params) override;
    std::wstring GetName() const override { return L"Same direction on XY"; }

    float dirX = 0.0f;
    float dirY = 0.0f;
};

// A vertical tool whose moves stay within a height band of maxHeight.
class ZOrientationCriterion : public UndercutCriterion<Params3Plus2>
{
public:
    explicit ZOrientationCriterion(float maxHeight_) : maxHeight(maxHeight_) {}
    bool Check(const Params3Plus2& params, bool first) override;
    void Reset(const Params3Plus2& params) override;
    std::wstring GetName() const override { return L"Z-Orientation"; }

    float maxHeight;
    float zMin = 1.0f;
    float zMax = -1.0f;
};

// A horizontal tool moving horizontally; counts from the second such move.
class XYOrientationZConstCriterion : public UndercutCriterion<Params3Plus2>
{
public:
    bool Check(const Params3Plus2& params, bool first) override;
    void Reset(const Params3Plus2& params) override;
    std::wstring GetName() const override { return L"XY-Orientation and Z const"; }

    bool previous = false;
};

// The XY direction of the moves turns monotonically against the tool's XY
// direction and the moves stay on one side of it.
class MonotoneCurvatureCriterion : public UndercutCriterion<Params3Plus2>
{
public:
    bool Check(const Params3Plus2& params, bool first) override;
    void Reset(const Params3Plus2& params) override;
    std::wstring GetName() const override { return L"Curvature monotone."; }

    float axisDir[2] = {0.0f, 0.0f};
    float lastCos = 0.0f;
    float perp[2] = {0.0f, 0.0f};
    float perpSide = 0.0f;

protected:
    bool SideTest(const Params3Plus2& params);
};

// The monotone criterion tolerant to small direction changes, which also
// keeps the moves on one side of the silhouette edges of the profile's
// sloped lines.
class TolerantCurvatureCriterion : public MonotoneCurvatureCriterion
{
public:
    TolerantCurvatureCriterion(const cadcam::qn2dContour<double>& toolContour, double tolerance);
    bool Check(const Params3Plus2& params, bool first) override;
    void Reset(const Params3Plus2& params) override;
    std::wstring GetName() const override { return L"Curvature tolerant."; }

    float lastDirection[2] = {0.0f, 0.0f};
    std::vector<std::pair<float, float>> profileLines;
    std::vector<cadcam::qnTPoint2d<float>> silhouetteEdges;
    std::vector<float> edgeSigns;

private:
    bool WeakDirectionTest(const Params3Plus2& params);
    bool EdgeSignPass(const Params3Plus2& params);
    void RebuildSilhouetteEdges(const Params3Plus2& params);
};

// The moves keep the signs of the run's X and Y travel.
class ThreadCutFromSideCriterion : public UndercutCriterion<qnvUndercutMoveParams_Polygon>
{
public:
    bool Check(const qnvUndercutMoveParams_Polygon& params, bool first) override;
    void Reset(const qnvUndercutMoveParams_Polygon& params) override;
    std::wstring GetName() const override { return L"ThreadCutFromSideCriterion."; }

    float travelX = 0.0f;
    float travelY = 0.0f;
};

// The lines of a tool profile at least "UndercutSmallSegmentFactor" long, the
// longest "MaxUndercutSplitting" of them when there are more (all for a
// negative setting).
std::vector<cadcam::qn2dLine<double>> CollectProfileLines(const cadcam::qn2dContour<double>& contour);

extern template class qnvUndercutChecker<qnvUndercutMoveParams_3Plus2>;
extern template class qnvUndercutChecker<qnvUndercutMoveParams_Polygon>;
} // namespace SI
} // namespace Ardeval
