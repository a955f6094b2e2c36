/*
 * Finds the intervals in which a line parallel to one axis runs inside a triangle mesh. The
 * constructor copies the triangles into local coordinates whose third axis is the line's
 * direction. Intersect then collects the crossings at (x, y), WindingIntervals turns them into
 * spans in double precision, and Emit merges these into float intervals. Last, Intersect looks the
 * interval ends up among the crossings again to give them the normals of the surfaces hit.
 */
#include <qnArdevalCore/meshcut/qnvNailLineFill.h>


#include <mesh/qnTMesh.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Ardeval
{
namespace
{
using detail::qnvLocalTriangle;

qnvLocalTriangle MakeTriangle(const cadcam::qnTPoint3d<float> (&c)[3], int d, double offset)
{
    qnvLocalTriangle t;
    for (int k = 0; k < 3; ++k)
    {
        // The cyclic order keeps the handedness, so the cross product below points to the same
        // side as the corner order of the mesh.
        const double w[3] = {c[k].x, c[k].y, c[k].z};
        t.p[k][0] = w[(d + 1) % 3];
        t.p[k][1] = w[(d + 2) % 3];
        t.p[k][2] = w[d];
    }
    const double a[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
    const double b[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
    double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; ++k)
        t.normal[k] = l > 0.0 ? n[k] / l : 0.0;
    t.offset = offset;
    for (int a2 = 0; a2 < 2; ++a2)
    {
        // The box in the line's cross plane lets LineHit discard most misses cheaply; the offset
        // widens it on both sides.
        t.lo[a2] = std::min({t.p[0][a2], t.p[1][a2], t.p[2][a2]}) - offset;
        t.hi[a2] = std::max({t.p[0][a2], t.p[1][a2], t.p[2][a2]}) + offset;
    }
    return t;
}

using Hit = detail::qnvLineHit;

qnvVertexData DataWithNormal(double nx, double ny, double nz)
{
    qnvVertexData data;
    data.normal[0] = static_cast<float>(nx);
    data.normal[1] = static_cast<float>(ny);
    data.normal[2] = static_cast<float>(nz);
    return data;
}

// Where the line meets the triangle's interior or edges; false when it misses or runs in its plane.
bool LineHit(const qnvLocalTriangle& t, double x, double y, double& w)
{
    if (x < t.lo[0] || x > t.hi[0] || y < t.lo[1] || y > t.hi[1] || t.normal[2] == 0.0)
        return false;
    const double(&p)[3][3] = t.p;
    const double d = (p[1][1] - p[2][1]) * (p[0][0] - p[2][0]) + (p[2][0] - p[1][0]) * (p[0][1] - p[2][1]);
    if (d == 0.0)
        return false;
    const double l0 = ((p[1][1] - p[2][1]) * (x - p[2][0]) + (p[2][0] - p[1][0]) * (y - p[2][1])) / d;
    const double l1 = ((p[2][1] - p[0][1]) * (x - p[2][0]) + (p[0][0] - p[2][0]) * (y - p[2][1])) / d;
    const double l2 = 1.0 - l0 - l1;
    // The slight tolerance keeps a line on a shared edge from slipping between both triangles;
    // WindingIntervals removes the double hit that may follow.
    const double eps = -1e-12;
    if (l0 < eps || l1 < eps || l2 < eps)
        return false;
    w = l0 * p[0][2] + l1 * p[1][2] + l2 * p[2][2];
    return true;
}

// Intervals of positive winding from the crossings of a closed soup.
void WindingIntervals(std::vector<Hit>& hits, std::vector<Hit>& unique,
                      std::vector<std::pair<double, double>>& spans)
{
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.w < b.w; });
    // Crossings on a shared edge are met twice; keep one per sign and height.
    unique.clear();
    for (const Hit& h : hits)
    {
        const bool seen =
            std::any_of(unique.begin(), unique.end(),
                        [&](const Hit& u) {
                            // The tolerance grows with the height, about 1e-7 at 99. An entry and
                            // an exit at one height are both kept, as their signs differ.
                            return u.sign == h.sign && std::fabs(u.w - h.w) <= 1e-9 * (1.0 + std::fabs(h.w));
                        });
        if (!seen)
            unique.push_back(h);
    }
    int winding = 0;
    double start = 0.0;
    for (const Hit& h : unique)
    {
        const int before = winding;
        // An entry faces down the nail (normal w < 0).
        winding += h.sign < 0 ? 1 : -1;
        // A span opens when the winding turns positive and closes when it falls back to zero or
        // below, so nested shells give one span. A span of no length is dropped, and one that
        // never closes is not reported.
        if (before <= 0 && winding > 0)
            start = h.w;
        else if (before > 0 && winding <= 0 && h.w > start)
            spans.emplace_back(start, h.w);
    }
}

void Emit(std::vector<std::pair<double, double>>& spans, std::vector<qnvLineInterval>& out)
{
    std::sort(spans.begin(), spans.end());
    for (const std::pair<double, double>& s : spans)
    {
        // Compared with the exit already rounded to float, so rounding cannot make an interval
        // start below the end of the one before. Touching spans join here: 1 to 3 and 3 to 5 give
        // 1 to 5.
        if (!out.empty() && s.first <= double(out.back().exit))
        {
            out.back().exit = std::max(out.back().exit, static_cast<float>(s.second));
            continue;
        }
        // The normals along the line are placeholders until Intersect replaces them.
        out.push_back({static_cast<float>(s.first), static_cast<float>(s.second),
                       DataWithNormal(0.0, 0.0, -1.0), DataWithNormal(0.0, 0.0, 1.0)});
    }
}
} // namespace

// Corners are copied by value, so the mesh is needed only during construction.
qnvMeshLineFill::qnvMeshLineFill(const cadcam::qnTMesh<float>& mesh, int direction, bool)
{
    const auto& points = mesh.GetPoints();
    for (const auto& triangle : mesh.GetTriangles())
    {
        const cadcam::qnTPoint3d<float> c[3] = {points[triangle.indices[0]], points[triangle.indices[1]],
                                                points[triangle.indices[2]]};
        m_triangles.push_back(MakeTriangle(c, direction, 0.0));
    }
}

void qnvMeshLineFill::Intersect(float x, float y, std::vector<qnvLineInterval>& out) const
{
    out.clear();
    std::vector<Hit>& hits = m_scratch.hits;
    std::vector<std::pair<double, double>>& spans = m_scratch.spans;
    hits.clear();
    spans.clear();
    for (const qnvLocalTriangle& t : m_triangles)
    {
        double w;
        if (LineHit(t, x, y, w))
            hits.push_back({w, t.normal[2] < 0.0 ? -1 : 1, &t});
    }
    WindingIntervals(hits, m_scratch.unique, spans);
    Emit(spans, out);
    // The surfaces' own normals at the ends.
    for (qnvLineInterval& v : out)
    {
        for (const Hit& h : hits)
        {
            // Exact comparison works because both ends were cast to float from the height of one
            // of these hits. Where several hits share that height and sign, the last in the sorted
            // order supplies the normal.
            if (static_cast<float>(h.w) == v.entry && h.sign < 0)
                v.entryData =
                    DataWithNormal(h.triangle->normal[0], h.triangle->normal[1], h.triangle->normal[2]);
            if (static_cast<float>(h.w) == v.exit && h.sign > 0)
                v.exitData =
                    DataWithNormal(h.triangle->normal[0], h.triangle->normal[1], h.triangle->normal[2]);
        }
    }
}

} // namespace Ardeval
