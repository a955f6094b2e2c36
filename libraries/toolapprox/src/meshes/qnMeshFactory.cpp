/*
 * Turns a ring of silhouettes, polylines with equal point counts placed around an axis, into a
 * triangle surface. Neighbouring silhouettes are joined segment by segment, and the last one is
 * joined to the first. The polylines are reduced to plain point lists, which are checked before
 * their end points are read; the triangles then go through a collector into the result mesh.
 */
#include "toolapprox/qnMeshFactory.h"

#include <mesh/qnTriangleCollector.h>

#include <misc/qnException.h>

namespace cadcam
{
namespace
{
constexpr double kMeshPrecision = 1e-12;

qnMeshFactory::Point AxisPoint(int axis, double coordinate)
{
    qnMeshFactory::Point p(0.0, 0.0, 0.0);
    p[static_cast<std::size_t>(axis)] = coordinate;
    return p;
}

bool FarApart(const qnMeshFactory::Point& a, const qnMeshFactory::Point& b)
{
    return (a - b).GetLength2() > kMeshPrecision * kMeshPrecision;
}
} // namespace

qnMeshFactory::MeshPointer qnMeshFactory::CreateSilhouetteMesh(measures::qnUnitsFactory::Units units,
                                                               const SilhouetteList& silhouettes,
                                                               bool reverse, int caps, int axis)
{
    std::vector<Silhouette> points;
    points.reserve(silhouettes.size());
    for (const misc::qnAutoPointer<qn3dPolyLine<double>>& silhouette : silhouettes)
        points.push_back(silhouette->GetPoints());
    return CreateSilhouetteMesh(units, points, reverse, caps, axis);
}

void qnMeshFactory::ValidateSilhouttes(const std::vector<Silhouette>& silhouettes)
{
    if (silhouettes.size() < 2)
        throw misc::qnException(
            0, misc::qnstring(L"qnMeshFactory::ValidateSilhouttes -> Profile list must contain "
                              L"at least two profiles!"));
    // Testing the first profile is enough: the loop below makes the others match its size, so none
    // can be empty. The count test above must come first, as front() needs an element.
    if (silhouettes.front().empty())
        throw misc::qnException(
            0, misc::qnstring(L"qnMeshFactory::ValidateSilhouttes -> Profiles must not be empty!"));
    for (const Silhouette& silhouette : silhouettes)
        if (silhouette.size() != silhouettes.front().size())
            throw misc::qnException(0,
                                    misc::qnstring(L"qnMeshFactory::ValidateSilhouttes -> All profiles must "
                                                   L"contain the same number of points!"));
}

void qnMeshFactory::AddOrientedTriangle(qnTriangleCollector<double>& collector, bool keepOrder,
                                        const Point& p, const Point& q, const Point& r)
{
    if (keepOrder)
        collector.AddTriangle(p, q, r);
    else
        collector.AddTriangle(p, r, q);
}

qnMeshFactory::MeshPointer qnMeshFactory::CreateSilhouetteMesh(measures::qnUnitsFactory::Units units,
                                                               const std::vector<Silhouette>& silhouettes,
                                                               bool reverse, int caps, int axis)
{
    MeshPointer result(new qnContainerMeshD(units, kMeshPrecision));
    qnTriangleCollector<double> collector(kMeshPrecision);
    ValidateSilhouttes(silhouettes);

    const std::size_t a = static_cast<std::size_t>(axis);
    const Silhouette& first = silhouettes.front();
    // The heights of the first silhouette stand for all of them, so the cap centres fit only if
    // the silhouettes share their end heights.
    const double startHeight = first.front()[a];
    const double endHeight = first.back()[a];
    const Point startCentre = AxisPoint(axis, startHeight);
    const Point endCentre = AxisPoint(axis, endHeight);
    // A profile from 0 up to 50 with reverse off gives false, so two corners of each triangle are
    // swapped; running it downward or setting reverse flips this, and doing both restores it.
    const bool keepOrder = (startHeight > endHeight) != reverse;
    const bool capStart = (caps & 1) != 0;
    const bool capEnd = (caps & 2) != 0;

    const std::size_t count = silhouettes.size();
    const std::size_t m = first.size() - 1;
    // Per silhouette, m segments of two triangles plus one triangle for either cap: 8 silhouettes
    // of 4 points need up to 8 * (2 * 3 + 2) = 64.
    collector.triangles->reserve(count * (2 * m + 2));
    collector.points->reserve(3 * count * (2 * m + 2));
    for (std::size_t i = 0; i < count; ++i)
    {
        const Silhouette& s = silhouettes[i];
        const Silhouette& t = silhouettes[(i + 1) % count];
        if (capStart)
            AddOrientedTriangle(collector, keepOrder, startCentre, s[0], t[0]);
        // A one-point silhouette has no segment to join.
        if (m == 0)
            continue;
        for (std::size_t j = 0; j + 1 < m; ++j)
        {
            AddOrientedTriangle(collector, keepOrder, s[j], s[j + 1], t[j]);
            AddOrientedTriangle(collector, keepOrder, t[j], s[j + 1], t[j + 1]);
        }
        // The last segment is kept out of the loop because its end may lie on the axis. There s[m]
        // and t[m] coincide, so one triangle fills the segment, and the second one and the end cap
        // would have no area.
        AddOrientedTriangle(collector, keepOrder, s[m - 1], s[m], t[m - 1]);
        if (FarApart(s[m], t[m]))
        {
            AddOrientedTriangle(collector, keepOrder, t[m - 1], s[m], t[m]);
            // Here t comes before s, the reverse of the start cap, so that the two caps face
            // opposite ways.
            if (capEnd)
                AddOrientedTriangle(collector, keepOrder, endCentre, t[m], s[m]);
        }
    }
    result->SetFromCollector(collector);
    return result;
}
} // namespace cadcam
