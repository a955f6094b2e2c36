#pragma once
// The lathe tool of one tool element cut out of a rotational field. The tool
// is given by its contour (an insert's cross-section in the tool's XZ plane,
// a contour point (x, y) being the tool-frame point (x, 0, y), or the full
// section of a revolved element through its axis), decomposed into convex
// parts and offset by the key's contour offset, or by a triangle mesh sorted
// into sub-volumes (a uniform grid of 1 or 27 cells, or an octree).
//
// IntersectTrace cuts one linear trace in world coordinates: it carries it
// into the turning-axis-is-X system, splits an orientation change into
// sub-steps each cut forward and backward (a trace of bit-identical
// orientations is one step however long), and cuts every straight step by
// the profile road (each convex part mapped into the turning plane and swept
// along the step, or, for a tool standing still with its profile plane
// through the axis and no offset, its contours with their arcs) or by the
// mesh road (each tool triangle's prism revolved about the axis and
// subtracted from both 1-D fields). Profile-box material tests cull every
// level, so a tool in air costs no nail work. The result is the changed flag
// and the box in the turning plane (axial, radius) of what was touched; in
// check-only mode no nail changes and every search stops at its first hit.
//
// Every changed nail is stamped with the move, carries the turning mark, sets
// its bit in the turning field's changed-nail vectors and marks its group
// changed; the caller's nail callback hears every changed interval.
//
// An intersector is built once per key and serves one cut at a time: a cut
// writes the working sets of the convex parts, the sub-volumes' profiles, the
// done-bits and the scan lists, none of which a later cut reads before
// rebuilding. Errors are misc::qnException with the texts of the operations
// called ("Cannot handle more than 1073741822 moves!", "qnvPolygonScanning:
// Could not find merge-partner!", an unknown turning axis).
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

#include <SolidIntersection/Intersectors/qnvSegmentSet2d.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>
#include <SolidIntersection/Intersectors/qnvTurningIntersectorMap.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvCollisionQuery;
class qnvGeneralLinearToolTrace;
class qnvUpdatebleTurningField;
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvUpdatedRenderable_RotationalFieldInstance;

// The outcome of a turning cut: whether a nail changed (check-only: whether
// the tool touched material) and the turning-plane box {minAxial, minRadius,
// maxAxial, maxRadius} of it.
struct TurningCutResult
{
    bool changed = false;
    cadcam::qn2dBoundingBox<float> box;

    void Merge(const TurningCutResult& other)
    {
        changed = changed || other.changed;
        box.Merge(other.box);
    }
};

// The guarded setters of a profile box: a value that would invert the box
// throws ("Maximum x is less than minimum x!", "Maximum y is less than
// minimum y!", "Minimum x is more than maximum x!", "Minimum y is more than
// maximum y!") and leaves it as it was.
void SetMaxX(cadcam::qn2dBoundingBox<float>& box, float value);
void SetMaxY(cadcam::qn2dBoundingBox<float>& box, float value);
void SetMinX(cadcam::qn2dBoundingBox<float>& box, float value);
void SetMinY(cadcam::qn2dBoundingBox<float>& box, float value);

// The debug drawing of an arc contour cut in the turning plane: the group
// "TurningArcs" (layer 0, in world coordinates of the axis), red when it
// touched material, else yellow.
void DrawTurningArcContour(const cadcam::qn2dContour<double>& contour, bool touched, int turningAxis);

// The 2-D geometry visitors of the contour preparation. ArcLineFinder tells
// whether it met a line or an arc. SubContourCloser closes every contour it
// reaches (a line from the axis at the start's height to an open start off
// the axis, one from an open end off the axis to the axis, then one back to
// the start) and appends it and its image mirrored across the tool axis (x
// negated); a contour without a line or arc of its own is entered member by
// member. Only the double instances exist.
template <typename T> class ArcLineFinder final : public cadcam::qn2dGeometryConstVisitor<T>
{
public:
    void Visit(const cadcam::qn2dCurve<T>&) override {}
    void Visit(const cadcam::qn2dPolyLine<T>&) override {}
    void Visit(const cadcam::qn2dClosedContour<T>&) override {}
    void Visit(const cadcam::qn2dContour<T>&) override {}
    void Visit(const cadcam::qn2dArc<T>&) override { found = true; }
    void Visit(const cadcam::qn2dLine<T>&) override { found = true; }
    void Visit(const cadcam::qn2dPoint<T>&) override {}

    bool found = false;
};

template <typename T> class SubContourCloser final : public cadcam::qn2dGeometryVisitor<T>
{
public:
    explicit SubContourCloser(std::vector<cadcam::qn2dContour<T>>& output) : m_output(output) {}

    void Visit(cadcam::qn2dCurve<T>&) override {}
    void Visit(cadcam::qn2dPolyLine<T>&) override {}
    void Visit(cadcam::qn2dClosedContour<T>& contour) override
    {
        Visit(static_cast<cadcam::qn2dContour<T>&>(contour));
    }
    void Visit(cadcam::qn2dContour<T>& contour) override;
    void Visit(cadcam::qn2dArc<T>&) override {}
    void Visit(cadcam::qn2dLine<T>&) override {}
    void Visit(cadcam::qn2dPoint<T>&) override {}

private:
    std::vector<cadcam::qn2dContour<T>>& m_output;
};

template <> void SubContourCloser<double>::Visit(cadcam::qn2dContour<double>& contour);

class qnvTurningIntersector : public qnvTurningIntersectorInterface
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Frame = MATH::Frame<float>;
    using Box2 = cadcam::qn2dBoundingBox<float>;
    using Box3 = cadcam::qn3dBoundingBox<float>;
    using Contour = cadcam::qn2dContour<double>;

    struct ConvexPart
    {
        // Counter-clockwise, (x, 0, y) per contour point.
        std::vector<Point> points;
        // The working sets of the profile road: segmentsB the part in the
        // turning plane at the step's start, segmentsA its outline swept to
        // the end, segment (axial, radial) of the tool origin at both ends.
        qnvSegmentSet2d segmentsA;
        qnvSegmentSet2d segmentsB;
        float segment[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    struct TriangleProfile
    {
        qnvTurningTriangle localTriangle;
        qnvTurningTriangle startTriangle;
        qnvTurningTriangle endTriangle;
        Box2 sweptBox;

        // The triangle turned by S's orientation, placed at both positions,
        // and the box its prism sweeps.
        void Build(const qnvTurningTriangle& triangle, const Frame& S, const Frame& E, float tolerance);
    };

    struct TriangleProfileSet
    {
        std::vector<TriangleProfile> profiles;
        Frame profileFrame;
        Box2 profilesBox;
        float tolerance = 0.0f;

        void BuildForTriangles(const std::vector<qnvTurningTriangle>& triangles, const Frame& S, const Frame& E);
        // Slots of triangles whose done-bit is set are left as they were.
        void BuildForMeshTriangles(const std::vector<std::uint64_t>& indices,
                                   const std::vector<qnvTurningTriangle>& meshTriangles,
                                   const std::vector<bool>& doneBits, const Frame& S, const Frame& E);
    };

    struct ToolSubvolume
    {
        Box3 box;
        std::vector<qnvTurningTriangle> boxTriangles;
        // Octree leaves.
        std::vector<std::uint64_t> triangleIndices;
        // Grid cells.
        std::vector<qnvTurningTriangle> triangles;
        TriangleProfileSet profileSet;
    };

    // Child index bit 0 selects the upper half in x, bit 1 in y, bit 2 in z.
    template <typename Data> class qnvOctreeNode
    {
    public:
        qnvOctreeNode() = default;
        virtual ~qnvOctreeNode() = default;
        qnvOctreeNode(const qnvOctreeNode&) = delete;
        qnvOctreeNode& operator=(const qnvOctreeNode&) = delete;

        // Takes the node over; an index above 7 throws "...::AddNextNode: Incorrect Node Index".
        void AddNextNode(std::size_t index, std::unique_ptr<qnvOctreeNode> node);
        // Null where there is no child; an index above 7 throws "...::GetNextNode: Incorrect Node Index".
        qnvOctreeNode* GetNextNode(std::size_t index) const;
        void RemoveChildren();

        Data data;

    private:
        std::unique_ptr<qnvOctreeNode> m_children[8];
    };
    using OctreeNode = qnvOctreeNode<ToolSubvolume>;

    explicit qnvTurningIntersector(const qnvTurningIntersectorParams& key);
    ~qnvTurningIntersector() override;

    void DebugDraw() override;
    const qnvTurningIntersectorParams& GetParams() const override { return m_key; }

    // One linear trace of a turning move, in world coordinates; the caller's
    // nail callback hears every changed interval during the call. Virtual
    // for the doubles of the move intersection's tests.
    virtual TurningCutResult& IntersectTrace(TurningCutResult& result, const qnvGeneralLinearToolTrace& trace, bool cut,
                                     bool alreadyCut, const MoveStampInfo& cuttingContext,
                                     const qnvNailCallbackCaller& nailCallbackCaller);
    // One straight step between two frames of the turning system.
    TurningCutResult IntersectStep(const Frame& from, const Frame& to, bool cut, const MoveStampInfo& cuttingContext);
    // Same orientation in every bit, tool axis along +X, both positions in y = 0.
    static bool IsAxialMove(const Frame& S, const Frame& E);

    // The profile road.
    TurningCutResult IntersectProfileStep(const Frame& S, const Frame& E, bool cut,
                                          const MoveStampInfo& cuttingContext);
    TurningCutResult IntersectContourWithLinearSweep(const Frame& S, const Frame& E, bool cut,
                                                     const MoveStampInfo& cuttingContext);
    Box2 GetSweptContourBox(const Frame& S, const Frame& E) const;
    void SweepConvexPart(ConvexPart& part, const Frame& S, const Frame& E) const;
    bool CanUseArcContours(const Frame& S, const Frame& E) const;
    // The turning axis lies in the tool's body, between its profile plane
    // and the plane depth beyond it, at both ends of the step.
    static bool IsProfilePlaneThroughAxis(const Frame& S, const Frame& E, float depth, float tolerance);
    // The set's bounds with the radial range folded onto radius >= 0.
    static Box2 GetRadialBox(const qnvSegmentSet2d& set);

    // The mesh road.
    TurningCutResult IntersectOctreeNode(OctreeNode& node, const Frame& S, const Frame& E, bool cut,
                                         const MoveStampInfo& cuttingContext);
    TurningCutResult IntersectOctreeLeaf(ToolSubvolume& subvolume, const Frame& S, const Frame& E, bool cut,
                                         const MoveStampInfo& cuttingContext);
    TurningCutResult IntersectGridSubvolume(ToolSubvolume& subvolume, const Frame& S, const Frame& E, bool cut,
                                            const MoveStampInfo& cuttingContext);
    bool IsSubvolumeSweepFree(const ToolSubvolume& subvolume, const Frame& S, const Frame& E);
    Box2 GetSweptTrianglesBox(const std::vector<qnvTurningTriangle>& triangles, const Frame& S,
                              const Frame& E) const;
    // The turning-plane box of the prism the triangle sweeps along D; its
    // minimum radius is 0 when the sweep covers the axis.
    static Box2 GetSweptTriangleBox(const qnvTurningTriangle& T, const Point& D, float tolerance);
    static Box2 GetSweptSphereBox(const Point& centre, float radius, const Frame& S, const Frame& E);
    // Whether the segment from the origin to -D (in (y, z)) meets the
    // triangle's (y, z) shadow, taken counter-clockwise; a shadow with an
    // edge shorter than the tolerance does not.
    static bool SweptTriangleCoversAxis(const qnvTurningTriangle& T, const Point& D, float tolerance);
    static qnvTurningTriangle TransformTriangle(const qnvTurningTriangle& triangle, const Frame& frame);
    static qnvMaterialExtents GetMaterialExtents(const Box2& box, qnvIntervalList freeRadiiA,
                                                 qnvIntervalList uncoveredAxialA, qnvIntervalList freeAxialB,
                                                 qnvIntervalList uncoveredRadiiB);
    // The prism of one triangle profile out of both fields; true when a nail
    // changed (check-only: when the prism touches material).
    bool SubtractTrianglePrism(qnvRotationalField& field, const TriangleProfile& profile, bool checkOnly,
                               float widening, const qnvMaterialExtents& extents, const MoveStampInfo& stampRecord,
                               const qnvCollisionQuery& query);

    // The whole-mesh pass for a tool that reaches the axis: the tool placed
    // at the start frame (world coordinates) rasterised into the stock's
    // scratch stock on the stock's grid lines, revolved by its conversion
    // and subtracted from the stock's field. True when a nail changed
    // (check-only: when the revolved tool touches material). Fewer than 4
    // usable triangles do nothing; a tool beside the stock along the axis
    // throws "Mesh-stock overlap problem!".
    // Runs the pass when the tool's box at the start holds material and
    // comes within one radial spacing of the axis; merges its result.
    void FullMeshPrePass(TurningCutResult& result, qnvUpdatedRenderable_RotationalFieldInstance& instance,
                         const Frame& worldStart, const Frame& S, bool cut, const MoveStampInfo& cuttingContext);
    bool RasterizeFullMeshVolume(const Frame& startFrame, bool cut, const MoveStampInfo& cuttingContext,
                                 qnvExtFieldWorkpiece& stock);
    // Empties every nail holding a single interval shorter than minLength.
    static void RemoveThinNails(qnvListSurface& surface, float minLength);

    // Construction, run once by the constructor.
    void Initialize(const ToolElementUniqueId& toolElementKey, const qnvAdditionalToolData* additionalToolData,
                    const qnvEngineToolMeshPointer& toolMesh, float contourOffset);
    void InitializeToolContour(const std::vector<Contour>& contours, float contourOffset, double tolerance);
    void BuildMeshSubvolumes(const qnvEngineToolMeshPointer& toolMesh);
    // rA: the largest |x|, rB: the largest |z| of the sub-volume boxes.
    void GetOctreeRadii(float& rA, float& rB) const;
    void GetGridRadii(float& rA, float& rB) const;
    // Degrees: the turn at which a point at distance r leaves its chord by
    // the tolerance; 180 for r <= 0, never below 0.1.
    static float StepAngle(float r, float angularTolerance);
    // The twelve triangles of the box, none for an empty box or a point.
    static std::vector<qnvTurningTriangle> BoxTriangles(const Box3& box);

    bool IsPlanarProfile() const { return m_isPlanarProfile; }
    const std::vector<ConvexPart>& GetConvexParts() const { return m_convexParts; }
    const std::vector<Contour>& GetToolContours() const { return m_toolContours; }
    float GetExtrusionLength() const { return m_extrusionLength; }
    const Box2& GetContourBox() const { return m_contourBox; }
    const OctreeNode& GetOctreeRoot() const { return m_octreeRoot; }
    const std::vector<bool>& GetTriangleDoneBits() const { return m_triangleDoneBits; }
    const std::vector<ToolSubvolume>& GetGridSubvolumes() const { return m_gridSubvolumes; }
    const std::vector<qnvTurningTriangle>& GetBoxTriangles() const { return m_boxTriangles; }
    const std::vector<qnvTurningTriangle>& GetMeshTriangles() const { return m_meshTriangles; }
    const qnvIntervalContext& GetCutState() const { return m_cutState; }
    float GetMaxStepAngleA() const { return m_maxStepAngleA; }
    float GetMaxStepAngleB() const { return m_maxStepAngleB; }
    float GetTriangleTolerance() const { return m_triangleTolerance; }

private:
    qnvUpdatebleTurningField& TurningField() const;
    // The material test of the culling: the group caches or the nails.
    bool IsBoxFree(const Box2& box, qnvRotationalField& field) const;
    void BuildOctree(OctreeNode& node, std::vector<std::uint64_t> indices, int depth, Box3& overallBox,
                     std::uint64_t& placed);
    // Fills a sub-volume's box, profiles and box triangles from its triangles.
    void FinishSubvolume(ToolSubvolume& subvolume, const std::vector<qnvTurningTriangle>& triangles);

    bool m_isPlanarProfile = false;
    std::vector<ConvexPart> m_convexParts;
    std::vector<Contour> m_toolContours;
    float m_extrusionLength = 0.0f;
    Box2 m_contourBox;
    OctreeNode m_octreeRoot;
    qnvEngineToolMeshPointer m_toolMesh;
    std::vector<bool> m_triangleDoneBits;
    std::vector<ToolSubvolume> m_gridSubvolumes;
    std::vector<qnvTurningTriangle> m_boxTriangles;
    qnvIntervalContext m_cutState;
    qnvTurningIntersectorParams m_key;
    float m_maxStepAngleB = 0.0f;
    float m_maxStepAngleA = 0.0f;
    float m_triangleTolerance = 0.0f;
    qnvPolygonScanLists m_cutWorkLists;
    // The mesh's triangles in float, in its triangle order.
    std::vector<qnvTurningTriangle> m_meshTriangles;
};
} // namespace Ardeval
