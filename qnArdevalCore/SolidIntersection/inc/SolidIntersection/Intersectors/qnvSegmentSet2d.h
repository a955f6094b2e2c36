#pragma once
// A planar set of segments whose end points are snapped to 5 decimals and
// shared: segments meeting in a point hold the same point of the set. The
// box is that of the raw (unsnapped) end points. The analysis flags and the
// query cache belong to the contour queries; copies leave the cache empty.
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

    bool needsAnalysis = false;
    bool simple = false;
    bool counterClockwise = false;
    // Owned by the contour queries.
    std::map<std::int64_t, std::vector<double>> queryCache;

private:
    void ResetBox();

    std::uint64_t m_dimensions = 2;
    double m_min[2];
    double m_max[2];
    std::set<Point> m_points;
    std::vector<Segment> m_segments;
};
} // namespace Ardeval
