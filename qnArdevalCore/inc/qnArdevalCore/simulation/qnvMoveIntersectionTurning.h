#pragma once
// The turning roads of the move intersection: with the stock spindle on,
// every tool element is cut, piece by piece, into a rotational field (the
// stock's, or an eccentric buffer) by a cached turning intersector that
// sees the element as a flat polyline or as a triangle mesh.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>
#include <qnArdevalCore/turning/qnvIntersectionStructures_AllFields.h>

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
class qnvRotationalField;
class qnvUpdatebleTurningField;
class qnvSolidPosition;
class qnvDebugDrawGroup;
namespace SI
{
class qnvIntermediateDexelField;
}
class qnvToolElement;
class qnvNailCallbackCaller;
struct qnvToolMeshCacheKey;

namespace qnvMoveIntersection
{
struct TurningParameters
{
    const LinearizedMove* linearizedMove = nullptr;
    const qnvToolElement* toolElement = nullptr;
    const qnvAdditionalToolData* additionalToolData = nullptr;
    qnvUpdatebleTurningField* rotationalField = nullptr;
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

using ProfilePolylines = std::vector<std::vector<cadcam::qnTPoint2d<float>>>;

struct EccentricServices
{
    // The tool's buffer entry in the interleaving's stock-wide structure,
    // built once from the tool id, the spindle point and direction: its
    // rotational field about the spindle (turning axis 2) and the map from
    // world into its frame, p' = orientation(p) + translation.
    std::function<qnvAllFieldsIntersectionStructure::EccentricBufferEntry&(
        qnvExtFieldWorkpiece&, const FieldInterleaving&, std::int32_t toolId, const cadcam::qnTPoint3d<float>& point,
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
    // The closed outlines of the buffer's material over the cell range
    // {first axial, last axial, first radial, last radial} (x along the
    // spindle axis, y the radius); the field may be healed first.
    std::function<ProfilePolylines(qnvRotationalField&, const std::int32_t (&cellRange)[4], float tolerance,
                                   float cosineThreshold)>
        extractProfile;
};

// Closes the changed region of the buffer before its outline is taken: the
// box's index range in both fields (radialNails from index 2, both ending 2
// before their counts); nails outside it are emptied, nails inside gain the
// material beyond the box's ends along them (c = sqrt(2) x the axial
// scaling's length past each end) clipped to the field's extent. The range
// {first axial, last axial, first radial, last radial} is returned.
void CloseChangedRange(qnvRotationalField& field, const cadcam::qn2dBoundingBox<float>& profileBox,
                       std::int32_t (&cellRange)[4]);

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
