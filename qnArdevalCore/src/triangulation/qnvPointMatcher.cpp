/*
 * Pairs up the points on the border of a rectangular face so that each point has one partner.
 * MatchPoints starts from neighbours 0-1, 2-3 and so on, lets MatchByMoves rejoin them from the
 * tool moves and, unless that completes the matching, lets MatchByNormals refine the result from
 * the point normals. Both change the pairing through the ring walk of MatcherWalk, which joins
 * open points and links their former partners. The stages share the members set by MatchPoints,
 * among them the cost buffer, so one object handles one face at a time.
 */
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <qnArdevalCore/rendering/qnvPointMatchingWindow.h>

#include <misc/qnException.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Ardeval
{
// Compares axis by axis, bounds included, so two points that pass may be up to about 1.73 times
// tol apart. A NaN coordinate fails.
bool IsPointWithinTolerance(const float p[3], const float q[3], float tol)
{
    return std::fabs(p[0] - q[0]) <= tol && std::fabs(p[1] - q[1]) <= tol && std::fabs(p[2] - q[2]) <= tol;
}

namespace PointMatcher
{
namespace
{
// Walks the ring from one point to the other and joins the open points it meets two by two; k
// counts these, and an odd k means prev waits for a partner. With pairs 0-1 2-3, going from 1 to 2
// joins 1-2 and leaves 0-3. The result is the number of joins, 0 with nothing changed for bad
// indices, or -1 when a join is blocked; joins made earlier in the same walk then stay.
template <bool kByCost>
std::int32_t MatcherWalk(std::int32_t* pairs, std::int32_t n, std::int32_t from, std::int32_t to, const float* costs)
{
    if (n <= 0 || from < 0 || from >= n || to < 0 || to >= n)
        return 0;
    // Steps forward on the ring, wrapping at n: from 5 to 1 with n = 6 is 2.
    const auto ahead = [n](std::int32_t a, std::int32_t b) { return (b - a + n) % n; };
    const auto cost = [costs, n](std::int32_t a, std::int32_t b)
    { return costs[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(b)]; };
    std::int32_t k = 0, c = from, prev = -1;
    for (;;)
    {
        // The walk ends at its target: with no point waiting there is
        // nothing left to join.
        if (c == to && k % 2 == 0)
            return k / 2;
        const std::int32_t p = pairs[c];
        const std::int32_t stretch = ahead(c, to);
        const std::int32_t toPartner = ahead(c, p);
        // A pair lying wholly before the target is jumped over, so a join across it does not cut
        // it. With 0-1 2-3 4-5 and a walk from 1 to 4, point 2 leads past 3 to 4, giving 1-4 and
        // 0-5.
        if (toPartner > 0 && toPartner < stretch)
        {
            // By cost, a waiting point may break into such a pair when joining it costs c no more
            // than its present partner does.
            const bool take = kByCost && k % 2 == 1 && cost(c, prev) <= cost(c, p);
            if (!take)
            {
                c = (p + 1) % n;
                continue;
            }
        }
        ++k;
        if (k % 2 == 1)
        {
            // The open point already belongs to the target, so nothing is joined; the integer
            // division drops the half-finished count.
            if (p == to)
                return k / 2;
            prev = c;
            c = (c + 1) % n;
            continue;
        }
        // Both former partners are read before the writes, since they lose their points here and
        // have to be given to each other.
        const std::int32_t q = pairs[prev];
        if (kByCost && (cost(c, prev) == kBlocked || cost(p, q) == kBlocked))
            return -1;
        pairs[p] = q;
        pairs[q] = p;
        pairs[c] = prev;
        pairs[prev] = c;
        if (c == to)
            return k / 2;
        c = (c + 1) % n;
    }
}
} // namespace

std::int32_t ConnectPoints(std::int32_t* pairs, std::int32_t n, std::int32_t from, std::int32_t to)
{
    // The null costs are never read, as each use of them stands behind kByCost.
    return MatcherWalk<false>(pairs, n, from, to, nullptr);
}

std::int32_t ConnectPointsByCost(std::int32_t* pairs, std::int32_t n, std::int32_t from, std::int32_t to,
                                 const float* costs)
{
    return MatcherWalk<true>(pairs, n, from, to, costs);
}
} // namespace PointMatcher

namespace qnvNailNeighbours
{
namespace
{
// Candidate lists up to this long are ordered without a buffer.
constexpr std::size_t kInsertionSortLimit = 256;

struct P2
{
    float x, y;
};

P2 operator-(const P2& a, const P2& b)
{
    return P2{a.x - b.x, a.y - b.y};
}

float MatcherCross(const P2& a, const P2& b)
{
    return a.x * b.y - a.y * b.x;
}

float MatcherDot(const P2& a, const P2& b)
{
    return a.x * b.x + a.y * b.y;
}

// Shorter tangents than this take the default direction.
constexpr float kShortTangent = 1e-6f;
constexpr float kParallelTangents = 1e-6f;
// The fall-back cost is this many face diagonals.
constexpr float kFallbackDiagonals = 100.0f;
constexpr std::size_t kCandidateReserve = 16;

// Joins d with e and their former partners with each other, without looking at the ring between
// them: 0-1 2-3 with d = 0 and e = 3 gives 0-3 and 1-2. The points must differ, otherwise a point
// would become its own partner.
void MakePartners(std::int32_t* pairs, std::int32_t d, std::int32_t e)
{
    const std::int32_t i = pairs[d], j = pairs[e];
    pairs[d] = e;
    pairs[e] = d;
    pairs[i] = j;
    pairs[j] = i;
}
} // namespace

NailLinks::NailLinks()
{
    candidates.reserve(kCandidateReserve);
}

float NailLinks::FaceDiagonal() const
{
    const float dx = faceBox[3] - faceBox[0], dy = faceBox[4] - faceBox[1], dz = faceBox[5] - faceBox[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void NailLinks::MatchPoints(std::int32_t* pairsOut, const qnvMatchingPoint* pointsIn, std::int32_t n,
                            const float box[6], std::int32_t axis, qnvMoveListView* moveList)
{
    if (n < 0 || n % 2 != 0)
        throw misc::qnException(0, L"Ardeval::qnvNailNeighbours::NailLinks::MatchPoints: odd number of points");
    if (axis < 0 || axis > 2)
        throw misc::qnException(0, L"Ardeval::qnvNailNeighbours::NailLinks::MatchPoints: invalid face axis");
    if (n == 0)
        return;
    if (n == 2)
    {
        pairsOut[0] = 1;
        pairsOut[1] = 0;
        return;
    }
    // A face whose box holds the debug point is matched by a nested call with recording set; the
    // set pointer stops that call from recording again. The record reference stays valid because
    // the nested call adds no record, and recording is cleared on both ways out. Faces of two
    // points have returned already and leave no record.
    if (debugPointSet && recording == nullptr && box[0] <= debugPoint[0] && debugPoint[0] <= box[3] &&
        box[1] <= debugPoint[1] && debugPoint[1] <= box[4] && box[2] <= debugPoint[2] && debugPoint[2] <= box[5])
    {
        debugRecords.emplace_back();
        qnvPointMatchingRecord& record = debugRecords.back();
        std::copy(box, box + 6, record.box);
        record.axis = axis;
        record.points.assign(pointsIn, pointsIn + n);
        recording = &record;
        try
        {
            MatchPoints(pairsOut, pointsIn, n, box, axis, moveList);
        }
        catch (...)
        {
            recording = nullptr;
            throw;
        }
        record.partners.assign(pairsOut, pairsOut + n);
        recording = nullptr;
        return;
    }
    bool geometric = true;
    if (n == 4)
    {
        const auto sameMove = [pointsIn](int a, int b)
        { return pointsIn[a].moveIndex >= 0 && pointsIn[a].moveIndex == pointsIn[b].moveIndex; };
        // Four points on a ring have just two pairings without a crossing, 0-1 2-3 and 0-3 1-2.
        // One move cutting both start pairs, each with equal tags, selects the second at once.
        // Negative move indices never match, and a face being recorded goes through the full
        // stages.
        if ((sameMove(0, 2) || sameMove(0, 3) || sameMove(1, 2) || sameMove(1, 3)) &&
            pointsIn[1].tag == pointsIn[0].tag && pointsIn[3].tag == pointsIn[2].tag && recording == nullptr)
        {
            const std::int32_t crossed[4] = {3, 2, 1, 0};
            std::copy(crossed, crossed + 4, pairsOut);
            geometric = false;
        }
    }
    if (!geometric)
        return;
    for (std::int32_t i = 0; i < n; ++i)
        pairsOut[i] = i ^ 1;
    pointCount = n;
    points = pointsIn;
    pairs = pairsOut;
    std::copy(box, box + 6, faceBox);
    faceAxis = axis;
    moves = moveList;
    // The stages work on the neighbour pairing written above and on pointers to the caller's
    // arrays, so those must last for this call. When the moves do not complete the matching, the
    // joins they made stay as the start for the normals.
    if (!MatchByMoves())
        MatchByNormals();
}

// Gathers, with the pairing untouched, the costs and candidate joins of each odd point not yet
// joined to its successor; then applies them, first the joins whose tangents meet, then the
// fall-backs, then the blocked neighbour pairs. Costs are kept per direction, cost(a, b) being
// what b costs a.
void NailLinks::MatchByNormals()
{
    const std::int32_t n = pointCount;
    candidates.clear();
    closing.clear();
    if (n < 4)
        return;
    const int u = (faceAxis + 1) % 3, v = (faceAxis + 2) % 3;
    const auto after = [n](std::int32_t i) { return (i + 1) % n; };
    const auto before = [n](std::int32_t i) { return (i + n - 1) % n; };
    const auto pos = [&](std::int32_t i) { return P2{points[i].position[u], points[i].position[v]}; };
    const auto normal = [&](std::int32_t i) { return P2{points[i].normal[u], points[i].normal[v]}; };
    const auto tangent = [&](std::int32_t i)
    {
        const P2 m = normal(i);
        const float length = std::sqrt(m.x * m.x + m.y * m.y);
        if (length < kShortTangent)
            return P2{1.0f, 0.0f};
        return P2{-m.y / length, m.x / length};
    };
    const auto down = [&](std::int32_t i)
    {
        const P2 m = normal(i);
        return P2{m.y, -m.x};
    };
    const auto leftOf = [&](std::int32_t q, std::int32_t p, const P2& r) { return MatcherCross(r, pos(q) - pos(p)) >= 0.0f; };
    const auto rightOf = [&](std::int32_t q, std::int32_t p, const P2& r)
    { return MatcherCross(r, pos(q) - pos(p)) <= 0.0f; };
    const auto squared = [&](std::int32_t a, std::int32_t b)
    {
        const P2 d = pos(a) - pos(b);
        return MatcherDot(d, d);
    };
    const auto cost = [&](std::int32_t a, std::int32_t b) -> float&
    { return costs[static_cast<std::size_t>(a) * static_cast<std::size_t>(n) + static_cast<std::size_t>(b)]; };
    const float fallback = kFallbackDiagonals * FaceDiagonal();
    const float uMin = faceBox[u], uMax = faceBox[3 + u], vMin = faceBox[v], vMax = faceBox[3 + v];

    bool costsSet = false;
    for (std::int32_t c = 1; c < n; c += 2)
    {
        if (pairs[c] == after(c))
            continue;
        const std::int32_t h = pairs[c];
        if (!costsSet)
        {
            // The buffer may still hold the n marks of MatchByMoves, so it is refilled as an n by
            // n table before the first use.
            costs.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), PointMatcher::kUnset);
            costsSet = true;
        }
        const P2 tC = tangent(c);
        const P2 dH = down(h);
        std::int32_t e = h;
        // Follows the boundary of the region beside c, from a point to its partner and on to the
        // next point. With the start pairing of six points, c = 1 visits 0, 2 and 4. It comes back
        // to h because the pairs do not change here.
        do
        {
            const std::int32_t w = pairs[e];
            // A point is never joined to itself.
            if (e != c)
            {
                const P2 dE = down(e);
                const float den = MatcherCross(tC, dE);
                if (std::fabs(den) > kParallelTangents)
                {
                    // Solves pos(c) + along * tC = pos(e) + s * dE. For c = (0, 0), tC = (1, 0), e
                    // = (2, 2) and dE = (0, -1) both come out as 2 and the lines meet at (2, 0).
                    // tC has unit length while dE does not, hence the factor lengthE. Meeting
                    // points behind either point or off the face are dropped.
                    const P2 r = pos(e) - pos(c);
                    const float along = MatcherCross(r, dE) / den;
                    const float s = MatcherCross(r, tC) / den;
                    const P2 at{pos(c).x + along * tC.x, pos(c).y + along * tC.y};
                    if (along >= 0.0f && s >= 0.0f && uMin <= at.x && at.x <= uMax && vMin <= at.y && at.y <= vMax)
                    {
                        const float lengthE = std::sqrt(MatcherDot(dE, dE));
                        cost(c, e) = along;
                        cost(e, c) = s * lengthE;
                        if (e != h)
                            candidates.push_back(Candidate{0, along + s * lengthE, c, e});
                    }
                }
                // Reached when the tangents gave no usable meeting point: the join is still
                // offered at the fall-back cost if the neighbours lie on the fitting sides and the
                // directions oppose each other.
                if (cost(c, e) == PointMatcher::kUnset && (w == c || rightOf(w, c, tC)) &&
                    (before(e) == c || leftOf(before(e), c, tC)) && MatcherDot(tC, dE) < 0.0f)
                {
                    int kind = 0;
                    if (rightOf(h, e, tC) && (after(c) == e || leftOf(after(c), e, tC)))
                        kind = 1;
                    else if (rightOf(e, c, tC) && (e == h || leftOf(e, h, dH)))
                        kind = 2;
                    if (kind != 0)
                    {
                        cost(c, e) = cost(e, c) = fallback;
                        candidates.push_back(Candidate{kind, squared(e, c), c, e});
                    }
                }
                if (cost(h, w) == PointMatcher::kUnset && (e == h || leftOf(e, h, dH)) &&
                    (after(w) == h || rightOf(after(w), h, dH)) && MatcherDot(normal(w), normal(h)) > 0.0f)
                {
                    int kind = 0;
                    if ((before(h) == w || rightOf(before(h), w, dH)) && leftOf(c, w, dH))
                        kind = 1;
                    else if ((w == c || rightOf(w, c, tC)) && leftOf(w, h, dH))
                        kind = 2;
                    if (kind != 0)
                    {
                        cost(h, w) = cost(w, h) = fallback;
                        candidates.push_back(Candidate{kind, squared(w, h), w, h});
                    }
                }
            }
            e = after(w);
        } while (e != h);
        if (h == before(c) && cost(c, h) == PointMatcher::kUnset && MatcherDot(tC, dH) > 0.0f)
        {
            // Blocking the pair keeps ConnectPointsByCost from making it again; the last loop
            // opens it if it is still there.
            cost(c, h) = cost(h, c) = PointMatcher::kBlocked;
            closing.push_back(c);
        }
    }
    // The kind has to come first, since kind 0 carries a length and the others a squared distance,
    // which cannot be compared.
    const auto earlier = [](const Candidate& a, const Candidate& b)
    { return a.kind != b.kind ? a.kind < b.kind : a.cost < b.cost; };
    // Stable either way; the insertion sort of the usual few candidates
    // takes no buffer, so a warm linker allocates nothing here.
    if (candidates.size() <= kInsertionSortLimit)
    {
        for (std::size_t k = 1; k < candidates.size(); ++k)
        {
            const Candidate moving = candidates[k];
            std::size_t at = k;
            for (; at > 0 && earlier(moving, candidates[at - 1]); --at)
                candidates[at] = candidates[at - 1];
            candidates[at] = moving;
        }
    }
    else
        std::stable_sort(candidates.begin(), candidates.end(), earlier);
    for (const Candidate& k : candidates)
    {
        const std::int32_t d = k.first, e = k.second;
        if (k.kind != 0 || d == e || pairs[d] == e)
            continue;
        // Both ends must gain or stay equal, judged by their partners at this moment, so an
        // earlier and cheaper join can rule out a later one.
        if (cost(d, pairs[d]) >= cost(d, e) && cost(e, pairs[e]) >= cost(e, d))
        {
            // The walk may pair d and e with other open points between them; MakePartners then
            // forces the join.
            PointMatcher::ConnectPoints(pairs, n, d, e);
            if (pairs[d] != e)
                MakePartners(pairs, d, e);
        }
    }
    for (const Candidate& k : candidates)
    {
        const std::int32_t d = k.first, e = k.second;
        if (k.kind == 0 || d == e || pairs[d] == e || cost(d, e) != fallback)
            continue;
        // A fall-back is used only where at least one end has no partner with a known cost.
        if (cost(d, pairs[d]) < PointMatcher::kUnset && cost(e, pairs[e]) < PointMatcher::kUnset)
            continue;
        if (PointMatcher::ConnectPointsByCost(pairs, n, d, e, costs.data()) == -1 || pairs[d] == e)
            continue;
        // The walk left d and e apart. They are joined directly if their partners have no measured
        // cost to each other, or one that suits either partner better than its present point.
        const std::int32_t i = pairs[d], j = pairs[e];
        if (cost(i, j) == PointMatcher::kUnset || cost(i, j) == fallback || cost(i, j) < cost(i, d) ||
            cost(j, e) > cost(j, i))
            MakePartners(pairs, d, e);
    }
    for (std::int32_t c : closing)
    {
        if (pairs[c] == before(c))
            PointMatcher::ConnectPoints(pairs, n, c, after(c));
    }
}

void NailLinks::SetDebugPoint(const float point[3])
{
    // Old records belong to the former point. Faces are recorded from the next MatchPoints call
    // on.
    debugRecords.clear();
    recording = nullptr;
    debugPointSet = true;
    std::copy(point, point + 3, debugPoint);
}

void NailLinks::ClearDebugPoint()
{
    // The records stay, so ShowDebugWindow can still show them.
    debugPointSet = false;
}

bool NailLinks::ShowDebugWindow()
{
    qnvPointMatchingWindow& window = qnvPointMatchingWindow::GetInstance();
    if (!window.IsOpen())
        window.Open(nullptr);
    if (debugRecords.empty())
    {
        window.Hide();
        return false;
    }
    return window.Show(debugRecords.data(), debugRecords.size()) == 1;
}
} // namespace qnvNailNeighbours
} // namespace Ardeval
