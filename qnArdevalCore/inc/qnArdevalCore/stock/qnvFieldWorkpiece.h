#pragma once
// The 3-axis stock: a rectangular grid of vertical nails over X/Y, each nail
// one surface element whose height is the top of the material above the
// field base (the field box's minimum z); a height at most 0 means no
// material, and a cut leaves an emptied nail at 0, never below. It holds no
// undercuts and costs 44 bytes per nail, all in one contiguous array at
// i + j x nailsX.
//
// Initialize lays out floor(size / precision) + 1 nails per axis (at least
// 2), sub-volumes of floor(sqrt(max(nailsX, nailsY))) nails per side and the
// per-thread structures, each with a HeightGroup nail-group field over the
// rows of its interleaving. AddVolume fills from a box-sized cube, a box mesh
// (as the cube), any other mesh (its top surface) or a cylinder; other kinds
// throw. Every fill marks all groups, sub-volumes and volume tiles changed.
//
// The box and shape queries read the nail groups of the caller's
// interleaving and never flush; z is taken relative to the base there.
// GetVolume, GetStockBoundingBox, GetSubVolumes, the sub-volume and
// triangulation reads flush first. Writers of nails mark their groups
// (MarkGroupChanged on the structure's field) and call InvalidateSubVolumes
// for the region they change, which also queues the region's volume tiles.
//
// Failures throw misc::qnException: use before Initialize, too many nails,
// height-field size and allocation, unsupported geometry kinds, a cube that
// is not the whole stock, a missing triangulator or an invalid sub-volume.
#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/meshcut/qnvRasterGridState.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvIndexRectangleUnion.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <qnArdevalGeom/RangeI.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace cadcam
{
template <typename T> class qn3dPolyLine;
} // namespace cadcam

namespace Ardeval
{
class qnvFieldIntersectionStructure;
struct qnvHeightFieldNeighbourAdapter;
struct HeightGroup;
struct qnvBoxNails;
template <typename Group> class qnvNailGroupField2d;

class qnvFieldWorkpiece : public qnvWorkpiece
{
public:
    using FieldStructures = InterleavedIntersectionStructures<qnvFieldIntersectionStructure, qnvFieldWorkpiece>;
    using PolyLines = std::vector<cadcam::qn3dPolyLine<double>>;
    // Bytes one nail costs.
    static constexpr std::uint64_t kNailBytes = 44;

    // Writes the mesh's top surface into the height field.
    template <int Mode> class Rasterizer;

    // Fills the workpiece from an initial geometry; slots 0 revolved,
    // 1 offsetted mesh, 2 mesh, 3 cylinder, 4 cube, 5 plain (nothing).
    class GeoDispatcher final : public qnvInitStockGeometryVisitor
    {
    public:
        explicit GeoDispatcher(qnvFieldWorkpiece& workpiece) : m_workpiece(workpiece) {}
        void Visit(const qnvInitStockRevolved& geometry) override;
        void Visit(const qnvInitStockOffsettedMesh& geometry) override;
        void Visit(const qnvInitStockMesh& geometry) override;
        void Visit(const qnvInitStockCylinder& geometry) override;
        void Visit(const qnvInitStockCube& geometry) override;
        void Visit(const qnvInitStockGeometry& geometry) override;

    private:
        qnvFieldWorkpiece& m_workpiece;
    };

    qnvFieldWorkpiece();
    ~qnvFieldWorkpiece() override;

    void Accept(qnvWorkpieceVisitor& visitor) override { visitor.Visit(*this); }
    void Accept(qnvWorkpieceConstVisitor& visitor) const override { visitor.Visit(*this); }
    bool SupportsFiveAxis() const override { return false; }
    // Throws "Can't return field-scaling for non-initialized workpiece!" before Initialize.
    void GetFieldScaling(Scaling& x, Scaling& y, Scaling& z) const override;
    void ResetTriangulator() override;
    SubVolumes GetSubVolumes() override;
    void ReleaseIntersectionBuffers() override;
    // The flag is not used by this model.
    void Initialize(const Box& box, float precision, bool snapToBorder) override;
    using qnvWorkpiece::AddVolume;
    // Throws "Cannot add volume to non-initialized qnvFieldWorkpiece!" before Initialize.
    void AddVolume(const qnvInitStockGeometry& geometry, float tolerance) override;
    float GetMinSpacing() const override;
    void SetInterleaving(const std::uint64_t& divisionCount, bool groupsEnabled) override;
    void SetSingleThreaded(bool groupsEnabled) override;
    bool IsShapeEmpty(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                      const FieldInterleaving& interleaving) override;
    bool IsOrientedBoxEmpty(const qnvBox3& orientedBox, const FieldInterleaving& interleaving) override;
    bool IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving) override;
    // The box's nails on the field's grid, alike for every division.
    qnvBoxNails GetBoxNails(const qnvAlignedBox3& box) const;
    // IsBoxEmpty for a box whose nails GetBoxNails made (or made for a box of
    // the same x and y): the same answer without working the nails out again.
    bool IsBoxEmptyWithNails(const qnvAlignedBox3& box, const FieldInterleaving& interleaving,
                             const qnvBoxNails& nails);
    // Whether the box meets the field's box (else IsBoxEmpty holds for it).
    bool MeetsField(const qnvAlignedBox3& box) const;
    // IsBoxEmptyWithNails for a box that MeetsField, with its heights [z0, z1]
    // already less the field origin's: the interleaving's structure is read
    // and handed out.
    bool IsMeetingBoxEmpty(const qnvAlignedBox3& box, float z0, float z1,
                           const FieldInterleaving& interleaving, const qnvBoxNails& nails,
                           qnvFieldIntersectionStructure*& structure);
    qnvAlignedBox3 GetMaterialBox(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                  const FieldInterleaving& interleaving) override;
    qnvAlignedBox3 GetMaterialBoxInOrientedBox(const qnvBox3& orientedBox,
                                               const FieldInterleaving& interleaving) override;
    qnvAlignedBox3 GetMaterialBoxInBox(const qnvAlignedBox3& box, const FieldInterleaving& interleaving) override;
    BoxPair GetMaterialBoxes(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                             const FieldInterleaving& interleaving) override;
    BoxPair GetMaterialBoxesInOrientedBox(const qnvBox3& orientedBox,
                                          const FieldInterleaving& interleaving) override;
    float GetVolume() override;
    // With no filled nail both corners stay at the empty-box sentinels.
    void GetStockBoundingBox(Point& min, Point& max) override;
    // (floor(dx / p) + 2) x (floor(dy / p) + 2) x 44 bytes in 64 bits,
    // saturating; an empty box throws "Uninitialized bounding box used".
    std::uint64_t EstimateMemory(float precision, const Box& stockBox, const Box& additiveBox) override;
    std::uint64_t EstimateSubVolumeMemory() override;
    // An empty triangulation for a point outside the field.
    Triangulation GetSubVolumeAt(const Point& point) override;
    bool IsFieldModel() const override { return true; }
    void GetDeviationExtent(float& min, float& max) override;
    // Every stamp keeps its tool-element kind and drops its move.
    void ResetSurfaceMoves() override;
    void ResetDeviation() override;
    void SetDeviation(float value) override;
    void ResetIntersectionStructure(void* ignored, const FieldInterleaving& interleaving) override;
    void ClearIntersectionStructures() override;
    bool FlushPendingCuts() override;
    // In field coordinates; an index other than -1 and the sub-volumes' gives an empty result.
    Triangulation GetTriangulation(int subVolume) override;
    // Throws "Velmor : No triangulator" and "Velmor : Invalid subvolume".
    qnvLightMesh* TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target, const Point& origin,
                                       int subVolume) override;

    qnvSurfaceElement& GetNail(int i, int j) { return m_heightField.At(i, j); }
    const qnvSurfaceElement& GetNail(int i, int j) const { return m_heightField.At(i, j); }
    float GetNailHeight(int i, int j) const { return m_heightField.GetHeight(i, j); }
    std::int32_t* GetNailDeviation(int i, int j) { return &m_heightField.At(i, j).vertexData.deviation; }
    // Height and user value stay.
    void SetNailVertexData(int i, int j, const qnvVertexData& data) { m_heightField.At(i, j).vertexData = data; }
    static bool IsNailFilled(const qnvSurfaceElement& element) { return element.height > 0.0f; }

    // The sub-volumes [s0, s1) x [t0, t1) whose nails meet the box; a border
    // nail belongs to both sub-volumes it separates.
    std::pair<RangeI, RangeI> GetSubVolumeRange(const Box& box) const;
    // Marks the sub-volumes of the box changed and queues its volume tiles.
    void InvalidateSubVolumes(const Box& box);
    // The same for every box, each run of sub-volumes of a row written once.
    void InvalidateSubVolumes(const std::vector<Box>& boxes);

    // Sub-volumes [s0, s1) x [t0, t1); empty when s0 >= s1 or t0 >= t1.
    struct SubVolumeRectangle
    {
        std::int32_t s0, s1, t0, t1;
    };
    // What a box's sub-volume rectangle is read from, copied, so that any
    // thread may take rectangles while the nails are cut. A box's rectangle
    // is the one InvalidateSubVolumes(boxes) marks for it.
    class SubVolumeLayout
    {
    public:
        [[gnu::always_inline]] SubVolumeRectangle Of(const Box& box) const
        {
            if (!m_valid)
                return {0, 0, 0, 0};
            const double qx0 = (double(box.min.x) - m_ox) / m_dx, qx1 = (double(box.max.x) - m_ox) / m_dx;
            const double qy0 = (double(box.min.y) - m_oy) / m_dy, qy1 = (double(box.max.y) - m_oy) / m_dy;
            if (!(InFastRange(qx0) && InFastRange(qx1) && InFastRange(qy0) && InFastRange(qy1)))
                return Slow(box);
            const std::int64_t i0 = std::max<std::int64_t>(0, FastFloor(qx0));
            const std::int64_t i1 = std::min(m_lastX, FastCeil(qx1));
            const std::int64_t j0 = std::max<std::int64_t>(0, FastFloor(qy0));
            const std::int64_t j1 = std::min(m_lastY, FastCeil(qy1));
            if (i0 > i1 || j0 > j1)
                return {0, 0, 0, 0};
            return {First(i0), End(i1, m_lastSx), First(j0), End(j1, m_lastSy)};
        }
        bool operator==(const SubVolumeLayout& o) const
        {
            return m_stock == o.m_stock && m_valid == o.m_valid && m_edge == o.m_edge && m_ox == o.m_ox &&
                   m_dx == o.m_dx && m_oy == o.m_oy && m_dy == o.m_dy && m_lastX == o.m_lastX &&
                   m_lastY == o.m_lastY && m_lastSx == o.m_lastSx && m_lastSy == o.m_lastSy;
        }

    private:
        friend class qnvFieldWorkpiece;
        // floor(q) and ceil(q) as GetSubVolumeRange's FloorIndex and CeilIndex
        // give them, for a quotient strictly inside the int32 range (NaN is
        // not): the truncation is exact there, so one step fixes the rounding.
        [[gnu::always_inline]] static bool InFastRange(double q)
        {
            return q > double(INT32_MIN) && q < double(INT32_MAX);
        }
        [[gnu::always_inline]] static std::int64_t FastFloor(double q)
        {
            const std::int64_t t = static_cast<std::int64_t>(q);
            return t - (q < double(t) ? 1 : 0);
        }
        [[gnu::always_inline]] static std::int64_t FastCeil(double q)
        {
            const std::int64_t t = static_cast<std::int64_t>(q);
            return t + (q > double(t) ? 1 : 0);
        }
        [[gnu::always_inline]] std::int32_t First(std::int64_t n) const
        {
            return static_cast<std::int32_t>(
                std::max<std::int64_t>(0, n / m_edge - (n > 0 && n % m_edge == 0 ? 1 : 0)));
        }
        [[gnu::always_inline]] std::int32_t End(std::int64_t n, std::int64_t last) const
        {
            return static_cast<std::int32_t>(std::min(last, n / m_edge) + 1);
        }
        // A quotient beyond the fast range: GetSubVolumeRange itself.
        SubVolumeRectangle Slow(const Box& box) const;

        const qnvFieldWorkpiece* m_stock = nullptr;
        bool m_valid = false;
        std::int64_t m_edge = 1;
        double m_ox = 0.0, m_dx = 1.0, m_oy = 0.0, m_dy = 1.0;
        std::int64_t m_lastX = 0, m_lastY = 0, m_lastSx = 0, m_lastSy = 0;
    };
    SubVolumeLayout GetSubVolumeLayout() const;

    // InvalidateSubVolumes(boxes) of a run's boxes in their order, where a
    // part of the boxes may come gathered before, under a layout equal to
    // the stock's (CanJoin): their rectangles and the union of the boxes
    // from the empty box. The marks are made at the end, also while an
    // exception passes.
    class SubVolumeMarks
    {
    public:
        explicit SubVolumeMarks(qnvFieldWorkpiece& stock);
        ~SubVolumeMarks();
        SubVolumeMarks(const SubVolumeMarks&) = delete;
        SubVolumeMarks& operator=(const SubVolumeMarks&) = delete;

        void AddGathered(const SubVolumeRectangle* rectangles, std::size_t count, const Box& boxes)
        {
            for (std::size_t k = 0; k < count; ++k)
                m_union.Add(rectangles[k].s0, rectangles[k].s1, rectangles[k].t0, rectangles[k].t1);
            m_changed += boxes;
        }
        [[gnu::always_inline]] void AddBox(const Box& box)
        {
            const SubVolumeRectangle r = m_layout.Of(box);
            m_union.Add(r.s0, r.s1, r.t0, r.t1);
            m_changed += box;
        }

    private:
        struct Cells
        {
            std::vector<qnvStockSubVolume>* list;
            std::int32_t countX;
            void operator()(std::int32_t s0, std::int32_t s1, std::int32_t t0, std::int32_t t1) const;
        };
        qnvFieldWorkpiece& m_stock;
        const SubVolumeLayout m_layout;
        qnvIndexRectangleUnion<Cells> m_union;
        Box m_changed;
    };
    // Whether boxes gathered under the layout join into a run's marks: the
    // layout is the stock's, and the changed box of the volume tiles is one
    // that a union from the empty box leaves as a union box by box would.
    bool CanJoin(const SubVolumeLayout& layout) const;
    void MarkAllSubVolumesChanged();
    // Marks a world box changed: its sub-volumes and volume tiles, the nail
    // groups of every intersection structure it covers, and the changed region.
    void InvalidateRegion(const Box& box);
    // InvalidateRegion of the nail-field box grown by twice the precision.
    void InvalidateAll();
    const Box& GetChangedRegion() const { return m_changedRegion; }
    // The raster over the nail grid, set up with the world: the field's
    // extent from (0, 0, 0), default height its z extent.
    const qnvRasterGridState& GetRasterGrid() const { return m_rasterGrid; }
    void ResetChangedRegion() { m_changedRegion = Box(); }
    void ResetVolumeTracker();
    void RecreateIntersectionStructures();
    void CreateDefaultRenderer();
    void BuildSubVolumes();
    void BuildNeighbourAdapter();
    // The largest signed distance above the plane (n, p0) of a nail top whose
    // foot on the plane lies inside the polylines; -3e38 when there is none.
    // With top given, the nail top reaching it goes there (untouched when
    // there is none).
    float GetMaxHeightAbovePlaneInPolygon(const cadcam::qnTPoint3d<double>& normal,
                                          const cadcam::qnTPoint3d<double>& planePoint, const PolyLines& polylines,
                                          cadcam::qnTPoint3d<double>* top = nullptr);

    // Every nail full to the field height; every sub-volume may render fast.
    void FillAsFullBox();
    // Every nail empty at height 0 with cleared vertex data (user value kept).
    void ClearForRasterisation();
    // After a fill: every group, sub-volume and volume tile is out of date.
    void MarkAllNailsChanged();

    // The HeightGroup field of the interleaving's structure (Get's errors).
    qnvNailGroupField2d<HeightGroup>& GetNailGroups(const FieldInterleaving& interleaving);
    FieldStructures& GetFieldStructures() { return *m_fieldStructures; }
    qnvHeightField2d& GetHeightField() { return m_heightField; }
    const qnvHeightField2d& GetHeightField() const { return m_heightField; }
    VolumeGrid& GetVolumeGrid() { return m_volume; }
    qnvHeightFieldRenderManager& GetRenderManager() { return *m_renderManager; }
    const misc::qnAutoPointer<qnvHeightFieldNeighbourAdapter>& GetNeighbourAdapter() const
    {
        return m_neighbourAdapter;
    }
    std::int32_t GetSubVolumeEdge() const { return m_subVolumeEdge; }
    // The renderers' quadtree depth: the sub-volume edge, fixed at initialisation.
    std::int32_t DecimationLevel() const { return m_subVolumeEdge; }
    // Written by the render manager after each render.
    void SetRenderedTriangleCount(std::uint64_t count) { m_renderedTriangles = count; }
    std::uint64_t GetRenderedTriangleCount() const { return m_renderedTriangles; }
    std::int32_t GetSubVolumeCountX() const { return m_subVolumeCountX; }
    std::int32_t GetSubVolumeCountY() const { return m_subVolumeCountY; }
    bool IsInitialized() const { return m_initialized; }
    // Set by the mesh rasterisers when they write a nail.
    void SetChanged(bool changed) { m_changed = changed; }
    bool IsChanged() const { return m_changed; }

private:
    friend struct StockRecordAccess;
    VolumeGrid m_volume;
    std::unique_ptr<FieldStructures> m_fieldStructures;
    qnvHeightField2d m_heightField;
    std::unique_ptr<qnvHeightFieldRenderManager> m_renderManager;
    misc::qnAutoPointer<qnvHeightFieldNeighbourAdapter> m_neighbourAdapter;
    Scaling m_scalingsCopy[2];
    float m_sizeCopy[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t m_subVolumeEdge = 0;
    std::int32_t m_subVolumeCountX = 0;
    std::int32_t m_subVolumeCountY = 0;
    bool m_initialized = false;
    Box m_changedRegion;
    qnvRasterGridState m_rasterGrid;
    bool m_changed = false;
    std::uint64_t m_renderedTriangles = 0;
};
} // namespace Ardeval
