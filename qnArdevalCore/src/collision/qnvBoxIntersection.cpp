/*
 * Decides whether two oriented boxes meet and, if so, bounds the shared region in the frame of
 * each box. A separating axis test rejects boxes that are apart; then AddPoints runs once per box,
 * with the roles swapped, and feeds the same two bounds from both sides. Both results are measured
 * from the centre of the box they belong to, not from the world origin.
 */
#include <qnArdevalCore/collision/qnvBoxIntersection.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using P = cadcam::qnTPoint3d<float>;
using Bounds = qnvBoxIntersection::Bounds;

float Dot(const P& a, const P& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Corner k's signs along axes 0, 1, 2.
constexpr int kCornerSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                    {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
// Index pairs into kCornerSigns. The two corners of a pair differ in exactly one sign, so each
// pair is a box edge along that axis.
constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                               {6, 7}, {7, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 4}};
// Absolute allowance for rounding when a crossing lies right at the rim of a face; ClampToBox
// trims the excess later.
constexpr float kCrossingSlack = 5e-5f;

enum Side
{
    kBelow,
    kInside,
    kAbove
};

// A value exactly on a face counts as inside, so boxes that only touch still yield points.
Side Classify(float v, float e) { return v < -e ? kBelow : (v > e ? kAbove : kInside); }

// One box's corners seen from the other: own-frame positions, positions in
// the other frame, and their sides against the other's half extents.
struct CornerSet
{
    float own[8][3];
    float other[8][3];
    Side side[8][3];
};

// The corners of the region shared by two convex boxes are either corners of one box inside the
// other or points where an edge of one pierces a face of the other. This collects both kinds for
// one box's corners and edges, and writes each point in both frames.
void AddPoints(const CornerSet& c, const float (&otherE)[3], Bounds& inOther, Bounds& inOwn)
{
    for (int k = 0; k < 8; ++k)
        if (c.side[k][0] == kInside && c.side[k][1] == kInside && c.side[k][2] == kInside)
        {
            inOther.AddPoint(P(c.other[k][0], c.other[k][1], c.other[k][2]));
            inOwn.AddPoint(P(c.own[k][0], c.own[k][1], c.own[k][2]));
        }
    const auto addCrossing = [&](int k0, int k1, int l, float plane) {
        const float* v0 = c.other[k0];
        const float* v1 = c.other[k1];
        // The callers pass only edges whose ends lie on different sides of the plane, so the
        // divisor is not zero. With ends at 0 and 4 and the plane at 1, f is 0.25. The same f
        // places the point on the edge in its own frame, so no inverse transform is needed.
        const float f = (plane - v0[l]) / (v1[l] - v0[l]);
        float q[3];
        for (int m = 0; m < 3; ++m)
            q[m] = v0[m] + f * (v1[m] - v0[m]);
        // Interpolation may miss the plane by a rounding error, so the coordinate is set exactly.
        q[l] = plane;
        // The plane reaches beyond the face, so a crossing outside the other box's extents is
        // dropped.
        for (int m = 0; m < 3; ++m)
            if (std::fabs(q[m]) > otherE[m] + kCrossingSlack)
                return;
        inOther.AddPoint(P(q[0], q[1], q[2]));
        const float* o0 = c.own[k0];
        const float* o1 = c.own[k1];
        inOwn.AddPoint(P(o0[0] + f * (o1[0] - o0[0]), o0[1] + f * (o1[1] - o0[1]), o0[2] + f * (o1[2] - o0[2])));
    };
    for (const auto& edge : kEdges)
    {
        const int k0 = edge[0];
        const int k1 = edge[1];
        for (int l = 0; l < 3; ++l)
        {
            const Side s0 = c.side[k0][l];
            const Side s1 = c.side[k1][l];
            const float e = otherE[l];
            if ((s0 == kInside && s1 == kBelow) || (s0 == kBelow && s1 == kInside))
                addCrossing(k0, k1, l, -e);
            else if ((s0 == kInside && s1 == kAbove) || (s0 == kAbove && s1 == kInside))
                addCrossing(k0, k1, l, e);
            else if ((s0 == kBelow && s1 == kAbove) || (s0 == kAbove && s1 == kBelow))
            {
                // An edge with both ends outside, on opposite sides, can run right through the
                // box. From -3 to 3 with e = 1 it crosses at -1 and at 1, though neither corner is
                // inside.
                addCrossing(k0, k1, l, -e);
                addCrossing(k0, k1, l, e);
            }
        }
    }
}

void ClampToBox(Bounds& b, const float (&e)[3])
{
    for (int l = 0; l < 3; ++l)
    {
        float lo = std::max(b.min[l], -e[l]);
        float hi = std::min(b.max[l], e[l]);
        // If the interval lies wholly past a face, trimming turns it round; the swap keeps min no
        // greater than max.
        if (lo > hi)
            std::swap(lo, hi);
        b.min[l] = lo;
        b.max[l] = hi;
    }
}
} // namespace

bool qnvBoxIntersection::IntersectAlignedAndOrientedBox(const Bounds& alignedBox,
                                                        const OrientedBoxAxesFirst& orientedBox,
                                                        Bounds& boundsInAlignedFrame, Bounds& boundsInOrientedFrame)
{
    // Only centre and half extents are filled in, so the axes stay as the struct sets them by
    // default. A box from 0 to 2 becomes centre 1 and half extent 1, and its result lies around 0,
    // not around 1.
    OrientedBoxAxesFirst a;
    a.centre = (alignedBox.min + alignedBox.max) * 0.5f;
    a.halfExtents = (alignedBox.max - alignedBox.min) * 0.5f;
    return IntersectOrientedBoxes(a, orientedBox, boundsInAlignedFrame, boundsInOrientedFrame);
}

bool qnvBoxIntersection::IntersectOrientedBoxes(const OrientedBoxAxesFirst& a, const OrientedBoxAxesFirst& b,
                                                Bounds& boundsInA, Bounds& boundsInB)
{
    float R[3][3];
    float absR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            R[i][j] = Dot(a.axes[i], b.axes[j]);
            // The small addition widens the radii a little. When an axis of a is almost parallel
            // to one of b, their cross product nearly vanishes and rounding alone could otherwise
            // show a gap.
            absR[i][j] = std::fabs(R[i][j]) + 1e-9f;
        }
    const P offset = b.centre - a.centre;
    // Position of b's centre along a's axes; all later tests work in this frame.
    const float t[3] = {Dot(offset, a.axes[0]), Dot(offset, a.axes[1]), Dot(offset, a.axes[2])};
    const float eA[3] = {a.halfExtents.x, a.halfExtents.y, a.halfExtents.z};
    const float eB[3] = {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z};

    // Face axes of a: the boxes are apart if the centre distance exceeds the sum of both projected
    // radii. With parallel unit half extents, 2.5 > 2 separates, while exactly 2 does not.
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > eA[i] + eB[0] * absR[i][0] + eB[1] * absR[i][1] + eB[2] * absR[i][2])
            return false;
    for (int j = 0; j < 3; ++j)
        if (std::fabs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) >
            eA[0] * absR[0][j] + eA[1] * absR[1][j] + eA[2] * absR[2][j] + eB[j])
            return false;
    for (int i = 0; i < 3; ++i)
    {
        // i1 and i2 are the two indices other than i. Their order can flip the sign of the
        // projected distance, which the absolute value removes.
        const int i1 = i == 0 ? 1 : 0;
        const int i2 = i == 2 ? 1 : 2;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = j == 0 ? 1 : 0;
            const int j2 = j == 2 ? 1 : 2;
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) >
                eA[i1] * absR[i2][j] + eA[i2] * absR[i1][j] + eB[j1] * absR[i][j2] + eB[j2] * absR[i][j1])
                return false;
        }
    }

    Bounds inA;
    Bounds inB;
    CornerSet cornersOfB;
    CornerSet cornersOfA;
    for (int k = 0; k < 8; ++k)
    {
        const int* s = kCornerSigns[k];
        for (int m = 0; m < 3; ++m)
        {
            cornersOfB.own[k][m] = float(s[m]) * eB[m];
            cornersOfA.own[k][m] = float(s[m]) * eA[m];
        }
        for (int i = 0; i < 3; ++i)
        {
            // b's corner in a's frame is t plus the rotated corner. The opposite direction below
            // subtracts t first and uses R transposed, which is the inverse only if the axes of
            // each box are orthonormal.
            float v = t[i];
            for (int m = 0; m < 3; ++m)
                v += float(s[m]) * eB[m] * R[i][m];
            cornersOfB.other[k][i] = v;
            cornersOfB.side[k][i] = Classify(v, eA[i]);
        }
        for (int j = 0; j < 3; ++j)
        {
            float v = 0.0f;
            for (int i = 0; i < 3; ++i)
                v += (float(s[i]) * eA[i] - t[i]) * R[i][j];
            cornersOfA.other[k][j] = v;
            cornersOfA.side[k][j] = Classify(v, eB[j]);
        }
    }
    AddPoints(cornersOfB, eA, inA, inB);
    AddPoints(cornersOfA, eB, inB, inA);

    // Passing only through the allowance of the axis test finds no common
    // point; the whole boxes then stand for the region, so nothing is missed.
    if (!inA.IsInitialized() || !inB.IsInitialized())
    {
        boundsInA = Bounds(P(-eA[0], -eA[1], -eA[2]), P(eA[0], eA[1], eA[2]));
        boundsInB = Bounds(P(-eB[0], -eB[1], -eB[2]), P(eB[0], eB[1], eB[2]));
        return true;
    }
    ClampToBox(inA, eA);
    ClampToBox(inB, eB);
    boundsInA = inA;
    boundsInB = inB;
    return true;
}
} // namespace Ardeval
