#pragma once
// Whether a box of cells of a sub-volume must be refined before it is drawn
// as one marching cell; every test answers true for "refine". A box is its
// first cell (absolute indices) and its sizes in cells; on a nail along
// axis k its vertices are those with a cell index in [a_k, a_k + s_k).
// TestTwoSheets (the default) accepts at most two flat sheets with opposite
// normals, each crossing the box cleanly; TestPlaneFit fits one plane
// through the corner nails' vertices; TestTangentPlane holds every vertex to
// the first one's tangent plane and normal. Nails are read from the collect
// triangle's cached grids; a position beyond a grid throws
// std::out_of_range "vector::at out of range", a zero vertex normal
// qncadcamException 2189. Nothing is cached between calls.
#include <qnArdevalCore/triangulation/EdgeVertexClassifier.h>

#include <cstdint>

namespace Ardeval
{
class qnvCollectTriangle;

class CellRefinementTester
{
public:
    CellRefinementTester(const qnvCollectTriangle& collectTriangle, const EdgeVertexClassifier& classifier)
        : m_collectTriangle(&collectTriangle), m_classifier(classifier)
    {
    }

    bool TestTwoSheets(std::uint64_t a0, std::uint64_t a1, std::uint64_t a2, std::uint64_t s0, std::uint64_t s1,
                       std::uint64_t s2) const;
    bool TestPlaneFit(std::uint64_t a0, std::uint64_t a1, std::uint64_t a2, std::uint64_t s0, std::uint64_t s1,
                      std::uint64_t s2) const;
    bool TestTangentPlane(std::uint64_t a0, std::uint64_t a1, std::uint64_t a2, std::uint64_t s0,
                          std::uint64_t s1, std::uint64_t s2) const;

private:
    const qnvCollectTriangle* m_collectTriangle;
    EdgeVertexClassifier m_classifier;
};
} // namespace Ardeval
