#pragma once
// A planar set of segments whose end points are snapped to 5 decimals and
// shared: segments meeting in a point hold the same point of the set. The
// box is that of the raw (unsnapped) end points. The analysis flags and the
// query cache belong to the contour queries; copies leave the cache empty.
//
// A set describing a polygon holds one closed cycle in order (each segment
// ends where the next begins, the last where the first begins). The flags
// are lazy: Update recomputes orientation and simplicity when a segment was
// added since; mirroring and reversing toggle the orientation. The line
// queries report every segment with exactly one end above (right of) the
// line, so a vertex on the line counts once; their normals are outward for
// a counter-clockwise polygon. Every change of the set empties the cache.
// Transforms into a target rebuild the target's vertices, so the target may
// be the set itself.
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Ardeval
{
class qnvSegmentSet2d
{
public:
    struct Point
    {
        double x = 0.0;
        double y = 0.0;
        bool operator<(const Point& o) const { return x < o.x || (!(o.x < x) && y < o.y); }
    };
    struct Segment
    {
        const Point* a;
        const Point* b;
        std::int32_t tag;
    };

    // A crossing of a horizontal or vertical line: the offset along it from
    // the query point, the unit normal of the segment, its tag.
    struct Crossing
    {
        double offset = 0.0;
        double normal[2] = {0.0, 0.0};
        std::int32_t value = 0;
    };

    qnvSegmentSet2d();
    qnvSegmentSet2d(const qnvSegmentSet2d& other);
    qnvSegmentSet2d& operator=(const qnvSegmentSet2d& other)
    {
        Assign(other);
        return *this;
    }

    void Assign(const qnvSegmentSet2d& source);
    void AddSegment(const double (&a)[2], const double (&b)[2], std::int32_t tag);
    static void RoundPoint(double (&p)[2]);

    const std::set<Point>& GetPoints() const { return m_points; }
    const std::vector<Segment>& GetSegments() const { return m_segments; }
    const double* GetBoxMin() const { return m_min; }
    const double* GetBoxMax() const { return m_max; }
    void GetBounds(double (&min)[2], double (&max)[2]) const;

    // Half the sum of cross(start - P0, end - P0), P0 the first start;
    // positive for a counter-clockwise cycle, 0 for an empty set.
    double GetSignedArea() const;
    // After the update: not counter-clockwise.
    bool IsClockwise();
    // When a segment was added since the last update: the orientation from
    // the signed area (a zero area keeps it), the simplicity by testing every
    // pair of non-neighbouring segments for touching or crossing.
    void Update();

    // The crossings of the line y = q[1] (offsets along x from q[0]), or of
    // x = q[0] (offsets along y from q[1]), sorted by offset; their number.
    std::size_t IntersectHorizontal(const double (&q)[2], std::vector<Crossing>& out);
    std::size_t IntersectVertical(const double (&q)[2], std::vector<Crossing>& out);
    // The crossing of the segment f -> r with the line of coordinate `axis`
    // (1: y = q[1], 0: x = q[0]), when exactly one end lies above (right of)
    // it; the queries above are made of it.
    static bool CrossLine(int axis, const double (&f)[2], const double (&r)[2], const double (&q)[2],
                          std::int32_t value, Crossing& out)
    {
        if (!CrossLineOffset(axis, f, r, q, out.offset))
            return false;
        SegmentNormal(f, r, out.normal);
        out.value = value;
        return true;
    }
    // The test and the offset of CrossLine, for callers that keep each
    // segment's normal.
    static bool CrossLineOffset(int axis, const double (&f)[2], const double (&r)[2], const double (&q)[2],
                                double& offset)
    {
        const int along = 1 - axis;
        const double c = q[axis];
        const bool fBelow = f[axis] <= c, rBelow = r[axis] <= c;
        if (fBelow == rBelow)
            return false;
        offset = f[along] + (c - f[axis]) / (r[axis] - f[axis]) * (r[along] - f[along]) - q[along];
        return true;
    }
    // The unit normal on the right of f -> r; (r.y - f.y, f.x - r.x) as it
    // stands for a segment of length 0.
    static void SegmentNormal(const double (&f)[2], const double (&r)[2], double (&normal)[2])
    {
        const double nx = r[1] - f[1], ny = f[0] - r[0];
        double length = std::sqrt(nx * nx + ny * ny);
        if (length == 0.0)
            length = 1.0;
        normal[0] = nx / length;
        normal[1] = ny / length;
    }
    static void SortCrossings(std::vector<Crossing>& crossings);

    // The outline of the polygon swept along t into the target: segments
    // facing t at the end position, the others at the start, joined along t
    // at the silhouette vertices. A translation within 1e-5 copies; a cycle
    // without a silhouette vertex leaves the target empty.
    void SweepAlong(const double (&t)[2], qnvSegmentSet2d& target) const;
    // Negates every y in place.
    void MirrorY();
    // Reverses the order of the segments and the direction of each.
    void Reverse();
    // A copy turned by the angle (radians) about the origin, or shifted.
    void Rotate(double angle, qnvSegmentSet2d& target);
    void Translate(double dx, double dy, qnvSegmentSet2d& target);
    void Clear();
    // GL_LINES at z = 0 through the OpenGL layer's checked entry points (the
    // current context selected); a missing entry point is reported and its
    // calls skipped.
    void DebugDraw() const;

    bool needsAnalysis = false;
    bool simple = false;
    bool counterClockwise = false;
    // Owned by the contour queries.
    std::map<std::int64_t, std::vector<double>> queryCache;

private:
    void ResetBox();
    std::size_t IntersectLine(int axis, const double (&q)[2], std::vector<Crossing>& out);
    // Empties this set and adds the mapped copies of the given segments.
    template <typename Map> void Rebuild(const std::vector<Segment>& segments, const Map& map);

    std::uint64_t m_dimensions = 2;
    double m_min[2];
    double m_max[2];
    std::set<Point> m_points;
    std::vector<Segment> m_segments;
};
} // namespace Ardeval
