#pragma once
// The outline of a face of revolution seen along the nail direction (+z): a
// closed loop of circle arcs and straight lines in grid coordinates, split
// into pieces along which y is monotone so that a scanline sweep can order
// them left to right. Left means smaller x; rows run along y. A line's x at
// a height it never leaves is +-3e38 off that height and 0 on it.
#include "SolidIntersection/Intersectors/qnvSolidPosition.h"

#include <cadcam/qnTPoint.h>

#include <vector>

namespace Ardeval
{
class qnvDebugDrawGroup;
class qnvCircle3d;
class qnvLine3d;
class qnvCurve3d;

class qnvCurve3dVisitor
{
public:
    virtual ~qnvCurve3dVisitor() = default;
    virtual void Visit(const qnvCircle3d& circle) = 0;
    virtual void Visit(const qnvLine3d& line) = 0;
    // Any other kind; every visitor throws its name and "Unknown qnvCurve3d!"
    // or "Unknown qnvCurve3d type!".
    virtual void Visit(const qnvCurve3d& other) = 0;
};

class qnvCurve3d
{
public:
    virtual ~qnvCurve3d() = default;
    virtual void Accept(qnvCurve3dVisitor& visitor) const = 0;
};

class qnvLine3d : public qnvCurve3d
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvLine3d() = default;
    qnvLine3d(const Point& p, const Point& d) : point(p), direction(d) {}
    void Accept(qnvCurve3dVisitor& visitor) const override { visitor.Visit(*this); }
    // x where the line crosses height y in the grid plane.
    float GetXAtY(float y) const;

    Point point = Point(0.0f, 0.0f, 0.0f);
    Point direction = Point(0.0f, 0.0f, 0.0f);
};

// A rigid frame: p' = rotate(rotation, p) + translation.
struct qnvCircleFrame
{
    using Point = cadcam::qnTPoint3d<float>;

    Point Apply(const Point& p) const;
    Point Rotate(const Point& p) const;
    qnvCircleFrame Inverse() const;

    Point translation = Point(0.0f, 0.0f, 0.0f);
    float rotation[4] = {1.0f, 0.0f, 0.0f, 0.0f}; // w, x, y, z
};

class qnvCircle3d : public qnvCurve3d
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvCircle3d() = default;
    // Centre, unit axis and radius; both frames from GetWorldToLocal.
    qnvCircle3d(const qnvSolidPosition& position, float radius);
    void Accept(qnvCurve3dVisitor& visitor) const override { visitor.Visit(*this); }

    // The local system: origin at the centre, z along the axis.
    qnvCircleFrame GetWorldToLocal() const;
    // Where the projected circle meets the row at y; both values are the x
    // of the chord point nearest the centre when the row misses it.
    void GetXAtY(float y, float& xLeft, float& xRight) const;

    qnvSolidPosition position;
    float radius = 0.0f;
    qnvCircleFrame worldToLocal;
    qnvCircleFrame localToWorld;
};

struct qnvYMonotoneSegment
{
    using Point = cadcam::qnTPoint3d<float>;

    const qnvCurve3d* curve = nullptr;
    Point start = Point(0.0f, 0.0f, 0.0f);
    Point end = Point(0.0f, 0.0f, 0.0f);
    // Circle pieces: the smaller x of GetXAtY; true and unread for lines.
    bool leftBranch = true;
};
using qnvYMonotoneSegments = std::vector<qnvYMonotoneSegment>;

class qnvLineSegment3d
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvLineSegment3d() = default;
    qnvLineSegment3d(const Point& from, const Point& to) : line(from, to - from), start(from), end(to) {}
    virtual ~qnvLineSegment3d() = default;

    virtual const qnvCurve3d& GetCurve() const { return line; }
    virtual Point GetStartPoint() const { return start; }
    virtual Point GetEndPoint() const { return end; }
    virtual bool IsDegenerate() const { return start == end; }
    // The whole segment as one piece unless degenerate.
    void AppendYMonotoneSegments(qnvYMonotoneSegments& out) const;

    qnvLine3d line;
    Point start = Point(0.0f, 0.0f, 0.0f);
    Point end = Point(0.0f, 0.0f, 0.0f);
};

// Runs counterclockwise about the axis from start to end (local u, v).
class qnvCircleSegment3d
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Point2d = cadcam::qnTPoint2d<float>;

    qnvCircleSegment3d() = default;
    virtual ~qnvCircleSegment3d() = default;

    virtual const qnvCurve3d& GetCurve() const { return circle; }
    virtual Point GetStartPoint() const;
    virtual Point GetEndPoint() const;
    virtual bool IsDegenerate() const;
    // Appends one to three pieces, cut at the circle's top and bottom. The
    // pieces point into this arc, which must outlive them.
    void AppendYMonotoneSegments(qnvYMonotoneSegments& out) const;

    qnvCircle3d circle;
    Point2d start = Point2d(0.0f, 0.0f);
    Point2d end = Point2d(0.0f, 0.0f);
    bool full = false;
};

// The x of a piece at y.
float GetSegmentXAtY(const qnvYMonotoneSegment& piece, float y);

// The left-of order of two edges of the active list, averaged over their
// common y span. Edges are anything with lower/upper vertices (x, y) and a
// `segment` pointer to a piece.
struct CompareOnSpanUsingLinesAndArcs
{
    // sum over three heights of xb - xa > 0. Without a common span the
    // comparison is logged and made at the heights given.
    static bool IsLess(const qnvYMonotoneSegment& a, float aLowerY, float aUpperY,
                       const qnvYMonotoneSegment& b, float bLowerY, float bUpperY);

    template <class Edge> bool operator()(const Edge& a, const Edge& b) const
    {
        return IsLess(*a.segment, a.lower->y, a.upper->y, *b.segment, b.lower->y, b.upper->y);
    }
};

// Lines and arcs of the pieces into the group; nothing when id < 0 or there
// is no group.
void DebugDrawSegments(const qnvYMonotoneSegments& pieces, int id, qnvDebugDrawGroup* group);
} // namespace Ardeval
