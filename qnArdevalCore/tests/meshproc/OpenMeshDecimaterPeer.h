#pragma once
// OpenMesh's own decimater as the yardstick of ours, set up alike: quadrics
// ranking the collapses, the Hausdorff distance up to the bound and the flip
// test's 0.6 cosine (about 53 degrees) for the error entry; quadrics and the
// flip test for the count entry. OpenMesh's quadrics are weighted by face
// area, so a limit of the bound squared on them is no distance limit (it
// refuses nearly every collapse of a fine mesh): the Hausdorff module holds
// the bound.
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModHausdorffT.hh>
#include <OpenMesh/Tools/Decimater/ModNormalFlippingT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>

#include <cmath>
#include <cstddef>

namespace decimation_peer
{
constexpr float kFlipDegrees = 53.130102f; // acos(0.6)

template <typename Mesh> void DecimateToError(Mesh& mesh, float bound)
{
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
    typename OpenMesh::Decimater::ModQuadricT<Mesh>::Handle quadric;
    typename OpenMesh::Decimater::ModHausdorffT<Mesh>::Handle hausdorff;
    typename OpenMesh::Decimater::ModNormalFlippingT<Mesh>::Handle flipping;
    decimater.add(quadric);
    decimater.add(hausdorff);
    decimater.add(flipping);
    decimater.module(quadric).unset_max_err();
    decimater.module(hausdorff).set_tolerance(bound);
    decimater.module(flipping).set_max_normal_deviation(kFlipDegrees);
    decimater.initialize();
    decimater.decimate();
    mesh.garbage_collection();
}

template <typename Mesh> void DecimateToFaceCount(Mesh& mesh, std::size_t faces)
{
    OpenMesh::Decimater::DecimaterT<Mesh> decimater(mesh);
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
