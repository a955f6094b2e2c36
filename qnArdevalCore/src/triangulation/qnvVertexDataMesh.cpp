#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <mesh/qnContainerMeshImpl.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Ardeval
{
qnvROAMMeshCollector::qnvROAMMeshCollector(float tolerance_)
    : triangles(new TriangleVector()), points(new PointVector()), tolerance(tolerance_)
{
}

namespace
{
bool SamePoint(const qnvVertexPoint& a, const qnvVertexPoint& b, float t)
{
    return std::fabs(a.point.x - b.point.x) <= t && std::fabs(a.point.y - b.point.y) <= t &&
           std::fabs(a.point.z - b.point.z) <= t && a.data.IsIdenticalTo(b.data);
}
} // namespace

void qnvROAMMeshCollector::AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2,
                                       const cadcam::qnTPoint3d<float>& normal)
{
    if (SamePoint(p0, p1, tolerance) || SamePoint(p1, p2, tolerance) || SamePoint(p2, p0, tolerance))
        return;
    for (const qnvVertexPoint* p : {&p0, &p1, &p2})
    {
        for (int k = 0; k < 3; ++k)
        {
            if (std::fabs(p->point[static_cast<std::size_t>(k)]) > 3e38f)
                throw misc::qnException(3514, misc::qnstring(L"Operation failed because meshes have infinity points"));
        }
    }
    const cadcam::qnTPoint3d<float> k = (p2.point - p1.point).Cross(p0.point - p1.point);
    // The square root of the smallest normal float.
    const float tiny = 1.0842022e-19f;
    if (std::fabs(k.x) < tiny && std::fabs(k.y) < tiny && std::fabs(k.z) < tiny)
        return;
    points->push_back(p0);
    points->push_back(p1);
    points->push_back(p2);
    const std::uint32_t count = static_cast<std::uint32_t>(points->size());
    triangles->emplace_back(count - 3, count - 2, count - 1, normal);
}

qnvVertexPoint MakeVertexPoint(const qnvSurfaceElement& element, float x, float y)
{
    return qnvVertexPoint(element.vertexData, cadcam::qnTPoint3d<float>(x, y, element.height));
}

void RebuildWithWelding(qnvTriangulator::Mesh& mesh, const qnvROAMMeshCollector& collector)
{
    mesh.SetFromPointCollector(collector, [](const qnvVertexPoint& point, const qnvVertexPoint& representative) {
        return point.data.IsIdenticalTo(representative.data);
    });
}

namespace
{
// Scratch of the grid weld, kept from mesh to mesh on each thread.
struct GridWeldScratch
{
    std::vector<std::uint32_t> column, row, count, order, buffer, group, digest;
    std::vector<float> height;
};

// Equal for vertex data IsIdenticalTo calls identical (its floats compared
// as values, so both zeros alike), so that unequal digests spare the
// comparison its reads of the points.
std::uint32_t IdentityDigest(const qnvVertexData& d)
{
    const auto bits = [](float value)
    {
        if (value == 0.0f)
            value = 0.0f;
        std::uint32_t b;
        std::memcpy(&b, &value, sizeof b);
        return b;
    };
    std::uint32_t h = 2166136261u;
    for (const std::uint32_t word :
         {bits(d.GetDeviationAsFloat()), bits(d.normal[0]), bits(d.normal[1]), bits(d.normal[2]),
          static_cast<std::uint32_t>(d.stamp), static_cast<std::uint32_t>(d.chunkId), std::uint32_t(d.flag0)})
        h = (h ^ word) * 16777619u;
    return h;
}

// The container mesh's weld of the collector's points where every x and y
// is a whole number (as the adaptive surfaces' grid units are) and the
// heights at one column and row lie apart: then the tolerant order is the
// exact one by column, row and height, which two counting passes and a
// stable insertion sort of each column and row's few points give, and
// groups never span two columns or rows. Fills points and triangles as the
// container mesh does; false, with nothing filled, where those conditions
// fail.
bool WeldOnWholeGrid(const qnvROAMMeshCollector& collector, qnvROAMMeshCollector::PointVector& points,
                     qnvROAMMeshCollector::TriangleVector& triangles)
{
    const qnvROAMMeshCollector::PointVector& source = *collector.points;
    const std::size_t n = source.size();
    const float tolerance = collector.tolerance;
    constexpr std::uint32_t kMaxSide = 1u << 20;
    if (n < 2 || n > 0xFFFFFFFFu || !(tolerance >= 0.0f && tolerance < 0.5f))
        return false;
    static thread_local GridWeldScratch scratch;
    GridWeldScratch& s = scratch;
    s.column.resize(n);
    s.row.resize(n);
    // The heights beside the keys, so that the sort reads no points.
    s.height.resize(n);
    s.digest.resize(n);
    std::uint32_t columns = 0, rows = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const cadcam::qnTPoint3d<float>& p = source[i].point;
        if (!(p.x >= 0.0f && p.x < float(kMaxSide) && p.y >= 0.0f && p.y < float(kMaxSide)) || !std::isfinite(p.z))
            return false;
        const std::uint32_t x = static_cast<std::uint32_t>(p.x), y = static_cast<std::uint32_t>(p.y);
        if (float(x) != p.x || float(y) != p.y)
            return false;
        s.column[i] = x;
        s.row[i] = y;
        s.height[i] = p.z;
        s.digest[i] = IdentityDigest(source[i].data);
        columns = std::max(columns, x + 1);
        rows = std::max(rows, y + 1);
    }
    s.order.resize(n);
    s.buffer.resize(n);
    const auto pass = [&](const std::vector<std::uint32_t>& digit, std::uint32_t buckets, const std::uint32_t* in,
                          std::uint32_t* out)
    {
        s.count.assign(std::size_t(buckets) + 1, 0u);
        for (std::size_t k = 0; k < n; ++k)
            ++s.count[digit[in != nullptr ? in[k] : k] + 1];
        for (std::size_t k = 1; k <= buckets; ++k)
            s.count[k] += s.count[k - 1];
        for (std::size_t k = 0; k < n; ++k)
        {
            const std::uint32_t item = in != nullptr ? in[k] : static_cast<std::uint32_t>(k);
            out[s.count[digit[item]]++] = item;
        }
    };
    pass(s.row, rows, nullptr, s.buffer.data());
    pass(s.column, columns, s.buffer.data(), s.order.data());

    std::uint32_t* order = s.order.data();
    const double limit = cadcam::detail::qnJoinLimit<float>::value;
    s.group.resize(n);
    std::uint32_t groups = 0;
    // Representatives go to the buffer, free again after the passes.
    std::uint32_t* representatives = s.buffer.data();
    for (std::size_t first = 0; first < n;)
    {
        const std::uint32_t x = s.column[order[first]], y = s.row[order[first]];
        std::size_t last = first + 1;
        while (last < n && s.column[order[last]] == x && s.row[order[last]] == y)
            ++last;
        const float* height = s.height.data();
        for (std::size_t k = first + 1; k < last; ++k)
        {
            const std::uint32_t item = order[k];
            const float z = height[item];
            std::size_t j = k;
            for (; j > first && z < height[order[j - 1]]; --j)
                order[j] = order[j - 1];
            order[j] = item;
        }
        std::uint32_t representative = order[first];
        representatives[groups] = representative;
        s.group[representative] = groups;
        for (std::size_t k = first + 1; k < last; ++k)
        {
            const float z = height[order[k]];
            const float step = z - height[order[k - 1]];
            if (step != 0.0f && !(step > tolerance))
                return false;
            const bool joins = std::fabs(static_cast<double>(z) - static_cast<double>(height[representative])) <= limit &&
                               s.digest[order[k]] == s.digest[representative] &&
                               source[order[k]].data.IsIdenticalTo(source[representative].data);
            if (!joins)
            {
                ++groups;
                representative = order[k];
                representatives[groups] = representative;
            }
            s.group[order[k]] = groups;
        }
        ++groups;
        first = last;
    }
    points.clear();
    points.reserve(groups);
    for (std::uint32_t g = 0; g < groups; ++g)
        points.push_back(source[representatives[g]]);
    triangles.assign(collector.triangles->begin(), collector.triangles->end());
    for (auto& t : triangles)
    {
        t.indices[0] = s.group[t.indices[0]];
        t.indices[1] = s.group[t.indices[1]];
        t.indices[2] = s.group[t.indices[2]];
    }
    return true;
}
} // namespace

misc::qnAutoPointer<qnvTriangulator::Mesh> CreateWeldedMesh(measures::qnUnitsFactory::Units units,
                                                           const qnvROAMMeshCollector& collector)
{
    misc::qnAutoPointer<qnvROAMMeshCollector::PointVector> points(new qnvROAMMeshCollector::PointVector());
    misc::qnAutoPointer<qnvROAMMeshCollector::TriangleVector> triangles(new qnvROAMMeshCollector::TriangleVector());
    if (WeldOnWholeGrid(collector, *points, *triangles))
        return misc::qnAutoPointer<qnvTriangulator::Mesh>(
            new qnvTriangulator::Mesh(points, triangles, units, collector.tolerance));
    misc::qnAutoPointer<qnvTriangulator::Mesh> mesh(
        new qnvTriangulator::Mesh(units, cadcam::qnMeshPrecision<float>::value));
    RebuildWithWelding(*mesh, collector);
    return mesh;
}
} // namespace Ardeval
