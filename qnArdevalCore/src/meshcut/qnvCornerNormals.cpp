// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvCornerNormals.h>

#include <omp.h>

#include <algorithm>

namespace Ardeval
{
// Gives each corner of a face the normalized sum of those face normals around its vertex that are
// close enough to the face's own. The face normals have unit length, so threshold is the cosine of
// the largest angle smoothed over: at 0.5 a 30 degree bend (0.87) is blended and a 90 degree edge
// (0) stays sharp.
void UpdateCornerNormals(qnvOpenMesh& mesh, float threshold, int threads)
{
    // The normal storage has to exist before the threads start, and it stays requested afterwards
    // so that the results can be read.
    mesh.request_face_normals();
    mesh.request_halfedge_normals();
    mesh.update_face_normals();
    // A face writes only its own halfedges' normals and reads face normals.
    const auto corners = [&mesh, threshold](int i)
    {
        const qnvOpenMesh::FaceHandle f(i);
        // Status may be read only if the mesh has that property, hence the order of the two tests.
        if (mesh.has_face_status() && mesh.status(f).deleted())
            return;
        const qnvOpenMesh::Normal nf = mesh.normal(f);
        const qnvOpenMesh::HalfedgeHandle start = mesh.halfedge_handle(f);
        qnvOpenMesh::HalfedgeHandle h = start;
        do
        {
            const qnvOpenMesh::VertexHandle v = mesh.to_vertex_handle(h);
            qnvOpenMesh::Normal sum(0.0f, 0.0f, 0.0f);
            for (const qnvOpenMesh::HalfedgeHandle out : mesh.voh_range(v))
            {
                const qnvOpenMesh::FaceHandle g = mesh.face_handle(out);
                // The open side of a mesh border has no face and adds nothing.
                if (!g.is_valid())
                    continue;
                const qnvOpenMesh::Normal ng = mesh.normal(g);
                if (OpenMesh::dot(ng, nf) >= threshold)
                    sum += ng;
            }
            const float length = sum.norm();
            // The normal is stored at the halfedge that ends in the corner. A zero sum, as from
            // degenerate faces, stays zero and is not divided.
            mesh.set_normal(h, length == 0.0f ? qnvOpenMesh::Normal(0.0f, 0.0f, 0.0f) : sum / length);
            h = mesh.next_halfedge_handle(h);
        } while (h != start);
    };
    const int faces = static_cast<int>(mesh.n_faces());
    // Inside a parallel region the work stays on the calling thread, and thread counts below 1 are
    // raised to 1.
    const int n = omp_in_parallel() ? 1 : std::max(1, threads);
    if (n == 1)
    {
        for (int i = 0; i < faces; ++i)
            corners(i);
        return;
    }
#pragma omp parallel for schedule(static) num_threads(n)
    for (int i = 0; i < faces; ++i)
        corners(i);
}

// Reads stored normals without computing them, so UpdateCornerNormals has to run first and again
// after the mesh changes.
TriangleWithNormals GetTriangleWithNormals(const qnvOpenMesh& mesh, int face)
{
    TriangleWithNormals t{};
    const qnvOpenMesh::FaceHandle f(face);
    const qnvOpenMesh::Normal nf = mesh.normal(f);
    for (int c = 0; c < 3; ++c)
        t.faceNormal[c] = nf[c];
    int corner = 0;
    for (const qnvOpenMesh::HalfedgeHandle h : mesh.fh_range(f))
    {
        // The arrays hold three corners; further corners of a larger face are left out.
        if (corner == 3)
            break;
        const qnvOpenMesh::Point p = mesh.point(mesh.to_vertex_handle(h));
        // The same halfedge gives the position and the normal, matching the way the corner normals
        // were stored.
        const qnvOpenMesh::Normal n = mesh.normal(h);
        for (int c = 0; c < 3; ++c)
        {
            t.corners[corner][c] = p[c];
            t.normals[corner][c] = n[c];
        }
        ++corner;
    }
    return t;
}
} // namespace Ardeval
