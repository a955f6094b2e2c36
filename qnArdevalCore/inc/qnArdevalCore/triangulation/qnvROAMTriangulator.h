#pragma once
// The triangulator of the 3-axis stock. It keeps, per stock, a terrain: the
// grid sizes, two adaptive surfaces of 33 x 33-vertex patches (the top,
// refined by geometric error down to precision / divisor, and the flat
// bottom under the material, refined where material begins or ends) with
// side walls along the stock's edges, and lookups of the nail heights and
// vertex data. The surfaces persist between calls: Invalidate refines the
// whole field and InvalidateBoxes the boxes given, both adding splits only
// where the stock changed; a changed precision rebuilds the top surface.
//
// All geometry is in grid units (x, y nail indices, z height); drawing maps
// it with the caller's offset and scale. A patch selection x = -1 means
// every patch, any other the patch at column x div 32, row y div 32 (none
// outside the patch grid). The terrain is built anew for another stock
// object, and for the same stock once its nail counts or field lengths
// differ from those the terrain was built for.
#include <qnArdevalCore/triangulation/qnvLightMesh.h>
#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <cstdint>
#include <memory>

namespace Ardeval
{
class qnvFieldWorkpiece;

class qnvROAMTerrain
{
public:
    static constexpr std::int32_t kPatchVertices = 33;
    // The bytes the stock's estimate counts per variance node and patch.
    static constexpr std::uint64_t kEstimateNodeBytes = 1728;

    // The field sizes of a grid of nails: the larger axis rounded to the
    // patch grid, the other scaled with it (the ratio in float, truncated,
    // never below its own nail count) and rounded.
    static void GetFieldSizes(std::int32_t nailCountX, std::int32_t nailCountY, std::int32_t& fieldSizeX,
                              std::int32_t& fieldSizeY);
    // varianceNodeCount x patchCount x 1728 bytes of a grid of nails.
    static std::uint64_t EstimateMemory(std::int32_t nailCountX, std::int32_t nailCountY);

    explicit qnvROAMTerrain(qnvFieldWorkpiece& stock);
    ~qnvROAMTerrain();
    qnvROAMTerrain(const qnvROAMTerrain&) = delete;
    qnvROAMTerrain& operator=(const qnvROAMTerrain&) = delete;

    void SetColour(std::uint32_t colour) { m_colour = colour; }
    std::uint32_t GetColour() const { return m_colour; }
    float GetHeight(std::int32_t x, std::int32_t y) const { return m_lookup->Height(x, y); }
    const qnvVertexData& GetVertexData(std::int32_t x, std::int32_t y) const
    {
        return m_lookup->VertexData(x, y, m_defaultData);
    }
    // Whether the stock still has the nail counts and lengths the terrain was built for.
    bool Fits(const qnvFieldWorkpiece& stock) const;

    void UpdateAll();
    // Boxes in grid units, clamped into the field; a box empty after
    // clamping is skipped. Sets the update word of every render cell whose
    // patch changed in either surface.
    void UpdateBoxes(const qnvTriangulator::Boxes& boxes, RenderCellList* cells);
    misc::qnAutoPointer<qnvTriangulator::Mesh> BuildMesh(std::int32_t x, std::int32_t y);
    void FillBuffers(qnvLightMesh& mesh, std::int32_t x, std::int32_t y);
    void WriteTriangles(qnvSTLExport& writer);
    // The top threshold from the stock: precision / divisor.
    void RefreshThreshold();
    // Both surfaces (qnvROAMLandscape::SetKeepUnchangedPatches).
    void SetKeepUnchangedPatches(bool keep);

    const qnvROAMParameters& GetParameters() const { return m_parameters; }
    const qnvROAMGeometry& GetGeometry() const { return *m_geometry; }
    qnvROAMLandscape& GetTop() { return *m_top; }
    qnvROAMLandscape& GetBottom() { return *m_bottom; }
    const qnvROAMLandscape& GetTop() const { return *m_top; }
    const qnvROAMLandscape& GetBottom() const { return *m_bottom; }
    const qnvFieldWorkpiece& GetStock() const { return *m_stock; }
    const qnvVertexData& GetDefaultData() const { return m_defaultData; }

private:
    std::uint32_t m_colour = 0xFF000000u;
    qnvROAMParameters m_parameters;
    std::unique_ptr<qnvROAMGeometry> m_geometry;
    std::unique_ptr<qnvROAMNodeTemplates> m_templates;
    std::unique_ptr<qnvROAMHeightLookup> m_lookup;
    std::unique_ptr<qnvROAMLandscape> m_top;
    std::unique_ptr<qnvROAMLandscape> m_bottom;
    qnvFieldWorkpiece* m_stock;
    qnvVertexData m_defaultData;
    std::unique_ptr<qnvROAMMeshCollector> m_collector;
    float m_lengthX = 0.0f;
    float m_lengthY = 0.0f;
};

class qnvROAMTriangulator : public qnvTriangulator
{
public:
    qnvROAMTriangulator() = default;
    ~qnvROAMTriangulator() override;

    // Another stock model than the 3-axis one gives an empty mesh.
    misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece& stock) override;
    misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece& stock, int xFrom, int xTo, int yFrom, int yTo) override;
    qnvLightMesh* Triangulate(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock, const float (&offset)[3],
                              const float (&scale)[3]) override;
    // With a writer: the whole surface once, for the range starting at
    // (0, 0) or at -1; nothing for any other. Without: drawn into the light
    // mesh in world units.
    qnvLightMesh* TriangulateSub(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock, const float (&offset)[3],
                                 const float (&scale)[3], int xFrom, int xTo, int yFrom, int yTo) override;
    void Invalidate() override;
    void InvalidateBoxes(qnvWorkpiece& stock, const Boxes& boxes, misc::qnAutoPointer<RenderCellList> cells) override;

    const misc::qnAutoPointer<qnvROAMTerrain>& GetTerrain() const { return m_terrain; }
    const qnvLightMesh& GetLightMesh() const { return m_lightMesh; }
    // Whether updates leave unchanged patches alone (the default), for this
    // terrain and those built later.
    void SetKeepUnchangedPatches(bool keep);

    // The vertices list 1 keeps room for.
    static constexpr std::size_t kReservedTriangleVertices = 6000000;

private:
    // Builds the terrain when the stock is new or changed its grid, and takes
    // the visualiser's colour ("Accessing QN_NULL pointer" without one).
    qnvROAMTerrain& Prepare(qnvWorkpiece& stock);

    qnvLightMesh m_lightMesh;
    const qnvWorkpiece* m_stock = nullptr;
    misc::qnAutoPointer<qnvROAMTerrain> m_terrain;
    bool m_keepUnchanged = true;
};
} // namespace Ardeval
