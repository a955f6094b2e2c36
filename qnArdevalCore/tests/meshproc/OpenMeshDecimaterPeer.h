#pragma once
// OpenMesh's own decimater as the yardstick of ours, set up alike: quadrics
// ranking the collapses, the Hausdorff distance up to the bound and the flip
// test's 0.6 cosine (about 53 degrees) for the error entry; quadrics and the
// flip test for the count entry.
// The flip test compares with the mesh's stored face normals and computes
// them itself only for a mesh that has none: a mesh whose traits hold face
// normals comes out of add_face with unset ones, on which nearly every
// collapse fails the test. Both entries bring them up to date first, as our
// decimator does in its own set-up.
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModHausdorffT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <OpenMesh/Tools/Decimater/Observer.hh>

#include <cmath>
#include <cstddef>

namespace decimation_peer
{
constexpr float kFlipDegrees = 53.130102f; // acos(0.6)

// The quadric module's limit in the error entry. OpenMesh's quadrics are
// weighted by face area, so the bound squared on them is no distance limit:
// on a coarse mesh it refuses nearly every collapse, on a fine one it stops
// curved parts early. Without a limit the Hausdorff module alone holds the
// bound.
enum class QuadricLimit
{
    BoundSquared, // binary, maximal error the bound squared
    None
};

// Ours never removes a vertex of an open border; OpenMesh's decimater slides
// border vertices along the border unless they are locked.
enum class Border
{
    Free,
    Kept // border vertices locked for the run
};

// An observer sees the collapses go by and may stop the run (a run too long
// to finish is measured by its progress).
template <typename Mesh>
void DecimateToError(Mesh& mesh, float bound, QuadricLimit limit, Border border = Border::Free,
                     OpenMesh::Decimater::Observer* observer = nullptr)
{
    mesh.update_face_normals();
    if (border == Border::Kept)
        for (const auto& v : mesh.vertices())
            if (mesh.is_boundary(v))
                mesh.status(v).set_locked(true);
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
    decimater.set_observer(observer);
    typename OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
    typename OpenMesh::Decimater::ModHausdorffT<Mesh>::Handle hausdorff;
    typename OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(hausdorff);
    decimater.add(flipping);
    if (limit == QuadricLimit::BoundSquared)
        decimater.module(quadric).set_max_err(double(bound) * double(bound), true);
    else
        decimater.module(quadric).unset_max_err();
    decimater.module(hausdorff).set_tolerance(bound);
    decimater.module(flipping).set_max_normal_deviation(kFlipDegrees);
    decimater.initialize();
    decimater.decimate();
    if (border == Border::Kept)
        for (const auto& v : mesh.vertices())
            mesh.status(v).set_locked(false);
    mesh.garbage_collection();
}

template <typename Mesh>
void DecimateToFaceCount(Mesh& mesh, std::size_t faces, OpenMesh::Decimater::Observer* observer = nullptr)
{
    mesh.update_face_normals();
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
    decimater.set_observer(observer);
    typename OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
    typename OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(flipping);
    decimater.module(flipping).set_max_normal_deviation(kFlipDegrees);
    decimater.initialize();
    decimater.decimate_to_faces(0, faces);
    mesh.garbage_collection();
}
} // namespace decimation_peer
