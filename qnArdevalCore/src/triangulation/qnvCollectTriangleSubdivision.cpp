// How the collect triangle splits a box before it is drawn as one marching
// cell: the size limit, the refinement tests, the four strategies, the
// untouched stock's walls and the wire columns.
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/triangulation/CellRefinementTester.h>

#include <tools/qnTool.h>
#include <tools/qnToolTypeInfo.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
// The last tool of the simulation list is a wire (the tool finder's family 2).
bool LastToolIsWire(const qnvSimulationList& list)
{
    // An empty list is answered first, because GetCount() - 1 below would not name a valid entry.
    if (list.tools.GetCount() == 0)
        return false;
    return cadcam::IsWireTool(list.tools.GetToolEntry(list.tools.GetCount() - 1).GetTool());
}

// Logs when debug messages are switched on and is silent otherwise, so a caller must still report
// the failure through its own return value. The number passed in tells the call sites apart: 419
// for too few stock indices, 435 for a stock range that does not fit.
void WarnUnexpected(int line)
{
    if (!qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        return;
    std::wostringstream text;
    BeginLogLine(text, "qnvCollectTriangle.cpp", line)
        << L"Warning: Unexpected condition in qnvCollectTriangle::SubdivideMaxInitialized!";
    LogLine(text);
}
} // namespace

// Strategy 0 halves all three edges at once, so each of them must exceed the limit; the same holds
// under lowerQuality unless the strategy is 3. Otherwise one long edge is enough. With limit 1, a
// 4 x 4 x 1 box is final under strategy 0 but is split under strategy 1.
bool qnvCollectTriangle::NeedsSubdivision(std::uint64_t ni, std::uint64_t nj, std::uint64_t nk) const
{
    const std::uint64_t limit = wireSkipping ? wireLimit : minCubeSize;
    if ((strategy == 0 || lowerQuality) && strategy != 3)
        return ni > limit && nj > limit && nk > limit;
    return ni > limit || nj > limit || nk > limit;
}

// Chooses one of three geometric tests by kind: 2 is the plane fit, 3 the tangent plane, and any
// other value, 0 and 1 included, the two-sheet test.
bool qnvCollectTriangle::NeedsRefinement(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                         std::uint64_t nj, std::uint64_t nk) const
{
    EdgeVertexClassifier classifier;
    classifier.options = classifierWords.options;
    classifier.testFlags = classifierWords.testFlags;
    const CellRefinementTester tester(*this, classifier);
    std::int32_t kind = 0;
    // A wire as last tool fixes the kind at 3 and skips both the workpiece's settings and the
    // debug override below.
    if (workpiece->GetOwner() != nullptr && localSimulationList &&
        LastToolIsWire(localSimulationList->GetSimulationList()))
        kind = 3;
    else
    {
        float tolerance = 0.0f;
        workpiece->GetRenderTriangulationSettings(kind, tolerance);
        // A debug value of 0 keeps the kind the workpiece gave; any other value replaces it.
        const std::int32_t setting = qnvEngineDebug::GetInstance()->m_SubdivisionStrategy5x.value;
        if (setting != 0)
            kind = setting;
    }
    if (kind == 2)
        return tester.TestPlaneFit(i, j, k, ni, nj, nk);
    if (kind == 3)
        return tester.TestTangentPlane(i, j, k, ni, nj, nk);
    return tester.TestTwoSheets(i, j, k, ni, nj, nk);
}

// Splits a box once and hands the parts to TriangulateBox. A halved edge must be even, since both
// parts take n / 2: 6 gives 3 + 3, while 5 would cover just 4. Depth matters to strategy 2 alone;
// the other branches pass 0 on.
bool qnvCollectTriangle::Subdivide(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                   std::uint64_t nj, std::uint64_t nk, std::uint64_t depth)
{
    const std::uint64_t hi = ni / 2, hj = nj / 2, hk = nk / 2;
    bool ok = true;
    if (strategy == 0)
    {
        // The call stands left of && ok, so all eight parts are still processed after one has
        // failed. The other loops over parts here rely on the same order.
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y)
                for (int z = 0; z < 2; ++z)
                    ok = TriangulateBox(i + std::uint64_t(x) * hi, j + std::uint64_t(y) * hj,
                                        k + std::uint64_t(z) * hk, hi, hj, hk, 0, true) &&
                         ok;
        return ok;
    }
    const std::uint64_t n[3] = {ni, nj, nk}, first[3] = {i, j, k};
    // Bit a is set when axis a can still be halved. For n = (4, 1, 4) and minCubeSize 1 the mask
    // is 5, which gives axes = {0, 2} and count = 2.
    int mask = 0;
    for (int a = 0; a < 3; ++a)
        if (n[a] > minCubeSize)
            mask |= 1 << a;
    int axes[3];
    int count = 0;
    for (int a = 0; a < 3; ++a)
        if ((mask & (1 << a)) != 0)
            axes[count++] = a;
    if (count == 1)
    {
        for (int half = 0; half < 2; ++half)
        {
            std::uint64_t f[3] = {first[0], first[1], first[2]}, l[3] = {n[0], n[1], n[2]};
            l[axes[0]] = n[axes[0]] / 2;
            f[axes[0]] += std::uint64_t(half) * l[axes[0]];
            ok = TriangulateBox(f[0], f[1], f[2], l[0], l[1], l[2], 0, true) && ok;
        }
        return ok;
    }
    if (count == 2)
    {
        // (low, low), (high, low), (low, high), (high, high) of (first, second).
        for (int b = 0; b < 2; ++b)
            for (int a = 0; a < 2; ++a)
            {
                // Half a of axes[0] and half b of axes[1], with the third edge kept whole. A 4 x 1
                // x 4 box at the origin gives 2 x 1 x 2 parts at (0, 0, 0), (2, 0, 0), (0, 0, 2)
                // and (2, 0, 2).
                std::uint64_t f[3] = {first[0], first[1], first[2]}, l[3] = {n[0], n[1], n[2]};
                l[axes[0]] = n[axes[0]] / 2;
                l[axes[1]] = n[axes[1]] / 2;
                f[axes[0]] += std::uint64_t(a) * l[axes[0]];
                f[axes[1]] += std::uint64_t(b) * l[axes[1]];
                ok = TriangulateBox(f[0], f[1], f[2], l[0], l[1], l[2], 0, true) && ok;
            }
        return ok;
    }
    // No edge exceeds minCubeSize, so the box goes on at its full size, with false as the last
    // argument where the splitting branches pass true.
    if (count == 0)
        return TriangulateBox(i, j, k, ni, nj, nk, 0, false);
    // From here all three edges exceed minCubeSize. Any strategy other than 0, 1 and 2 ends in the
    // plane-adaptive split.
    if (strategy == 1)
        return SubdivideOctantsAdaptive(i, j, k, ni, nj, nk);
    if (strategy == 2)
        return SubdivideAlternating(i, j, k, ni, nj, nk, depth);
    return SubdividePlaneAdaptive(i, j, k, ni, nj, nk);
}

// Halves two axes into four parts and leaves the third whole; depth + 1 makes the next level take
// another pair. Starting at depth 1, an 8 x 8 x 8 box becomes 4 x 4 x 8, then 4 x 2 x 4, then 2 x
// 2 x 2, so three levels halve each axis twice.
bool qnvCollectTriangle::SubdivideAlternating(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                              std::uint64_t nj, std::uint64_t nk, std::uint64_t depth)
{
    const std::uint64_t first[3] = {i, j, k}, n[3] = {ni, nj, nk};
    const std::uint64_t r = depth % 3;
    // r = 1: x and y; r = 2: y and z; r = 0: x and z.
    const int a = r == 2 ? 1 : 0;
    const int b = r == 1 ? 1 : 2;
    bool ok = true;
    for (int p = 0; p < 2; ++p)
        for (int q = 0; q < 2; ++q)
        {
            std::uint64_t f[3] = {first[0], first[1], first[2]}, l[3] = {n[0], n[1], n[2]};
            l[a] = n[a] / 2;
            l[b] = n[b] / 2;
            f[a] += std::uint64_t(p) * l[a];
            f[b] += std::uint64_t(q) * l[b];
            ok = TriangulateBox(f[0], f[1], f[2], l[0], l[1], l[2], depth + 1, true) && ok;
        }
    return ok;
}

// Tests the eight octants first, then covers the quiet ones with the largest boxes that fit:
// halves, then pairs, then single octants. Each octant ends up in exactly one box.
bool qnvCollectTriangle::SubdivideOctantsAdaptive(std::uint64_t i, std::uint64_t j, std::uint64_t k,
                                                  std::uint64_t ni, std::uint64_t nj, std::uint64_t nk)
{
    const std::uint64_t hi = ni / 2, hj = nj / 2, hk = nk / 2;
    // Octant index x + 2 y + 4 z, 0 low and 1 high.
    bool refine[8];
    // True until a box that covers the octant has been handed on; this is what keeps merged boxes
    // from overlapping.
    bool pending[8];
    for (int o = 0; o < 8; ++o)
    {
        const int x = o & 1, y = (o >> 1) & 1, z = (o >> 2) & 1;
        refine[o] = NeedsRefinement(i + std::uint64_t(x) * hi, j + std::uint64_t(y) * hj,
                                    k + std::uint64_t(z) * hk, hi, hj, hk);
        pending[o] = true;
    }
    const auto id = [](int x, int y, int z) { return x + 2 * y + 4 * z; };
    bool ok = true;
    // Draws one merged box if none of its octants needs refinement and, when asked, none is
    // covered yet. A refused region changes nothing, so the calls below can simply be tried in
    // turn, larger regions before smaller ones.
    const auto region = [&](std::initializer_list<int> octants, bool needPending, std::uint64_t a,
                            std::uint64_t b, std::uint64_t c, std::uint64_t na, std::uint64_t nb,
                            std::uint64_t nc)
    {
        for (int o : octants)
            if (refine[o] || (needPending && !pending[o]))
                return false;
        for (int o : octants)
            pending[o] = false;
        ok = TriangulateBox(a, b, c, na, nb, nc, 0, false) && ok;
        return true;
    };
    // All octants are still pending here, so the check is left out. If this half is merged, each
    // later half would contain two covered octants, and the upper four can merge only as pairs: a
    // box with eight quiet octants becomes one half and two quarters.
    const bool zLow = region({id(0, 0, 0), id(0, 1, 0), id(1, 0, 0), id(1, 1, 0)}, false, i, j, k, ni, nj, hk);
    if (!zLow)
        region({id(0, 0, 1), id(0, 1, 1), id(1, 0, 1), id(1, 1, 1)}, true, i, j, k + hk, ni, nj, hk);
    region({id(0, 0, 0), id(0, 1, 0), id(0, 0, 1), id(0, 1, 1)}, true, i, j, k, hi, nj, nk);
    region({id(1, 0, 0), id(1, 1, 0), id(1, 0, 1), id(1, 1, 1)}, true, i + hi, j, k, hi, nj, nk);
    region({id(0, 1, 0), id(1, 1, 0), id(0, 1, 1), id(1, 1, 1)}, true, i, j + hj, k, ni, hj, nk);
    region({id(0, 0, 0), id(1, 0, 0), id(0, 0, 1), id(1, 0, 1)}, true, i, j, k, ni, hj, nk);
    // Quarters along y (hi, nj, hk).
    region({id(0, 0, 0), id(0, 1, 0)}, true, i, j, k, hi, nj, hk);
    region({id(0, 0, 1), id(0, 1, 1)}, true, i, j, k + hk, hi, nj, hk);
    region({id(1, 0, 0), id(1, 1, 0)}, true, i + hi, j, k, hi, nj, hk);
    region({id(1, 0, 1), id(1, 1, 1)}, true, i + hi, j, k + hk, hi, nj, hk);
    // Along x (ni, hj, hk).
    region({id(0, 1, 0), id(1, 1, 0)}, true, i, j + hj, k, ni, hj, hk);
    // Pairs along y were tried before these and pairs along z follow, so an octant with quiet
    // neighbours on several sides joins its y neighbour first.
    region({id(0, 0, 0), id(1, 0, 0)}, true, i, j, k, ni, hj, hk);
    region({id(0, 1, 1), id(1, 1, 1)}, true, i, j + hj, k + hk, ni, hj, hk);
    region({id(0, 0, 1), id(1, 0, 1)}, true, i, j, k + hk, ni, hj, hk);
    // Along z (hi, hj, nk).
    region({id(0, 1, 0), id(0, 1, 1)}, true, i, j + hj, k, hi, hj, nk);
    region({id(0, 0, 0), id(0, 0, 1)}, true, i, j, k, hi, hj, nk);
    region({id(1, 1, 0), id(1, 1, 1)}, true, i + hi, j + hj, k, hi, hj, nk);
    region({id(1, 0, 0), id(1, 0, 1)}, true, i + hi, j, k, hi, hj, nk);
    // 000, 100, 010, 110, 001, 101, 011, 111.
    for (int o = 0; o < 8; ++o)
    {
        // What no merged box has taken. If just octant 111 needs refinement, the low z half and
        // the pair 001 + 011 are merged, and 101 and 111 remain: 101 is passed with false, 111
        // with true.
        if (!pending[o])
            continue;
        const int x = o & 1, y = (o >> 1) & 1, z = (o >> 2) & 1;
        ok = TriangulateBox(i + std::uint64_t(x) * hi, j + std::uint64_t(y) * hj, k + std::uint64_t(z) * hk, hi,
                            hj, hk, 0, refine[o]) &&
             ok;
    }
    return ok;
}

// Splits across one pair of axes and keeps the third edge whole. All three pairs are tested,
// twelve tests in all, and the pair with the most quiet quadrants is used.
bool qnvCollectTriangle::SubdividePlaneAdaptive(std::uint64_t i, std::uint64_t j, std::uint64_t k,
                                                std::uint64_t ni, std::uint64_t nj, std::uint64_t nk)
{
    const std::uint64_t first[3] = {i, j, k}, n[3] = {ni, nj, nk};
    // Pairs xy, yz, xz; per pair the test of quadrant (a, b) of its axes.
    const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
    bool test[3][2][2];
    int quiet[3] = {0, 0, 0};
    for (int p = 0; p < 3; ++p)
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
            {
                std::uint64_t f[3] = {first[0], first[1], first[2]}, l[3] = {n[0], n[1], n[2]};
                const int A = pairs[p][0], B = pairs[p][1];
                l[A] = n[A] / 2;
                l[B] = n[B] / 2;
                f[A] += std::uint64_t(a) * l[A];
                f[B] += std::uint64_t(b) * l[B];
                test[p][a][b] = NeedsRefinement(f[0], f[1], f[2], l[0], l[1], l[2]);
                quiet[p] += test[p][a][b] ? 0 : 1;
            }
    // Ties go to the earlier pair: quiet counts {2, 3, 3} select index 1, y and z.
    const int p = quiet[0] >= quiet[1] && quiet[0] >= quiet[2] ? 0 : quiet[1] >= quiet[2] ? 1 : 2;
    const int A = pairs[p][0], B = pairs[p][1];
    const bool(&t)[2][2] = test[p];
    bool pending[2][2] = {{true, true}, {true, true}};
    bool ok = true;
    // Draws a quadrant, or a half when one axis is kept whole; the quadrant number of a whole axis
    // is ignored.
    const auto box = [&](int a, int b, bool wholeA, bool wholeB)
    {
        std::uint64_t f[3] = {first[0], first[1], first[2]}, l[3] = {n[0], n[1], n[2]};
        if (!wholeA)
        {
            l[A] = n[A] / 2;
            f[A] += std::uint64_t(a) * l[A];
        }
        if (!wholeB)
        {
            l[B] = n[B] / 2;
            f[B] += std::uint64_t(b) * l[B];
        }
        ok = TriangulateBox(f[0], f[1], f[2], l[0], l[1], l[2], 0, true) && ok;
    };
    // Halves at low and high A are tried first. With four quiet quadrants these two boxes cover
    // everything and the merges along A below find nothing pending.
    if (!t[0][0] && !t[0][1])
    {
        box(0, 0, false, true);
        pending[0][0] = pending[0][1] = false;
    }
    if (!t[1][0] && !t[1][1])
    {
        box(1, 0, false, true);
        pending[1][0] = pending[1][1] = false;
    }
    // If (0, 0) is quiet and still pending, (0, 1) must need refinement, and likewise for (1, 0)
    // and (1, 1). So this merge happens just when both high B quadrants need refinement.
    if (!t[0][0] && !t[1][0] && pending[0][0] && pending[1][0])
    {
        box(0, 0, true, false);
        pending[0][0] = pending[1][0] = false;
    }
    if (!t[0][1] && !t[1][1] && pending[0][1] && pending[1][1])
    {
        box(0, 1, true, false);
        pending[0][1] = pending[1][1] = false;
    }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            if (pending[a][b])
                box(a, b, false, false);
    return ok;
}

// Halves x and y and keeps the full height nk, so the parts are columns. Without decimation it
// goes down to 1 x 1 columns; with it, a column stops as soon as the refinement test is quiet.
bool qnvCollectTriangle::SubdivideColumns(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                          std::uint64_t nj, std::uint64_t nk)
{
    // Ends the recursion, which needs ni and nj to reach 1 together. Equal powers of two do so: 8,
    // 4, 2, 1.
    if (ni == 1 && nj == 1)
        return TriangulateBoxDirect(i, j, k, 1, 1, nk);
    const auto split = [&](std::uint64_t a, std::uint64_t b, std::uint64_t na, std::uint64_t nb)
    { return !decimation || NeedsRefinement(a, b, k, na, nb, nk); };
    if (!split(i, j, ni, nj))
        return TriangulateBoxDirect(i, j, k, ni, nj, nk);
    const std::uint64_t hi = ni / 2, hj = nj / 2;
    const std::uint64_t columns[4][2] = {{i, j}, {i, j + hj}, {i + hi, j}, {i + hi, j + hj}};
    bool again[4];
    for (int c = 0; c < 4; ++c)
        again[c] = split(columns[c][0], columns[c][1], hi, hj);
    bool ok = true;
    for (int c = 0; c < 4; ++c)
        ok = (again[c] ? SubdivideColumns(columns[c][0], columns[c][1], k, hi, hj, nk)
                       : TriangulateBoxDirect(columns[c][0], columns[c][1], k, hi, hj, nk)) &&
             ok;
    return ok;
}

// Turns the untouched stock's extents into index ranges per axis. If an extent is unknown, a box
// of zeros is converted instead, and lo and hi, which may then be unset, are not read.
void qnvCollectTriangle::GetInitialStockRanges(RangeI (&ranges)[3]) const
{
    cadcam::qn3dBoundingBox<float> box;
    float lo[3], hi[3];
    bool known = true;
    for (int d = 0; d < 3 && known; ++d)
        known = workpiece->GetInitialStockExtent(d, lo[d], hi[d]);
    if (known)
    {
        box.min.Set(lo[0], lo[1], lo[2]);
        box.max.Set(hi[0], hi[1], hi[2]);
    }
    else
    {
        box.min.Set(0.0f, 0.0f, 0.0f);
        box.max.Set(0.0f, 0.0f, 0.0f);
    }
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    workpiece->GetFieldScaling(s[0], s[1], s[2]);
    qnFieldCoordinateScaling3d::GetIndexRangesForBox(s[0], s[1], s[2], box, ranges[0], ranges[1], ranges[2]);
}

// Cuts the ranges along one axis in the middle of the untouched stock, so that both parts hold
// some of its indices. Unlike the splits above, it stops at the first part that fails.
bool qnvCollectTriangle::SubdivideMaxInitialized(int axis, const RangeI& x, const RangeI& y, const RangeI& z)
{
    RangeI m[3];
    GetInitialStockRanges(m);
    const RangeI& M = m[axis];
    RangeI r[3] = {x, y, z};
    // Without stock along this axis there is nothing to split, and that counts as success.
    if (M.begin >= M.end)
        return true;
    if (M.GetSize() < 2)
    {
        WarnUnexpected(419);
        return false;
    }
    // The cut is taken from the stock's range, so that range must lie inside the one being split.
    if (r[axis].GetSize() <= 1 || M.begin < r[axis].begin || M.end > r[axis].end)
    {
        WarnUnexpected(435);
        return false;
    }
    // The lower part gets the extra index when the count is odd: stock [10, 20) is cut at 15 into
    // five and five, [10, 21) at 16 into six and five, [10, 12) at 11 into one and one.
    const std::int32_t split = M.begin + static_cast<std::int32_t>((M.GetSize() - 1) / 2) + 1;
    RangeI second[3] = {r[0], r[1], r[2]};
    r[axis].end = split;
    second[axis].begin = split;
    if (!TriangulateRange(r[0], r[1], r[2], 0, true))
        return false;
    return TriangulateRange(second[0], second[1], second[2], 0, true);
}

// Decides whether boxes may stop at wireLimit instead of minCubeSize. The defaults are set first,
// so each early return leaves skipping off with a limit of 1.
void qnvCollectTriangle::InitWireSkipping()
{
    wireLimit = 1;
    wireSkipping = false;
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    // The null tests come before the calls that use those pointers, and the list dereferenced
    // below is known to be set once this test is passed.
    if (!settings.m_EnableZNailSkippingWireEDM.value || minCubeSize != 1 || atFarBorder || atNearBorder ||
        workpiece == nullptr || workpiece->GetOwner() == nullptr || !localSimulationList)
        return;
    const qnvSimulationList& list = localSimulationList->GetSimulationList();
    // Flags 0 and 2 each forbid skipping; flag 1, read below, lifts the limit to the whole
    // sub-volume.
    if (list.tools.GetCount() == 0 || list.GetMoveCount() == 0 || list.wireSkippingFlags[0] ||
        list.wireSkippingFlags[2] || !workpiece->GetZNailSkippingWireEDM())
        return;
    wireSkipping = true;
    if (list.wireSkippingFlags[1])
        wireLimit = static_cast<std::uint16_t>(subVolumeSize);
    else
    {
        // A sub-volume of 1 would halve to 0, so it counts as 1. With subVolumeSize 16 the limit
        // is at most 8: a step of 4 gives 4, a step of 20 gives 8.
        const std::uint64_t half = subVolumeSize == 1 ? 1u : subVolumeSize / 2;
        const std::int64_t step = settings.m_StepZNailSkippingWireEDM.value;
        wireLimit = static_cast<std::uint16_t>(std::min<std::int64_t>(step, std::int64_t(half)));
    }
}
} // namespace Ardeval
