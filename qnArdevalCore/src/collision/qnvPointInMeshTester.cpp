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
// holds the point. Thinner triangles and coordinates that could overflow the
// products are listed in the whole cell; a determinant below
// kNoHitDeterminant never hits and is left out everywhere.
template <qnvRayDirection RayDirection> void qnvMeshRayIntersector<RayDirection>::BuildSubGrids()
{
    struct Entry
    {
        std::uint32_t reference;
        float loI, hiI, loJ, hiJ;
        bool everywhere;
    };
    std::vector<Entry> entries;
    std::vector<std::uint32_t> counts;
    const std::size_t cellCount = m_cells.size();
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
            Entry e{reference, 3e38f, -3e38f, 3e38f, -3e38f, false};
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
            if (static_cast<double>(std::fabs(det)) < kSliver * static_cast<double>(wI) * static_cast<double>(wJ))
                e.everywhere = true;
            if (!e.everywhere)
            {
                // Rounded outwards, so that the grown box holds the exact one.
                e.loI = std::nextafter(e.loI - kMargin * wI, -3e38f);
                e.hiI = std::nextafter(e.hiI + kMargin * wI, 3e38f);
                e.loJ = std::nextafter(e.loJ - kMargin * wJ, -3e38f);
                e.hiJ = std::nextafter(e.hiJ + kMargin * wJ, 3e38f);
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
        // Sub-cells about as wide as the triangles, and not many more of them than triangles.
        const auto split = [bounded](double cell, double sum)
        {
            if (!(cell > 0.0) || bounded == 0)
                return 1;
            const double mean = std::max(sum / static_cast<double>(bounded), cell / kMaxSplit);
            return std::max(1, std::min(kMaxSplit, static_cast<std::int32_t>(cell / mean)));
        };
        if (entries.size() >= kSplitFrom)
        {
            g.countI = split(static_cast<double>(m_cellI), sumI);
            g.countJ = split(static_cast<double>(m_cellJ), sumJ);
            while (static_cast<std::size_t>(g.countI) * static_cast<std::size_t>(g.countJ) > 2 * entries.size())
                (g.countI >= g.countJ ? g.countI : g.countJ) /= 2;
        }
        g.sizeI = m_cellI / static_cast<float>(g.countI);
        g.sizeJ = m_cellJ / static_cast<float>(g.countJ);
        g.first = static_cast<std::uint32_t>(m_subOffsets.size() - 1);

        // Counted, then filled in cell order.
        const std::size_t subCount = static_cast<std::size_t>(g.countI) * static_cast<std::size_t>(g.countJ);
        counts.assign(subCount + 1, 0u);
        const auto forEachSubCell = [&g](const Entry& e, auto&& f)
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
                    f(static_cast<std::size_t>(i + j * g.countI));
        };
        for (const Entry& e : entries)
            forEachSubCell(e, [&counts](std::size_t s) { ++counts[s + 1]; });
        const std::uint32_t base = static_cast<std::uint32_t>(m_subReferences.size());
        for (std::size_t s = 0; s < subCount; ++s)
        {
            counts[s + 1] += counts[s];
            m_subOffsets.push_back(base + counts[s + 1]);
        }
        m_subReferences.resize(base + counts[subCount]);
        for (const Entry& e : entries)
            forEachSubCell(e, [&](std::size_t s) { m_subReferences[base + counts[s]++] = e.reference; });
    }
}

template <qnvRayDirection RayDirection>
void qnvMeshRayIntersector<RayDirection>::GetCandidates(const Point& point, const std::uint32_t*& begin,
                                                        const std::uint32_t*& end) const
{
    const std::int32_t index = GetCellIndex(point);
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
    const Point d = Direction();
    const Point& p0 = Corner(reference, 0);
    Point e1, e2, p;
    const float det = EdgeDeterminant(d, p0, Corner(reference, 1), Corner(reference, 2), e1, e2, p);
    if (std::fabs(det) < kNoHitDeterminant)
        return false;
    const Point s = origin - p0;
    const double u = static_cast<double>(Dot(s, p)) / static_cast<double>(det);
    if (u < -1e-6 || u > 1.0 + 1e-6)
        return false;
    const Point q = Cross(s, e1);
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
    GetCandidates(point, begin, end);
    for (const std::uint32_t* r = begin; r != end; ++r)
    {
        double t = 0.0;
        if (Intersect(point, *r, t))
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
    GetCandidates(point, begin, end);
    for (const std::uint32_t* r = begin; r != end; ++r)
    {
        double t = 0.0;
        if (Intersect(point, *r, t) && t < static_cast<double>(distance))
        {
            distance = static_cast<float>(t);
            best = *r;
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
