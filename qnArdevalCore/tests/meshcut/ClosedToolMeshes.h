#pragma once
// Closed, outward-wound OpenMesh meshes for the mesh-volume tests and
// benches, with face normals and averaged vertex normals as the tool meshes
// carry them: a torus, a box, a sphere-capped cylinder; AddInverted turns a
// shell inside out (a cavity).
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>

#include <cmath>
#include <vector>

namespace closedmeshes
{
using Mesh = Ardeval::qnvOpenMesh;
using VH = Mesh::VertexHandle;

inline void Finish(Mesh& mesh)
{
    mesh.update_face_normals();
    mesh.update_vertex_normals();
}

// Quads of a (u, v) grid of vertices, u closed, v closed when asked.
inline void AddGrid(Mesh& mesh, const std::vector<VH>& v, int nu, int nv, bool closeV, bool flip)
{
    const int rows = closeV ? nv : nv - 1;
    for (int a = 0; a < nu; ++a)
        for (int b = 0; b < rows; ++b)
        {
            const VH p00 = v[a * nv + b], p10 = v[((a + 1) % nu) * nv + b];
            const VH p01 = v[a * nv + (b + 1) % nv], p11 = v[((a + 1) % nu) * nv + (b + 1) % nv];
            if (flip)
            {
                mesh.add_face(p00, p01, p11);
                mesh.add_face(p00, p11, p10);
            }
            else
            {
                mesh.add_face(p00, p10, p11);
                mesh.add_face(p00, p11, p01);
            }
        }
}

// Around z through the origin: ring radius R, tube radius r.
inline void AddTorus(Mesh& mesh, double R, double r, int nu, int nv, const double (&at)[3] = {0, 0, 0})
{
    std::vector<VH> v;
    const double pi = std::acos(-1.0);
    for (int a = 0; a < nu; ++a)
        for (int b = 0; b < nv; ++b)
        {
            const double u = 2 * pi * (a + 0.37) / nu, w = 2 * pi * (b + 0.21) / nv;
            const double rho = R + r * std::cos(w);
            v.push_back(mesh.add_vertex(Mesh::Point(float(at[0] + rho * std::cos(u)), float(at[1] + rho * std::sin(u)),
                                                    float(at[2] + r * std::sin(w)))));
        }
    AddGrid(mesh, v, nu, nv, true, false);
}

// A capsule along z from 0: radius r, cylinder length l, capped by half spheres.
inline void AddCapsule(Mesh& mesh, double r, double l, int nu, int nHalf, bool inverted = false,
                       const double (&at)[3] = {0, 0, 0})
{
    const double pi = std::acos(-1.0);
    // Meridian from the south pole to the north pole (poles excluded).
    std::vector<std::pair<double, double>> meridian;
    for (int k = 1; k <= nHalf; ++k)
    {
        const double t = -pi / 2 + pi / 2 * k / nHalf;
        meridian.emplace_back(r * std::cos(t), r * std::sin(t));
    }
    for (int k = 0; k < nHalf; ++k)
    {
        const double t = pi / 2 * k / nHalf;
        meridian.emplace_back(r * std::cos(t), l + r * std::sin(t));
    }
    const int nv = int(meridian.size());
    std::vector<VH> v;
    for (int a = 0; a < nu; ++a)
    {
        const double u = 2 * pi * (a + 0.13) / nu;
        for (const auto& m : meridian)
            v.push_back(mesh.add_vertex(Mesh::Point(float(at[0] + m.first * std::cos(u)),
                                                    float(at[1] + m.first * std::sin(u)), float(at[2] + m.second))));
    }
    AddGrid(mesh, v, nu, nv, false, inverted);
    const VH south = mesh.add_vertex(Mesh::Point(float(at[0]), float(at[1]), float(at[2] - r)));
    const VH north = mesh.add_vertex(Mesh::Point(float(at[0]), float(at[1]), float(at[2] + l + r)));
    for (int a = 0; a < nu; ++a)
    {
        const int b = (a + 1) % nu;
        if (!inverted)
        {
            mesh.add_face(south, v[b * nv], v[a * nv]);
            mesh.add_face(north, v[a * nv + nv - 1], v[b * nv + nv - 1]);
        }
        else
        {
            mesh.add_face(south, v[a * nv], v[b * nv]);
            mesh.add_face(north, v[b * nv + nv - 1], v[a * nv + nv - 1]);
        }
    }
}

// Removes the faces whose normal has a z component above 0.5 (an open mesh).
inline void RemoveTopFaces(Mesh& mesh)
{
    mesh.update_face_normals();
    mesh.request_face_status();
    mesh.request_edge_status();
    mesh.request_vertex_status();
    for (const auto face : mesh.faces())
        if (mesh.normal(face)[2] > 0.5f)
            mesh.delete_face(face, false);
    mesh.garbage_collection();
}

// An axis-parallel box, two triangles per side.
inline void AddBox(Mesh& mesh, const double (&lo)[3], const double (&hi)[3], bool inverted = false)
{
    VH c[8];
    for (int k = 0; k < 8; ++k)
        c[k] = mesh.add_vertex(Mesh::Point(float(k & 1 ? hi[0] : lo[0]), float(k & 2 ? hi[1] : lo[1]),
                                           float(k & 4 ? hi[2] : lo[2])));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
    {
        if (!inverted)
        {
            mesh.add_face(c[q[0]], c[q[1]], c[q[2]]);
            mesh.add_face(c[q[0]], c[q[2]], c[q[3]]);
        }
        else
        {
            mesh.add_face(c[q[0]], c[q[2]], c[q[1]]);
            mesh.add_face(c[q[0]], c[q[3]], c[q[2]]);
        }
    }
}
} // namespace closedmeshes
