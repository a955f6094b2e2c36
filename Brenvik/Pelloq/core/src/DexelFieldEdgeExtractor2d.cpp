/*
 * Pairs the vertices on the border of a cube face so that the edges drawn between them have a low
 * total cost. Positions and normals are projected into the plane of the face, and the cost of a
 * pair comes from how two rays that start at its vertices meet. The result is returned in place:
 * after the call, neighbours (0,1), (2,3) and so on in the range are the pairs. Small ranges are
 * searched exhaustively, larger ones take the cheapest pair first and recurse on the rest.
 */
#include <Brenvik/DexelFieldEdgeExtractor2d.h>

#include <qnArdevalCore/chunks/qnvBorderRays.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Brenvik
{
namespace
{
using Ref = DexelFieldEdgeExtractor2d::Extractor::Ref;
using Point2 = cadcam::qnTPoint2d<float>;

// Starting value just below the largest float; a cost at or above it never replaces the default
// partner.
constexpr float kNoPairing = 3e38f;
// Up to this many vertices the pairing is searched exhaustively.
constexpr std::ptrdiff_t kExactLimit = 8;

Point2 UnitOrZero(const float v[2])
{
    // A normal perpendicular to the face projects to zero and is kept as zero, avoiding a division
    // by zero.
    if (v[0] == 0.0f && v[1] == 0.0f)
        return Point2(0.0f, 0.0f);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    return Point2(v[0] / length, v[1] / length);
}
} // namespace

DexelFieldEdgeExtractor2d::Extractor::Extractor(CubeFace f, const CellBox& box) : face(f)
{
    // Convert reads face, which the initialiser list has already set. An invalid face number
    // therefore throws during construction.
    Convert(min2d, box.min);
    Convert(max2d, box.max);
}

void DexelFieldEdgeExtractor2d::Extractor::Convert(float out[2], const float in[3]) const
{
    // Opposite faces share a projection, which drops the axis perpendicular to them: z for 0 and
    // 3, x for 1 and 4, y for 2 and 5.
    switch (face)
    {
    case 0:
    case 3:
        out[0] = in[0];
        out[1] = in[1];
        return;
    case 1:
    case 4:
        out[0] = in[1];
        out[1] = in[2];
        return;
    case 2:
    case 5:
        out[0] = in[0];
        out[1] = in[2];
        return;
    default:
        throw misc::qnException(0, L"Invalid face number in DexelFieldEdgeExtractor2d::Extractor::Convert");
    }
}

int DexelFieldEdgeExtractor2d::Extractor::Get2dEdgeNumber(const Ref& r) const
{
    // The range check comes first because face indexes the table in blocks of four.
    if (face >= 0 && face < 6)
    {
        for (int side = 0; side < 4; ++side)
        {
            if (faceSideEdges[4 * face + side] == r.edge)
                return side;
        }
    }
    throw misc::qnException(0, L"Invalid combination in DexelFieldEdgeExtractor2d::Extractor::Get2dEdgeNumber!");
}

float DexelFieldEdgeExtractor2d::Extractor::PairCost(const Ref& a, const Ref& b) const
{
    float normal[2], position[2];
    Convert(normal, a.vertex->normal);
    const Point2 na = UnitOrZero(normal);
    Convert(normal, b.vertex->normal);
    const Point2 nb = UnitOrZero(normal);
    Convert(position, a.vertex->position);
    const Point2 pa(position[0], position[1]);
    Convert(position, b.vertex->position);
    const Point2 pb(position[0], position[1]);
    const int sa = Get2dEdgeNumber(a), sb = Get2dEdgeNumber(b);

    // Decides which vertex is the first ray from a alone: an entry on side 0 or 1, or a non-entry
    // on side 2 or 3. An entry on side 2 gives true == false, so b comes first.
    const bool aStarts = (a.vertex->entry != 0) == (sa <= 1);
    const Point2& p = aStarts ? pa : pb;
    const Point2& n = aStarts ? na : nb;
    const Point2& q = aStarts ? pb : pa;
    const Point2& m = aStarts ? nb : na;
    const int sp = aStarts ? sa : sb, sq = aStarts ? sb : sa;

    const Ardeval::qnvBorderRayMeeting meeting = Ardeval::IntersectBorderRays(
        p, n, sp, q, m, sq, Point2(min2d[0], min2d[1]), Point2(max2d[0], max2d[1]));
    float cost = static_cast<float>(std::fabs(static_cast<double>(meeting.t1))) +
                 static_cast<float>(std::fabs(static_cast<double>(meeting.t2)));
    // For this result the gap between the two ray ends is added. The first ray runs along (n.y,
    // -n.x) and the second along (-m.y, m.x), so n = (0,1) moves p in the direction (1,0).
    if (meeting.result == 2)
    {
        const float ex = p.x + meeting.t1 * n.y - (q.x - meeting.t2 * m.y);
        const float ey = p.y - meeting.t1 * n.x - (q.y + meeting.t2 * m.x);
        cost += std::sqrt(ex * ex + ey * ey);
    }
    return cost;
}

float DexelFieldEdgeExtractor2d::Extractor::PairByMinimumCost(Ref* first, Ref* last) const
{
    const std::ptrdiff_t n = last - first;
    if (n <= 0)
        return 0.0f;
    if (n % 2 != 0)
        throw misc::qnException(
            0, L"Odd number of edge vertices in DexelFieldEdgeExtractor2d::Extractor::PairByMinimumCost");
    if (n == 2)
        return PairCost(first[0], first[1]);
    if (n == 4)
    {
        const float a = PairCost(first[0], first[1]) + PairCost(first[2], first[3]);
        const float b = PairCost(first[0], first[3]) + PairCost(first[2], first[1]);
        if (b > a)
            return a;
        // The other pairing is 0-3 and 2-1; swapping positions 1 and 3 brings those pairs next to
        // each other.
        std::swap(first[1], first[3]);
        return b;
    }
    if (n <= kExactLimit)
    {
        float best = kNoPairing;
        std::ptrdiff_t bestPartner = 1;
        std::vector<Ref> scratch(static_cast<std::size_t>(n - 2));
        // Partners at odd distance leave an even number of vertices on either side, so both parts
        // can be paired on their own and no pair crosses another. For n = 8 and d = 3 the parts
        // hold 2 and 4 vertices.
        for (std::ptrdiff_t d = 1; d < n; d += 2)
        {
            const float c = PairCost(first[0], first[d]);
            // The trial works on a copy, because the recursive calls reorder their range and the
            // next partner needs the original order.
            std::copy(first + 1, first + d, scratch.begin());
            std::copy(first + d + 1, last, scratch.begin() + (d - 1));
            Ref* inside = scratch.data();
            const float h = c + PairByMinimumCost(inside, inside + (d - 1)) +
                            PairByMinimumCost(inside + (d - 1), inside + (n - 2));
            if (best > h)
            {
                best = h;
                bestPartner = d;
            }
        }
        // Moves the chosen partner next to the first vertex and keeps the order of the others. The
        // two calls that follow repeat the search on the real range for their reordering; their
        // costs are already in best.
        std::rotate(first + 1, first + bestPartner, first + bestPartner + 1);
        PairByMinimumCost(first + 2, first + bestPartner + 1);
        PairByMinimumCost(first + bestPartner + 1, last);
        return best;
    }
    float cheapest = kNoPairing;
    std::ptrdiff_t bi = 0, bj = 1;
    for (std::ptrdiff_t i = 0; i < n; ++i)
    {
        for (std::ptrdiff_t j = i + 1; j < n; j += 2)
        {
            const float c = PairCost(first[i], first[j]);
            if (c < cheapest)
            {
                cheapest = c;
                bi = i;
                bj = j;
            }
        }
    }
    // Rotation keeps the cyclic order while it brings the chosen pair to the front. With n = 10,
    // bi = 4 and bj = 7, k is 3, which leaves 2 vertices between the pair and 6 after it.
    std::rotate(first, first + bi, last);
    const std::ptrdiff_t k = bj - bi;
    if (k > 1)
        std::rotate(first + 1, first + k, first + k + 1);
    return cheapest + PairByMinimumCost(first + 2, first + k + 1) + PairByMinimumCost(first + k + 1, last);
}
} // namespace Brenvik
