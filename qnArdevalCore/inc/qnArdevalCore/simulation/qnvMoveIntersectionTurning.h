#pragma once
// The turning roads of the move intersection: with the stock spindle on,
// every tool element is cut, piece by piece, into a rotational field (the
// stock's, or an eccentric buffer) by a cached lathe-tool intersector that
// sees the element as a flat polyline or as a triangle mesh.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>

#include <SolidIntersection/Intersectors/qnvTurningIntersectorMap.h>

#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace Ardeval
{
class LastCutTracker;
class qnvExtFieldWorkpiece;
class qnvSolidPosition;
class qnvDebugDrawGroup;
namespace SI
{
class qnvIntermediateDexelField;
}
class qnvToolElement;
class qnvNailCallbackCaller;
struct qnvToolMeshCacheKey;

// The cutting side of a turning intersector: one linear piece of the move
// into its rotational field.
class qnvLatheToolIntersector : public qnvTurningIntersectorInterface
{
public:
    struct Cut
    {
        bool changed = false;
        // Min u, min v, max u, max v in the turning profile plane; empty
        // when min > max.
        float box[4] = {3e38f, 3e38f, -3e38f, -3e38f};
    };

    virtual Cut CutPiece(const qnvGeneralLinearToolTrace& piece, std::uint64_t elementId, float offset,
                         bool removesMaterial, bool alreadyCut, const qnvMoveIntersection::MoveStamp& stamp,
                         qnvNailCallbackCaller& caller) = 0;
};

namespace qnvMoveIntersection
{
struct TurningParameters
{
    const LinearizedMove* linearizedMove = nullptr;
    const qnvToolElement* toolElement = nullptr;
    const qnvAdditionalToolData* additionalToolData = nullptr;
    void* rotationalField = nullptr;
    std::int32_t turningAxis = 0;
    qnvTurningIntersectorMap* latheIntersectors = nullptr;
    LastCutTracker* lastCuts = nullptr;
    std::map<qnvToolMeshCacheKey, qnvEngineToolMeshPointer>* turningMeshes = nullptr;
    bool simulateThicknessInTurning = false;
    float offset = 0.0f;
    float elementTolerance = 0.0f;
    bool removesMaterial = true;
    MoveStamp stamp;
    qnvAbstractNailCallback* nailCallback = nullptr;
    float mergeTolerance = 0.0f;
    float largestStockExtent = 0.0f;
    float toolTolerance = 0.0f;
    bool useTurningNailGroups = false;
    bool useTurningToolOctree = false;
};

// What the turning roads create: the lathe intersector of its creation data
// and the element's turning mesh at an offset.
struct TurningServices
{
    std::function<misc::qnAutoPointer<qnvTurningIntersectorInterface>(const qnvTurningIntersectorParams&)>
        createLatheIntersector;
    std::function<qnvEngineToolMeshPointer(const qnvToolElement&, float offset)> createTurningMesh;
};

const TurningServices& DefaultTurningServices();

// Bit 2: the turning mesh missed its tolerance; bit 3: every lathe-tool result.
constexpr std::uint32_t kTurningMeshCoarse = 4u;
constexpr std::uint32_t kLatheTool = 8u;

Result IntersectTurningMove(const TurningParameters& parameters);
Result IntersectTurningMove(const TurningParameters& parameters, const TurningServices& services);
Result IntersectTurningMove_Polyline(const TurningParameters& parameters, const TurningServices& services);
Result IntersectTurningMove_Mesh(const TurningParameters& parameters, const TurningServices& services);
void IntersectLatheTool(Result& result, const qnvEngineToolMeshPointer& mesh,
                        const TurningParameters& parameters, const TurningServices& services);

// The eccentric buffer of a tool: a rotational field about the spindle
// axis, cut in its own frame, whose changed profile is closed and extracted
// as polylines (x along the spindle axis, y the radius).
class qnvEccentricBuffer
{
public:
    virtual ~qnvEccentricBuffer() = default;
    virtual void* GetRotationalField() = 0;
    virtual std::int32_t GetTurningAxis() const = 0;
    // World to buffer: p becomes rotation(p) + translation.
    virtual const MATH::Quaternion<float>& GetRotation() const = 0;
    virtual const cadcam::qnTPoint3d<float>& GetTranslation() const = 0;
    // Closes the region the profile box changed, so its outline is closed.
    virtual void CloseChangedRange(const cadcam::qn2dBoundingBox<float>& profileBox) = 0;
    virtual std::vector<std::vector<cadcam::qnTPoint2d<float>>> ExtractProfile(float tolerance,
                                                                               float edgeParameter) = 0;
};

struct EccentricServices
{
    // The tool's buffer in the interleaving's structure, created once from
    // the tool id, the spindle point and direction.
    std::function<qnvEccentricBuffer&(qnvExtFieldWorkpiece&, const FieldInterleaving&, std::int32_t toolId,
                                      const cadcam::qnTPoint3d<float>& point,
                                      const cadcam::qnTPoint3d<float>& direction)>
        getBuffer;
    TurningServices turning;
    // One profile segment revolved about the spindle (in the nail
    // direction's axes) into both ends of the field's nails; firstPass marks
    // the first of the two passes. debugId >= 0 draws the scanned outline
    // into the group.
    std::function<void(const qnvSolidPosition&, const cadcam::qnTPoint2d<float>&,
                       const cadcam::qnTPoint2d<float>&, bool firstPass, SI::qnvIntermediateDexelField&,
                       int debugId, qnvDebugDrawGroup* debugGroup)>
        scanSegment;
};

const EccentricServices& DefaultEccentricServices();

// The eccentric tool-spindle road: the move, in the spindle's frame, into
// the tool's buffer; the buffer's changed profile revolved about the
// spindle axis into every nail direction.
Result IntersectMoveWithToolSpindle(const qnvToolTrace& move, const LinearizedMove& pieces,
                                    const Parameters& parameters);
Result IntersectMoveWithToolSpindle(const qnvToolTrace& move, const LinearizedMove& pieces,
                                    const Parameters& parameters, const EccentricServices& services);

// The turning entry of IntersectMove on the three-direction stock: the
// parameters from the stock's default turning structure.
TurningParameters MakeTurningParameters(const LinearizedMove& pieces, const Parameters& parameters);
} // namespace qnvMoveIntersection
} // namespace Ardeval
