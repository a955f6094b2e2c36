#pragma once
// The switchboard between the move simulation and the intersectors: for one
// tool element and one move IntersectMove takes the first road of its
// decision table (eccentric spindle, collision mesh, turning, threading,
// grinding, linear), and the linear road dispatches each linear piece by the
// element's solid. A piece with an end many stock sizes away is cut as its
// part within the element's reach of the stock, found in double; on the
// 3-axis stock, where the element clears all above its lower envelope, that
// reach has no end below the stock, and the part deeper than the element
// reaches below its bottom is cut laid flat there, emptying the same nails.
// Free functions without state of their own; what persists lives in the
// stock's intersection structures. Called concurrently, each thread with its
// own interleaving. Failures throw misc::qnException with code 0 through the
// caller; nails already written stay written.
//
// The roads sit behind a table of function pointers (Roads) so that the
// decision can be checked on its own.
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>
#include <qnArdevalCore/simulation/TraceJointMap.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>

#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace cadcam
{
template <typename T> class qnSolidDefinition;
class ToolElementProfileData;
} // namespace cadcam

namespace ArdevalUtil
{
class qnvExperimentalSettings;
}

namespace Ardeval
{
class qnvWorkpiece;
class qnvToolElement;
class qnvToolTrace;
class qnvGeneralLinearToolTrace;
class qnvRevolvedLinearToolTrace;
class qnvAdditionalToolData;
class qnvAbstractNailCallback;
class LastCutTracker;
class qnvFieldWorkpiece;
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvExtFieldRenderUpdateProxy;
class qnvSolidIntersectorInterface;
struct qnvSolidIntersectorStaticOptions;
class qnvRotationalField;

namespace qnvMeshToolSimulation
{
struct Parameters;
}

namespace SI
{
class qnvSIScanShare;
}

namespace qnvMoveIntersection
{
struct Result
{
    static constexpr std::uint32_t kIntersected = 1u;
    static constexpr std::uint32_t kBuffered = 2u;
    // A list-surface intersector stepped the move through its stamp interpolator.
    static constexpr std::uint32_t kStepped = 32u;

    std::uint32_t flags = 0;
    cadcam::qn3dBoundingBox<float> changedBox;
    cadcam::qn2dBoundingBox<float> profileBox;

    // ORs the flags and unites both boxes.
    void Merge(const Result& other);
};

struct MoveStamp
{
    std::int32_t moveIndex = 0;
    // 1 flute, 2 shaft, 3 arbor, 4 holder.
    std::int32_t elementKind = 1;
    bool stamp = true;
    bool reserved = false;
};

// What a revolved element's piece is before any stock is read: the ends of
// its revolved trace (the piece's positions and tool axes) and the box the
// element sweeps along it at one offset, before any raise. Made once per
// move for all divisions (BuildRevolvedPieceShapes).
struct RevolvedPieceShape
{
    cadcam::qnTPoint3d<float> startPosition, startDirection, endPosition, endDirection;
    cadcam::qn3dBoundingBox<float> box;
    // The trace's own snap at the stock extent `ownExtent` (SnapPieceShapes;
    // ownMade false: not made), and the 3-axis road's reading of it: the
    // axis up at both ends, and a plunge along the axis.
    bool ownMade = false;
    bool ownAxisUp = false;
    bool ownAxial = false;
    float ownExtent = 0.0f;
    TraceJointMap::OwnSnap own;
    // The box's nails on `nailsStock`'s grid (null: not made), whether the
    // box meets that stock's field, and its heights less the field origin's.
    qnvFieldWorkpiece* nailsStock = nullptr;
    qnvBoxNails nails;
    bool nailsMeet = false;
    float nailsZ0 = 0.0f, nailsZ1 = 0.0f;
};

struct LinearizedToolTraceSegment
{
    const qnvGeneralLinearToolTrace* trace = nullptr;
    float chordTolerance = 0.0f;
    // How far above the element's swept box the skip test's box and the
    // changed box reach: a part of a 3-axis piece laid flat below the stock
    // takes them up to the top of the part above it.
    float boxRaise = 0.0f;
    // The piece's shape made beforehand for this trace, chord tolerance and
    // the pass's offset; null: the road makes it.
    const RevolvedPieceShape* shape = nullptr;
};

using LinearizedMove = qnvCollisionHandling::LinearizedMove;

// The shapes of every piece of one linearised move for one revolved element
// at one offset. A pass reads them only for those very pieces (by address)
// and that offset (bit for bit); any other pass makes its own.
struct RevolvedPieceShapes
{
    const LinearizedMove* pieces = nullptr;
    float offset = 0.0f;
    // A move of one piece keeps its shape without an allocation of its own.
    boost::container::small_vector<RevolvedPieceShape, 1> shapes;
    // What the linear road and the 3-axis road read of the stock for these
    // pieces, made for `stock` (null: not made): whether no piece end is far
    // from it (NoPieceFar) and its largest extent.
    const qnvWorkpiece* stock = nullptr;
    bool noneFar = false;
    float stockExtent = 0.0f;
};

// Whether no end of the pieces lies far from the stock for any reach of an
// element: then the linear road cuts every piece whole.
bool NoPieceFar(const qnvWorkpiece& stock, const LinearizedMove& pieces);
// What NoPieceFar reads of the stock, read once for the pieces of many moves
// (the stock's geometry stays while they are cut).
struct FarBounds
{
    bool field = false; // false: no field box, no piece is far
    double low[3] = {}, high[3] = {};
};
FarBounds GetFarBounds(const qnvWorkpiece& stock);
bool NoPieceFar(const FarBounds& bounds, const LinearizedMove& pieces);

// The shapes of the pieces for the element at the offset; none (and false)
// when the element has no revolved profile data.
bool BuildRevolvedPieceShapes(const LinearizedMove& pieces, const qnvToolElement& element,
                              const qnvAdditionalToolData& data, float offset, RevolvedPieceShapes& into);
// The same from the element's profile data as the tool data finds it (null: none).
bool BuildRevolvedPieceShapes(const LinearizedMove& pieces, const cadcam::ToolElementProfileData* profile,
                              float offset, RevolvedPieceShapes& into);
// Each shape's own snap at the shapes' stock extent, for every division's
// joints alike, and on the 3-axis stock its box's nails.
void SnapPieceShapes(RevolvedPieceShapes& shapes, qnvWorkpiece& stock);

struct Parameters
{
    qnvWorkpiece* workpiece = nullptr;
    const qnvToolElement* toolElement = nullptr;
    const cadcam::qnSolidDefinition<double>* solid = nullptr;
    const qnvAdditionalToolData* additionalToolData = nullptr;
    bool turningMode = false;
    float approximationTolerance = 0.0f;
    float stepTolerance = 0.0f;
    float toolTolerance = 0.0f;
    float elementTolerance = 0.0f;
    const void* toleranceBlock = nullptr;
    bool simulateHoles = false;
    bool simulateThicknessInTurning = false;
    MoveStamp stamp;
    FieldInterleaving interleaving;
    bool trackRenderChanges = false;
    bool disable2dHoleOptimization = false;
    float wireClipNormal[3] = {0.0f, 0.0f, 1.0f};
    float wireClipLow = 0.0f;
    float wireClipHigh = 0.0f;
    bool eccentric = false;
    float eccentricPosition[3] = {0.0f, 0.0f, 0.0f};
    float eccentricDirection[3] = {0.0f, 0.0f, 1.0f};
    bool useTurningNailGroups = false;
    // The lathe intersectors search the tool through an octree.
    bool useTurningToolOctree = false;
    // The stamping of a turning tool axis moves each stamp by the turn of
    // the tool's tip; every intersector options builder passes it on.
    bool correctStampingRotation = false;
    bool debugLog = false;
    bool removesMaterial = true;
    bool additive = false;
    bool collisionCheck = false;
    bool unbuffered = false;
    float offset = 0.0f;
    qnvAbstractNailCallback* nailCallback = nullptr;
    bool flushCheck = false;
    bool reserved = false;
    // Shapes made beforehand, valid only while the pass runs: whoever keeps
    // the parameters for later clears it.
    const RevolvedPieceShapes* revolvedShapes = nullptr;
    // The row set-up the divisions of a parallel run share for the move
    // (read only when the interleaving has several divisions); not owned.
    SI::qnvSIScanShare* scanShare = nullptr;
    // Kinds found once per move (SetKnownKinds), read only while they name
    // this very solid, stock and move: the solid when it is revolved, the
    // stock when it is the 3-axis one, the move when it is neither a helix
    // nor a grinding thread cut. Null: not known. Whoever keeps the
    // parameters for later clears them (ForgetKnownKinds).
    const cadcam::qnSolidDefinition<double>* revolvedSolid = nullptr;
    qnvFieldWorkpiece* threeAxisStock = nullptr;
    const qnvToolTrace* plainMove = nullptr;
};

// Finds the kinds of the parameters' solid and stock and of the move; what
// cannot be found stays unknown.
void SetKnownKinds(Parameters& parameters, const qnvToolTrace& move);
void ForgetKnownKinds(Parameters& parameters);

// The engine settings the decision reads.
struct Settings
{
    std::int32_t eccentricMode = -1;
    std::int32_t meshTools = -1;
    bool enablePunching = false;
    bool skipRetractPunching = true;
    bool ignoreThreadingMeshHolder = false;
    bool showDebugMessages = false;

    static Settings FromEngine();
};

using MoveRoad = Result (*)(const qnvToolTrace& move, const LinearizedMove& pieces,
                            const Parameters& parameters);
using PieceRoad = Result (*)(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                             const Parameters& parameters);

// The roads behind the decision, and what the decision asks of the stock.
struct Roads
{
    MoveRoad toolSpindle;
    MoveRoad collisionMesh;
    MoveRoad turning;
    MoveRoad grinding;
    PieceRoad revolved;
    PieceRoad meshAlgorithm;
    PieceRoad extruded;
    PieceRoad punching;
    PieceRoad wire;
    // Whether the stock holds nails in three directions.
    bool (*isThreeDirection)(const qnvWorkpiece& stock);
    // The last-cut tracker of the interleaving's structure, or null.
    LastCutTracker* (*lastCutTracker)(qnvWorkpiece& stock, const FieldInterleaving& interleaving);
    // Thread-move holder check: the stock's rotational field and the turning
    // axis it was made for, or null while the stock keeps none in step with
    // its milling model (then every holder is cut).
    const qnvRotationalField* (*rotationalProfile)(qnvWorkpiece& stock, std::int32_t& turningAxis) = nullptr;
};

const Roads& DefaultRoads();

// What the engine parameters' simulation options (null: none) decide for a
// pass: the stamping correction, and the lathe octree unless the setting
// "UseTurningToolOctree" (-1: not set) is 0 or more.
void SetSimulationOptions(Parameters& parameters, const ArdevalUtil::qnvExperimentalSettings* options,
                          std::int32_t useTurningToolOctreeSetting);

Result IntersectMove(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters);
Result IntersectMove(const qnvToolTrace& move, const LinearizedMove& pieces, const Parameters& parameters,
                     const Settings& settings, const Roads& roads);

// Whether IntersectMove would cut every piece of the pass whole on the 3-axis
// road from the pieces' prepared shapes: a cut of a revolved solid on the
// 3-axis stock by the default roads, neither checking nor adding, no spindle,
// mesh or thread road, no far piece, no log, and a nail callback of the
// do-nothing kind itself (which ignores its nail direction).
bool IsPlainCut(const Parameters& parameters, const qnvToolTrace& move, const LinearizedMove& pieces,
                const RevolvedPieceShapes& shapes, const Settings& settings, const Roads& roads);
// IntersectMove for such a pass, straight from the shapes, on the given
// interleaving (the parameters' own and their shapes are not read).
Result CutPlain3Axis(const LinearizedMove& pieces, const RevolvedPieceShapes& shapes,
                     const Parameters& parameters, const FieldInterleaving& interleaving);

// One linear piece by the element's solid kind.
Result IntersectLinearMove_DispatchSolid(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                                         const Parameters& parameters, const Settings& settings,
                                         const Roads& roads);

// Whether a three-direction stock takes the mesh algorithm for the move: a
// real motion and the tool behaviour's tolerance mode 2 (mode 1: no; other
// modes throw).
bool Force5axisMeshAlgorithm(const Parameters& parameters, const LinearizedMove& pieces, const Roads& roads);
// The box a revolved element (the bounding cylinder of its profile, its
// lower end zShift up the axis) sweeps along the piece, grown on every side
// by max(offset + chord tolerance, 1e-5 x diagonal - radius, 1e-5 x diagonal
// - length / 2); an empty box stays empty.
cadcam::qn3dBoundingBox<float> GetRevolvedSweptBox(const qnvRevolvedLinearToolTrace& trace,
                                                   const cadcam::ToolElementProfileData& profile,
                                                   float offset, float chordTolerance);
cadcam::qn3dBoundingBox<float> GetRevolvedSweptBox(const qnvRevolvedLinearToolTrace& trace, float diameter,
                                                   float length, float zShift, float offset,
                                                   float chordTolerance);

// The revolved road: the 3-axis stock's height-field intersectors, the
// three-direction stock's list-surface intersectors (or the mesh algorithm
// for a tool with a hole, as the hole decision says).
Result IntersectMove_Revolved(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                              const Parameters& parameters);

// How the 3-axis road builds its intersectors: the primitive collection of
// the element's solid (which reads the offset only) and the factory's
// one-sided intersector of its profile (widened by the chord tolerance, the
// options' radialOffset, so that chords of a curved move leave no material).
struct ThreeAxisCreators
{
    using Creator = std::function<misc::qnAutoPointer<qnvSolidIntersectorInterface>(
        const qnvSolidIntersectorStaticOptions&)>;
    Creator primitive;
    Creator general;
};
ThreeAxisCreators DefaultThreeAxisCreators(const Parameters& parameters, qnvFieldWorkpiece& stock);

// One piece on the 3-axis stock: skipped when its swept box holds no
// material; the primitive intersectors first when the axis stays up (a
// failure to build or use them that is a library or standard exception
// falls back to the general intersectors; std::bad_alloc and anything else
// pass on), the general ones otherwise.
Result IntersectMove_Revolved_3axisModel(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                                         const Parameters& parameters);
Result IntersectMove_Revolved_3axisModel(const LinearizedToolTraceSegment& piece, qnvFieldWorkpiece& stock,
                                         const Parameters& parameters, const ThreeAxisCreators& creators);

// The orientation of a revolved piece: the axis +z at both ends (within
// 1e-6 in x and y), and whether the two axis directions agree within 1e-6.
struct OrientationFlags
{
    bool axisUp = false;
    bool sameOrientation = true;
    bool orientationChanges = false;
};
OrientationFlags GetOrientationFlags(const qnvRevolvedLinearToolTrace& trace);

// Whether a piece on the three-direction stock must take the mesh
// algorithm: only a tool with a hole when holes are simulated and
// "MeshTools" is not 0; then always when the 2-D hole optimisation is off,
// else as the interleaving's hole tracker says.
bool NeedsMeshAlgorithm(const LinearizedToolTraceSegment& piece, qnvExtFieldWorkpiece& stock,
                        const Parameters& parameters);

// One piece on the three-direction stock: skipped when its swept box holds
// no material (an additive element: when it misses the stock's box); with
// "Discrete5x" set a piece that turns the tool takes the iterative 5-axis
// road; otherwise the Z nails, then the Y and X nails when the stock has
// them, each through the cached two-sided intersectors of its surface.
Result IntersectMove_Revolved_ExtField(const LinearizedToolTraceSegment& piece, qnvExtFieldWorkpiece& stock,
                                       const Parameters& parameters);
// Brings the interleaving's buffered work into the nails, then cuts the
// turning piece through the interleaving's iterative 5-axis factory.
Result IntersectMove_Revolved_ExtField_Discrete5x(const qnvRevolvedLinearToolTrace& trace,
                                                  float chordTolerance, qnvExtFieldWorkpiece& stock,
                                                  const Parameters& parameters);
// One nail direction: the trace is in the surface's axes (grid axes, then
// the nail axis) with world heights; a flush first when the direction's
// tracker asks for one; the element's intersector from the surface
// structure's map (built by the two-sided creation); the intersection.
Result IntersectRevolvedMove_ListSurface(const qnvRevolvedLinearToolTrace& trace, float chordTolerance,
                                         const OrientationFlags& orientation, qnvListSurface& surface,
                                         qnvExtFieldWorkpiece& stock, const Parameters& parameters,
                                         const qnvExtFieldRenderUpdateProxy* renderProxy,
                                         const MoveIntersectionFlushTracker::Description& flush);
// Flushes the list-surface road did before a move, over all threads.
std::uint64_t GetListSurfaceFlushCount();

// The mesh-algorithm road: every nail at once (`full`) for a check, an
// unbuffered cut, a callback that needs immediate results or a tool whose
// elements overlap in z; the stock prepares the element mesh, then the
// mesh-tool simulation cuts the piece. The steps are reached through
// MeshAlgorithmSteps so that the road can be checked on its own.
struct MeshAlgorithmSteps
{
    void (*prepareMesh)(qnvWorkpiece& stock, const FieldInterleaving& interleaving,
                        const qnvToolElement& element, float offset, const qnvAdditionalToolData& data,
                        float tolerance);
    Result (*simulate)(const qnvMeshToolSimulation::Parameters& parameters);
};
const MeshAlgorithmSteps& DefaultMeshAlgorithmSteps();
Result IntersectMove_MeshAlgorithm(const LinearizedToolTraceSegment& piece, const Parameters& parameters);
Result IntersectMove_MeshAlgorithm(const LinearizedToolTraceSegment& piece, const Parameters& parameters,
                                   const MeshAlgorithmSteps& steps);

// The extruded and wire roads (three-direction stock only).
// A helix thread cut of an extruded element: each nail direction in use
// through the cached polygon intersector of its surface; the changed box is
// the solid's box swept between the piece's frames.
Result IntersectMove_ExtrudedSolid(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                                   const Parameters& parameters);
// A wire: each nail direction in use through the cached wire intersector of
// its surface, clipped to the field box and the clip planes; the changed box
// is the union of what the intersectors report, in world axes, and empty
// when no nail changed.
Result IntersectMove_Wire(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                          const Parameters& parameters);
// A punch (an extruded element lowered through a horizontal sheet): its
// contour punched out of the X and Y nails through the middle of the sheet
// once per place; a tilted or sideways-moving punch goes to `meshRoad`.
Result IntersectMove_Punching(const LinearizedToolTraceSegment& piece, const qnvToolTrace& move,
                              const Parameters& parameters, PieceRoad meshRoad);
// A box {min a, b, c, max a, b, c} in the axes of nail direction d ((d + 1)
// mod 3, (d + 2) mod 3, d) with the nail coordinate c below the surface's
// base offset, in world axes.
cadcam::qn3dBoundingBox<float> NailBoxToWorld(const float (&box)[6], int direction, float baseOffset);
} // namespace qnvMoveIntersection
} // namespace Ardeval
