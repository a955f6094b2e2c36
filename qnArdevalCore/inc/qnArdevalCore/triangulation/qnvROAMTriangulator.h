#pragma once
// The triangulator of the 3-axis stock, default constructible. Its patch
// layout (patches of 33 x 33 vertices over a field whose sizes are rounded
// up to 32k + 1) also sizes the stock's estimate of its triangulation memory.
//
// This form meshes the top surface as two triangles per nail cell, in grid
// units (x, y nail indices, z the nail height), with each nail's vertex data;
// GetSubMesh takes the inclusive nail ranges of a sub-volume, clamped to the
// grid. A stock other than the 3-axis one gives an empty result. Triangulate
// and TriangulateSub keep no drawing lists (they return null): they stream
// the same triangles into the STL writer when one is given, with the scale
// and offset they are handed. The ROAM terrain replaces it.
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <cstdint>

namespace Ardeval
{
class qnvROAMTriangulator : public qnvTriangulator
{
public:
    // The counts of the patch layout a stock's memory estimate reads.
    struct Layout
    {
        std::int32_t varianceNodeCount = 0;
        std::int32_t patchesX = 0;
        std::int32_t patchesY = 0;
        std::int32_t patchCount = 0;
    };

    // n raised to the next k (p - 1) + 1 (k >= 1), at least p; p = 2 gives max(n, 2).
    static std::int32_t RoundUpToPatchGrid(std::int32_t n, std::int32_t patchVertices);
    // The rounded field sizes of a grid of nails: the larger axis rounded,
    // the other scaled with it (the ratio in float, truncated) and rounded.
    static void GetFieldSizes(std::int32_t nailsX, std::int32_t nailsY, std::int32_t patchVertices,
                              std::int32_t& fieldSizeX, std::int32_t& fieldSizeY);
    static Layout DeriveLayout(std::int32_t nailsX, std::int32_t nailsY, std::int32_t patchVertices,
                               std::int32_t fieldSizeX, std::int32_t fieldSizeY, std::int32_t minLegCells,
                               std::int32_t varianceDepthReduction);

    misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece& stock) override;
    misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece& stock, int xFrom, int xTo, int yFrom, int yTo) override;
    qnvLightMesh* Triangulate(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock, const float (&offset)[3],
                              const float (&scale)[3]) override;
    qnvLightMesh* TriangulateSub(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                 const float (&offset)[3], const float (&scale)[3], int xFrom, int xTo, int yFrom,
                                 int yTo) override;
};
} // namespace Ardeval
