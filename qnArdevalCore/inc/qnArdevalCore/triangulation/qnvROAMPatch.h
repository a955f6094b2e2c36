#pragma once
// The patches of the 3-axis stock's adaptive surfaces. The nail grid is
// covered by square patches of 33 x 33 grid vertices (32 x 32 cells); each
// patch is cut along a diagonal into two right isosceles root triangles, and
// each root is refined as a binary triangle tree by splitting a triangle at
// its hypotenuse's midpoint. A variance per tree position, computed from the
// nail heights, decides which triangles split; a split that would leave a
// crack forces the neighbour across the hypotenuse to split too, across
// patch borders as well. Every object exists twice: for the top surface
// (nail heights, refined by geometric error) and the flat bottom face at
// height 0 (refined only where material begins or ends).
//
// Grid units throughout: x and y nail indices, z the nail height; a vertex
// outside the nail range reads as height 50.
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/triangulation/qnvROAMTreeNodePool.h>
#include <qnArdevalCore/triangulation/qnvVertexDataMesh.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvLightMesh;
class qnvSTLExport;
class qnvROAMTerrain;
class qnvROAMLandscape;

// The configuration the terrain fills once.
struct qnvROAMParameters
{
    std::uint64_t arenaBytes = 2097152;
    std::uint64_t maxNodes = 10485760;
    std::int32_t patchVertices = 33;
    // The larger of the two rounded field sizes.
    std::int32_t fieldSize = 33;
    std::int32_t fieldSizeX = 33;
    std::int32_t fieldSizeY = 33;
    std::int32_t nailCountX = 0;
    std::int32_t nailCountY = 0;
    // Smallest triangle leg, in cells, for which the variance tree still has children.
    std::int32_t minLegCells = 1;
    // Levels the variance tree stops short of the full tree.
    std::int32_t varianceDepthReduction = 4;
    bool mergeDuringTessellation = false;
    bool flipDiagonals = true;
    bool sideWalls = true;
    bool bottomFans = false;
    // Grid spacing along x and y, and 1 for z.
    float cellScale[3] = {1.0f, 1.0f, 1.0f};
};

// The sizes every patch reads, derived from the parameters.
struct qnvROAMGeometry
{
    std::int32_t patchVertices = 0;
    std::int32_t patchCells = 0;
    std::int32_t patchVertexCount = 0;
    std::int32_t log2PatchCells = 0;
    std::int32_t maxDepth = 0;
    std::int32_t levels = 0;
    std::int32_t fullNodeCountLess1 = 0; // 2^levels - 2
    std::int32_t fullNodeCount = 0;      // 2^levels - 1
    std::int32_t minLegCells = 0;
    std::int32_t varianceDepth = 0;
    std::int32_t varianceLevels = 0;
    std::int32_t varianceNodeCount = 0;
    std::int32_t nailCountX = 0;
    std::int32_t nailCountY = 0;
    std::int32_t nailCountXLess1 = 0;
    std::int32_t nailCountYLess1 = 0;
    std::int32_t usedPatchesX = 0;
    std::int32_t usedPatchesY = 0;
    std::int32_t fieldSizeX = 0;
    std::int32_t fieldSizeY = 0;
    std::int32_t fieldSizeXLess1 = 0;
    std::int32_t fieldSizeYLess1 = 0;
    std::int32_t fieldVertexCount = 0;
    std::int32_t patchesX = 0;
    std::int32_t patchesY = 0;
    std::int32_t patchCount = 0;
};

// One position of the variance tree in patch-local coordinates.
struct qnvROAMNodeTemplate
{
    std::int32_t leftX, leftY, rightX, rightY, apexX, apexY;
    // 0xFFFF when the node has no children.
    std::int32_t leftChild, rightChild;
};

// The shape of the variance tree, the same for every patch: heap positions
// (root 0, children 2i + 1 and 2i + 2) and the order children-before-parents.
struct qnvROAMNodeTemplates
{
    const qnvROAMGeometry* geometry = nullptr;
    std::vector<std::int32_t> postOrder;
    std::vector<qnvROAMNodeTemplate> left;
    std::vector<qnvROAMNodeTemplate> right;
};

// k when n = 2^k (k = 0 ... 31, 2^31 being the signed minimum), else -1.
std::int32_t Log2OfPowerOfTwo(std::int32_t n);
// p >= 2 and p - 1 a power of two.
bool IsValidPatchSize(std::int32_t p);
// A valid patch size, n >= p and n of the form k (p - 1) + 1.
bool IsValidFieldSize(std::int32_t n, std::int32_t p);
// n raised to the next k (p - 1) + 1 (k >= 1), at least p; p = 2 gives max(n, 2).
std::int32_t RoundUpToPatchGrid(std::int32_t n, std::int32_t p);
qnvROAMGeometry DeriveGeometry(std::int32_t nailCountX, std::int32_t nailCountY, std::int32_t patchVertices,
                               std::int32_t fieldSizeX, std::int32_t fieldSizeY, std::int32_t minLegCells,
                               std::int32_t varianceDepthReduction);
qnvROAMNodeTemplates BuildNodeTemplates(const qnvROAMGeometry& geometry);

// The nail heights and vertex data over the field's vertex grid; vertices
// outside the nails read 50 and the default vertex data.
class qnvROAMHeightLookup
{
public:
    static constexpr float kOutsideHeight = 50.0f;

    qnvROAMHeightLookup(const qnvROAMTerrain* terrain, std::int32_t width, std::int32_t height,
                        const qnvHeightField2d* field, std::int32_t nailCountX, std::int32_t nailCountY)
        : m_terrain(terrain), m_width(width), m_height(height), m_size(width * height), m_field(field),
          m_nailCountX(nailCountX), m_nailCountY(nailCountY)
    {
    }
    bool IsInside(std::int32_t x, std::int32_t y) const { return x < m_nailCountX && y < m_nailCountY; }
    float Height(std::int32_t x, std::int32_t y) const
    {
        return IsInside(x, y) ? m_field->GetHeight(x, y) : kOutsideHeight;
    }
    const qnvVertexData& VertexData(std::int32_t x, std::int32_t y, const qnvVertexData& outside) const
    {
        return IsInside(x, y) ? m_field->At(x, y).vertexData : outside;
    }
    const qnvROAMTerrain* GetTerrain() const { return m_terrain; }
    const qnvHeightField2d* GetField() const { return m_field; }
    std::int32_t GetNailCountX() const { return m_nailCountX; }
    std::int32_t GetNailCountY() const { return m_nailCountY; }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    std::int32_t GetSize() const { return m_size; }

private:
    const qnvROAMTerrain* m_terrain;
    std::int32_t m_width;
    std::int32_t m_height;
    std::int32_t m_size;
    const qnvHeightField2d* m_field;
    std::int32_t m_nailCountX;
    std::int32_t m_nailCountY;
};

namespace Roam
{
class qnvROAMPatchBase;

// What happened to a patch since its landscape last did the work of an
// update on it (one byte per patch, kept by the landscape): whether its tree
// gained splits since its last collection, whether its variance inputs or
// its tree's shape changed otherwise (a reset, merged or freed nodes,
// another variance rule or threshold, a switch of the output), and whether
// its last collection read heights other than those its variance was
// computed from. A patch with none of these has nothing to redo.
enum qnvROAMTreeEvent : std::uint8_t
{
    kSplitSinceCollection = 1,
    kUnsettled = 2,
    kCollectedUnverified = 4,
    kAllTreeEvents = 7
};

// The side wall of one stock edge within one patch: the top surface's
// vertices on the edge line, marked while the patch collects its triangles,
// joined down to height 0 by a strip facing out of the stock.
class qnvROAMBorderWall
{
public:
    qnvROAMBorderWall(qnvROAMPatchBase* owner, const float (&centre)[3], std::int32_t patchVertices,
                      std::int32_t fixed, bool alongX, bool wallSwitch, bool fanSwitch);
    qnvROAMBorderWall(const qnvROAMBorderWall&) = delete;
    qnvROAMBorderWall& operator=(const qnvROAMBorderWall&) = delete;

    // Patch-local vertex; ignored off the edge line.
    void MarkVertex(std::int32_t x, std::int32_t y);
    void BuildPoints();
    void AddToMesh(qnvROAMMeshCollector& collector);
    void FillBuffers(qnvLightMesh& mesh);
    void WriteTriangles(qnvSTLExport& writer);

    void SetResetPending() { m_resetPending = true; }
    void SetColour(std::uint32_t colour) { m_colour = colour; }
    std::int32_t GetFixed() const { return m_fixed; }
    bool IsAlongX() const { return m_alongX; }
    std::int32_t GetMarkedCount() const { return m_markedCount; }
    const std::vector<float>& GetWallPoints() const { return m_wallPoints; }
    const float* GetWallNormal() const { return m_wallNormal; }

private:
    // Calls f(p0, p1, p2, normal) for every kept triangle, heights clamped at 0.
    template <typename F> void ForEachTriangle(F&& f) const;

    qnvROAMPatchBase* m_owner;
    std::vector<std::uint8_t> m_marks;
    float m_fanNormal[3] = {0.0f, 0.0f, -1.0f};
    float m_wallNormal[3];
    float m_centre[3];
    std::int32_t m_patchVertices;
    std::int32_t m_fixed;
    std::int32_t m_fanPointCount = 0;
    std::int32_t m_wallPointCount = 0;
    std::int32_t m_markedCount = 0;
    std::vector<float> m_fanPoints;  // x, y, z per point
    std::vector<float> m_wallPoints; // x, y, z per point
    std::uint32_t m_colour = 0xFF000000u;
    bool m_resetPending = true;
    bool m_dirty = true;
    bool m_alongX;
    bool m_wallSwitch;
    bool m_fanSwitch;
};

class qnvROAMPatch
{
public:
    virtual ~qnvROAMPatch() = default;
    virtual void Init(qnvROAMTreeNodePool* pool, std::int32_t column, std::int32_t row, std::int32_t index) = 0;
    virtual void Release() = 0;
    virtual void SetVarianceThreshold(float threshold) = 0;
    virtual qnvROAMTreeNode* Reset() = 0;
    virtual void ComputeVariance() = 0;
    virtual void Tessellate() = 0;
    virtual void CollectTriangles() = 0;
    virtual void AddToMesh(qnvROAMMeshCollector& collector) = 0;
    virtual void FillBuffers(qnvLightMesh& mesh) = 0;
    virtual void WriteTriangles(qnvSTLExport& writer) = 0;
    virtual qnvROAMTreeNode* GetBaseLeft() = 0;
    virtual qnvROAMTreeNode* GetBaseRight() = 0;
};

class qnvROAMPatchBase : public qnvROAMPatch
{
public:
    enum Wall
    {
        kFront,
        kLeft,
        kBack,
        kRight,
        kWallCount
    };

    qnvROAMPatchBase(qnvROAMLandscape& landscape, bool isTop);
    ~qnvROAMPatchBase() override;
    qnvROAMPatchBase(const qnvROAMPatchBase&) = delete;
    qnvROAMPatchBase& operator=(const qnvROAMPatchBase&) = delete;

    void Init(qnvROAMTreeNodePool* pool, std::int32_t column, std::int32_t row, std::int32_t index) override;
    void Release() override;
    void SetVarianceThreshold(float threshold) override
    {
        if (!(threshold == m_varianceThreshold))
            Unsettle();
        m_varianceThreshold = threshold;
    }
    qnvROAMTreeNode* Reset() override;
    void ComputeVariance() override;
    void Tessellate() override;
    void CollectTriangles() override;
    void AddToMesh(qnvROAMMeshCollector& collector) override;
    void FillBuffers(qnvLightMesh& mesh) override;
    void WriteTriangles(qnvSTLExport& writer) override;
    qnvROAMTreeNode* GetBaseLeft() override { return &m_leftRoot; }
    qnvROAMTreeNode* GetBaseRight() override { return &m_rightRoot; }

    virtual void FreeTrees();
    virtual void AllocateVertexMap() {}
    virtual void ReleaseVertexMap() {}
    virtual void CollectIndices() = 0;
    virtual void AddSurfaceToMesh(qnvROAMMeshCollector& collector) = 0;
    virtual void FillSurfaceBuffers(qnvLightMesh& mesh) = 0;
    virtual void WriteSurfaceTriangles(qnvSTLExport& writer) = 0;
    virtual int AddTriangle(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                            std::int32_t cy, bool emit) = 0;

    // The forced split of the triangle trees (no-op for a split node, stops
    // quietly when the pool refuses).
    void Split(qnvROAMTreeNode* node);
    // Merges the diamonds below node whose four children are leaves.
    void MergeDiamonds(qnvROAMTreeNode* node);

    std::int32_t GetColumn() const { return m_column; }
    std::int32_t GetRow() const { return m_row; }
    std::int32_t GetIndex() const { return m_index; }
    std::int32_t GetXOffset() const { return m_xOffset; }
    std::int32_t GetYOffset() const { return m_yOffset; }
    bool IsTop() const { return m_isTop; }
    float GetVarianceThreshold() const { return m_varianceThreshold; }
    const float* GetVariances(bool leftTree) const { return leftTree ? m_leftVariance : m_rightVariance; }
    qnvROAMBorderWall* GetWall(Wall wall) const { return m_walls[wall]; }
    const qnvROAMLandscape& GetLandscape() const { return *m_landscape; }
    const qnvROAMHeightLookup& GetLookup() const { return *m_lookup; }
    const qnvROAMTerrain& GetTerrain() const { return *m_terrain; }
    std::uint64_t GetTriangleCount() const { return m_triangleCount; }
    // Counts triangles instead of emitting them (the walls are left alone).
    void SetEmitTriangles(bool emit)
    {
        m_emitTriangles = emit;
        Unsettle();
    }
    bool EmitsTriangles() const { return m_emitTriangles; }
    void SetMidpointVariance(bool midpoint)
    {
        m_midpointVariance = midpoint;
        Unsettle();
    }

protected:
    float Height(std::int32_t localX, std::int32_t localY) const
    {
        return m_lookup->Height(localX + m_xOffset, localY + m_yOffset);
    }
    void Unsettle() { m_treeEvents[m_index] |= kAllTreeEvents; }
    const qnvROAMTerrain* m_terrain;
    const qnvROAMGeometry* m_geometry;
    qnvROAMLandscape* m_landscape;
    const qnvROAMParameters* m_parameters;
    std::int32_t m_column = 0;
    std::int32_t m_row = 0;
    std::int32_t m_index = 0;
    std::uint8_t* m_changedMarkers;
    std::uint8_t* m_holeMarkers;
    std::uint8_t* m_treeEvents;
    std::int32_t m_xOffset = 0;
    std::int32_t m_yOffset = 0;
    qnvROAMTreeNode m_leftRoot;
    qnvROAMTreeNode m_rightRoot;
    bool m_isTop;
    const qnvROAMNodeTemplates* m_templates;
    const qnvROAMHeightLookup* m_lookup;
    float m_varianceThreshold = 0.0f;
    float* m_leftVariance = nullptr;
    float* m_rightVariance = nullptr;
    const float* m_currentVariance = nullptr;
    qnvROAMBorderWall* m_walls[kWallCount] = {nullptr, nullptr, nullptr, nullptr};
    qnvROAMTreeNodePool* m_pool = nullptr;
    bool m_midpointVariance = false;
    bool m_emitTriangles = true;
    std::uint64_t m_triangleCount = 0;

private:
    // f(wall) for each existing wall, front, left, back, right, in the terrain's colour.
    template <typename F> void ForEachWall(F&& f);
    float NodeVariance(const qnvROAMNodeTemplate& node, const float* values) const;
    void Refine(qnvROAMTreeNode* node, std::int32_t index, std::int32_t depth);
    void FreeSubtree(qnvROAMTreeNode* node);
};

class qnvROAMPatchSmooth final : public qnvROAMPatchBase
{
public:
    struct LocalVertex
    {
        std::int32_t x, y;
    };

    qnvROAMPatchSmooth(qnvROAMLandscape& landscape, bool isTop) : qnvROAMPatchBase(landscape, isTop) {}
    ~qnvROAMPatchSmooth() override;

    void AllocateVertexMap() override;
    void ReleaseVertexMap() override;
    void CollectIndices() override;
    void AddSurfaceToMesh(qnvROAMMeshCollector& collector) override;
    void FillSurfaceBuffers(qnvLightMesh& mesh) override;
    void WriteSurfaceTriangles(qnvSTLExport& writer) override;
    int AddTriangle(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                    std::int32_t cy, bool emit) override;

    // The vertex normal of the top surface at a patch-local vertex, grid units.
    void VertexNormal(std::int32_t x, std::int32_t y, float (&normal)[3]) const;
    // Whether the finest-level child with its cell's lower corner at the
    // patch-local (cellX, cellY) takes the other diagonal.
    bool FlipDiagonal(const qnvROAMTreeNode* child, std::int32_t cellX, std::int32_t cellY) const;

    std::uint64_t GetIndexCount() const { return m_indexCount; }
    const std::vector<std::uint32_t>& GetIndices() const { return m_indices; }
    const std::vector<LocalVertex>& GetVertices() const { return m_vertices; }

private:
    struct Local
    {
        std::int32_t x, y;
    };
    // Drops triangles outside the nails, adds the rest and marks the walls
    // (here, so that the walk calls AddTriangle without dispatch).
    void Emit(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx, std::int32_t cy);
    void Walk(const qnvROAMTreeNode* node, Local l, Local r, Local a, std::int32_t depth);
    void EmitFinest(const qnvROAMTreeNode* node, Local l, Local r, Local a, Local c);
    std::uint32_t LocalIndex(std::int32_t x, std::int32_t y);

    std::uint64_t m_indexCount = 0;
    std::vector<std::uint32_t> m_indices;
    std::vector<LocalVertex> m_vertices;
    std::vector<std::int32_t> m_vertexMap;
    std::uint32_t m_vertexCount = 0;
};
} // namespace Roam
} // namespace Ardeval
