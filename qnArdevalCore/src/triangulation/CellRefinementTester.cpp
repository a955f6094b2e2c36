/*
 * Decides whether a box of cells must be refined or can stand as one coarse cell; true means
 * refine. The box is described by its absolute start and its size on three axes, and its surface
 * vertices are found on the nails that run through it along each axis. Three independent tests ask
 * whether those vertices fit one averaged plane, stay near the tangent plane of the first vertex,
 * or form at most two parallel sheets facing opposite ways. Each test stops at the first vertex
 * that breaks its rule, and a box without usable evidence is handled by each test in its own way.
 */
#include <qnArdevalCore/triangulation/CellRefinementTester.h>

#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Ardeval
{
namespace
{
using Points = qnCachedSubvolume::Points;
using NormalBox = cadcam::qn3dBoundingBox<float>;

// Normals of one sheet agree this well; a back-side normal is opposite within kOpposite.
constexpr float kSheetAlignment = 0.985f;
// Applies to the first back-side vertex only: its dot product with sheet A's normal must be within
// this of -1, which is an angle of less than a tenth of a degree. Later vertices are sorted by the
// looser alignment limit.
constexpr float kOpposite = 1e-6f;
// The back side lies at least this many precisions away along the nail.
constexpr float kSheetSeparation = 1.001f;
// A plane crosses at most six of a box's twelve edges.
constexpr int kMaxSheetVertices = 6;
// A nail with a fourth vertex inside the box refines it.
constexpr int kMaxVerticesPerNail = 3;
// Below this length a cross product has no usable direction.
constexpr float kDegenerateLine = 1e-6f;

// The box's slots on each face (local face 2i lower, 2i + 1 upper, normal to axis i).
constexpr int kFaceSlots[6][4] = {{4, 5, 8, 10}, {6, 7, 9, 11}, {8, 9, 0, 2},
                                  {10, 11, 1, 3}, {0, 1, 4, 6}, {2, 3, 5, 7}};

struct Vec3
{
    float x, y, z;
};

Vec3 PointPosition(const qnvNailPoint& p)
{
    return Vec3{p.position[0], p.position[1], p.position[2]};
}

float DotProduct(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Minus(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Coordinate(const Vec3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Throws on a null normal, so every caller can rely on length one.
Vec3 UnitNormal(const qnvNailPoint& p)
{
    const float* n = p.normal;
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length == 0.0f)
        throw qncadcamException(cadcam::kCantNormalizeNullVector);
    return Vec3{n[0] / length, n[1] / length, n[2] / length};
}

void Extend(NormalBox& box, const Vec3& n)
{
    box.AddPoint(NormalBox::point_type(n.x, n.y, n.z));
}

float LargestExtent(const NormalBox& box)
{
    const NormalBox::point_type d = box.GetLengths();
    return std::max(d.x, std::max(d.y, d.z));
}

// The box of a set of unit normals measures how far their directions spread: (0,0,1) and
// (0.6,0,0.8) give extents 0.6, 0 and 0.2.
bool ExtentExceeds(const NormalBox& box, float limit)
{
    const NormalBox::point_type d = box.GetLengths();
    return d.x > limit || d.y > limit || d.z > limit;
}

// The box in relative nail coordinates over the collect triangle's grids.
class BoxNails
{
public:
    // Two coordinate systems live side by side: first stays absolute because it is compared with
    // the vertices' cell numbers, while lo is relative to the collect triangle's start because it
    // indexes the nail grids. A box at 100 in a triangle starting at 96 has first 100 and lo 4.
    BoxNails(const qnvCollectTriangle& ct, const std::uint64_t a[3], const std::uint64_t s[3]) : m_ct(ct)
    {
        for (int i = 0; i < 3; ++i)
        {
            first[i] = static_cast<std::int64_t>(a[i]);
            size[i] = static_cast<std::int64_t>(s[i]);
            lo[i] = first[i] - static_cast<std::int64_t>(ct.start[i]);
        }
    }

    // The nail along axis k through the relative positions on the other two axes.
    const Points& Nail(int k, std::int64_t u, std::int64_t v) const
    {
        if (!m_ct.cachedElements)
            throw std::out_of_range("vector::at out of range");
        // The block for nails along k is stored under the next axis, and u and v are positions on
        // axes (k + 1) % 3 and (k + 2) % 3. For k = 2 that is block 0 with u on x and v on y.
        // Callers must pass u and v in this order. With 10 nails per side, u = 3 and v = 2 give
        // index 23.
        const qnCachedSubvolume::DirectionBlock& block = m_ct.cachedElements->GetBlock((k + 1) % 3);
        const std::int64_t stride = block.nailsPerSide;
        const std::int64_t index = u + v * stride;
        if (u < 0 || v < 0 || index < 0 || static_cast<std::uint64_t>(index) >= block.nails.size())
            throw std::out_of_range("vector::at out of range");
        return block.nails[static_cast<std::size_t>(index)];
    }

    // The vertices of the nail with cells in the box's range along k.
    std::pair<const qnvNailPoint*, const qnvNailPoint*> InRange(const Points& nail, int k) const
    {
        // Half-open: first 10 and size 4 take cells 10 to 13, so a vertex in cell 14 belongs to
        // the next box. The binary searches need the nail's vertices sorted by cell.
        const std::int64_t lower = first[k], upper = first[k] + size[k];
        const auto begin = std::lower_bound(nail.begin(), nail.end(), lower,
                                            [](const qnvNailPoint& p, std::int64_t c) { return p.cell < c; });
        const auto end = std::lower_bound(begin, nail.end(), upper,
                                          [](const qnvNailPoint& p, std::int64_t c) { return p.cell < c; });
        const qnvNailPoint* base = nail.data();
        return {base + (begin - nail.begin()), base + (end - nail.begin())};
    }

    std::int64_t first[3];
    std::int64_t size[3];
    std::int64_t lo[3];

private:
    // Held by reference, so the collect triangle must outlive this object.
    const qnvCollectTriangle& m_ct;
};

float PrecisionOf(const qnvCollectTriangle& ct)
{
    if (ct.workpiece == nullptr)
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    return ct.workpiece->GetPrecision();
}

// Calls f(vertex) for the box's vertices: nails along z, x, y; on each every
// (u, v) of [lo, hi] (u outer); stops at the first f that answers true.
template <typename F>
bool ForEachBoxVertex(const BoxNails& box, const std::int64_t hi[3], F&& f)
{
    for (int k : {2, 0, 1})
    {
        const int ua = (k + 1) % 3, va = (k + 2) % 3;
        for (std::int64_t u = box.lo[ua]; u <= hi[ua]; ++u)
        {
            for (std::int64_t v = box.lo[va]; v <= hi[va]; ++v)
            {
                const auto range = box.InRange(box.Nail(k, u, v), k);
                for (const qnvNailPoint* p = range.first; p != range.second; ++p)
                {
                    if (f(*p))
                        return true;
                }
            }
        }
    }
    return false;
}

void InclusiveUpperBounds(const qnvCollectTriangle& ct, const BoxNails& box, std::int64_t hi[3])
{
    for (int i = 0; i < 3; ++i)
    {
        // Inclusive, so the nails on the far faces count as well: lo 2 and size 4 give nails 2 to
        // 6. At the far border the last existing nail is the limit, so a field count of 6 cuts
        // this to 5.
        hi[i] = box.lo[i] + box.size[i];
        if (ct.atFarBorder)
            hi[i] = std::min(hi[i], static_cast<std::int64_t>(ct.fieldCount[i]) - 1);
    }
}

// One of the two surfaces a box may hold. The first vertex found fixes origin and normal, against
// which later ones are compared; origin stays null until then. Slots hold at most one vertex for
// each box edge, and count follows them. Vertices on faces and in the interior widen the normals
// box but take no slot.
struct Sheet
{
    const qnvNailPoint* origin = nullptr;
    Vec3 normal{0.0f, 0.0f, 0.0f};
    const qnvNailPoint* slots[12] = {};
    int count = 0;
    NormalBox normals;

    void Start(const qnvNailPoint& p, const Vec3& n, int slot)
    {
        origin = &p;
        normal = n;
        slots[slot] = &p;
        count = 1;
        // Emptied first, so that the extents cover this sheet's normals alone.
        normals = NormalBox();
        Extend(normals, n);
    }
};
} // namespace

bool CellRefinementTester::TestPlaneFit(std::uint64_t a0, std::uint64_t a1, std::uint64_t a2, std::uint64_t s0,
                                        std::uint64_t s1, std::uint64_t s2) const
{
    const qnvCollectTriangle& ct = *m_collectTriangle;
    const std::uint64_t a[3] = {a0, a1, a2}, s[3] = {s0, s1, s2};
    const BoxNails box(ct, a, s);
    std::int64_t hi[3];
    InclusiveUpperBounds(ct, box, hi);
    const float tolerance = ct.overwriteDecimationSettings ? ct.decimationTolerance : ct.renderTolerance;
    // The allowed spread of normals shrinks as the feature weight grows: weight 0 allows 0.25,
    // weight 0.6 allows 0.1, and weight 1 allows no difference.
    const float spread = (1.0f - ct.featureWeight) * 0.25f;

    // Summed in double so that adding many positions does not lose the small differences the plane
    // depends on.
    double centre[3] = {0.0, 0.0, 0.0}, mean[3] = {0.0, 0.0, 0.0};
    int samples = 0;
    for (int k : {2, 0, 1})
    {
        const int ua = (k + 1) % 3, va = (k + 2) % 3;
        // Only the corner nails of each direction feed the plane, up to four per axis. Where both
        // bounds coincide one position is taken, otherwise the same nail would count twice.
        const int us = hi[ua] != box.lo[ua] ? 2 : 1, vs = hi[va] != box.lo[va] ? 2 : 1;
        for (int iu = 0; iu < us; ++iu)
        {
            for (int iv = 0; iv < vs; ++iv)
            {
                const auto range =
                    box.InRange(box.Nail(k, iu == 0 ? box.lo[ua] : hi[ua], iv == 0 ? box.lo[va] : hi[va]), k);
                for (const qnvNailPoint* p = range.first; p != range.second; ++p)
                {
                    for (int i = 0; i < 3; ++i)
                    {
                        centre[i] += p->position[i];
                        // The stored normals are summed as they are; they are brought to unit
                        // length only in the check of all vertices below.
                        mean[i] += p->normal[i];
                    }
                    ++samples;
                }
            }
        }
    }
    // Fewer than three points do not determine a plane, so the box is refined.
    if (samples < 3)
        return true;
    Vec3 c{float(centre[0] / samples), float(centre[1] / samples), float(centre[2] / samples)};
    Vec3 n{float(mean[0] / samples), float(mean[1] / samples), float(mean[2] / samples)};
    const float length = std::sqrt(DotProduct(n, n));
    // Normals that cancel out leave n at zero. Every distance below is then zero, and the spread
    // of the normals alone decides.
    if (length > 0.0f)
        n = Vec3{n.x / length, n.y / length, n.z / length};
    const float offset = DotProduct(c, n);
    NormalBox normals;
    // The plane came from the corner nails, but every vertex of the box has to meet it, both in
    // distance and in the direction of its normal.
    return ForEachBoxVertex(box, hi,
                            [&](const qnvNailPoint& p)
                            {
                                if (std::fabs(DotProduct(PointPosition(p), n) - offset) > tolerance)
                                    return true;
                                Extend(normals, UnitNormal(p));
                                return ExtentExceeds(normals, spread);
                            });
}

bool CellRefinementTester::TestTangentPlane(std::uint64_t a0, std::uint64_t a1, std::uint64_t a2,
                                            std::uint64_t s0, std::uint64_t s1, std::uint64_t s2) const
{
    const qnvCollectTriangle& ct = *m_collectTriangle;
    const std::uint64_t a[3] = {a0, a1, a2}, s[3] = {s0, s1, s2};
    const BoxNails box(ct, a, s);
    std::int64_t hi[3];
    InclusiveUpperBounds(ct, box, hi);
    const float limit = ct.maxError;
    const qnvNailPoint* reference = nullptr;
    Vec3 nRef{0.0f, 0.0f, 0.0f};
    NormalBox normals;
    return ForEachBoxVertex(box, hi,
                            [&](const qnvNailPoint& p)
                            {
                                const Vec3 n = UnitNormal(p);
                                // The first vertex in visiting order, nails along z before x and
                                // y, becomes the reference. A box with no vertices never gets here
                                // and is not refined.
                                if (reference == nullptr)
                                {
                                    reference = &p;
                                    nRef = n;
                                    Extend(normals, n);
                                    return false;
                                }
                                // The box grows over all vertices seen so far, so two later
                                // normals can exceed the limit together even if each is close to
                                // the reference.
                                Extend(normals, n);
                                if (ExtentExceeds(normals, limit))
                                    return true;
                                Vec3 r = Minus(PointPosition(p), PointPosition(*reference));
                                const float length = std::sqrt(DotProduct(r, r));
                                // Coinciding points have no direction between them; the zero
                                // vector lets them pass the slope check.
                                r = length > 0.0f ? Vec3{r.x / length, r.y / length, r.z / length}
                                                  : Vec3{0.0f, 0.0f, 0.0f};
                                // The dot product of the unit chord with the reference normal is
                                // the sine of its slope out of the tangent plane. A limit of 0.05
                                // allows 0.5, which is 30 degrees, whatever the distance between
                                // the points.
                                if (static_cast<double>(std::fabs(DotProduct(r, nRef))) >
                                    10.0 * static_cast<double>(limit))
                                    return true;
                                return p.colour != reference->colour;
                            });
}

bool CellRefinementTester::TestTwoSheets(std::uint64_t a0, std::uint64_t a1, std::uint64_t a2, std::uint64_t s0,
                                         std::uint64_t s1, std::uint64_t s2) const
{
    const qnvCollectTriangle& ct = *m_collectTriangle;
    const std::uint64_t a[3] = {a0, a1, a2}, s[3] = {s0, s1, s2};
    const BoxNails box(ct, a, s);
    std::int64_t hi[3], innerEnd[3];
    for (int i = 0; i < 3; ++i)
    {
        // Exclusive here, unlike in the other two tests. Lo 2 and size 4 give hi 7 and innerEnd 6:
        // nails 2 and 6 lie on the box's faces, 3 to 5 inside.
        hi[i] = box.lo[i] + box.size[i] + 1;
        if (ct.atFarBorder)
            hi[i] = std::min(hi[i], static_cast<std::int64_t>(ct.fieldCount[i]));
        // No nail is left on this axis, so there is nothing to refine.
        if (hi[i] <= box.lo[i])
            return false;
        innerEnd[i] = std::min(box.lo[i] + box.size[i], hi[i]);
    }
    const float precision = PrecisionOf(ct);
    // Same-surface checks of this test compare colour words only.
    const EdgeVertexClassifier plain;
    Sheet sheetA, sheetB;

    // 0 sheet A, 1 sheet B; -1 refines.
    const auto classify = [&](const Vec3& n)
    {
        // Limits of 0.985 accept normals within about 10 degrees of sheet A's or of its reverse.
        // Anything between belongs to neither sheet.
        const float d = DotProduct(n, sheetA.normal);
        return d > kSheetAlignment ? 0 : d < -kSheetAlignment ? 1 : -1;
    };
    const auto onSheet = [&](const Sheet& sheet, const qnvNailPoint& p, const Vec3& n, float tolerance,
                             const Vec3& through, const Vec3& across, NormalBox& normals)
    {
        // The normal is added before the check and stays in the box even on failure. That does no
        // harm, since each caller ends the test when this answers false.
        Extend(normals, n);
        if (LargestExtent(normals) > ct.relativeTolerance)
            return false;
        if (std::fabs(DotProduct(Minus(PointPosition(p), through), across)) > tolerance)
            return false;
        return plain.IsSameSurface(*sheet.origin, p);
    };

    // Edges: the box's twelve edge nails.
    for (int k : {2, 1, 0})
    {
        const int ua = (k + 1) % 3, va = (k + 2) % 3;
        for (int vUpper = 0; vUpper < 2; ++vUpper)
        {
            const std::int64_t v = box.lo[va] + vUpper * box.size[va];
            // At the far border the upper edge nail can lie past the last one, and its edges are
            // then left out.
            if (v >= hi[va])
                continue;
            for (int uUpper = 0; uUpper < 2; ++uUpper)
            {
                const std::int64_t u = box.lo[ua] + uUpper * box.size[ua];
                if (u >= hi[ua])
                    continue;
                // Four slots per nail direction, the u side counting 1 and the v side 2: k = 2
                // with u upper and v lower is slot 9. The face table relies on this numbering:
                // face 0, the lower x side, lists 8 and 10, the z edges with u lower.
                const int slot = 4 * k + uUpper + 2 * vUpper;
                const auto range = box.InRange(box.Nail(k, u, v), k);
                for (const qnvNailPoint* p = range.first; p != range.second; ++p)
                {
                    if (p - range.first == kMaxVerticesPerNail)
                        return true;
                    const Vec3 n = UnitNormal(*p);
                    // The first vertex on any edge founds sheet A, so what counts as front or back
                    // depends on the order of these loops.
                    if (sheetA.origin == nullptr)
                    {
                        sheetA.Start(*p, n, slot);
                        continue;
                    }
                    const int which = classify(n);
                    if (which < 0)
                        return true;
                    Sheet& sheet = which == 0 ? sheetA : sheetB;
                    if (which == 1 && sheetB.origin == nullptr)
                    {
                        if (DotProduct(n, sheetA.normal) + 1.0f > kOpposite)
                            return true;
                        // Sheet B must be clear of sheet A along this nail. With a precision of
                        // 0.1 the two coordinates must differ by at least 0.1001.
                        if (std::fabs(Coordinate(PointPosition(*sheetA.origin), k) -
                                      Coordinate(PointPosition(*p), k)) < kSheetSeparation * precision)
                            return true;
                        sheetB.Start(*p, n, slot);
                        continue;
                    }
                    // A second vertex of the same sheet on one edge means the surface folds back,
                    // which a flat sheet cannot do.
                    if (sheet.count == kMaxSheetVertices || sheet.slots[slot] != nullptr)
                        return true;
                    if (!onSheet(sheet, *p, n, precision, PointPosition(*sheet.origin), sheet.normal,
                                 sheet.normals))
                        return true;
                    sheet.slots[slot] = p;
                    ++sheet.count;
                }
            }
        }
    }

    // Faces: the nails inside each face of the box, which must lie on the
    // line through the two edge vertices of their sheet on that face.
    for (int q = 0; q < 3; ++q)
    {
        for (int faceAxis : {(q + 2) % 3, (q + 1) % 3})
        {
            // The axis left over, along which the nails of this face are stepped: q = 0 and
            // faceAxis = 2 leave 1. A box of size 1 on that axis has no nails between its edges.
            const int r = 3 - q - faceAxis;
            if (box.lo[r] + 1 >= innerEnd[r])
                continue;
            for (int upper = 0; upper < 2; ++upper)
            {
                const int face = 2 * faceAxis + upper;
                struct FaceLine
                {
                    int count = 0;
                    Vec3 through{0.0f, 0.0f, 0.0f};
                    Vec3 across{0.0f, 0.0f, 0.0f};
                } lines[2];
                for (int which = 0; which < 2; ++which)
                {
                    const Sheet& sheet = which == 0 ? sheetA : sheetB;
                    const qnvNailPoint* ends[2] = {nullptr, nullptr};
                    for (int slot : kFaceSlots[face])
                    {
                        if (sheet.slots[slot] == nullptr)
                            continue;
                        // A flat sheet meets the border of a face in two points, so a third
                        // refines.
                        if (lines[which].count == 2)
                            return true;
                        ends[lines[which].count++] = sheet.slots[slot];
                    }
                    if (lines[which].count != 2)
                        continue;
                    const Vec3 d = Minus(PointPosition(*ends[1]), PointPosition(*ends[0]));
                    const Vec3 axis{faceAxis == 0 ? 1.0f : 0.0f, faceAxis == 1 ? 1.0f : 0.0f,
                                    faceAxis == 2 ? 1.0f : 0.0f};
                    // Perpendicular to the line and lying in the face, so the distance is measured
                    // within the face. On an x face a line along (0,3,4) gives (0,4,-3), scaled to
                    // (0,0.8,-0.6).
                    Vec3 c{d.y * axis.z - d.z * axis.y, d.z * axis.x - d.x * axis.z, d.x * axis.y - d.y * axis.x};
                    const float length = std::sqrt(DotProduct(c, c));
                    const float third = 1.0f / std::sqrt(3.0f);
                    c = length > kDegenerateLine ? Vec3{c.x / length, c.y / length, c.z / length}
                                                 : Vec3{third, third, third};
                    lines[which].through = PointPosition(*ends[0]);
                    lines[which].across = c;
                }
                std::int64_t at[3];
                at[faceAxis] = box.lo[faceAxis] + upper * box.size[faceAxis];
                for (std::int64_t t = box.lo[r] + 1; t < innerEnd[r]; ++t)
                {
                    at[r] = t;
                    const auto range = box.InRange(box.Nail(q, at[(q + 1) % 3], at[(q + 2) % 3]), q);
                    for (const qnvNailPoint* p = range.first; p != range.second; ++p)
                    {
                        if (p - range.first == kMaxVerticesPerNail)
                            return true;
                        // A surface that meets a face or the interior but none of the box's edges
                        // would vanish in a coarse cell.
                        if (sheetA.origin == nullptr)
                            return true;
                        const Vec3 n = UnitNormal(*p);
                        const int which = classify(n);
                        if (which < 0)
                            return true;
                        Sheet& sheet = which == 0 ? sheetA : sheetB;
                        // The sheet does not cross this face along a line, so a vertex here cannot
                        // be explained by it. This also catches vertices facing the back when
                        // sheet B was never started.
                        if (lines[which].count != 2)
                            return true;
                        if (!onSheet(sheet, *p, n, ct.smallTolerance, lines[which].through, lines[which].across,
                                     sheet.normals))
                            return true;
                    }
                }
            }
        }
    }

    // Interior: every nail strictly inside the box.
    for (int k : {2, 1, 0})
    {
        const int ua = (k + 1) % 3, va = (k + 2) % 3;
        for (std::int64_t v = box.lo[va] + 1; v < innerEnd[va]; ++v)
        {
            for (std::int64_t u = box.lo[ua] + 1; u < innerEnd[ua]; ++u)
            {
                const auto range = box.InRange(box.Nail(k, u, v), k);
                for (const qnvNailPoint* p = range.first; p != range.second; ++p)
                {
                    if (p - range.first == kMaxVerticesPerNail)
                        return true;
                    if (sheetA.origin == nullptr)
                        return true;
                    const Vec3 n = UnitNormal(*p);
                    const int which = classify(n);
                    if (which < 0)
                        return true;
                    Sheet& sheet = which == 0 ? sheetA : sheetB;
                    if (sheet.origin == nullptr)
                        return true;
                    // Measured against the sheet's own plane again, with the large tolerance; the
                    // edges used the precision and the faces the small tolerance.
                    if (!onSheet(sheet, *p, n, ct.largeTolerance, PointPosition(*sheet.origin), sheet.normal,
                                 sheet.normals))
                        return true;
                }
            }
        }
    }
    // No vertex contradicted the one or two sheets, or the box holds none at all.
    return false;
}
} // namespace Ardeval
