#include <qnArdevalCore/meshcut/qnvNailLineFill.h>

#include <qnArdevalCore/collision/qnTFractedMesh.h>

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
        t.lo[a2] = std::min({t.p[0][a2], t.p[1][a2], t.p[2][a2]}) - offset;
        t.hi[a2] = std::max({t.p[0][a2], t.p[1][a2], t.p[2][a2]}) + offset;
    }
    return t;
}

struct Hit
{
    double w;
    int sign;
    const qnvLocalTriangle* triangle;
};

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
    const double eps = -1e-12;
    if (l0 < eps || l1 < eps || l2 < eps)
        return false;
    w = l0 * p[0][2] + l1 * p[1][2] + l2 * p[2][2];
    return true;
}

// Intervals of positive winding from the crossings of a closed soup.
void WindingIntervals(std::vector<Hit>& hits, std::vector<std::pair<double, double>>& spans)
{
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.w < b.w; });
    // Crossings on a shared edge are met twice; keep one per sign and height.
    std::vector<Hit> unique;
    for (const Hit& h : hits)
    {
        const bool seen =
            std::any_of(unique.begin(), unique.end(),
                        [&](const Hit& u) {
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
        if (before <= 0 && winding > 0)
            start = h.w;
        else if (before > 0 && winding <= 0 && h.w > start)
            spans.emplace_back(start, h.w);
    }
}

double Dot(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The squared distance of q to the triangle (closest-point regions).
double Distance2(const qnvLocalTriangle& t, const double* q)
{
    const double* a = t.p[0];
    const double* b = t.p[1];
    const double* c = t.p[2];
    const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double ap[3] = {q[0] - a[0], q[1] - a[1], q[2] - a[2]};
    double r[3];
    const auto at = [&](double v, double w)
    {
        for (int k = 0; k < 3; ++k)
            r[k] = a[k] + ab[k] * v + ac[k] * w;
    };
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    const double bp[3] = {q[0] - b[0], q[1] - b[1], q[2] - b[2]};
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    const double cp[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    const double vc = d1 * d4 - d3 * d2, vb = d5 * d2 - d1 * d6, va = d3 * d6 - d5 * d4;
    if (d1 <= 0.0 && d2 <= 0.0)
        at(0.0, 0.0);
    else if (d3 >= 0.0 && d4 <= d3)
        at(1.0, 0.0);
    else if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
        at(d1 / (d1 - d3), 0.0);
    else if (d6 >= 0.0 && d5 <= d6)
        at(0.0, 1.0);
    else if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
        at(0.0, d2 / (d2 - d6));
    else if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
    {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        at(1.0 - w, w);
    }
    else
    {
        const double denominator = 1.0 / (va + vb + vc);
        at(vb * denominator, vc * denominator);
    }
    const double e[3] = {q[0] - r[0], q[1] - r[1], q[2] - r[2]};
    return Dot(e, e);
}

// Where the line runs within the triangle's offset: a convex set, so one span.
bool ShellSpan(const qnvLocalTriangle& t, double x, double y, double& lo, double& hi)
{
    if (t.offset <= 0.0 || x < t.lo[0] || x > t.hi[0] || y < t.lo[1] || y > t.hi[1])
        return false;
    const double r2 = t.offset * t.offset;
    double a = std::min({t.p[0][2], t.p[1][2], t.p[2][2]}) - t.offset;
    double b = std::max({t.p[0][2], t.p[1][2], t.p[2][2]}) + t.offset;
    const auto f = [&](double w)
    {
        const double q[3] = {x, y, w};
        return Distance2(t, q);
    };
    double l = a, h = b;
    for (int k = 0; k < 80; ++k)
    {
        const double m1 = l + (h - l) / 3.0, m2 = h - (h - l) / 3.0;
        if (f(m1) < f(m2))
            h = m2;
        else
            l = m1;
    }
    const double best = 0.5 * (l + h);
    if (f(best) > r2)
        return false;
    double inside = best, outside = a;
    for (int k = 0; k < 60; ++k)
    {
        const double m = 0.5 * (inside + outside);
        (f(m) <= r2 ? inside : outside) = m;
    }
    lo = inside;
    inside = best;
    outside = b;
    for (int k = 0; k < 60; ++k)
    {
        const double m = 0.5 * (inside + outside);
        (f(m) <= r2 ? inside : outside) = m;
    }
    hi = inside;
    return hi > lo;
}

void Emit(std::vector<std::pair<double, double>>& spans, std::vector<qnvLineInterval>& out)
{
    std::sort(spans.begin(), spans.end());
    for (const std::pair<double, double>& s : spans)
    {
        if (!out.empty() && s.first <= double(out.back().exit))
        {
            out.back().exit = std::max(out.back().exit, static_cast<float>(s.second));
            continue;
        }
        out.push_back({static_cast<float>(s.first), static_cast<float>(s.second),
                       DataWithNormal(0.0, 0.0, -1.0), DataWithNormal(0.0, 0.0, 1.0)});
    }
}
} // namespace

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
    std::vector<Hit> hits;
    for (const qnvLocalTriangle& t : m_triangles)
    {
        double w;
        if (LineHit(t, x, y, w))
            hits.push_back({w, t.normal[2] < 0.0 ? -1 : 1, &t});
    }
    std::vector<std::pair<double, double>> spans;
    WindingIntervals(hits, spans);
    Emit(spans, out);
    // The surfaces' own normals at the ends.
    for (qnvLineInterval& v : out)
    {
        for (const Hit& h : hits)
        {
            if (static_cast<float>(h.w) == v.entry && h.sign < 0)
                v.entryData =
                    DataWithNormal(h.triangle->normal[0], h.triangle->normal[1], h.triangle->normal[2]);
            if (static_cast<float>(h.w) == v.exit && h.sign > 0)
                v.exitData =
                    DataWithNormal(h.triangle->normal[0], h.triangle->normal[1], h.triangle->normal[2]);
        }
    }
}

qnvOffsetMeshLineFill::qnvOffsetMeshLineFill(const cadcam::qnTFractedMesh<float>& mesh, int direction)
{
    for (const auto& triangle : mesh.GetTriangles())
    {
        m_triangles.push_back(MakeTriangle(triangle.corners, direction, triangle.offset));
        const qnvLocalTriangle& t = m_triangles.back();
        for (int k = 0; k < 3; ++k)
        {
            const float o = static_cast<float>(t.offset);
            m_box.AddPoint(
                cadcam::qnTPoint3d<float>(float(t.p[k][0]) - o, float(t.p[k][1]) - o, float(t.p[k][2]) - o));
            m_box.AddPoint(
                cadcam::qnTPoint3d<float>(float(t.p[k][0]) + o, float(t.p[k][1]) + o, float(t.p[k][2]) + o));
        }
    }
}

void qnvOffsetMeshLineFill::Intersect(float x, float y, std::vector<qnvLineInterval>& out) const
{
    out.clear();
    std::vector<Hit> hits;
    std::vector<std::pair<double, double>> spans;
    for (const qnvLocalTriangle& t : m_triangles)
    {
        double w, lo, hi;
        if (LineHit(t, x, y, w))
            hits.push_back({w, t.normal[2] < 0.0 ? -1 : 1, &t});
        if (ShellSpan(t, x, y, lo, hi))
            spans.emplace_back(lo, hi);
    }
    WindingIntervals(hits, spans);
    Emit(spans, out);
}
} // namespace Ardeval
