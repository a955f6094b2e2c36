#pragma once
// The earlier edge-collapse decimator, kept beside the mesh tests as the
// yardstick of the library's quadric decimator. One pass over the vertices:
// each interior vertex is collapsed onto the neighbour of least distance
// error, or kept. A collapse must keep every moved triangle's orientation,
// stay within the tolerance of the removed vertex, keep sharp and flat fans
// as they were and keep the error accumulated around the vertex below the
// tolerance. Border vertices and vertices of at most two faces stay.
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <meshtools/qnvOpenMeshTypes.h>
#include <misc/qnFloatException.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

namespace Ardeval
{
class qnvMeshDecimatorOld
{
public:
    using Mesh = qnvOpenMesh;
    using Point = OpenMesh::Vec3f;

    // The mesh needs vertex, edge and face status (the engine's mesh has them).
    qnvMeshDecimatorOld(Mesh& mesh, float tolerance) : tolerance(tolerance), mesh(&mesh) {}

    // Decimates in place; the garbage collection at the end renumbers
    // vertices, edges and faces.
    void CollapseEdges()
    {
        if (ShowMessages())
            DebugLine(57, L"qnvMeshDecimatorOld::CollapseEdges() - Begin.");
        ::qnFloatExceptionGuard floatGuard(false);
        Mesh& m = *mesh;
        OpenMesh::VPropHandleT<float> accumulatedError;
        m.add_property(accumulatedError);
        for (const auto v : m.vertices())
            m.property(accumulatedError, v) = 0.0f;
        if (!m.has_vertex_normals())
            m.request_vertex_normals();

        std::int32_t collapsed = 0;
        std::vector<Record> fan;
        std::vector<Record> moved;
        std::vector<Record> bestMoved;
        for (std::size_t index = 0; index < m.n_vertices(); ++index)
        {
            const OpenMesh::VertexHandle v(static_cast<int>(index));
            if (m.status(v).deleted() || !m.halfedge_handle(v).is_valid() || TouchesBorder(v))
                continue;
            BuildFan(v, fan);
            float bestError = 3e38f;
            OpenMesh::HalfedgeHandle best;
            const OpenMesh::HalfedgeHandle first = m.halfedge_handle(v);
            OpenMesh::HalfedgeHandle h = first;
            do
            {
                float e = 0.0f;
                if (Evaluate(h, fan, moved, accumulatedError, e) && e < bestError)
                {
                    bestError = e;
                    best = h;
                }
                h = m.next_halfedge_handle(m.opposite_halfedge_handle(h));
            } while (h != first);
            if (!best.is_valid())
                continue;
            ForEachOutgoing(v, [&](OpenMesh::HalfedgeHandle out)
                            { m.property(accumulatedError, m.to_vertex_handle(out)) += bestError; });
            m.collapse(best);
            ++collapsed;
        }
        largestAccumulatedError = 0.0f;
        for (const auto u : m.vertices())
            if (m.property(accumulatedError, u) > largestAccumulatedError)
                largestAccumulatedError = m.property(accumulatedError, u);
        m.garbage_collection(true, true, true);
        m.remove_property(accumulatedError);

        if (ShowMessages())
        {
            std::wostringstream text;
            text << L"qnvMeshDecimatorOld::CollpaseEdges() - Collapsed edges: " << collapsed;
            DebugLine(153, text.str().c_str());
            DebugLine(154, L"qnvMeshDecimatorOld::CollapseEdges() - Finished.");
        }
    }

    // The largest accumulated error of the last run, for checks: the
    // property itself leaves the mesh with the run.
    float GetLargestAccumulatedError() const { return largestAccumulatedError; }

    float tolerance;
    Mesh* mesh;

private:
    float largestAccumulatedError = 0.0f;

    // A triangle's corners in its own order and its unit normal.
    struct Record
    {
        Point p[3];
        Point n;
    };

    static bool ShowMessages() { return qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value; }

    static void DebugLine(int line, const wchar_t* text)
    {
        std::wostringstream out;
        BeginLogLine(out, "qnvmeshdecimator_old", line) << text;
        LogLine(out);
    }

    // (b - a) x (c - a) with components of at most 1e-12 set to 0, then
    // made unit unless it is exactly zero.
    static Point UnitNormal(const Point& a, const Point& b, const Point& c)
    {
        Point n = (b - a) % (c - a);
        for (int k = 0; k < 3; ++k)
            if (std::fabs(n[k]) <= 1e-12f)
                n[k] = 0.0f;
        const float squared = n | n;
        if (squared != 0.0f)
            n /= std::sqrt(squared);
        return n;
    }

    static Record MakeRecord(const Point& p0, const Point& p1, const Point& p2)
    {
        Record r;
        r.p[0] = p0;
        r.p[1] = p1;
        r.p[2] = p2;
        r.n = UnitNormal(p0, p1, p2);
        return r;
    }

    static bool IsZero(const Point& n) { return n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f; }

    // Outgoing halfedges of v from its stored one, each next one the
    // successor of the previous one's opposite.
    template <typename F> void ForEachOutgoing(OpenMesh::VertexHandle v, F&& f) const
    {
        const OpenMesh::HalfedgeHandle first = mesh->halfedge_handle(v);
        if (!first.is_valid())
            return;
        OpenMesh::HalfedgeHandle h = first;
        do
        {
            f(h);
            h = mesh->next_halfedge_handle(mesh->opposite_halfedge_handle(h));
        } while (h != first);
    }

    bool TouchesBorder(OpenMesh::VertexHandle v) const
    {
        bool border = false;
        ForEachOutgoing(v,
                        [&](OpenMesh::HalfedgeHandle out)
                        {
                            const OpenMesh::FaceHandle f = mesh->face_handle(out);
                            if (!f.is_valid())
                                return;
                            for (const auto h : mesh->fh_range(f))
                                if (mesh->is_boundary(mesh->opposite_halfedge_handle(h)))
                                    border = true;
                        });
        return border;
    }

    void BuildFan(OpenMesh::VertexHandle v, std::vector<Record>& fan) const
    {
        fan.clear();
        ForEachOutgoing(v,
                        [&](OpenMesh::HalfedgeHandle out)
                        {
                            const OpenMesh::FaceHandle f = mesh->face_handle(out);
                            if (!f.is_valid())
                                return;
                            const OpenMesh::HalfedgeHandle h0 = mesh->halfedge_handle(f);
                            const OpenMesh::HalfedgeHandle h1 = mesh->next_halfedge_handle(h0);
                            const OpenMesh::HalfedgeHandle h2 = mesh->next_halfedge_handle(h1);
                            fan.push_back(MakeRecord(mesh->point(mesh->to_vertex_handle(h0)),
                                                     mesh->point(mesh->to_vertex_handle(h1)),
                                                     mesh->point(mesh->to_vertex_handle(h2))));
                        });
    }

    struct Features
    {
        bool sharp = false;
        bool flat = true;
        float smallest = 3e38f;
    };

    static Features Classify(const std::vector<Record>& records)
    {
        Features f;
        for (std::size_t i = 0; i < records.size(); ++i)
            for (std::size_t j = i + 1; j < records.size(); ++j)
            {
                const float dot = records[i].n | records[j].n;
                if (dot < 0.01f)
                    f.sharp = true;
                if (dot < 0.99f)
                {
                    f.flat = false;
                    if (dot < f.smallest)
                        f.smallest = dot;
                }
            }
        return f;
    }

    bool SameColour(OpenMesh::FaceHandle f, const Mesh::Color& colour) const
    {
        if (!f.is_valid())
            return true;
        for (const auto u : mesh->fv_range(f))
        {
            const Mesh::Color& c = mesh->color(u);
            if (c[0] != colour[0] || c[1] != colour[1] || c[2] != colour[2])
                return false;
        }
        return true;
    }

    // The collapse of h = v -> w: whether it is allowed and its error e.
    bool Evaluate(OpenMesh::HalfedgeHandle h, const std::vector<Record>& fan, std::vector<Record>& moved,
                  OpenMesh::VPropHandleT<float> accumulatedError, float& e) const
    {
        const Mesh& m = *mesh;
        if (fan.size() <= 2)
            return false;
        const OpenMesh::VertexHandle v = m.from_vertex_handle(h);
        const OpenMesh::VertexHandle w = m.to_vertex_handle(h);
        if (m.has_vertex_colors())
        {
            const OpenMesh::FaceHandle f = m.face_handle(h);
            const OpenMesh::FaceHandle g = m.face_handle(m.opposite_halfedge_handle(h));
            const OpenMesh::HalfedgeHandle fh =
                f.is_valid() ? m.halfedge_handle(f) : OpenMesh::HalfedgeHandle();
            if (fh.is_valid())
            {
                const Mesh::Color colour = m.color(m.to_vertex_handle(fh));
                if (!SameColour(f, colour) || !SameColour(g, colour))
                    return false;
            }
        }
        const Point pv = m.point(v);
        const Point pw = m.point(w);
        e = 0.0f;
        moved.clear();
        for (const Record& r : fan)
        {
            int onEdge = 0;
            int atV = -1;
            for (int k = 0; k < 3; ++k)
            {
                if (r.p[k] == pw || r.p[k] == pv)
                    ++onEdge;
                if (atV < 0 && r.p[k] == pv)
                    atV = k;
            }
            // The face holds v - w and goes with the collapse; one without a
            // corner at v (coincident vertices) has nothing to move.
            if (onEdge == 2 || atV < 0)
                continue;
            Point q[3] = {r.p[0], r.p[1], r.p[2]};
            q[atV] = pw;
            const Record after = MakeRecord(q[0], q[1], q[2]);
            moved.push_back(after);
            if (IsZero(r.n) || IsZero(after.n) || (r.n | after.n) < 0.6f)
                return false;
            const float d = std::fabs(after.n | (pv - after.p[0]));
            if (d > e)
                e = d;
            if (!(d < tolerance))
                return false;
        }
        if (fan.size() >= 4)
        {
            const Features before = Classify(fan);
            if (before.sharp || before.flat)
            {
                const Features after = Classify(moved);
                if (before.sharp != after.sharp || before.flat != after.flat ||
                    (before.sharp && after.smallest > before.smallest))
                    return false;
            }
        }
        if (e + m.property(accumulatedError, v) >= tolerance)
            return false;
        bool withinBudget = true;
        ForEachOutgoing(v,
                        [&](OpenMesh::HalfedgeHandle out)
                        {
                            if (e + m.property(accumulatedError, m.to_vertex_handle(out)) >= tolerance)
                                withinBudget = false;
                        });
        if (!withinBudget)
            return false;
        return mesh->is_collapse_ok(h);
    }
};
} // namespace Ardeval
