#include <qnArdevalCore/collision/qnvPointInMeshTester.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace detail
{
void CheckTriangleReference(std::int32_t meshKey, std::size_t triangleCount)
{
    static const char* const kWhere = "Ardeval::qnvMeshRayIntersector::qnvMeshRayIntersector";
    if (meshKey < 0 || meshKey > 63)
        throw misc::qnException(0, misc::MakeErrorMessage(kWhere, misc::qnstring(L"Mesh key out of range 0..63!")));
    if (triangleCount >= (std::size_t(1) << 25))
        throw misc::qnException(0, misc::MakeErrorMessage(kWhere, misc::qnstring(L"Mesh has too many triangles!")));
}

std::int32_t GetNumberOfBoxes(std::size_t triangleCount, double k, std::int32_t cap)
{
    const double n = 1.0 + std::trunc(k * std::sqrt(static_cast<double>(triangleCount)));
    return n >= static_cast<double>(cap) ? cap : static_cast<std::int32_t>(n);
}
} // namespace detail

namespace
{
// (k, cap) of the cell count per direction: the tester's x and y rays, its z
// rays, and the nearest-hit rays of the three-axis comparer.
constexpr double GridFactor(qnvRayDirection d)
{
    return d == RAY_PLUS_Z ? 0.4 : d == RAY_MINUS_Z ? 0.8 : 0.2;
}
constexpr std::int32_t GridCap(qnvRayDirection d)
{
    return d == RAY_PLUS_Z ? 70 : d == RAY_MINUS_Z ? 100 : 51;
}

float Coordinate(const cadcam::qnTPoint3d<float>& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// Grid coordinate of a quotient, clamped to 0..n-1; NaN (a degenerate cell) gives 0.
std::int32_t ClampedCell(float quotient, std::int32_t n)
{
    if (!(quotient >= 0.0f))
        return 0;
    if (quotient >= static_cast<float>(n))
        return n - 1;
    return std::min(static_cast<std::int32_t>(quotient), n - 1);
}

// The first and one past the last cell a range [lo, hi] of quotients touches.
void CellRange(float lo, float hi, std::int32_t n, std::int32_t& first, std::int32_t& end)
{
    const float f = std::floor(lo);
    const float e = std::ceil(hi);
    first = !(f > 0.0f) ? 0 : f >= static_cast<float>(n) ? n : static_cast<std::int32_t>(f);
    end = !(e > 0.0f) ? 0 : e >= static_cast<float>(n) ? n : static_cast<std::int32_t>(e);
}

cadcam::qnTPoint3d<float> Cross(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b)
{
    return cadcam::qnTPoint3d<float>(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The edges from p0, the ray's cross product with e2 and the determinant;
// the sub-grids and Intersect get them from this one expression.
inline float EdgeDeterminant(const cadcam::qnTPoint3d<float>& d, const cadcam::qnTPoint3d<float>& p0,
                             const cadcam::qnTPoint3d<float>& c1, const cadcam::qnTPoint3d<float>& c2,
                             cadcam::qnTPoint3d<float>& e1, cadcam::qnTPoint3d<float>& e2,
                             cadcam::qnTPoint3d<float>& p)
{
    e1 = c1 - p0;
    e2 = c2 - p0;
    p = Cross(d, e2);
    return Dot(e1, p);
}

// Below it Intersect reports no hit.
constexpr float kNoHitDeterminant = 1e-5f;
// Coordinates from here on could overflow Intersect's products.
constexpr float kLargeCoordinate = 1e18f;
// The sub-grids (see BuildSubGrids): the thinnest determinant against the
// projected box that gets a bounded list, the growth of the box, the least
// triangles a cell is split for and the most sub-cells per axis.
constexpr double kSliver = 0.05;
constexpr float kMargin = 0.01f;
constexpr double kThinnest = kSliver / 500.0;
// Bounds the float errors of Intersect's coordinates per width of offset,
// over the fill (about 20 units of 2^-24, and a factor of 4 to spare).
constexpr double kCoordinateSlack = 5e-6;
constexpr std::size_t kSplitFrom = 8;
constexpr std::int32_t kMaxSplit = 64;
} // namespace

template <qnvRayDirection RayDirection>
typename qnvMeshRayIntersector<RayDirection>::Point qnvMeshRayIntersector<RayDirection>::Direction()
{
    switch (RayDirection)
    {
    case RAY_PLUS_X:
        return Point(1, 0, 0);
    case RAY_PLUS_Y:
        return Point(0, 1, 0);
    case RAY_PLUS_Z:
        return Point(0, 0, 1);
    default:
        return Point(0, 0, -1);
    }
}

template <qnvRayDirection RayDirection>
qnvMeshRayIntersector<RayDirection>::qnvMeshRayIntersector(const qnvTargetMeshMap& meshes) : m_meshes(meshes)
{
    std::size_t triangles = 0;
    for (const auto& entry : m_meshes)
    {
        const std::size_t count = entry.second != nullptr ? entry.second->GetNumberOfTriangles() : 0;
        detail::CheckTriangleReference(entry.first, count);
        if (entry.second == nullptr)
            continue;
        if (count > 0)
            m_byKey[static_cast<std::size_t>(entry.first)] =
                MeshArrays{entry.second->GetPoints().data(), entry.second->GetTriangles().data()};
        triangles += count;
        if (count > 0)
            m_box += entry.second->GetBoundingBox();
    }
    m_n = detail::GetNumberOfBoxes(triangles, GridFactor(RayDirection), GridCap(RayDirection));
    QNV_DEBUG_LINE(L"Number of boxes for meshray intersector :" << m_n);

    // Without triangles the one cell is empty and the grid's measures do not matter.
    if (m_box.IsInitialized())
    {
        m_originI = Coordinate(m_box.min, kAxisI);
        m_originJ = Coordinate(m_box.min, kAxisJ);
        const float n = static_cast<float>(m_n);
        m_cellI = (Coordinate(m_box.max, kAxisI) - m_originI) / n;
        m_cellJ = (Coordinate(m_box.max, kAxisJ) - m_originJ) / n;
    }

    const std::size_t cellCount = static_cast<std::size_t>(m_n) * static_cast<std::size_t>(m_n);
    m_cells.reserve(cellCount);
    for (std::size_t c = 0; c < cellCount; ++c)
        m_cells.emplace_back(new Cell);

    for (const auto& entry : m_meshes)
    {
        if (entry.second == nullptr)
            continue;
        const cadcam::qnTMesh<float>& mesh = *entry.second;
        const std::uint32_t keyBits = static_cast<std::uint32_t>(entry.first & 63) << kIndexBits;
        const std::size_t pointCount = mesh.GetNumberOfPoints();
        for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
        {
            float loI = 3e38f, hiI = -3e38f, loJ = 3e38f, hiJ = -3e38f;
            for (std::size_t c = 0; c < 3; ++c)
            {
                // The queries read corners unchecked: a corner naming no point is refused here.
                const std::uint32_t corner = mesh.GetTriangles()[t].indices[c];
                if (corner >= pointCount)
                    throw misc::qnException(
                        0, misc::MakeErrorMessage("Ardeval::qnvMeshRayIntersector::qnvMeshRayIntersector",
                                                  misc::qnstring(L"Triangle corner out of range!")));
                const Point& p = mesh.GetPoints()[corner];
                loI = std::min(loI, Coordinate(p, kAxisI));
                hiI = std::max(hiI, Coordinate(p, kAxisI));
                loJ = std::min(loJ, Coordinate(p, kAxisJ));
                hiJ = std::max(hiJ, Coordinate(p, kAxisJ));
            }
            std::int32_t i0, i1, j0, j1;
            CellRange((loI - m_originI) / m_cellI, (hiI - m_originI) / m_cellI, m_n, i0, i1);
            CellRange((loJ - m_originJ) / m_cellJ, (hiJ - m_originJ) / m_cellJ, m_n, j0, j1);
            const std::uint32_t reference = keyBits | static_cast<std::uint32_t>(t);
            for (std::int32_t j = j0; j < j1; ++j)
                for (std::int32_t i = i0; i < i1; ++i)
                    m_cells[static_cast<std::size_t>(i + j * m_n)]->push_back(reference);
        }
    }
    BuildSubGrids();
    QNV_DEBUG_LINE(L"qnvMeshRayIntersector<RayDirection >::qnvMeshRayIntersector done!");
}

template <qnvRayDirection RayDirection> qnvMeshRayIntersector<RayDirection>::~qnvMeshRayIntersector() = default;

// Why a sub-cell may leave a triangle out. Intersect's u and v are
// barycentric coordinates in the plane across the ray, from float products
// of the point's offset s and the edges. For a triangle whose projected box
// is wI x wJ and whose determinant is at least kSliver * wI * wJ, each
// computed coordinate is off by less than 1.5e-4 * (|sI| / wI + |sJ| / wJ).
// A point beyond the box by x times its width on either axis has a true
// coordinate below -x / 2, so Intersect refuses it once x exceeds 1.3e-3;
// the lists keep every triangle whose box grown by kMargin (8 times that)
// holds the point. The errors grow as the fill (determinant over wI * wJ)
// shrinks, so a thinner triangle's margin grows by kSliver / fill; below a
// fill of kThinnest, and where coordinates could overflow the products, a
// triangle is listed in the whole cell. A sub-cell also leaves out a
// triangle when over all of it (widened for the look-up's rounding) one of
// the three coordinates lies below minus its error bound. A determinant
// below kNoHitDeterminant never hits and is left out everywhere.
template <qnvRayDirection RayDirection> void qnvMeshRayIntersector<RayDirection>::BuildSubGrids()
{
    struct Entry
    {
        std::uint32_t reference;
        float loI, hiI, loJ, hiJ;
        bool everywhere;
        // The barycentric coordinates of corners 1 and 2 across the ray as
        // affine functions of (I, J) about corner 0, and how far below 0 a
        // coordinate may lie for Intersect still to report a hit.
        double p0I, p0J, uI, uJ, vI, vJ, below;
    };
    std::vector<Entry> entries;
    std::vector<std::uint32_t> counts, visits;
    std::vector<std::size_t> visitEnds;
    const std::size_t cellCount = m_cells.size();

    // The triangles that can be hit, ordered by their lower corner across the ray.
    std::array<std::vector<std::uint32_t>, 64> localIndex;
    m_prepared.clear();
    for (const auto& entry : m_meshes)
    {
        if (entry.second == nullptr)
            continue;
        const std::uint32_t keyBits = static_cast<std::uint32_t>(entry.first & 63) << kIndexBits;
        for (std::size_t t = 0; t < entry.second->GetNumberOfTriangles(); ++t)
        {
            Prepared triangle;
            triangle.reference = keyBits | static_cast<std::uint32_t>(t);
            Point p;
            const float det = Determinant(triangle.reference, triangle.e1, triangle.e2, p);
            if (std::fabs(det) < kNoHitDeterminant)
                continue;
            triangle.p0 = Corner(triangle.reference, 0);
            m_prepared.push_back(triangle);
        }
    }
    {
        const auto low = [this](const Prepared& t, int axis)
        {
            return std::min({Coordinate(Corner(t.reference, 0), axis), Coordinate(Corner(t.reference, 1), axis),
                             Coordinate(Corner(t.reference, 2), axis)});
        };
        std::vector<std::pair<std::pair<float, float>, std::uint32_t>> order;
        order.reserve(m_prepared.size());
        for (std::size_t k = 0; k < m_prepared.size(); ++k)
            order.push_back({{low(m_prepared[k], kAxisJ), low(m_prepared[k], kAxisI)}, static_cast<std::uint32_t>(k)});
        std::sort(order.begin(), order.end());
        std::vector<Prepared> sorted;
        sorted.reserve(order.size());
        for (const auto& o : order)
            sorted.push_back(m_prepared[o.second]);
        m_prepared.swap(sorted);
    }
    for (std::size_t k = 0; k < m_prepared.size(); ++k)
    {
        const std::uint32_t reference = m_prepared[k].reference;
        std::vector<std::uint32_t>& local = localIndex[reference >> kIndexBits];
        if (local.size() <= (reference & kIndexMask))
            local.resize((reference & kIndexMask) + 1, 0u);
        local[reference & kIndexMask] = static_cast<std::uint32_t>(k);
    }
    m_subGrids.assign(cellCount, SubGrid());
    m_subOffsets.assign(1, 0u);
    m_subReferences.clear();
    for (std::size_t c = 0; c < cellCount; ++c)
    {
        entries.clear();
        double sumI = 0.0, sumJ = 0.0;
        std::size_t bounded = 0;
        for (const std::uint32_t reference : *m_cells[c])
        {
            Point e1, e2, p;
            const float det = Determinant(reference, e1, e2, p);
            if (std::fabs(det) < kNoHitDeterminant)
                continue;
            Entry e{reference, 3e38f, -3e38f, 3e38f, -3e38f, false, 0, 0, 0, 0, 0, 0, 0};
            for (int k = 0; k < 3; ++k)
            {
                const Point& v = Corner(reference, k);
                if (!(std::fabs(v.x) < kLargeCoordinate && std::fabs(v.y) < kLargeCoordinate &&
                      std::fabs(v.z) < kLargeCoordinate))
                    e.everywhere = true;
                e.loI = std::min(e.loI, Coordinate(v, kAxisI));
                e.hiI = std::max(e.hiI, Coordinate(v, kAxisI));
                e.loJ = std::min(e.loJ, Coordinate(v, kAxisJ));
                e.hiJ = std::max(e.hiJ, Coordinate(v, kAxisJ));
            }
            const float wI = e.hiI - e.loI, wJ = e.hiJ - e.loJ;
            // Thinner triangles get wider margins, as their coordinates' errors grow.
            const double area = static_cast<double>(wI) * static_cast<double>(wJ);
            const double fill = area > 0.0 ? static_cast<double>(std::fabs(det)) / area : 0.0;
            if (!(fill >= kThinnest))
                e.everywhere = true;
            if (!e.everywhere)
            {
                const float margin = kMargin * static_cast<float>(std::max(1.0, kSliver / fill));
                // Rounded outwards, so that the grown box holds the exact one.
                e.loI = std::nextafter(e.loI - margin * wI, -3e38f);
                e.hiI = std::nextafter(e.hiI + margin * wI, 3e38f);
                e.loJ = std::nextafter(e.loJ - margin * wJ, -3e38f);
                e.hiJ = std::nextafter(e.hiJ + margin * wJ, 3e38f);
                // Inside the grown box the offsets from corner 0 are at most
                // (1 + 2 margin) widths, which bounds the float errors of u
                // and v (a few units of 2^-24 per width, over the fill).
                const double aI = static_cast<double>(Coordinate(Corner(reference, 1), kAxisI)) -
                                  static_cast<double>(Coordinate(Corner(reference, 0), kAxisI));
                const double aJ = static_cast<double>(Coordinate(Corner(reference, 1), kAxisJ)) -
                                  static_cast<double>(Coordinate(Corner(reference, 0), kAxisJ));
                const double bI = static_cast<double>(Coordinate(Corner(reference, 2), kAxisI)) -
                                  static_cast<double>(Coordinate(Corner(reference, 0), kAxisI));
                const double bJ = static_cast<double>(Coordinate(Corner(reference, 2), kAxisJ)) -
                                  static_cast<double>(Coordinate(Corner(reference, 0), kAxisJ));
                const double cross = aI * bJ - aJ * bI;
                if (cross != 0.0)
                {
                    e.p0I = static_cast<double>(Coordinate(Corner(reference, 0), kAxisI));
                    e.p0J = static_cast<double>(Coordinate(Corner(reference, 0), kAxisJ));
                    e.uI = bJ / cross;
                    e.uJ = -bI / cross;
                    e.vI = -aJ / cross;
                    e.vJ = aI / cross;
                    e.below = 1e-6 + kCoordinateSlack * (4.0 + 2.0 * static_cast<double>(margin)) / fill;
                }
                else
                    e.below = 3e38;
                sumI += std::min(static_cast<double>(wI), static_cast<double>(m_cellI));
                sumJ += std::min(static_cast<double>(wJ), static_cast<double>(m_cellJ));
                ++bounded;
            }
            entries.push_back(e);
        }

        SubGrid& g = m_subGrids[c];
        const std::int32_t ci = static_cast<std::int32_t>(c % static_cast<std::size_t>(m_n));
        const std::int32_t cj = static_cast<std::int32_t>(c / static_cast<std::size_t>(m_n));
        g.originI = m_originI + static_cast<float>(ci) * m_cellI;
        g.originJ = m_originJ + static_cast<float>(cj) * m_cellJ;
        // Sub-cells about a quarter as wide as the triangles, at most eight per triangle.
        const auto split = [bounded](double cell, double sum)
        {
            if (!(cell > 0.0) || bounded == 0)
                return 1;
            const double mean = std::max(sum / static_cast<double>(bounded), cell / kMaxSplit);
            return std::max(1, std::min(kMaxSplit, static_cast<std::int32_t>(4.0 * cell / mean)));
        };
        if (entries.size() >= kSplitFrom)
        {
            g.countI = split(static_cast<double>(m_cellI), sumI);
            g.countJ = split(static_cast<double>(m_cellJ), sumJ);
            while (static_cast<std::size_t>(g.countI) * static_cast<std::size_t>(g.countJ) > 8 * entries.size())
                (g.countI >= g.countJ ? g.countI : g.countJ) /= 2;
        }
        g.sizeI = m_cellI / static_cast<float>(g.countI);
        g.sizeJ = m_cellJ / static_cast<float>(g.countJ);
        g.first = static_cast<std::uint32_t>(m_subOffsets.size() - 1);

        // Counted, then filled in cell order.
        const std::size_t subCount = static_cast<std::size_t>(g.countI) * static_cast<std::size_t>(g.countJ);
        counts.assign(subCount + 1, 0u);
        const std::int32_t lastCell = m_n - 1;
        // A sub-cell whose points all lie beyond one of the triangle's grown
        // edges cannot see it hit. The sub-cell is widened for the rounding
        // of the look-up and, on the grid's border, to the grown box, where
        // clamped points come from; points outside the grown box miss anyway.
        const double slackI = 0.25 * static_cast<double>(g.sizeI) +
                              1e-6 * (std::fabs(static_cast<double>(g.originI)) + static_cast<double>(m_cellI));
        const double slackJ = 0.25 * static_cast<double>(g.sizeJ) +
                              1e-6 * (std::fabs(static_cast<double>(g.originJ)) + static_cast<double>(m_cellJ));
        const auto mayHit = [&g, ci, cj, lastCell, slackI, slackJ](const Entry& e, std::int32_t i, std::int32_t j)
        {
            double loI = static_cast<double>(g.originI) + i * static_cast<double>(g.sizeI) - slackI;
            double hiI = static_cast<double>(g.originI) + (i + 1) * static_cast<double>(g.sizeI) + slackI;
            double loJ = static_cast<double>(g.originJ) + j * static_cast<double>(g.sizeJ) - slackJ;
            double hiJ = static_cast<double>(g.originJ) + (j + 1) * static_cast<double>(g.sizeJ) + slackJ;
            if (i == 0 && ci == 0)
                loI = -3e38;
            if (i == g.countI - 1 && ci == lastCell)
                hiI = 3e38;
            if (j == 0 && cj == 0)
                loJ = -3e38;
            if (j == g.countJ - 1 && cj == lastCell)
                hiJ = 3e38;
            loI = std::max(loI, static_cast<double>(e.loI));
            hiI = std::min(hiI, static_cast<double>(e.hiI));
            loJ = std::max(loJ, static_cast<double>(e.loJ));
            hiJ = std::min(hiJ, static_cast<double>(e.hiJ));
            // The largest value of an affine function over the rectangle.
            const double cI = 0.5 * (loI + hiI) - e.p0I, cJ = 0.5 * (loJ + hiJ) - e.p0J;
            const double hI = 0.5 * (hiI - loI), hJ = 0.5 * (hiJ - loJ);
            const double u = e.uI * cI + e.uJ * cJ, du = std::fabs(e.uI) * hI + std::fabs(e.uJ) * hJ;
            const double v = e.vI * cI + e.vJ * cJ, dv = std::fabs(e.vI) * hI + std::fabs(e.vJ) * hJ;
            const double w = 1.0 - u - v, dw = std::fabs(e.uI + e.vI) * hI + std::fabs(e.uJ + e.vJ) * hJ;
            return u + du >= -e.below && v + dv >= -e.below && w + dw >= -e.below;
        };
        const auto forEachSubCell = [&g, &mayHit](const Entry& e, auto&& f)
        {
            std::int32_t i0 = 0, i1 = g.countI - 1, j0 = 0, j1 = g.countJ - 1;
            if (!e.everywhere)
            {
                i0 = ClampedCell((e.loI - g.originI) / g.sizeI, g.countI);
                i1 = ClampedCell((e.hiI - g.originI) / g.sizeI, g.countI);
                j0 = ClampedCell((e.loJ - g.originJ) / g.sizeJ, g.countJ);
                j1 = ClampedCell((e.hiJ - g.originJ) / g.sizeJ, g.countJ);
            }
            for (std::int32_t j = j0; j <= j1; ++j)
                for (std::int32_t i = i0; i <= i1; ++i)
                    if (e.everywhere || mayHit(e, i, j))
                        f(static_cast<std::size_t>(i + j * g.countI));
        };
        // Each entry's sub-cells, found once for the count and the fill.
        visits.clear();
        visitEnds.clear();
        for (const Entry& e : entries)
        {
            forEachSubCell(e,
                           [&counts, &visits](std::size_t s)
                           {
                               ++counts[s + 1];
                               visits.push_back(static_cast<std::uint32_t>(s));
                           });
            visitEnds.push_back(visits.size());
        }
        const std::uint32_t base = static_cast<std::uint32_t>(m_subReferences.size());
        for (std::size_t s = 0; s < subCount; ++s)
        {
            counts[s + 1] += counts[s];
            m_subOffsets.push_back(base + counts[s + 1]);
        }
        m_subReferences.resize(base + counts[subCount]);
        std::size_t visit = 0;
        for (std::size_t k = 0; k < entries.size(); ++k)
        {
            const std::uint32_t reference = entries[k].reference;
            const std::uint32_t local = localIndex[reference >> kIndexBits][reference & kIndexMask];
            for (; visit < visitEnds[k]; ++visit)
                m_subReferences[base + counts[visits[visit]]++] = local;
        }
    }
}

template <qnvRayDirection RayDirection>
void qnvMeshRayIntersector<RayDirection>::GetCandidates(const Point& point, const std::uint32_t*& begin,
                                                        const std::uint32_t*& end, bool& prepared) const
{
    const std::int32_t index = GetCellIndex(point);
    prepared = false;
    if (!(std::fabs(point.x) < kLargeCoordinate && std::fabs(point.y) < kLargeCoordinate &&
          std::fabs(point.z) < kLargeCoordinate))
    {
        // Products could overflow: every triangle of the cell.
        const Cell& cell = GetCell(index);
        begin = cell.data();
        end = begin + cell.size();
        return;
    }
    const SubGrid& g = m_subGrids[static_cast<std::size_t>(index)];
    const std::int32_t i = ClampedCell((Coordinate(point, kAxisI) - g.originI) / g.sizeI, g.countI);
    const std::int32_t j = ClampedCell((Coordinate(point, kAxisJ) - g.originJ) / g.sizeJ, g.countJ);
    const std::size_t s = static_cast<std::size_t>(g.first) + static_cast<std::size_t>(i + j * g.countI);
    begin = m_subReferences.data() + m_subOffsets[s];
    end = m_subReferences.data() + m_subOffsets[s + 1];
    prepared = true;
}

template <qnvRayDirection RayDirection>
std::int32_t qnvMeshRayIntersector<RayDirection>::GetCellIndex(const Point& point) const
{
    const std::int32_t i = ClampedCell((Coordinate(point, kAxisI) - m_originI) / m_cellI, m_n);
    const std::int32_t j = ClampedCell((Coordinate(point, kAxisJ) - m_originJ) / m_cellJ, m_n);
    return i + j * m_n;
}

template <qnvRayDirection RayDirection>
const typename qnvMeshRayIntersector<RayDirection>::Point&
qnvMeshRayIntersector<RayDirection>::Corner(std::uint32_t reference, int corner) const
{
    const MeshArrays& mesh = m_byKey[reference >> kIndexBits];
    return mesh.points[mesh.triangles[reference & kIndexMask].indices[corner]];
}

template <qnvRayDirection RayDirection>
float qnvMeshRayIntersector<RayDirection>::Determinant(std::uint32_t reference, Point& e1, Point& e2, Point& p) const
{
    return EdgeDeterminant(Direction(), Corner(reference, 0), Corner(reference, 1), Corner(reference, 2), e1, e2, p);
}

template <qnvRayDirection RayDirection>
bool qnvMeshRayIntersector<RayDirection>::Intersect(const Point& origin, std::uint32_t reference, double& t) const
{
    Prepared triangle;
    triangle.p0 = Corner(reference, 0);
    triangle.e1 = Corner(reference, 1) - triangle.p0;
    triangle.e2 = Corner(reference, 2) - triangle.p0;
    triangle.reference = reference;
    return Intersect(origin, triangle, t);
}

template <qnvRayDirection RayDirection>
bool qnvMeshRayIntersector<RayDirection>::Intersect(const Point& origin, const Prepared& triangle, double& t) const
{
    // The edges are EdgeDeterminant's, the rest as it computes them.
    const Point d = Direction();
    const Point& p0 = triangle.p0;
    const Point& e1 = triangle.e1;
    const Point& e2 = triangle.e2;
    const Point p = Cross(d, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < kNoHitDeterminant)
        return false;
    const Point s = origin - p0;
    // Clear misses are refused before the divisions: beyond twice the
    // tolerance the rounded quotient lies beyond it too.
    const double scale = std::fabs(static_cast<double>(det));
    const double sign = det < 0.0f ? -1.0 : 1.0;
    const double nu = sign * static_cast<double>(Dot(s, p));
    if (nu < -2e-6 * scale || nu > (1.0 + 2e-6) * scale)
        return false;
    const double u = static_cast<double>(Dot(s, p)) / static_cast<double>(det);
    if (u < -1e-6 || u > 1.0 + 1e-6)
        return false;
    const Point q = Cross(s, e1);
    const double nv = sign * static_cast<double>(Dot(d, q));
    if (nv < -2e-6 * scale)
        return false;
    const double v = static_cast<double>(Dot(d, q)) / static_cast<double>(det);
    if (v < -1e-6 || u + v > 1.0 + 1e-6)
        return false;
    t = static_cast<double>(Dot(e2, q)) / static_cast<double>(det);
    return true;
}

template <qnvRayDirection RayDirection>
bool qnvMeshRayIntersector<RayDirection>::GetRayHits(const Point& point, std::vector<double>& hits) const
{
    hits.clear();
    const std::uint32_t* begin = nullptr;
    const std::uint32_t* end = nullptr;
    bool prepared = false;
    GetCandidates(point, begin, end, prepared);
    for (const std::uint32_t* r = begin; r != end; ++r)
    {
        double t = 0.0;
        if (prepared ? Intersect(point, m_prepared[*r], t) : Intersect(point, *r, t))
            hits.push_back(t);
    }
    return !hits.empty();
}

template <qnvRayDirection RayDirection>
bool qnvMeshRayIntersector<RayDirection>::GetNearestHit(const Point& point, float& distance, Point& normal,
                                                        std::int32_t& meshKey) const
{
    bool found = false;
    std::uint32_t best = 0;
    const std::uint32_t* begin = nullptr;
    const std::uint32_t* end = nullptr;
    bool prepared = false;
    GetCandidates(point, begin, end, prepared);
    for (const std::uint32_t* r = begin; r != end; ++r)
    {
        double t = 0.0;
        if (prepared ? Intersect(point, m_prepared[*r], t) && t < static_cast<double>(distance)
                     : Intersect(point, *r, t) && t < static_cast<double>(distance))
        {
            distance = static_cast<float>(t);
            best = prepared ? m_prepared[*r].reference : *r;
            found = true;
        }
    }
    if (found)
    {
        const Point& p0 = Corner(best, 0);
        Point n = Cross(Corner(best, 1) - p0, Corner(best, 2) - p0);
        const float length = std::sqrt(Dot(n, n));
        if (length > 0.0f)
            n = Point(n.x / length, n.y / length, n.z / length);
        normal = n;
        meshKey = static_cast<std::int32_t>(best >> kIndexBits);
    }
    return found;
}

template class qnvMeshRayIntersector<RAY_PLUS_X>;
template class qnvMeshRayIntersector<RAY_PLUS_Y>;
template class qnvMeshRayIntersector<RAY_PLUS_Z>;
template class qnvMeshRayIntersector<RAY_MINUS_Z>;

qnvPointInMeshTester::qnvPointInMeshTester(const qnvTargetMeshMap& meshes)
    : m_x(new qnvMeshRayIntersector<RAY_PLUS_X>(meshes)), m_y(new qnvMeshRayIntersector<RAY_PLUS_Y>(meshes)),
      m_z(new qnvMeshRayIntersector<RAY_PLUS_Z>(meshes))
{
}

qnvPointInMeshTester::~qnvPointInMeshTester() = default;

namespace
{
// Odd crossings; hits closer than the tolerance are one crossing (a shared
// edge or vertex), and hits at or behind the point do not count.
bool OddCrossings(std::vector<double>& hits)
{
    if (hits.empty())
        return false;
    std::sort(hits.begin(), hits.end());
    std::int32_t count = hits[0] > 0.0 ? 1 : 0;
    const double tolerance = static_cast<double>(qnvPointInMeshTester::kTolerance);
    for (std::size_t k = 1; k < hits.size(); ++k)
        if (hits[k] > 0.0 && hits[k] - hits[k - 1] > tolerance)
            ++count;
    return (count & 1) != 0;
}

// One hit list per thread, reused by every query of that thread.
std::vector<double>& ThreadHits()
{
    thread_local std::vector<double> hits;
    return hits;
}
} // namespace

template <int Axis> bool qnvPointInMeshTester::IsInsideAlong(const Point& p) const
{
    std::vector<double>& hits = ThreadHits();
    if (Axis == 0)
        m_x->GetRayHits(p, hits);
    else if (Axis == 1)
        m_y->GetRayHits(p, hits);
    else
        m_z->GetRayHits(p, hits);
    return OddCrossings(hits);
}

bool qnvPointInMeshTester::IsInsideAlongX(const Point& p) const
{
    return IsInsideAlong<0>(p);
}
bool qnvPointInMeshTester::IsInsideAlongY(const Point& p) const
{
    return IsInsideAlong<1>(p);
}
bool qnvPointInMeshTester::IsInsideAlongZ(const Point& p) const
{
    return IsInsideAlong<2>(p);
}

template <int Axis> qnvPointInMeshTester::Point qnvPointInMeshTester::Shifted(const Point& p, float by)
{
    return Point(Axis == 0 ? p.x + by : p.x, Axis == 1 ? p.y + by : p.y, Axis == 2 ? p.z + by : p.z);
}

template <int Lead, int Confirm, int Fallback> bool qnvPointInMeshTester::IsInsidePrefer(const Point& p) const
{
    const bool a = IsInsideAlong<Lead>(p);
    bool d = IsInsideAlong<Confirm>(Shifted<Lead>(p, kTolerance));
    if (d != a)
        d = IsInsideAlong<Confirm>(Shifted<Lead>(p, -kTolerance));
    if (a == d)
        return a;
    const bool e = IsInsideAlong<Fallback>(p);
    if (IsInsideAlong<Fallback>(Shifted<Lead>(p, kTolerance)) == e)
        return e;
    return IsInsideAlong<Fallback>(Shifted<Lead>(p, -kTolerance));
}

bool qnvPointInMeshTester::IsInsidePreferX(const Point& p) const
{
    return IsInsidePrefer<0, 2, 1>(p);
}
bool qnvPointInMeshTester::IsInsidePreferY(const Point& p) const
{
    return IsInsidePrefer<1, 0, 2>(p);
}
bool qnvPointInMeshTester::IsInsidePreferZ(const Point& p) const
{
    return IsInsidePrefer<2, 1, 0>(p);
}
} // namespace Ardeval
