#pragma once
// The per-sub-volume worker of the three-direction stock's surface
// extraction. Prepare binds it to one render sub-volume (a cube of `size`
// cells from `start`), LoadCachedElements fetches the sub-volume's cached
// edge vertices (grids of nails along z, x, y as the stock caches them), and
// Triangulate walks the cube as a tree of boxes: a box is either split (by
// strategy, size limit, refinement test, the untouched stock's walls or wire
// columns) or its twelve edges' vertices go to the cube-triangle builder as
// one marching cell. The triangles stay in the builder until the render
// road takes them.
//
// Failures are false results combined with AND (every box is still drawn):
// a box with exactly one edge vertex, a too-large box with two when it may
// not split, a failed split of the untouched stock or a failed cycle build.
// The only exception of its own is std::out_of_range "vector::at out of
// range" from a nail beyond the cached grid; the stock's and the builder's
// pass through. An entry/exit pair on one box edge cancels when the two
// points lie within min(0.1, the spacing along that nail) of each other in
// every coordinate. A sub-volume whose first cell lies beyond the field is
// inactive and draws nothing, also on a reused object.
//
// One thread at a time; pooled and reused, so the edge lists, the builder
// and its caches keep their storage. The cell refinement tests read the
// tolerances, the border flags and the cached grids.
#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/triangulation/EdgeVertexClassifier.h>

#include <qnArdevalGeom/RangeI.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvMoveListView;

class qnvCollectTriangle
{
public:
    struct NailBounds
    {
        std::int32_t values[6] = {0, 0, 0, 0, 0, 0};
    };
    struct ClassifierWords
    {
        EdgeVertexClassifier::Options options;
        std::int32_t testFlags = 0;
    };
    struct ErrorText
    {
        std::wstring wide;
        std::string narrow;
    };

    qnvCollectTriangle();
    ~qnvCollectTriangle();
    qnvCollectTriangle(const qnvCollectTriangle&) = delete;
    qnvCollectTriangle& operator=(const qnvCollectTriangle&) = delete;

    void ReadSubdivisionSettings();
    void ResetBuilder() { builder.Reset(); }
    void SetFullResolution(bool on);
    void SetFeatureMode(std::uint8_t mode) { builder.featureMode = static_cast<float>(mode); }
    void SetSubVolumeIndex(std::int32_t i, std::int32_t j, std::int32_t k);
    void SetNailBounds(const NailBounds& bounds) { nailBounds = bounds; }
    void Prepare(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t size, qnvExtFieldWorkpiece& stock,
                 std::shared_ptr<qnvMoveListView> localSimulationList, bool initialStock, std::uint8_t builderByte,
                 float weight);
    void LoadCachedElements(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t size,
                            qnvExtFieldWorkpiece& stock, bool initialStock);
    bool Triangulate(bool decimation);
    bool TriangulateRange(const RangeI& x, const RangeI& y, const RangeI& z, std::uint64_t depth,
                          bool allowSubdivision);
    bool TriangulateBox(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                        std::uint64_t nk, std::uint64_t depth, bool allowSubdivision);
    bool TriangulateBoxDirect(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                              std::uint64_t nj, std::uint64_t nk);
    std::uint64_t CollectEdgeVertices(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                      std::uint64_t nj, std::uint64_t nk, Brenvik::EdgeVertexLists& lists);
    void GetBoxCorners(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                       std::uint64_t nk, float (&min)[3], float (&max)[3]) const;
    const ErrorText& GetErrorText() const { return errorText; }
    ErrorText& GetErrorText() { return errorText; }

    // Subdivision.
    bool NeedsSubdivision(std::uint64_t ni, std::uint64_t nj, std::uint64_t nk) const;
    bool NeedsRefinement(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                         std::uint64_t nk) const;
    bool Subdivide(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                   std::uint64_t nk, std::uint64_t depth);
    bool SubdivideOctantsAdaptive(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                  std::uint64_t nj, std::uint64_t nk);
    bool SubdivideAlternating(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                              std::uint64_t nj, std::uint64_t nk, std::uint64_t depth);
    bool SubdividePlaneAdaptive(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni,
                                std::uint64_t nj, std::uint64_t nk);
    bool SubdivideColumns(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                          std::uint64_t nk);
    // One per split axis (0 x, 1 y, 2 z).
    bool SubdivideMaxInitialized(int axis, const RangeI& x, const RangeI& y, const RangeI& z);
    void InitWireSkipping();
    // The cell ranges of the untouched stock's box (the zero box when a
    // direction cannot tell its extent).
    void GetInitialStockRanges(RangeI (&ranges)[3]) const;
    // The list's vertex set: the vertices on the sub-volume's boundary planes.
    void FillVertexSet();

    std::int32_t strategy = 0;
    bool lowerQuality = false;
    // Not owned.
    qnvExtFieldWorkpiece* workpiece = nullptr;
    std::shared_ptr<qnvMoveListView> localSimulationList;
    Brenvik::EdgeVertexLists edgeLists;
    Brenvik::CubeTrianglesBuilder builder;
    // First cell of the sub-volume in x, y, z.
    std::uint64_t start[3] = {0u, 0u, 0u};
    std::uint64_t size = 0;
    std::uint64_t subVolumeSize = 0;
    // Nails of the field in x, y, z.
    std::uint64_t fieldCount[3] = {0u, 0u, 0u};
    std::int32_t subVolumeIndex[3] = {0, 0, 0};
    // The render road's linear index of the sub-volume.
    std::int64_t linearIndex = 0;
    NailBounds nailBounds;
    bool decimation = false;
    bool active = false;
    bool atFarBorder = false;
    bool atNearBorder = false;
    std::shared_ptr<qnCachedSubvolume> cachedElements;
    bool fullResolution = false;
    bool initialStock = false;
    std::uint16_t minCubeSize = 1;
    bool useNewSubdivideCubeTest = false;
    float smallTolerance = 0.0f;
    float largeTolerance = 0.0f;
    float relativeTolerance = 0.05f;
    float maxError = 0.0f;
    bool overwriteDecimationSettings = false;
    float decimationTolerance = 0.0f;
    ClassifierWords classifierWords;
    float renderTolerance = 0.0f;
    float featureWeight = 0.1f;
    bool wireSkipping = false;
    std::uint16_t wireLimit = 1;
    ErrorText errorText;

private:
    void ReadRefinementSettings();
    bool TooLarge(std::uint64_t ni, std::uint64_t nj, std::uint64_t nk) const;
    bool RejectedByPreTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                           std::uint64_t nk) const;
    bool RejectedByTest(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                        std::uint64_t nk) const;
    bool BuildCell(std::uint64_t i, std::uint64_t j, std::uint64_t k, std::uint64_t ni, std::uint64_t nj,
                   std::uint64_t nk, std::uint64_t divisor);
    void ClearEdgeLists();

    // Scratch of the direct nail reads of the untouched stock.
    std::vector<qnvNailPoint> m_direct;
};

// The render road's box edge limit from the stock's mesh quality: 2 -> 2,
// 3 -> 4, 4 -> 8, 5 -> 16, anything else 1; never above the sub-volume size.
std::uint16_t MinCubeSizeForMeshQuality(std::int32_t quality, std::uint64_t subVolumeSize);
} // namespace Ardeval
