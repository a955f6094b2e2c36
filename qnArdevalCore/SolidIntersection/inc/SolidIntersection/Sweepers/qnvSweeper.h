#pragma once
// One element of a revolved tool profile that removes, from the nails of one
// intersector side, the volume it sweeps along straight moves of constant
// orientation. The intersector drives every sweeper through this interface:
// SetPosition places it (placed); StartSweep stamps the start, or the joint
// with the previous sweep while it is open; Sweep scans the volume swept to
// the end and leaves it open; FinishSweep stamps the end and places it.
// A two-view sweeper pairs two sweepers so that a two-sided intersector gets
// the lowest heights through the first view and, through the second view on
// the z-mirrored scene, the highest.
#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

namespace Ardeval
{
class qnvDebugDrawGroup;
namespace SI
{
namespace Solid
{
// Every sweeper's parameter record begins with these three.
struct qnvSICylinderParams
{
    float m_MaxR;
    float m_DistToTip;
    float m_Height;
};

struct qnvSIHalfSphereParams
{
    float m_MaxR;
    float m_DistToTip;
    float m_Height;
    // Height of the sphere centre above the tool tip.
    float m_CenterHeight;
};

struct qnvSIConeParams
{
    float m_MaxR;
    float m_DistToTip;
    float m_Height;
    // Radius at the lower and at the upper end.
    float m_r1;
    float m_r2;
};

// The cone's fields followed by the intersector's coordinate tolerance;
// m_r1 and m_r2 are the radii at the line's start and end.
struct qnvSIRingParams
{
    float m_MaxR;
    float m_DistToTip;
    float m_Height;
    float m_r1;
    float m_r2;
    float m_Tolerance;
};

class qnvSweeper
{
public:
    qnvSweeper(float maxRadius, float distanceToTip, float elementHeight, bool bottomCap, bool topCap)
        : largestRadius(maxRadius), distToTip(distanceToTip), height(elementHeight),
          bottomCapEnabled(bottomCap), topCapEnabled(topCap)
    {
    }
    qnvSweeper(const qnvSweeper&) = default;
    qnvSweeper& operator=(const qnvSweeper&) = delete;
    virtual ~qnvSweeper() = default;

    virtual void SetPosition(const qnvSolidPosition& position) = 0;
    virtual void StartSweep(const qnvSweepDirections& directions) = 0;
    virtual void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) = 0;
    virtual void FinishSweep() = 0;
    virtual void SetBottomCapEnabled(bool enabled) { bottomCapEnabled = enabled; }
    virtual void SetTopCapEnabled(bool enabled) { topCapEnabled = enabled; }
    virtual bool IsConeSweeper() const { return false; }
    virtual float GetTopRadius() const = 0;
    virtual float GetBottomRadius() const = 0;
    virtual void DebugDraw(qnvDebugDrawGroup& group) = 0;

    float largestRadius;
    float distToTip;
    float height;
    bool bottomCapEnabled;
    bool topCapEnabled;
};

// The unit move of a record shorter than 1e-6 has all three zero flags.
inline bool IsNullDirections(const qnvSweepDirections& d)
{
    const qnvUnitVectorDirections& u = d.move.unit;
    return u.xIsZero && u.yIsZero && u.zIsZero;
}

// Whether a view sees the scene as given or mirrored in z.
struct qnvAsIs
{
    static const qnvSolidPosition& Of(const qnvSolidPosition& p) { return p; }
    static const qnvSweepDirections& Of(const qnvSweepDirections& d) { return d; }
};
struct qnvMirroredZ
{
    static qnvSolidPosition Of(const qnvSolidPosition& p) { return p.MirroredZ(); }
    static qnvSweepDirections Of(const qnvSweepDirections& d) { return d.MirroredZ(); }
};

template <class A, class B, class ArgA, class ArgB> class qnvTwoViewSweeper final : public qnvSweeper
{
public:
    using FirstView = A;
    using SecondView = B;

    qnvTwoViewSweeper(const A& first, const B& second)
        : qnvSweeper(first), firstView(first), secondView(second)
    {
    }
    qnvTwoViewSweeper(const qnvTwoViewSweeper&) = default;

    void SetPosition(const qnvSolidPosition& position) override
    {
        firstView.SetPosition(ArgA::Of(position));
        secondView.SetPosition(ArgB::Of(position));
    }
    void StartSweep(const qnvSweepDirections& directions) override
    {
        firstView.StartSweep(ArgA::Of(directions));
        secondView.StartSweep(ArgB::Of(directions));
    }
    void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) override
    {
        firstView.Sweep(ArgA::Of(directions), ArgA::Of(end));
        secondView.Sweep(ArgB::Of(directions), ArgB::Of(end));
    }
    void FinishSweep() override
    {
        firstView.FinishSweep();
        secondView.FinishSweep();
    }
    void SetBottomCapEnabled(bool enabled) override
    {
        bottomCapEnabled = enabled;
        firstView.SetBottomCapEnabled(enabled);
        secondView.SetBottomCapEnabled(enabled);
    }
    void SetTopCapEnabled(bool enabled) override
    {
        topCapEnabled = enabled;
        firstView.SetTopCapEnabled(enabled);
        secondView.SetTopCapEnabled(enabled);
    }
    bool IsConeSweeper() const override { return firstView.IsConeSweeper() && secondView.IsConeSweeper(); }
    float GetTopRadius() const override { return firstView.GetTopRadius(); }
    float GetBottomRadius() const override { return firstView.GetBottomRadius(); }
    void DebugDraw(qnvDebugDrawGroup& group) override { firstView.DebugDraw(group); }

    A firstView;
    B secondView;
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
