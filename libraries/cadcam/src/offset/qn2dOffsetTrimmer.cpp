#include "cadcam/qn2dOffsetTrimmer.h"

#include "qn2dOffsetTrimmerCrossings.h"

#include "intersection/GeometryKinds.h"

#include "cadcam/qn2dCircleCutter.h"
#include "cadcam/qn2dCutterUtils.h"
#include "cadcam/qn2dRectangleCutter.h"
#include "cadcam/qn2dSubGeometryCalculator.h"
#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIntersectionEngine.h"
#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qnQuadraticEquation.h"

#include <misc/qnConstants.h>
#include <misc/qnException.h>
#include <misc/qnFastTrig.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <typeinfo>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cadcam
{
namespace
{
using namespace trimming;
using Point = qnTPoint2d<double>;
using Box = qn2dBoundingBox<double>;
using Cutter = intersect::qn2dCutter<double>;

// What a cutter's own shape tells about a geometry without visiting it.
enum class Contact
{
    // Clearly outside: the visit would keep all of it.
    Apart,
    // Clearly inside: the visit would keep nothing.
    Holds,
    // Only the visit can tell.
    Unknown
};

enum class Shape
{
    Rectangle,
    Disc,
    Other
};

// A cutter with its region in plain numbers. Rectangle: the source segment
// from `anchor` along `direction` (squared length `length2`), half-width
// `distance`. Disc: centre `anchor`, radius `distance`.
struct CutterRecord
{
    Cutter* cutter = nullptr;
    // Of a disc: its circle, the full turn from angle 0 its cutter cuts along.
    const qn2dArc<double>* circle = nullptr;
    // Of a disc whose circle starts at angle 0 and makes a whole turn: a
    // projection onto it lands in [0, 1] for every point that gives an angle.
    // Found on the first visit: 1 such a disc, 0 not, -1 not known yet.
    mutable signed char wholeTurn = -1;
    // Of a disc: its circle made by the trimmer from angle 0 over 360 degrees.
    bool ownCircle = false;
    // Whether building the polygon below dropped no corner.
    bool polygonReady = false;
    Shape shape = Shape::Other;
    Box box;
    Point anchor;
    Point direction;
    double length2 = 0.0;
    double distance = 0.0;
    // Of a rectangle with length: the closed polygon its visits cut along
    // (left start, left end, right end, right start, left start), its sides'
    // ends read once rather than per piece.
    Point polygon[5];
    // The inside tests' own bounds: a rectangle's |d| sqrt(h), a disc's
    // squared radius shrunk by its band.
    double inside = 0.0;
    // Of a rectangle with length, for its classification: sqrt(h), the left
    // normal of the direction, the start's place along the direction and
    // along the normal, and the corners in the order of the sides.
    double root = 0.0;
    Point normal;
    double along0 = 0.0;
    double across0 = 0.0;
    Point loop[5];
    // The larger coordinate of the anchor.
    double anchorScale = 0.0;
    // Of a rectangle made from a source segment: its end, to make its cutter
    // from when a visit is left to it.
    Point sourceEnd;
};

// qn2dRectangleCutter::IsOnBoundary on the sides read into the record.
bool IsOnSide(const CutterRecord& c, const Point& start, const Point& end)
{
    const Point* p = c.polygon;
    return (start == p[0] && end == p[1]) || (start == p[1] && end == p[0]) ||
           (start == p[3] && end == p[2]) || (start == p[2] && end == p[3]);
}

// qn2dCircleCutter::IsOnBoundary of an arc.
bool IsOnCircle(const CutterRecord& c, const qn2dArc<double>& arc)
{
    const qn2dArc<double>& circle = *c.circle;
    return arc.GetCenter().x == circle.GetCenter().x && arc.GetCenter().y == circle.GetCenter().y &&
           arc.GetRadius() == circle.GetRadius();
}

// The geometry being trimmed, read once.
struct Piece
{
    const qn2dGeometry<double>* geometry = nullptr;
    const qn2dArc<double>* arc = nullptr;
    const qn2dLine<double>* line = nullptr;
    // Exactly a line or an arc, no derived kind: the fast visits take it.
    bool plain = false;
    // Of an arc: projections onto it for all its visits.
    ArcProjector onto;
    bool isLineOrArc = false;
    Box box;
    Point start;
    Point end;
    // Of an arc: its point at parameter 0.5 as the evaluator gives it, found
    // once by Middle for the order of the visits and every visit's test there.
    mutable Point middle;
    mutable bool middleReady = false;
    // Of an arc: its circle, and its ends seen from the centre in
    // counter-clockwise order, `reach` the length of either.
    Point centre;
    double radius = 0.0;
    Point from;
    Point to;
    double reach = 0.0;
    // Its sweep, as the arc gives it.
    double sweep = 0.0;
    // A sweep above a half turn, or a whole turn.
    bool wide = false;
    bool fullTurn = false;
    // The largest coordinate of the box.
    double size = 0.0;
};

// Closed boxes without tolerance, as the tree compares them: touching counts.
// The four tests are made without a branch between them: whether a cutter of
// the scanned cells meets the piece's box follows no pattern a branch would
// learn, and a miss costs more than the tests.
bool Overlap(const Box& a, const Box& b)
{
#if defined(__SSE2__)
    // Both axes at once: a box is its two corners, each x then y.
    static_assert(sizeof(Point) == 2 * sizeof(double) && sizeof(Box) == 2 * sizeof(Point),
                  "a box is four coordinates");
    const __m128d apart = _mm_or_pd(_mm_cmpgt_pd(_mm_loadu_pd(&a.min.x), _mm_loadu_pd(&b.max.x)),
                                    _mm_cmpgt_pd(_mm_loadu_pd(&b.min.x), _mm_loadu_pd(&a.max.x)));
    return _mm_movemask_pd(apart) == 0;
#else
    const bool apart = static_cast<bool>(static_cast<int>(a.min.x > b.max.x) | static_cast<int>(b.min.x > a.max.x) |
                                         static_cast<int>(a.min.y > b.max.y) | static_cast<int>(b.min.y > a.max.y));
    return !apart;
#endif
}

// The size of the coordinates both sides work with.
double CoordinateScale(const Point& anchor, const Piece& piece, double size)
{
    return std::max(std::max(std::fabs(anchor.x), std::fabs(anchor.y)), piece.size) + std::fabs(size);
}

// intersect::ApartMargin of the anchor and the piece's box.
double Margin(const Point& anchor, const Piece& piece, double size)
{
    return 1e-5 + 1e-7 * CoordinateScale(anchor, piece, size);
}

// The same margin with the anchor's larger coordinate read before.
double Margin(double anchorScale, const Piece& piece, double size)
{
    return 1e-5 + 1e-7 * (std::max(anchorScale, piece.size) + std::fabs(size));
}

// Whether the direction q from the arc's centre may fall within the arc's
// angular range; true when in doubt.
bool MayFaceArc(const Piece& piece, const Point& q)
{
    if (piece.fullTurn)
        return true;
    const double slack = 1e-9 * piece.reach * (std::fabs(q.x) + std::fabs(q.y)) + 1e-300;
    if (!piece.wide)
        return piece.from.Cross(q) >= -slack && q.Cross(piece.to) >= -slack;
    // The arc is all but the wedge from `to` round to `from`.
    return !(piece.to.Cross(q) > slack && q.Cross(piece.from) > slack);
}

// Whether the squared distance qnMinSquaredDistance gives from p to the arc
// piece certainly exceeds `limit2`: a point whose direction from the centre
// clearly misses the sweep gets an end's distance, and both ends are farther.
// Off a circle that is small against its coordinates, the directions of the
// ends are not known well enough for that.
bool IsFarFromArc(const Piece& piece, const Point& p, double limit2)
{
    if (!(piece.reach > 1e-5 * (piece.size + 1.0)) || MayFaceArc(piece, p - piece.centre))
        return false;
    return (piece.start - p).GetLength2() > limit2 && (piece.end - p).GetLength2() > limit2;
}

// The least and the greatest of a.p over the points p of the piece.
void Extent(const Piece& piece, const Point& a, double& low, double& high)
{
    const double s = a.Dot(piece.start);
    const double e = a.Dot(piece.end);
    low = std::min(s, e);
    high = std::max(s, e);
    if (piece.arc == nullptr)
        return;
    const double centre = a.Dot(piece.centre);
    const double reach = piece.radius * a.GetLength();
    if (MayFaceArc(piece, -a))
        low = centre - reach;
    if (MayFaceArc(piece, a))
        high = centre + reach;
}

inline double PointSegmentDistance(const Point& q, const Point& a, const Point& b)
{
    const Point u = b - a;
    const double h = u.GetLength2();
    const double t = h > 0.0 ? std::min(1.0, std::max(0.0, (q - a).Dot(u) / h)) : 0.0;
    return (q - (a + u * t)).GetLength();
}

// The square of PointSegmentDistance, the same arithmetic without the root;
// an end that is nearest takes its parameter without the division, which
// gives the same 0 or 1 there.
inline double PointSegmentDistance2(const Point& q, const Point& a, const Point& b)
{
    const Point u = b - a;
    const double h = u.GetLength2();
    double t = 0.0;
    if (h > 0.0)
    {
        const double along = (q - a).Dot(u);
        t = along <= 0.0 ? 0.0 : (along >= h ? 1.0 : std::min(1.0, std::max(0.0, along / h)));
    }
    return (q - (a + u * t)).GetLength2();
}

// Whether a value computed from the root of `square` exceeds `bound`, told
// from the square alone where it lies more than 1e-13 (hundreds of roundings)
// off `boundSquare`: 1 above, 0 not above, -1 where only the root can tell.
inline int SquareDecides(double square, double boundSquare)
{
    if (!(boundSquare > 1e-200 && boundSquare < 1e200))
        return -1;
    if (square >= boundSquare * (1.0 + 1e-13))
        return 1;
    if (square <= boundSquare * (1.0 - 1e-13))
        return 0;
    return -1;
}

// The least and the greatest distance from a point to a piece, each found
// only when asked for.
class DistanceRange
{
public:
    DistanceRange(const Piece& piece, const Point& p) : m_piece(piece), m_p(p)
    {
        if (piece.arc != nullptr)
        {
            m_q = p - piece.centre;
            m_l = m_q.GetLength();
        }
    }

    // Of an arc piece: lines take their own squared test.
    double Nearest() const
    {
        if (MayFaceArc(m_piece, m_q))
            return std::fabs(m_l - m_piece.radius);
        return std::min(ToStart(), ToEnd());
    }

    double Farthest() const
    {
        if (m_piece.arc == nullptr)
            return std::max(ToStart(), ToEnd());
        return MayFaceArc(m_piece, -m_q) ? m_l + m_piece.radius : std::max(ToStart(), ToEnd());
    }

private:
    double ToStart() const { return (m_p - m_piece.start).GetLength(); }
    double ToEnd() const { return (m_p - m_piece.end).GetLength(); }

    const Piece& m_piece;
    Point m_p;
    Point m_q;
    double m_l = 0.0;
};

// The least of ||q - centre| - radius| over the part of [a, b] within the
// wedge from `from` counter-clockwise to `to` (at most a half turn); the
// wedge is widened a little, which only lowers the result.
double GapInWedge(const Piece& piece, const Point& from, const Point& to, const Point& a, const Point& b)
{
    const Point u = b - a;
    const Point w = a - piece.centre;
    const double slack =
        1e-9 * piece.reach * (std::fabs(u.x) + std::fabs(u.y) + std::fabs(w.x) + std::fabs(w.y));
    double low = 0.0;
    double high = 1.0;
    // from x (w + t u) >= 0 and (w + t u) x to >= 0
    const double sides[2][2] = {{from.Cross(w), from.Cross(u)}, {w.Cross(to), u.Cross(to)}};
    for (const auto& side : sides)
    {
        const double value = side[0] + slack;
        const double slope = side[1];
        if (slope == 0.0)
        {
            if (value < 0.0)
                return std::numeric_limits<double>::max();
            continue;
        }
        const double t = -value / slope;
        if (slope > 0.0)
            low = std::max(low, t);
        else
            high = std::min(high, t);
    }
    if (low > high)
        return std::numeric_limits<double>::max();
    const Point p = a + u * low;
    const Point q = a + u * high;
    const double nearest = PointSegmentDistance(piece.centre, p, q);
    const double farthest = std::max((p - piece.centre).GetLength(), (q - piece.centre).GetLength());
    const double r = piece.radius;
    if (nearest > r)
        return nearest - r;
    if (farthest < r)
        return r - farthest;
    return 0.0;
}

// The distance between the arc piece's whole circle and the segment [a, b],
// a lower bound of the distance from the arc.
double CircleSegmentGap(const Piece& piece, const Point& a, const Point& b)
{
    const double nearest = PointSegmentDistance(piece.centre, a, b);
    const double farthest = std::max((a - piece.centre).GetLength(), (b - piece.centre).GetLength());
    const double r = piece.radius;
    return nearest > r ? nearest - r : (farthest < r ? r - farthest : 0.0);
}

// A lower bound of the distance between an arc piece and the segment [a, b]:
// points of the segment outside the arc's angular range are nearest to an
// end of the arc, those inside it to the arc's point in their own direction.
double ArcSegmentGap(const Piece& piece, const Point& a, const Point& b)
{
    if (piece.fullTurn)
        return CircleSegmentGap(piece, a, b);
    double gap = std::min(PointSegmentDistance(piece.start, a, b), PointSegmentDistance(piece.end, a, b));
    if (!piece.wide)
        return std::min(gap, GapInWedge(piece, piece.from, piece.to, a, b));
    // Over a half turn: two wedges, split at the middle direction.
    Point middle = piece.from * (1.0 / piece.reach) + piece.to * (1.0 / piece.reach);
    middle = middle.GetLength2() > 1e-12 ? -middle : Point(-piece.from.y, piece.from.x);
    middle = middle * (piece.reach / middle.GetLength());
    gap = std::min(gap, GapInWedge(piece, piece.from, middle, a, b));
    return std::min(gap, GapInWedge(piece, middle, piece.to, a, b));
}

inline Contact RectangleContact(const CutterRecord& c, const Piece& piece)
{
    const Point& v = c.direction;
    const double h = c.length2;
    // Without length the visit fails on the sides; leave that to it.
    if (!(h > 0.0))
        return Contact::Unknown;
    // Its visit keeps a line on one of its long sides whole; the raw offset's
    // lines lie on their own rectangles' sides.
    if (piece.arc == nullptr && IsOnSide(c, piece.start, piece.end))
        return Contact::Apart;
    const double d = std::fabs(c.distance);
    const double root = c.root;
    const double f = c.inside;
    const double absolute = Margin(c.anchorScale, piece, d + root);
    const double margin = root * absolute;
    // An arc with an end in the band along the sides is neither apart nor
    // held; it needs the visit, and its extents are not worth finding. A
    // geometry with one end well inside and one well outside crosses a side:
    // neither either, whatever its extents say, since the margin dwarfs the
    // rounding between these ends and the extents.
    bool outside = true;
    {
        const Point w[2] = {piece.start - c.anchor, piece.end - c.anchor};
        bool inside = true;
        bool band = false;
        for (const Point& q : w)
        {
            const double along = v.Dot(q);
            const double across = std::fabs(v.Cross(q));
            const bool out = along < -margin || along > h + margin || across > f + margin;
            const bool in = along > margin && along < h - margin && across < f - margin;
            band = band || (!out && !in);
            outside = outside && out;
            inside = inside && in;
        }
        // A line with one end well inside and one well outside goes straight to the visit.
        if (piece.arc != nullptr ? band || (!outside && !inside) : !band && !outside && !inside)
            return Contact::Unknown;
    }
    double alongLow = 0.0;
    double alongHigh = 0.0;
    double acrossLow = 0.0;
    double acrossHigh = 0.0;
    Extent(piece, v, alongLow, alongHigh);
    Extent(piece, c.normal, acrossLow, acrossHigh);
    alongLow -= c.along0;
    alongHigh -= c.along0;
    acrossLow -= c.across0;
    acrossHigh -= c.across0;
    if (alongHigh < -margin || alongLow > h + margin || acrossLow > f + margin || acrossHigh < -f - margin)
        return Contact::Apart;
    // The region is the box of these two extents.
    if (alongLow > margin && alongHigh < h - margin && acrossLow > -f + margin && acrossHigh < f - margin)
        return Contact::Holds;
    if (piece.arc == nullptr)
    {
        // The line's own normal may separate it from the four corners.
        const Point u = piece.end - piece.start;
        const double reach = u.GetLength() * absolute;
        bool above = true;
        bool below = true;
        for (std::size_t k = 0; k < 4; ++k)
        {
            const double height = u.Cross(c.loop[k] - piece.start);
            above = above && height > reach;
            below = below && height < -reach;
        }
        return above || below ? Contact::Apart : Contact::Unknown;
    }
    // An arc whose ends lie outside and that keeps away from all four sides stays outside.
    if (!outside)
        return Contact::Unknown;
    for (std::size_t k = 0; k < 4; ++k)
    {
        // The circle first: most sides keep clear of it.
        if (CircleSegmentGap(piece, c.loop[k], c.loop[k + 1]) > absolute)
            continue;
        if (!(ArcSegmentGap(piece, c.loop[k], c.loop[k + 1]) > absolute))
            return Contact::Unknown;
    }
    return Contact::Apart;
}

// The disc's inside test leaves out a band of (r^2 + 1) 1e-12 under the
// circle; a geometry whose squared distance from the centre keeps above this
// bound, out of half of that band with the rounding of the points the visit
// tests allowed for, only touches the circle from outside, and the visit keeps
// it whole.
inline double TouchBound(const Point& centre, const Piece& piece, double r)
{
    const double slip = 16.0 * std::numeric_limits<double>::epsilon() * CoordinateScale(centre, piece, r);
    const double rounding = 4.0 * r * slip + slip * slip;
    return r * r - 0.5 * (r * r + 1.0) * 1e-12 + rounding;
}

// DiscContact's tests of a line past the box, on the squared distance where
// it tells: the root of the least distance is taken only near the bound.
// Beyond the reach r + margin a line lies beyond the touch bound as well, by
// far more than the roundings (the margin is at least 1e-7 of the scale the
// rounding allowance is 1e-14 of), so the touch test alone decides apart.
inline Contact DiscLineContact(const CutterRecord& c, const Piece& piece, double margin)
{
    const Point& centre = c.anchor;
    const double r = c.distance;
    const double nearest2 = PointSegmentDistance2(centre, piece.start, piece.end);
    const double touch = TouchBound(centre, piece, r);
    // The root squared lies within three roundings of the square.
    int outside = SquareDecides(nearest2, touch);
    if (outside < 0)
    {
        const double nearest = std::sqrt(nearest2);
        outside = nearest > r + margin || nearest * nearest > touch ? 1 : 0;
    }
    if (outside == 1)
        return Contact::Apart;
    const DistanceRange range(piece, centre);
    if (range.Farthest() < r - margin)
        return Contact::Holds;
    return Contact::Unknown;
}

inline Contact DiscContact(const CutterRecord& c, const Piece& piece)
{
    // Its visit keeps an arc on its own circle whole; the corner arcs lie on
    // their corners' circles.
    if (piece.arc != nullptr && IsOnCircle(c, *piece.arc))
        return Contact::Apart;
    const Point& centre = c.anchor;
    const double r = c.distance;
    const double margin = Margin(centre, piece, r);
    // Beyond the box first: most discs in reach of the box miss the piece.
    const double dx = std::max(std::max(piece.box.min.x - centre.x, centre.x - piece.box.max.x), 0.0);
    const double dy = std::max(std::max(piece.box.min.y - centre.y, centre.y - piece.box.max.y), 0.0);
    if (dx * dx + dy * dy > (r + margin) * (r + margin))
        return Contact::Apart;
    if (piece.arc == nullptr)
        return DiscLineContact(c, piece, margin);
    const DistanceRange range(piece, centre);
    const double nearest = range.Nearest();
    if (nearest > r + margin)
        return Contact::Apart;
    if (nearest * nearest > TouchBound(centre, piece, r))
        return Contact::Apart;
    // An arc on the disc's own circle is its boundary, never held.
    if (range.Farthest() < r - margin)
        return Contact::Holds;
    return Contact::Unknown;
}

Contact Classify(const CutterRecord& c, const Piece& piece)
{
    // Other kinds fail in the visit, as they do in the tree trimming.
    if (!piece.isLineOrArc)
        return Contact::Unknown;
    // A record of another shape always has its cutter.
    switch (c.shape)
    {
    case Shape::Rectangle:
        return RectangleContact(c, piece);
    case Shape::Disc:
        return DiscContact(c, piece);
    case Shape::Other:
        break;
    }
    return c.cutter->IsApart(*piece.geometry) ? Contact::Apart : Contact::Unknown;
}

// Narrows [low, high] to the t with p + t q within [0, bound]; p, q along one axis.
void ClipSlab(double p, double q, double bound, double& low, double& high)
{
    if (q == 0.0)
    {
        if (p < 0.0 || p > bound)
            high = low - 1.0;
        return;
    }
    double a = -p / q;
    double b = (bound - p) / q;
    if (a > b)
        std::swap(a, b);
    low = std::max(low, a);
    high = std::min(high, b);
}

// Roughly the parameters of a line inside a cutter: only orders the visits.
void Coverage(const CutterRecord& c, const Piece& piece, double& low, double& high)
{
    low = 0.0;
    high = 1.0;
    const Point u = piece.end - piece.start;
    const Point w = piece.start - c.anchor;
    if (c.shape == Shape::Rectangle)
    {
        const Point& v = c.direction;
        const double f = c.inside;
        ClipSlab(v.Dot(w), v.Dot(u), c.length2, low, high);
        ClipSlab(v.Cross(w) + f, v.Cross(u), 2.0 * f, low, high);
        return;
    }
    // |w + t u| <= r
    const double a = u.GetLength2();
    const double b = w.Dot(u);
    const double discriminant = b * b - a * (w.GetLength2() - c.distance * c.distance);
    if (!(a > 0.0) || discriminant <= 0.0)
    {
        high = low - 1.0;
        return;
    }
    const double root = std::sqrt(discriminant);
    low = std::max(low, (-b - root) / a);
    high = std::min(high, (-b + root) / a);
}

// How far a point lies inside a cutter's region (negative: outside); only
// orders the visits.
double Depth(const CutterRecord& c, const Point& p)
{
    const Point w = p - c.anchor;
    if (c.shape == Shape::Rectangle)
    {
        const double t = std::min(1.0, std::max(0.0, c.direction.Dot(w) / c.length2));
        return std::fabs(c.distance) - (w - c.direction * t).GetLength();
    }
    return c.distance - w.GetLength();
}

struct Candidate
{
    // The guess of what the visit removes: parameters of a line, a depth for an arc.
    double low;
    double high;
    std::uint32_t index;
};

// Lines: the cutters that cover most of what is still uncovered first, so
// that a line that goes as a whole is gone after few visits. Arcs: the
// deepest first.
void OrderVisits(std::vector<Candidate>& candidates, bool greedy)
{
    if (!greedy)
    {
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& a, const Candidate& b) { return a.low > b.low; });
        return;
    }
    // The covered part grows from the longest interval at both ends only
    // where the next one reaches it; the rest follow longest first.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.high - a.low > b.high - b.low; });
    if (candidates.empty() || !(candidates[0].high > candidates[0].low))
        return;
    double low = candidates[0].low;
    double high = candidates[0].high;
    for (std::size_t k = 1; k < candidates.size(); ++k)
    {
        // Of the rest, the one that adds most to [low, high].
        std::size_t best = k;
        double gain = 0.0;
        for (std::size_t j = k; j < candidates.size(); ++j)
        {
            const Candidate& c = candidates[j];
            if (!(c.high > c.low) || c.high < low || c.low > high)
                continue;
            const double added = std::max(0.0, low - c.low) + std::max(0.0, c.high - high);
            if (added > gain)
            {
                gain = added;
                best = j;
            }
        }
        if (gain <= 0.0)
            return;
        std::swap(candidates[k], candidates[best]);
        low = std::min(low, candidates[k].low);
        high = std::max(high, candidates[k].high);
    }
}

// --- visits: what the rectangle and disc cutters' own visits compute, with
// the same arithmetic in the same order, without the double dispatch, the
// polygon object or a list per visit ---

// Sorted, distinct crossing parameters of one visit: at most both ends and
// two crossings and a vertex per side.
struct Parameters
{
    double values[16];
    std::size_t count = 0;

    void Add(double t) { values[count++] = t; }
    // SortUniqueParameters on the same sequence.
    void SortUnique()
    {
        std::sort(values, values + count);
        count = static_cast<std::size_t>(std::unique(values, values + count) - values);
    }
};

// qn2dRectangleCutter::IsInside.
inline bool InsideRectangle(const CutterRecord& c, const Point& point)
{
    const double eps = static_cast<double>(1e-15f);
    const double h = c.length2;
    const Point w = point - c.anchor;
    const double m = c.direction.Dot(w);
    if (m < -h * eps || m > h + h * eps)
        return false;
    const double f = c.inside;
    return std::fabs(c.direction.Cross(w)) <= f + f * eps;
}

// qn2dCircleCutter::IsInside.
bool InsideDisc(const CutterRecord& c, const Point& point)
{
    const double dx = point.x - c.anchor.x;
    const double dy = point.y - c.anchor.y;
    return c.inside > dx * dx + dy * dy;
}

const Point& Middle(const Piece& piece)
{
    if (!piece.middleReady)
    {
        piece.middle = qnGeometryEvaluator::GetPointFromParameter(*piece.arc, 0.5);
        piece.middleReady = true;
    }
    return piece.middle;
}

// The evaluator's point of a line, its arithmetic written out where no
// parameter out of range can make it check the length.
Point PointAt(const Piece& piece, const qn2dLine<double>& line, double t)
{
    if (!(t >= 0.0 && t <= 1.0))
        return qnGeometryEvaluator::GetPointFromParameter(line, t);
    return Point((1.0 - t) * piece.start.x + t * piece.end.x, (1.0 - t) * piece.start.y + t * piece.end.y);
}

Point PointAt(const Piece& piece, const qn2dArc<double>& arc, double t)
{
    return t == 0.5 ? Middle(piece) : qnGeometryEvaluator::GetPointFromParameter(arc, t);
}

// Whether every point within `reach` of p lies outside the rectangle by more
// than the rounding of its inside test and of the point itself.
bool ClearlyOutsideRectangle(const CutterRecord& c, const Point& p, double reach)
{
    const Point w = p - c.anchor;
    const double h = c.length2;
    const double room =
        (reach + 1e-9 * (c.anchorScale + std::max(std::fabs(p.x), std::fabs(p.y)) + 1.0)) * c.root;
    const double m = c.direction.Dot(w);
    return m < -room - 1e-12 * h || m > h + 1e-12 * h + room ||
           std::fabs(c.direction.Cross(w)) > c.inside + 1e-12 * c.inside + room;
}

// qn2dRectangleCutter::IsInside at a piece's points.
struct RectangleInside
{
    const CutterRecord& c;

    bool operator()(const Point& point) const { return InsideRectangle(c, point); }
};

template <typename G, typename Inside>
bool InsideAt(const Inside& inside, const Piece& piece, const G& geometry, double t)
{
    return inside(PointAt(piece, geometry, t));
}

// An arc's point away from its middle is turned from its nearer end by the
// sweep times its parameter's distance to it: where that end lies so far
// outside that no point within the turn can be inside, the point is not made.
bool InsideAt(const RectangleInside& inside, const Piece& piece, const qn2dArc<double>& arc, double t)
{
    if (t >= 0.0 && t <= 1.0 && t != 0.5)
    {
        const bool fromStart = t < 0.5;
        const double turn = misc::kDegToRad * std::fabs(piece.sweep) * (fromStart ? t : 1.0 - t);
        if (ClearlyOutsideRectangle(inside.c, fromStart ? piece.start : piece.end,
                                    piece.reach * turn * (1.0 + 1e-9)))
            return false;
    }
    return inside(PointAt(piece, arc, t));
}

// Sets the intervals to the whole piece, [0, 1], without the general assign.
void SetWhole(std::vector<double>& intervals)
{
    intervals.resize(2);
    intervals[0] = 0.0;
    intervals[1] = 1.0;
}

// intersect::AddInterval at tolerance 0, appending an interval that starts
// after the sorted, disjoint ones already there without the merge scan.
void AppendInterval(std::vector<double>& intervals, double start, double end)
{
    if (start < end && (intervals.empty() || start > intervals.back()))
    {
        intervals.push_back(start);
        intervals.push_back(end);
        return;
    }
    intersect::AddInterval(intervals, start, end, 0.0);
}

// The generic visit's walk over the pieces between the parameters.
template <typename G, typename Inside>
void CollectOutside(const Piece& piece, const G& geometry, const Parameters& p, Inside inside,
                    std::vector<double>& outside)
{
    outside.clear();
    const double none = -1.0;
    double openStart = none;
    double openEnd = none;
    for (std::size_t i = 1; i < p.count; ++i)
    {
        const double middle = (p.values[i - 1] + p.values[i]) * 0.5;
        if (InsideAt(inside, piece, geometry, middle))
            continue;
        if (p.values[i - 1] == openEnd)
        {
            openEnd = p.values[i];
            continue;
        }
        if (openEnd != none)
            AppendInterval(outside, openStart, openEnd);
        openStart = p.values[i - 1];
        openEnd = p.values[i];
    }
    if (openEnd != none)
        AppendInterval(outside, openStart, openEnd);
}

// detail::SegmentCrossesLine on side values already found.
inline bool Reaches(const SideValues<double>& v)
{
    const double den = v.g;
    const double num0 = v.sA;
    const double rest = -v.sB;
    if (den >= 0.0)
        return 0.0 <= num0 && num0 <= den && 0.0 <= rest && rest <= den;
    return den <= num0 && num0 <= 0.0 && den <= rest && rest <= 0.0;
}

// GetSegmentIntersectionParameter(a, b, r, s) on its side values already found.
double CrossingParameter(const SideValues<double>& v, const Point& a, const Point& b, const Point& r,
                         const Point& s)
{
    const double u = GetProjectionParameter(a, b, r);
    const double w = GetProjectionParameter(a, b, s);
    double lo = u < w ? u : w;
    double hi = u < w ? w : u;
    if (lo < 0.0)
        lo = 0.0;
    if (hi > 1.0)
        hi = 1.0;
    if (v.g == 0.0)
        return (lo + hi) / 2.0;
    const double t = (v.sA + v.g + v.sB) / (2.0 * v.g);
    if (t < lo)
        return lo;
    if (t > hi)
        return hi;
    return t;
}

// The polygon crossings of a segment: each side it meets gives one parameter.
void RectangleLineParameters(const CutterRecord& c, const Piece& piece, Parameters& p)
{
    p.Add(0.0);
    p.Add(1.0);
    const Point& a = piece.start;
    const Point& b = piece.end;
    const Point* corners = c.polygon;
    bool endCorner = false;
    for (std::size_t k = 0; k < 4; ++k)
        endCorner = endCorner || corners[k] == a || corners[k] == b;
    if (endCorner)
    {
        // The side values take the shared end's own form.
        for (std::size_t k = 0; k < 4; ++k)
        {
            const Point& r = corners[k];
            const Point& s = corners[k + 1];
            if (detail::SegmentBoxesOverlap(a, b, r, s) && detail::SegmentCrossesLine(r, s, a, b) &&
                detail::SegmentCrossesLine(a, b, r, s))
                p.Add(GetSegmentIntersectionParameter(a, b, r, s));
        }
        p.SortUnique();
        return;
    }
    // No corner on an end: ComputeSideValues takes its general form, and each
    // corner's side of ab serves both sides that meet there.
    double found[4];
    std::size_t crossings = 0;
    const Point u = b - a;
    double corner[5];
    for (std::size_t k = 0; k < 4; ++k)
        corner[k] = 0.5 * ((corners[k] - a).Cross(u) + (corners[k] - b).Cross(u));
    corner[4] = corner[0];
    // detail::SegmentBoxesOverlap with the line's own extent read once.
    const double lowX = a.x < b.x ? a.x : b.x;
    const double highX = a.x < b.x ? b.x : a.x;
    const double lowY = a.y < b.y ? a.y : b.y;
    const double highY = a.y < b.y ? b.y : a.y;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const Point& r = corners[k];
        const Point& s = corners[k + 1];
        if (!(highX >= (r.x < s.x ? r.x : s.x) && lowX <= (r.x < s.x ? s.x : r.x) &&
              highY >= (r.y < s.y ? r.y : s.y) && lowY <= (r.y < s.y ? s.y : r.y)))
            continue;
        if (!Reaches(SideValues<double>{u.Cross(s - r), corner[k], corner[k + 1]}))
            continue;
        const Point dc = s - r;
        const SideValues<double> v{dc.Cross(u), 0.5 * ((a - r).Cross(dc) + (a - s).Cross(dc)),
                                   0.5 * ((b - r).Cross(dc) + (b - s).Cross(dc))};
        if (Reaches(v))
            found[crossings++] = CrossingParameter(v, a, b, r, s);
    }
    // No crossing, or one or two strictly within (0, 1) and apart, the common
    // cases, are in order without the sort.
    if (crossings == 0)
        return;
    if (crossings == 1 && found[0] > 0.0 && found[0] < 1.0)
    {
        p.values[1] = found[0];
        p.values[2] = 1.0;
        p.count = 3;
        return;
    }
    if (crossings == 2 && found[0] > 0.0 && found[0] < 1.0 && found[1] > 0.0 && found[1] < 1.0 &&
        found[0] != found[1])
    {
        p.values[1] = std::min(found[0], found[1]);
        p.values[2] = std::max(found[0], found[1]);
        p.values[3] = 1.0;
        p.count = 4;
        return;
    }
    for (std::size_t k = 0; k < crossings; ++k)
        p.Add(found[k]);
    p.SortUnique();
}

// qnGeometryEvaluator::GetParameterFromPoint of a point whose squared
// distance to the arc is known: the same on-arc test, then the projection,
// which gives the end points their own parameters as the evaluator does.
// The evaluator's on-arc tolerance at r.
double OnArcTolerance(const Point& r)
{
    double scale = 1.0;
    if (std::fabs(r.x) > scale)
        scale = std::fabs(r.x);
    if (std::fabs(r.y) > scale)
        scale = std::fabs(r.y);
    return qn2dTolerance<double>::kTolerance * scale;
}

double CornerParameter(const qn2dArc<double>& arc, const ArcProjector& onto, const Point& r, double distance2)
{
    const double tolerance = OnArcTolerance(r);
    // Off the arc the evaluator's own call fails.
    if (!(std::fabs(distance2) <= tolerance * tolerance))
        return qnGeometryEvaluator::GetParameterFromPoint(arc, r);
    return onto(r);
}

// Whether a corner certainly passes the corner test and the evaluator's
// on-arc test, without the distance's angle: whichever squared distance
// qnMinSquaredDistance gives from r to the arc piece, the chosen end's where
// it finds r off the sweep (the start's where the sweep is all but none) or
// the circle's where on it, is within both tolerances.
bool IsOnArcEnd(const Piece& piece, const Point& r)
{
    const qn2dArc<double>& arc = *piece.arc;
    const double eps = qn2dTolerance<double>::kTolerance;
    const double tolerance = OnArcTolerance(r);
    const double limit =
        std::min(static_cast<double>(qn2dTolerance<double>::kTolerance2), tolerance * tolerance);
    const double toStart = (piece.start - r).GetLength2();
    const double toEnd = (piece.end - r).GetLength2();
    const bool takesStart = toStart < toEnd - eps;
    if (!(takesStart ? toStart <= limit : toEnd <= limit && !(std::fabs(piece.sweep) <= eps)))
        return false;
    const double gap = arc.GetRadius() - (r - arc.GetCenter()).GetLength();
    return gap * gap <= limit;
}

// The projection onto an arc piece, or 2 where the point's direction from the
// centre clearly misses the sweep: its projection lies out of [0, 1] then too.
// An arc without length keeps the evaluator's call and its failure.
class SweepProjector
{
public:
    explicit SweepProjector(const Piece& piece) : m_piece(piece) {}

    double operator()(const Point& X) const
    {
        if (m_piece.onto.HasLength() && !MayFaceArc(m_piece, X - m_piece.centre))
            return 2.0;
        return m_piece.onto(X);
    }

private:
    const Piece& m_piece;
};

// The polygon crossings of an arc: each side's line-arc records, and a
// corner on the arc that the side starting there did not report.
void RectangleArcParameters(const CutterRecord& c, const Piece& piece, Parameters& p)
{
    const qn2dArc<double>& arc = *piece.arc;
    const ArcProjector& onto = piece.onto;
    const SweepProjector project(piece);
    p.Add(0.0);
    p.Add(1.0);
    const Box& arcBox = piece.box;
    for (std::size_t k = 0; k < 4; ++k)
    {
        const Point& r = c.polygon[k];
        // The piece's size is the arc box's largest coordinate size, folded alike.
        if (detail::IsSegmentApartFromBox(r, c.polygon[k + 1], arcBox, piece.size))
            continue;
        const qn2dLine<double> side(r, c.polygon[k + 1]);
        bool atSideStart = false;
        LineArcRecords(side, arc, false, project,
                       [&p, &atSideStart](double t, double m)
                       {
                           p.Add(m);
                           if (std::fabs(t) <= qn2dTolerance<double>::kTolerance)
                               atSideStart = true;
                       });
        if (atSideStart)
            continue;
        if (IsOffCircle(r, arc.GetCenter(), arc.GetRadius(), qn2dTolerance<double>::kTolerance))
            continue;
        if (IsFarFromArc(piece, r, qn2dTolerance<double>::kTolerance2))
            continue;
        if (IsOnArcEnd(piece, r))
        {
            p.Add(onto(r));
            continue;
        }
        const double distance2 = qnMinSquaredDistance::CalculateToGeometry(r, arc);
        if (distance2 <= qn2dTolerance<double>::kTolerance2)
            p.Add(CornerParameter(arc, onto, r, distance2));
    }
    p.SortUnique();
}

// Whether the start of a circle made from angle 0 lies at angle 0 from its
// centre: with sin 0 = 0 and cos 0 > 0 its point lies (x >= +0, +-0) from a
// finite centre at a positive radius, whose angle is 0.
bool StartsAtAngleZero(const qn2dArc<double>& circle)
{
    static const bool axis = misc::SinDeg(0.0) == 0.0 && misc::CosDeg(0.0) > 0.0;
    const Point& centre = circle.GetCenter();
    return axis && circle.GetStoredStartAngle() == 0.0 && !circle.IsReversed() && std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(circle.GetRadius()) &&
           circle.GetRadius() > 0.0;
}

bool IsWholeTurn(const CutterRecord& c)
{
    if (c.wholeTurn < 0)
    {
        const qn2dArc<double>& circle = *c.circle;
        // The angle of the start is asked last; the trimmer's own circles
        // answer it without finding their start.
        c.wholeTurn = circle.GetSweepAngle() == 360.0 && !IsLengthWithin(circle, 0.0) &&
                              ((c.ownCircle && StartsAtAngleZero(circle)) ||
                               qnTPoint2d<double>::GetAngleDeg(circle.GetStartPoint() - circle.GetCenter()) == 0.0)
                          ? 1
                          : 0;
    }
    return c.wholeTurn == 1;
}

// The outside intervals the cutter's own visit leaves; false for the kinds
// and shapes left to that visit.
bool VisitFast(const CutterRecord& c, const Piece& piece, std::vector<double>& outside)
{
    if (!piece.plain)
        return false;
    Parameters p;
    if (c.shape == Shape::Rectangle && c.polygonReady)
    {
        const RectangleInside inside{c};
        // Its classification kept a line on one of its sides whole: no visit here.
        if (piece.line != nullptr)
        {
            RectangleLineParameters(c, piece, p);
            CollectOutside(piece, *piece.line, p, inside, outside);
            return true;
        }
        RectangleArcParameters(c, piece, p);
        CollectOutside(piece, *piece.arc, p, inside, outside);
        return true;
    }
    if (c.shape != Shape::Disc)
        return false;
    const auto inside = [&c](const Point& point) { return InsideDisc(c, point); };
    const qn2dArc<double>& circle = *c.circle;
    if (piece.line != nullptr)
    {
        const auto onCircle = [&circle](const Point& X)
        { return qnGeometryEvaluator::GetProjectionPointParameter(circle, X); };
        LineArcRecords(*piece.line, circle, IsWholeTurn(c), onCircle, [&p](double t, double) { p.Add(t); });
        p.Add(0.0);
        p.Add(1.0);
        p.SortUnique();
        CollectOutside(piece, *piece.line, p, inside, outside);
        return true;
    }
    if (IsOnCircle(c, *piece.arc))
    {
        SetWhole(outside);
        return true;
    }
    if (IsWholeTurn(c))
        CircleArcParameters(circle, *piece.arc, piece.onto, [&p](double m) { p.Add(m); });
    else
        for (const qnIsIntersect::IntersectionPoint<double>& record : IntersectArcArc(circle, *piece.arc))
            p.Add(record.secondParameter);
    p.Add(0.0);
    p.Add(1.0);
    p.SortUnique();
    CollectOutside(piece, *piece.arc, p, inside, outside);
    return true;
}

// The record of the rectangle of half-width `distance` around `line`, whose
// cutter's box is `box` (none: the rectangle's own), filled in place; `owner`
// is the cutter whose own visit and tests stand in where the record's do not.
// The line's length is taken once, for the box and the sides.
void FillRectangleRecord(CutterRecord& record, const qn2dLine<double>& line, double distance, const Box* box,
                         Cutter* owner)
{
    using Rectangle = intersect::qn2dRectangleCutter<double>;
    record.cutter = owner;
    record.shape = Shape::Rectangle;
    record.anchor = line.GetStartPoint();
    record.direction = line.GetEndPoint() - record.anchor;
    record.length2 = record.direction.GetLength2();
    record.distance = distance;
    const double d = std::fabs(record.distance);
    record.root = std::sqrt(record.length2);
    record.box = box != nullptr ? *box : Rectangle::GetBoxOf(line, distance, record.root);
    record.inside = d * record.root;
    const Point& s = record.anchor;
    const Point& v = record.direction;
    record.normal = Point(-v.y, v.x);
    record.along0 = v.Dot(s);
    record.across0 = record.normal.Dot(s);
    record.anchorScale = std::max(std::fabs(s.x), std::fabs(s.y));
    const Point side = record.normal * (d / record.root);
    const Point corners[4] = {s + side, s - side, s + v + side, s + v - side};
    const Point loop[5] = {corners[0], corners[2], corners[3], corners[1], corners[0]};
    std::copy(loop, loop + 5, record.loop);
    if (record.length2 > 0.0)
    {
        Point right[2];
        Point left[2];
        Rectangle::GetBothSideEnds(line, distance, record.root, right, left);
        const Point polygon[5] = {left[0], left[1], right[1], right[0], left[0]};
        // The polygon's AddPoint drops a corner that repeats the one before.
        record.polygonReady = true;
        for (std::size_t k = 0; k < 4; ++k)
        {
            record.polygon[k] = polygon[k];
            if ((polygon[k + 1] - polygon[k]).GetLength2() <= qn2dPolyLine<double>::kDuplicateTolerance2)
                record.polygonReady = false;
        }
        record.polygon[4] = polygon[4];
    }
}

// The disc of a circle cutter with that centre and radius, filled in place. A
// disc of radius 0 is empty; its visits are left to its cutter.
void FillDiscRecord(CutterRecord& record, const Box& box, const Point& centre, double radius,
                    const qn2dArc<double>& circle, Cutter* owner)
{
    record.cutter = owner;
    record.box = box;
    if (!(radius > 0.0))
        return;
    record.shape = Shape::Disc;
    record.circle = &circle;
    record.anchor = centre;
    record.distance = radius;
    const double r2 = record.distance * record.distance;
    record.inside = r2 - (r2 + 1.0) * qn2dTolerance<double>::kTolerance;
}

void FillRecord(CutterRecord& record, Cutter& cutter)
{
    if (auto* rectangle = dynamic_cast<intersect::qn2dRectangleCutter<double>*>(&cutter))
    {
        const Box box = intersect::GetTreeElementBox(*rectangle);
        FillRectangleRecord(record, rectangle->GetSourceLine(), rectangle->GetDistance(), &box, &cutter);
    }
    else if (const auto* disc = dynamic_cast<const intersect::qn2dCircleCutter<double>*>(&cutter))
        FillDiscRecord(record, intersect::GetTreeElementBox(cutter), disc->GetCenter(), disc->GetRadius(),
                       disc->GetCircle(), &cutter);
    else
    {
        record.cutter = &cutter;
        record.box = intersect::GetTreeElementBox(cutter);
    }
}

// A part of a trimmed geometry outside every cutter, from parameter `start`
// to `end`, with what its piece is made from.
struct KeptSpan
{
    const qn2dGeometry<double>* geometry = nullptr;
    const qn2dLine<double>* line = nullptr;
    const qn2dArc<double>* arc = nullptr;
    bool plain = false;
    // Of an arc: the projections its visits took, the start's angle found.
    ArcProjector onto;
    double start = 0.0;
    double end = 0.0;
};

// qn2dCutterUtils::GetSubGeometry, the plain kinds without the visitors or a
// second look at the kind.
misc::qnAutoPointer<qn2dGeometry<double>> SubGeometry(const KeptSpan& span)
{
    if (span.plain)
    {
        const qn2dArc<double>& arc = *span.arc;
        const Point start = qnGeometryEvaluator::GetPointFromParameter(arc, span.start);
        const Point end = qnGeometryEvaluator::GetPointFromParameter(arc, span.end);
        const double s = span.onto(start);
        return intersect::qn2dSubGeometryCalculator<double>::ArcPiece(arc, start, end, s, span.onto(end));
    }
    return intersect::qn2dCutterUtils<double>::GetSubGeometry(*span.geometry, span.start, span.end);
}

// Appends the span's piece to the kept ones unless it is no longer than the
// tolerance. A plain piece gives a line or an arc, which is continuous
// without asking; a line's length is taken from its ends before it is made.
void AddKeptPiece(const KeptSpan& span, double tolerance, qn2dContour<double>& kept)
{
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;
    if (span.plain && span.line != nullptr)
    {
        const Point start = qnGeometryEvaluator::GetPointFromParameter(*span.line, span.start);
        const Point end = qnGeometryEvaluator::GetPointFromParameter(*span.line, span.end);
        // qn2dLine::GetLength.
        if (std::fabs((end - start).GetLength()) <= tolerance)
            return;
        kept.AddGeometry(GeometryPointer(new qn2dLine<double>(start, end)));
        return;
    }
    GeometryPointer sub = SubGeometry(span);
    if (std::fabs(sub->GetLength()) <= tolerance)
        return;
    if (!span.plain && !sub->IsContinuous(0.0))
        throw misc::qnException(0, L"contour is not continuous");
    kept.AddGeometry(std::move(sub));
}

Piece ReadPiece(const qn2dGeometry<double>& geometry)
{
    Piece piece;
    piece.geometry = &geometry;
    piece.box = geometry.GetBoundingBox();
    piece.start = geometry.GetStartPoint();
    piece.end = geometry.GetEndPoint();
    // The plain kinds take the fast visits; derived kinds are cast. An arc's
    // record is told by its identity before a line's name is compared.
    const std::type_info& kind = typeid(geometry);
    const bool arcRecord = &kind == &typeid(qn2dArc<double>);
    if (!arcRecord && kind == typeid(qn2dLine<double>))
    {
        piece.line = static_cast<const qn2dLine<double>*>(&geometry);
        piece.plain = true;
    }
    else if (arcRecord || kind == typeid(qn2dArc<double>))
    {
        piece.arc = static_cast<const qn2dArc<double>*>(&geometry);
        piece.plain = true;
    }
    else
        detail::CastToLineOrArc(geometry, piece.line, piece.arc);
    piece.isLineOrArc = piece.arc != nullptr || piece.line != nullptr;
    // Folded left to right as std::max over a list does.
    piece.size = std::max(std::max(std::max(std::fabs(piece.box.min.x), std::fabs(piece.box.min.y)),
                                   std::fabs(piece.box.max.x)),
                          std::fabs(piece.box.max.y));
    if (piece.arc != nullptr)
    {
        const double sweep = piece.arc->GetSweepAngle();
        piece.centre = piece.arc->GetCenter();
        piece.radius = piece.arc->GetRadius();
        piece.from = piece.start - piece.centre;
        piece.to = piece.end - piece.centre;
        if (sweep < 0.0)
            std::swap(piece.from, piece.to);
        piece.reach = piece.from.GetLength();
        piece.wide = std::fabs(sweep) > 180.0;
        piece.fullTurn = std::fabs(sweep) >= 360.0 - 1e-9;
        piece.sweep = sweep;
        if (piece.plain)
            piece.onto = ArcProjector(*piece.arc, sweep);
    }
    return piece;
}

} // namespace

// A uniform grid of cells over the cutters' boxes; each cell lists the
// cutters whose boxes reach into it.
struct qn2dOffsetTrimmer::Data
{
    std::vector<CutterRecord> cutters;
    Point origin;
    double inverseCell = 1.0;
    std::size_t columns = 1;
    std::size_t rows = 1;
    // The same counts as doubles, for the cell of a coordinate.
    double columnLimit = 1.0;
    double rowLimit = 1.0;
    // Cell c holds entries[firsts[c]] up to entries[firsts[c + 1]]; every
    // entry is written once, so none is filled before.
    std::vector<std::size_t> firsts;
    std::unique_ptr<std::uint32_t[]> entries;
    std::size_t entryCount = 0;
    // The records' boxes side by side, for the scan of the cells.
    std::vector<Box> boxes;
    // The query that last met each cutter, so a cutter spanning cells counts once.
    std::vector<std::uint32_t> seen;
    // The cutters of the scanned cells whose boxes meet the piece's, in the
    // order of the cells, a cutter once per cell; room for every entry.
    std::unique_ptr<std::uint32_t[]> hits;
    std::uint32_t query = 0;
    // Made by the trimmer itself: the discs' circles, and the cutters whose
    // visits the records leave to them.
    std::vector<qn2dArc<double>> circles;
    std::vector<CutterPointer> owned;
    // Reused for every geometry.
    std::vector<Candidate> undecided;
    // The geometry last trimmed, read once for its visits and its kept pieces.
    Piece piece;
    std::vector<double> kept;
    std::vector<double> outside;
    // The kept spans of all geometries, made into pieces after the trimming.
    std::vector<KeptSpan> spans;

    std::size_t Column(double x) const { return Cell(x - origin.x, columns, columnLimit); }
    std::size_t Row(double y) const { return Cell(y - origin.y, rows, rowLimit); }

    std::size_t Cell(double offset, std::size_t count, double limit) const
    {
        // Monotone in the coordinate, so overlapping boxes share a cell; the
        // whole part of a positive k is its floor. A k below the count, at
        // most 4097, takes the shorter signed conversion.
        const double k = offset * inverseCell;
        if (!(k >= 1.0))
            return 0;
        if (!(k < limit))
            return count - 1;
        return static_cast<std::size_t>(static_cast<std::int64_t>(k));
    }

    void Build();
    // Whether every visit of the undecided cutters to the piece is a fast one
    // that cannot fail: on a line or an arc with length, of a rectangle with
    // all its corners or of one of the trimmer's own circles making a whole
    // turn. The kept parameters are then the same in any order, and the
    // pieces made of them too where a zero of either sign gives the start:
    // always on an arc, on a line whose start has no coordinate -0.
    bool VisitsCannotFail() const;
    // The cutter a visit is left to; made here for a record made without one.
    Cutter& CutterOf(std::uint32_t index);
    void TrimPiece(const qn2dGeometry<double>& geometry);
};

void qn2dOffsetTrimmer::Data::Build()
{
    Box bounds;
    double extent = 0.0;
    boxes.clear();
    boxes.reserve(cutters.size());
    for (const CutterRecord& c : cutters)
    {
        bounds.min.Set(std::min(bounds.min.x, c.box.min.x), std::min(bounds.min.y, c.box.min.y));
        bounds.max.Set(std::max(bounds.max.x, c.box.max.x), std::max(bounds.max.y, c.box.max.y));
        extent += std::max(c.box.max.x - c.box.min.x, c.box.max.y - c.box.min.y);
        boxes.push_back(c.box);
    }
    firsts.assign(2, 0);
    if (cutters.empty() || !(bounds.max.x >= bounds.min.x && bounds.max.y >= bounds.min.y))
        return;
    origin = bounds.min;
    const double width = bounds.max.x - bounds.min.x;
    const double height = bounds.max.y - bounds.min.y;
    // About one cutter box per cell, and not many more cells than cutters.
    double cell = extent / static_cast<double>(cutters.size());
    const double budget = 4.0 * static_cast<double>(cutters.size()) + 16.0;
    cell = std::max({cell, std::sqrt(width * height / budget), std::max(width, height) / 4096.0});
    if (!(cell > 0.0) || !std::isfinite(cell))
        cell = 1.0;
    inverseCell = 1.0 / cell;
    columns = static_cast<std::size_t>(std::min(width * inverseCell, 4096.0)) + 1;
    rows = static_cast<std::size_t>(std::min(height * inverseCell, 4096.0)) + 1;
    columnLimit = static_cast<double>(columns);
    rowLimit = static_cast<double>(rows);
    firsts.assign(columns * rows + 1, 0);
    // Each cutter's first cell, columns less one and rows less one, found
    // once for both passes; most span two by two cells, which take no loop.
    const std::unique_ptr<std::uint32_t[]> ranges(new std::uint32_t[3 * cutters.size()]);
    std::size_t* const count = firsts.data();
    for (std::size_t i = 0; i < cutters.size(); ++i)
    {
        const Box& box = boxes[i];
        const std::size_t x0 = Column(box.min.x);
        const std::size_t y0 = Row(box.min.y);
        const std::size_t first = y0 * columns + x0;
        const std::size_t across = Column(box.max.x) - x0;
        const std::size_t down = Row(box.max.y) - y0;
        std::uint32_t* range = &ranges[3 * i];
        range[0] = static_cast<std::uint32_t>(first);
        range[1] = static_cast<std::uint32_t>(across);
        range[2] = static_cast<std::uint32_t>(down);
        if (across == 1 && down == 1)
        {
            ++count[first];
            ++count[first + 1];
            ++count[first + columns];
            ++count[first + columns + 1];
            continue;
        }
        for (std::size_t y = 0, row = first; y <= down; ++y, row += columns)
            for (std::size_t x = 0; x <= across; ++x)
                ++count[row + x];
    }
    // Each cell's end; filled from the back, last cutter first, each ends at
    // its cell's start with the cutters in ascending order.
    std::size_t total = 0;
    for (std::size_t k = 0; k < firsts.size(); ++k)
    {
        total += count[k];
        count[k] = total;
    }
    entryCount = total;
    entries.reset(new std::uint32_t[entryCount]);
    std::uint32_t* const entry = entries.get();
    for (std::size_t i = cutters.size(); i-- > 0;)
    {
        const std::uint32_t* range = &ranges[3 * i];
        const std::size_t first = range[0];
        const std::size_t across = range[1];
        const std::size_t down = range[2];
        const auto index = static_cast<std::uint32_t>(i);
        if (across == 1 && down == 1)
        {
            entry[--count[first]] = index;
            entry[--count[first + 1]] = index;
            entry[--count[first + columns]] = index;
            entry[--count[first + columns + 1]] = index;
            continue;
        }
        for (std::size_t y = 0, row = first; y <= down; ++y, row += columns)
            for (std::size_t x = 0; x <= across; ++x)
                entry[--count[row + x]] = index;
    }
    seen.assign(cutters.size(), 0);
    hits.reset(new std::uint32_t[entryCount]);
}

bool qn2dOffsetTrimmer::Data::VisitsCannotFail() const
{
    if (!piece.plain)
        return false;
    if (piece.arc != nullptr ? !piece.onto.HasLength()
                             : IsLengthWithin(*piece.line, 0.0) || (piece.start.x == 0.0 && std::signbit(piece.start.x)) ||
                                   (piece.start.y == 0.0 && std::signbit(piece.start.y)))
        return false;
    for (const Candidate& candidate : undecided)
    {
        const CutterRecord& c = cutters[candidate.index];
        const bool fast =
            (c.shape == Shape::Rectangle && c.polygonReady) ||
            (c.shape == Shape::Disc && c.ownCircle &&
             ((piece.arc != nullptr && IsOnCircle(c, *piece.arc)) || IsWholeTurn(c)));
        if (!fast)
            return false;
    }
    return true;
}

Cutter& qn2dOffsetTrimmer::Data::CutterOf(std::uint32_t index)
{
    CutterRecord& c = cutters[index];
    if (c.cutter != nullptr)
        return *c.cutter;
    if (c.shape == Shape::Rectangle)
        owned.push_back(CutterPointer(new intersect::qn2dRectangleCutter<double>(
            qn2dLine<double>(c.anchor, c.sourceEnd), c.distance)));
    else
        owned.push_back(CutterPointer(new intersect::qn2dCircleCutter<double>(c.anchor, c.distance)));
    c.cutter = owned.back().Get();
    return *c.cutter;
}

void qn2dOffsetTrimmer::Data::TrimPiece(const qn2dGeometry<double>& geometry)
{
    piece = ReadPiece(geometry);
    SetWhole(kept);
    undecided.clear();
    if (entryCount == 0)
        return;
    if (++query == 0)
    {
        std::fill(seen.begin(), seen.end(), 0);
        query = 1;
    }
    // Read into locals: the classification's calls would make the loop read them again.
    const Box box = piece.box;
    const std::uint32_t mark = query;
    const std::uint32_t* const entry = entries.get();
    const Box* const boxOf = boxes.data();
    std::uint32_t* const last = seen.data();
    std::uint32_t* const hit = hits.get();
    std::size_t hitCount = 0;
    const std::size_t x0 = Column(box.min.x);
    const std::size_t x1 = Column(box.max.x);
    const std::size_t y1 = Row(box.max.y);
    for (std::size_t y = Row(box.min.y); y <= y1; ++y)
    {
        // Most cutters in the cells miss the box, following no pattern: each
        // is written down and kept by its test's outcome, with no branch on it.
        const std::size_t end = firsts[y * columns + x1 + 1];
        for (std::size_t k = firsts[y * columns + x0]; k < end; ++k)
        {
            const std::uint32_t i = entry[k];
            hit[hitCount] = i;
            hitCount += static_cast<std::size_t>(Overlap(boxOf[i], box));
        }
    }
    for (std::size_t h = 0; h < hitCount; ++h)
    {
        // A cutter spanning several of the cells counts once.
        const std::uint32_t i = hit[h];
        if (last[i] == mark)
            continue;
        last[i] = mark;
        const CutterRecord& c = cutters[i];
        const Contact contact = Classify(c, piece);
        // A cutter that holds it all leaves nothing, whatever the others keep.
        if (contact == Contact::Holds)
        {
            kept.clear();
            return;
        }
        if (contact == Contact::Apart)
            continue;
        undecided.push_back(Candidate{0.0, 0.0, i});
    }
    // A single visit needs no order, nor visits that cannot fail, which seldom
    // leave nothing before the last: the order costs more than they spare. The
    // order only spares visits; the kept pieces are the same in any order, and
    // these visits do not fail.
    if (undecided.size() > 1 && !VisitsCannotFail())
    {
        for (Candidate& candidate : undecided)
        {
            const CutterRecord& c = cutters[candidate.index];
            if (c.shape == Shape::Other)
                candidate.low = candidate.high = -std::numeric_limits<double>::max();
            else if (piece.arc != nullptr)
                candidate.low = Depth(c, Middle(piece));
            else
                Coverage(c, piece, candidate.low, candidate.high);
        }
        OrderVisits(undecided, piece.arc == nullptr);
    }
    for (const Candidate& candidate : undecided)
    {
        if (VisitFast(cutters[candidate.index], piece, outside))
            intersect::IntersectIntervals(kept, outside, 0.0);
        else
        {
            Cutter& cutter = CutterOf(candidate.index);
            geometry.AcceptVisitor(cutter);
            intersect::IntersectIntervals(kept, cutter.GetOutsideIntervals(), 0.0);
        }
        if (kept.empty())
            return;
    }
}

qn2dOffsetTrimmer::qn2dOffsetTrimmer(const std::vector<CutterPointer>& cutters) : m_data(new Data)
{
    m_data->cutters.reserve(cutters.size());
    for (const CutterPointer& cutter : cutters)
    {
        m_data->cutters.emplace_back();
        FillRecord(m_data->cutters.back(), *cutter);
    }
    m_data->Build();
}

qn2dOffsetTrimmer::qn2dOffsetTrimmer(const std::vector<qn2dPolyLine<double>>& sources, double distance)
    : m_data(new Data)
{
    Data& data = *m_data;
    std::size_t points = 0;
    for (const qn2dPolyLine<double>& source : sources)
        points += source.GetPoints().size();
    data.cutters.reserve(2 * points);
    data.circles.reserve(points);
    // The rectangles of every source's segments, then the discs of every source's points, as the
    // cutter utilities make them from the sources' contours.
    for (const qn2dPolyLine<double>& source : sources)
    {
        const std::vector<Point>& p = source.GetPoints();
        if (p.size() < 2)
            throw misc::qnException(0, L"offset trimmer: a source with fewer than two points");
        for (std::size_t i = 1; i < p.size(); ++i)
        {
            const qn2dLine<double> line(p[i - 1], p[i]);
            // What a rectangle cutter of the segment would give, without making one.
            data.cutters.emplace_back();
            FillRectangleRecord(data.cutters.back(), line, distance, nullptr, nullptr);
            data.cutters.back().sourceEnd = p[i];
            // A polygon that drops corners leaves the visits to the cutter.
            if (data.cutters.back().polygonReady)
                continue;
            data.owned.push_back(CutterPointer(new intersect::qn2dRectangleCutter<double>(line, distance)));
            data.cutters.back().cutter = data.owned.back().Get();
        }
    }
    for (const qn2dPolyLine<double>& source : sources)
        for (const Point& point : source.GetPoints())
        {
            data.circles.emplace_back(point, distance, 0.0, 360.0);
            // qn2dCircleCutter::CalculateBoundingBox.
            Box box;
            box.SetFromPoints(point, point);
            box.Inflate(distance, distance);
            data.cutters.emplace_back();
            FillDiscRecord(data.cutters.back(), box, point, distance, data.circles.back(), nullptr);
            data.cutters.back().ownCircle = true;
            if (data.cutters.back().shape == Shape::Disc)
                continue;
            data.owned.push_back(CutterPointer(new intersect::qn2dCircleCutter<double>(point, distance)));
            data.cutters.back().cutter = data.owned.back().Get();
        }
    data.Build();
}

qn2dOffsetTrimmer::~qn2dOffsetTrimmer() = default;

void qn2dOffsetTrimmer::Trim(const qn2dContour<double>& contour, qn2dContour<double>& result)
{
    std::vector<const qn2dGeometry<double>*> members;
    members.reserve(contour.size());
    for (const misc::qnAutoPointer<qn2dGeometry<double>>& geometry : contour)
        members.push_back(geometry.Get());
    Trim(members, result);
}

void qn2dOffsetTrimmer::Trim(const std::vector<const qn2dGeometry<double>*>& members, qn2dContour<double>& result)
{
    using Utils = intersect::qn2dCutterUtils<double>;
    if (members.empty())
        return;
    // The contour's box: the first member's, merged with the others' in order.
    Box box = members.front()->GetBoundingBox();
    for (std::size_t k = 1; k < members.size(); ++k)
        box.Merge(members[k]->GetBoundingBox());
    const double tolerance = (box.min.GetLength() + box.max.GetLength() + 1.0) * 1e-12;
    // The result takes the pieces only once all are made; an empty result
    // takes them over without counting them again. All geometries are
    // trimmed before the pieces are made, so that the code of either loop
    // stays in the instruction cache; a trimming that fails lets the pieces
    // before it be made first, which may fail as they did one by one.
    qn2dContour<double> kept;
    Data& data = *m_data;
    data.spans.clear();
    // Most geometries keep one span or none.
    data.spans.reserve(members.size());
    std::exception_ptr failure;
    try
    {
        for (const qn2dGeometry<double>* geometry : members)
        {
            data.TrimPiece(*geometry);
            const std::vector<double>& intervals = data.kept;
            const Piece& piece = data.piece;
            // The pieces BuildContourFromIntervals makes, without the contour around them.
            for (std::size_t i = 0; i + 1 < intervals.size(); i += 2)
            {
                if (std::fabs(intervals[i] - intervals[i + 1]) <= qn2dTolerance<double>::kTolerance)
                    continue;
                data.spans.push_back(KeptSpan{piece.geometry, piece.line, piece.arc, piece.plain, piece.onto,
                                              intervals[i], intervals[i + 1]});
            }
        }
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    for (const KeptSpan& span : data.spans)
        AddKeptPiece(span, tolerance, kept);
    if (failure)
        std::rethrow_exception(failure);
    if (kept.empty())
        return;
    if (result.empty())
    {
        result = std::move(kept);
        return;
    }
    for (const Utils::GeometryPointer& piece : kept)
        result.AddGeometry(piece);
}
} // namespace cadcam
