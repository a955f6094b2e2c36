#pragma once
// The abstract dexel-field stock: the one interface through which the engine,
// the simulation, the intersectors and every reader reach a stock, whatever
// its model (the 3-axis height field or the three-direction field). The base
// keeps what the models share: world and field boxes, the grid scalings,
// precision and the stock tolerance (which only grows), the initial geometry,
// sub-volumes, triangulator and renderer slots, the stock-wide per-thread
// intersection structures and the chunk-detection state.
//
// Flush before read: intersectors may hold cuts that are not in the nails
// yet, so every operation that reads nails for a result leaving the stock
// calls FlushPendingCuts first; the box and shape queries (slots 14 to 21) read
// through the structure of their interleaving and do not flush.
//
// Parallel passes: SetInterleaving (n, flag) before a parallel batch and
// SetSingleThreaded before a sequential one, both outside parallel regions;
// worker k then passes FieldInterleaving (n, k) everywhere. The workpiece
// takes no lock. Failures throw misc::qnException; an exception from
// Initialize leaves a partly initialised model for the engine to discard.
//
// Memory estimates are 64-bit byte counts, so the memory check rates stocks
// of 4 GiB and more by their true size.
#include <qnArdevalCore/meshcut/qnvStockSubVolume.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalGeom/qnvBox.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class qnIProgressHandlerBase;

namespace cadcam
{
template <typename T> class qnTMesh;
template <typename T, typename TPoint, typename TNormal> class qnContainerMesh;
template <typename T, typename TData> class qnTPointData;
} // namespace cadcam

namespace Ardeval
{
struct qnvVertexData;
class qnvChunkDetection;
class qnvStockCallbacks;
class qnvInitStockGeometry;
class qnvTriangulator;
class qnvWorkpieceRenderer;
class qnvVertexDataVisualizer;
class qnvAllFieldsIntersectionStructure;
class qnvLightMesh;
class qnSTLWriterPrimitivesHandler;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvEngineInterface;
struct StockRecordAccess;

class qnvWorkpieceVisitor
{
public:
    virtual void Visit(qnvExtFieldWorkpiece& workpiece) = 0;
    virtual void Visit(qnvFieldWorkpiece& workpiece) = 0;

protected:
    ~qnvWorkpieceVisitor() = default;
};

class qnvWorkpieceConstVisitor
{
public:
    virtual void Visit(const qnvExtFieldWorkpiece& workpiece) = 0;
    virtual void Visit(const qnvFieldWorkpiece& workpiece) = 0;

protected:
    ~qnvWorkpieceConstVisitor() = default;
};

class qnvWorkpiece
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;
    using Point = cadcam::qnTPoint3d<float>;
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using SubVolumes = misc::qnAutoPointer<std::vector<qnvStockSubVolume>>;
    using Triangulation =
        misc::qnAutoPointer<cadcam::qnContainerMesh<float, cadcam::qnTPointData<float, qnvVertexData>,
                                                    cadcam::qnTPoint3d<float>>>;
    using IntersectionStructures =
        InterleavedIntersectionStructures<qnvAllFieldsIntersectionStructure, qnvWorkpiece>;
    using BoxPair = std::pair<qnvAlignedBox3, qnvAlignedBox3>;

    // The status CheckMemory answers with: 0 fits, 1 fits only beyond the
    // 85 percent threshold, 2 does not fit, 3 the stock alone exceeds the
    // paging file (the engine cancels the set-up on 3).
    static constexpr std::uint32_t kMemoryThresholdPercent = 85;

    virtual ~qnvWorkpiece();
    qnvWorkpiece(const qnvWorkpiece&) = delete;
    qnvWorkpiece& operator=(const qnvWorkpiece&) = delete;

    virtual void Accept(qnvWorkpieceVisitor& visitor) = 0;
    virtual void Accept(qnvWorkpieceConstVisitor& visitor) const = 0;
    virtual bool SupportsFiveAxis() const = 0;
    virtual void GetFieldScaling(Scaling& x, Scaling& y, Scaling& z) const = 0;
    virtual void ResetTriangulator() = 0;
    // Flushes first.
    virtual SubVolumes GetSubVolumes() = 0;
    virtual void ReleaseIntersectionBuffers() = 0;
    virtual void Initialize(const Box& box, float precision, bool snapToBorder) = 0;
    // Adds the geometry's material, then keeps the geometry as the initial
    // one; an empty pointer throws "Accessing QN_NULL pointer".
    virtual void AddVolume(const misc::qnAutoPointer<qnvInitStockGeometry>& geometry, float tolerance);
    // Adds the geometry's material, then UpdateTolerance (tolerance).
    virtual void AddVolume(const qnvInitStockGeometry& geometry, float tolerance) = 0;
    virtual float GetMinSpacing() const = 0;
    virtual void SetInterleaving(const std::uint64_t& divisionCount, bool groupsEnabled);
    virtual void SetSingleThreaded(bool groupsEnabled);
    virtual bool IsShapeEmpty(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                              const FieldInterleaving& interleaving) = 0;
    virtual bool IsOrientedBoxEmpty(const qnvBox3& orientedBox, const FieldInterleaving& interleaving) = 0;
    virtual bool IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving) = 0;
    // The bounds of the material inside; the empty engine box when there is none.
    virtual qnvAlignedBox3 GetMaterialBox(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                          const FieldInterleaving& interleaving) = 0;
    virtual qnvAlignedBox3 GetMaterialBoxInOrientedBox(const qnvBox3& orientedBox,
                                                       const FieldInterleaving& interleaving) = 0;
    virtual qnvAlignedBox3 GetMaterialBoxInBox(const qnvAlignedBox3& box,
                                               const FieldInterleaving& interleaving) = 0;
    // The material bounds and the bounds of the oriented box's overlap with the material.
    virtual BoxPair GetMaterialBoxes(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                     const FieldInterleaving& interleaving) = 0;
    virtual BoxPair GetMaterialBoxesInOrientedBox(const qnvBox3& orientedBox,
                                                  const FieldInterleaving& interleaving) = 0;
    // Flushes first.
    virtual float GetVolume() = 0;
    virtual void SetProgressHandler(qnIProgressHandlerBase* handler) { m_progressHandler = handler; }
    // The engine's callback record (not owned), none while detached; a
    // record also hands over its progress handler. True when it changed.
    virtual bool SetCallbacks(const qnvStockCallbacks* callbacks);
    const qnvStockCallbacks* GetCallbacks() const { return m_callbacks; }
    // Flushes first.
    virtual void GetStockBoundingBox(Point& min, Point& max) = 0;
    // Bytes the nail field would need for the box at the precision.
    virtual std::uint64_t EstimateMemory(float precision, const Box& stockBox, const Box& additiveBox) = 0;
    // Bytes of the triangulation and render data.
    virtual std::uint64_t EstimateSubVolumeMemory() = 0;
    virtual void InvalidateTriangulation();
    virtual Triangulation GetSubVolumeAt(const Point& point);
    virtual bool IsFieldModel() const { return false; }
    virtual void GetDeviationExtent(float& min, float& max);
    virtual float GetHeightAt(float x, float y);
    virtual void ResetSurfaceMoves();
    // SetDeviation with the not-set marker (all 32 bits one).
    virtual void ResetDeviation() = 0;
    // The value's 32 bits become the deviation word of every nail point.
    virtual void SetDeviation(float value) = 0;
    virtual void FreeMemory() {}
    // Finishes the interleaving's structure, then replays the move
    // intersections it buffered; a missing structure throws as Get does.
    virtual void ResetIntersectionStructure(void* ignored, const FieldInterleaving& interleaving);
    virtual void ClearIntersectionStructures();
    // Finishes every structure; whether any changed the field.
    virtual bool FlushPendingCuts();
    // Sub-volume index, -1 for the whole field.
    virtual Triangulation GetTriangulation(int subVolume) = 0;
    // Throws "Not implemented" unless a model draws its sub-volumes itself.
    virtual qnvLightMesh* TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target, const Point& origin,
                                               int subVolume);
    virtual void EmptyHook() {}

    // The common initialisation: adopt a clone of the geometry, clip its box
    // (grown by a non-flat additive box) to the workspace box and widen a
    // thin result, Initialize, AddVolume, measure the initial volume. An
    // empty workspace box leaves the geometry's box as it is.
    void InitializeFromGeometry(const qnvInitStockGeometry& geometry, float tolerance,
                                const Box& workspaceBox, float precision, const Box& additiveBox);
    // Called by the models' Initialize to publish the field's geometry.
    void SetWorld(const Scaling (&xyScalings)[2], float precision, const Box& worldBox, const Box& fieldBox,
                  const Point& size);
    // The memory status (see kMemoryThresholdPercent) of the stock the
    // engine is about to set up: the stock box clipped to the workspace box.
    int CheckMemory(float precision, const Box& stockBox, const Box& workspaceBox);
    // The nails along an axis of the length at the precision: floor(length /
    // precision) + 1, at least 2. A count of 2147483648 or more (or NaN)
    // throws misc::qnException "Impossible to create: <n> nails. Please
    // reduce precision.\nMaximum number of nails: 2147483647".
    static std::int32_t NailCount(float length, float precision);
    // Whether the mesh is exactly an axis-aligned box: 12 triangles whose
    // vertices all lie within squared distance 1e-4 of the box's 8 corners,
    // every corner met.
    static bool IsMeshABox(const cadcam::qnTMesh<float>& mesh);

    const Scaling* GetFieldScalings();
    int GetNailCountX() const { return m_xyScalings[0].count; }
    int GetNailCountY() const { return m_xyScalings[1].count; }
    const Scaling (&GetXYScalings() const)[2] { return m_xyScalings; }
    Point GetFieldOrigin() const { return m_fieldBox.min; }
    void ToFieldCoordinates(Point& point) const { point -= m_fieldBox.min; }
    const Point& GetWorldBoxMin() const { return m_worldBox.min; }
    const Point& GetWorldBoxMax() const { return m_worldBox.max; }
    bool HasWorldBox() const;
    void ResetWorldBox() { m_worldBox.SetEmpty(); }
    const Box& GetFieldBox() const { return m_fieldBox; }
    const Point& GetSize() const { return m_size; }
    float GetPrecision() const { return m_precision; }
    float GetRequestedPrecision() const { return m_requestedPrecision; }
    float GetInitialVolume() const { return m_initialVolume; }
    float GetTriangulationPrecisionDivisor() const { return m_triangulationPrecisionDivisor; }
    std::int32_t GetModelKind() const { return m_modelKind; }
    // Throws "Cannot return initial geometry! Workpiece was not initialized yet!" without one.
    const misc::qnAutoPointer<qnvInitStockGeometry>& GetInitialGeometry() const;
    bool HasInitialGeometry() const { return !m_initialGeometry.IsNull(); }
    void SetInitialGeometry(const misc::qnAutoPointer<qnvInitStockGeometry>& geometry);
    float GetTolerance() const { return m_tolerance; }
    // Raises the tolerance to x (or to 0.001 x the largest field size for
    // 3e38), never below 1e-6 x that size; it never drops.
    void UpdateTolerance(float x);
    void ResetTolerance(float x);
    // 1e-3 x precision or 1e-5 x the largest absolute coordinate of the
    // initial geometry's box ((0, 0, 0)-(1, 1, 1) without one).
    float GetNailPointMergeTolerance() const;
    const misc::qnAutoPointer<qnvTriangulator>& GetTriangulator() const { return m_triangulator; }
    void SetTriangulator(const misc::qnAutoPointer<qnvTriangulator>& triangulator);
    void SetRenderer(const misc::qnAutoPointer<qnvWorkpieceRenderer>& renderer);
    // Install a new qnvTriangulatorNotImplemented or
    // qnvWorkpieceRendererNotImplemented, releasing the previous one.
    void SetTriangulatorNotImplemented();
    void SetRendererNotImplemented();
    const misc::qnAutoPointer<qnvWorkpieceRenderer>& GetRenderer() const { return m_renderer; }
    void ReleaseRenderer();
    void SetEngineSharedData(const misc::qnAutoPointer<qnvVertexDataVisualizer>& data);
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& GetEngineSharedData() const
    {
        return m_engineSharedData;
    }
    qnIProgressHandlerBase* GetProgressHandler() const { return m_progressHandler; }
    qnvWorkpiece* GetRefinementSource() const { return m_refinementSource; }
    void SetRefinementSource(qnvWorkpiece* source) { m_refinementSource = source; }
    // Whether background refinement may refine this stock (on when new).
    bool IsRefinementEnabled() const { return m_refinementEnabled; }
    void SetRefinementEnabled(bool on) { m_refinementEnabled = on; }
    qnvChunkDetection& GetChunkDetection() const { return *m_chunkDetection; }
    // Set by chunk deletion and split-off; the zoom handling reads it.
    bool GetChunksModified() const { return m_chunksModified; }
    void SetChunksModified(bool modified) { m_chunksModified = modified; }
    IntersectionStructures& GetIntersectionStructures() { return *m_structures; }
    // InterleavedIntersectionStructures::Recreate on the stock-wide container.
    void ResetIntersectionStructures();

    // The engine that owns the stock, the caller's auxiliary data and the
    // box the engine widens with every reported change of material.
    void SetOwner(qnvEngineInterface* owner) { m_owner = owner; }
    qnvEngineInterface* GetOwner() const { return m_owner; }
    void SetAuxiliaryData(void* data) { m_auxiliaryData = data; }
    void* GetAuxiliaryData() const { return m_auxiliaryData; }
    Box& GetModifiedRegion() { return m_modifiedRegion; }
    // The mesh older stock files stored with the stock; empty otherwise.
    const misc::qnAutoPointer<cadcam::qnTMesh<float>>& GetStoredMesh() const { return m_storedMesh; }

    float GetMaxExtent() const;
    // The largest side of the world box widened by the field's margins (the
    // box holding both the world box and the nail-field box); 0 before the
    // field is laid out.
    float GetLargestExtent() const;
    float GetMaxFieldLength();
    float GetMaxAbsFieldCoordinate();
    float ScaleByFieldMagnitude(float x) { return x * GetMaxAbsFieldCoordinate(); }
    float GetScaledMaxAbsCoordinate(float x) const;
    Triangulation GetTriangulationInWorld(int subVolume);
    // The field origin that GetTriangulationInWorld adds; false when it adds
    // nothing (an origin within 1e-6 of zero).
    bool GetTriangulationWorldOffset(Point& offset) const;
    qnvLightMesh* TriangulateSubVolumeInWorld(qnSTLWriterPrimitivesHandler* target, int subVolume);

protected:
    qnvWorkpiece();
    void SetModelKind(std::int32_t kind) { m_modelKind = kind; }
    SubVolumes& SubVolumeList() { return m_subVolumes; }

private:
    friend struct StockRecordAccess;
    std::unique_ptr<qnvChunkDetection> m_chunkDetection;
    bool m_chunksModified = false;
    qnIProgressHandlerBase* m_progressHandler = nullptr;
    const qnvStockCallbacks* m_callbacks = nullptr;
    float m_initialVolume = 0.0f;
    std::unique_ptr<IntersectionStructures> m_structures;
    misc::qnAutoPointer<qnvInitStockGeometry> m_initialGeometry;
    float m_tolerance = 0.0f;
    Scaling m_xyScalings[2];
    float m_nailCountX = 0.0f;
    float m_nailCountY = 0.0f;
    float m_precision = 3e38f;
    Box m_fieldBox;
    Point m_size{0.0f, 0.0f, 0.0f};
    Box m_worldBox;
    float m_requestedPrecision = 3e38f;
    SubVolumes m_subVolumes;
    std::int32_t m_modelKind = 0;
    misc::qnAutoPointer<qnvTriangulator> m_triangulator;
    float m_triangulationPrecisionDivisor = 5.0f;
    misc::qnAutoPointer<qnvWorkpieceRenderer> m_renderer;
    misc::qnAutoPointer<qnvVertexDataVisualizer> m_engineSharedData;
    qnvWorkpiece* m_refinementSource = nullptr;
    bool m_refinementEnabled = true;
    Scaling m_fieldScalings[3];
    qnvEngineInterface* m_owner = nullptr;
    void* m_auxiliaryData = nullptr;
    Box m_modifiedRegion;
    // Stored and restored with the stock only.
    std::uint64_t m_storedValue = 0;
    std::uint8_t m_storedFlag = 0;
    std::uint8_t m_storedSecondFlag = 1;
    misc::qnAutoPointer<cadcam::qnTMesh<float>> m_storedMesh;
};
} // namespace Ardeval
