#pragma once
// Boxes of the space a tool element, or a whole tool, occupies while it moves
// along one tool move. The move is first broken into straight pieces (into
// the caller's buffer, cleared first, or a temporary one); every element box
// is grown by the chord tolerance of that conversion, for a turning move
// replaced by its body of revolution about the turning axis, and grown by the
// element's safety distance when its behaviour asks for safety checks.
// ComputeForToolMove breaks the move once for all its elements and keeps at
// most one run of 1024 pieces in the buffer at a time (the last run stays in
// it: all pieces of a shorter move), so a move of millions of pieces costs no
// memory for them; its box is the union of the ComputeForToolElement boxes,
// bit for bit. A move the conversion refuses (too many pieces) throws before
// any piece is made.
//
// All boxes are conservative: they may be larger than the swept element,
// never smaller. The empty box (min 3e38, max -3e38) means nothing to do.
// Free functions without state; callers on several threads pass their own
// buffers. Failures throw misc::qnException with code 0.
#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
struct qnvToolElementBehavior;
struct qnvToolBehavior;
} // namespace ArdevalUtil

namespace cadcam
{
class qnTool;
class ToolElementProfileData;
template <typename T> class qnExtrudedSolidDefinition;
template <typename T> class qnWireSolidDefinition;
} // namespace cadcam

namespace Ardeval
{
class qnvTool;
class qnvToolElement;
class qnvToolTrace;
class qnvGeneralLinearToolTrace;
class qnvAdditionalToolData;
class qnvWorkpiece;
namespace qnvCollisionHandling
{
struct SafetyDistances;
}

namespace qnSweepBBox
{
using Pieces = std::vector<qnvGeneralLinearToolTrace>;

// Which move of which tool: the behaviour in force is looked up by both.
struct MoveOfTool
{
    std::int64_t moveNumber = -1;
    std::int32_t toolIndex = 0;
};

// The element settings every element box of a move shares.
struct MoveContext
{
    bool turning = false;
    // 0 X, 1 Y, 2 Z.
    int turningAxis = 2;
    // Draws the boxes of every element (debug setting DebugSweepBBoxes).
    bool debugDraw = false;
};

// The union over the tool's elements that have element data and take part
// (remove material, or every one with includeAll). A negative move number
// gives the empty box (and a debug line).
Box ComputeForToolMove(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
                       const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
                       const qnvCollisionHandling::SafetyDistances& safety, bool includeAll, Pieces& pieces);
Box ComputeForToolMove(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
                       const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
                       const qnvCollisionHandling::SafetyDistances& safety, bool includeAll);
// Whether that box misses `box` (boxes that touch meet), with its failures
// and debug output. The box is made only where the centre of a revolved
// element's lower end at the move's start, which it must hold, lies outside
// `box`. `behavior`, when given, is the tool's behaviour for the move.
bool MissesBox(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
               const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
               const qnvCollisionHandling::SafetyDistances& safety, bool includeAll, Pieces& pieces,
               const Box& box, const ArdevalUtil::qnvToolBehavior* behavior = nullptr);

// An element that takes part in a move's box, as the element loop finds it,
// with the lower end of a revolved element for the held point.
struct ElementPlan
{
    const qnvToolElement* element = nullptr;
    const ArdevalUtil::qnvToolElementBehavior* behavior = nullptr;
    float safetyDistance = 0.0f;
    // The point test applies: revolved, usable and finite, grown by no
    // negative safety distance.
    bool heldPoint = false;
    float axialStart = 0.0f;
};

// The safety distances in force, read only where they can matter.
class SafetySource
{
public:
    virtual qnvCollisionHandling::SafetyDistances Get() const = 0;

protected:
    ~SafetySource() = default;
};

// What the decision of a tool's moves reads of the tool, its data, the
// behaviour in force and the safety distances, found once and kept while
// none of them changes: the tool data's serial, the tool, the behaviour and
// the distances are its key. The distances are read again only where an
// element checks them: elsewhere nothing reads them. The behaviour in force
// is kept with the moves it holds for. For one caller thread; a failure
// keeps nothing.
class ToolPlan
{
public:
    // As qnvAdditionalToolData::GetToolBehavior, with its failure.
    const ArdevalUtil::qnvToolBehavior& GetBehavior(const qnvAdditionalToolData& toolData,
                                                    std::uint64_t moveNumber, std::int32_t toolIndex);
    // The elements of the element loop for these, made again where the key differs.
    const std::vector<ElementPlan>& GetElements(const qnvTool& tool, const qnvAdditionalToolData& toolData,
                                                const ArdevalUtil::qnvToolBehavior& behavior,
                                                const SafetySource& safety, bool includeAll);
    // The tool axis of the frame's orientation, the last orientation's kept
    // by its bits: the moves of a job share few.
    const Point& AxisOf(const Frame& frame);

private:
    const std::vector<ElementPlan>& Refresh(const qnvTool& tool, const qnvAdditionalToolData& toolData,
                                            const ArdevalUtil::qnvToolBehavior& behavior,
                                            const SafetySource& safety, bool includeAll);
    const Point& NewAxis(const Frame& frame, const std::uint32_t (&bits)[4]);
    const ArdevalUtil::qnvToolBehavior& FindBehavior(const qnvAdditionalToolData& toolData,
                                                     std::uint64_t moveNumber, std::int32_t toolIndex);

    std::uint32_t m_axisOrientation[4] = {0u, 0u, 0u, 0u};
    Point m_axis;
    bool m_axisKnown = false;
    // The behaviour's key.
    std::uint64_t m_behaviorSerial = 0;
    std::int32_t m_behaviorTool = 0;
    std::uint64_t m_behaviorFrom = 1;
    std::uint64_t m_behaviorUntil = 0;
    const ArdevalUtil::qnvToolBehavior* m_behaviorFound = nullptr;
    // The elements' key.
    std::uint64_t m_serial = 0;
    const qnvTool* m_tool = nullptr;
    std::int32_t m_toolId = 0;
    const ArdevalUtil::qnvToolBehavior* m_behavior = nullptr;
    float m_safety[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_safetyChecked = false;
    bool m_includeAll = false;
    std::vector<ElementPlan> m_elements;
};

// MissesBox with the element loop kept in `plan` between calls; the same
// answers, failures and debug output. `behavior` is the tool's behaviour for
// the move (the plan's GetBehavior).
bool MissesBox(const qnvToolTrace& trace, const MoveOfTool& move, const qnvTool& tool,
               const qnvAdditionalToolData& toolData, const MoveContext& context, qnvWorkpiece& stock,
               const SafetySource& safety, bool includeAll, Pieces& pieces, const Box& box,
               const ArdevalUtil::qnvToolBehavior& behavior, ToolPlan& plan);

// The box of one element by the first base that applies: revolved profile
// data, the extruded profile of a turning move, a wire solid, the element's
// precomputed local box.
Box ComputeForToolElement(const qnvToolTrace& trace, const qnvToolElement& element,
                          const ArdevalUtil::qnvToolElementBehavior& behavior,
                          const qnvAdditionalToolData& toolData, const MoveContext& context,
                          float safetyDistance, qnvWorkpiece& stock, Pieces& pieces,
                          const cadcam::qnTool& convertedTool);
Box ComputeForToolElement(const qnvToolTrace& trace, const qnvToolElement& element,
                          const ArdevalUtil::qnvToolElementBehavior& behavior,
                          const qnvAdditionalToolData& toolData, const MoveContext& context,
                          float safetyDistance, qnvWorkpiece& stock, const cadcam::qnTool& convertedTool);

// Without element data throws "Ardeval::qnSweepBBox::ComputeUsingToolElementBBox:
// Missing precomputed data!".
Box ComputeUsingToolElementBBox(const Pieces& pieces, const qnvToolElement& element,
                                const qnvAdditionalToolData& toolData);
// The bounding cylinder of the profile (diameter, height, axial start) swept
// over the pieces; a radius or length not positive gives the empty box.
Box ComputeUsingRevolvedProfile(const Pieces& pieces, const cadcam::ToolElementProfileData& profile);
Box ComputeUsingRevolvedProfile(const Pieces& pieces, float diameter, float height, float axialStart);
// The body of revolution about the turning axis of the profile (in the
// tool's XZ plane) at every piece's start and the last piece's end.
Box ComputeUsingExtrudedProfileInTurning(const Pieces& pieces,
                                         const cadcam::qnExtrudedSolidDefinition<double>& solid,
                                         int turningAxis);
// The part of the wire's sweep that can meet the stock's field box (grown by
// the wire's diameter).
Box ComputeUsingWireSolid(const Pieces& pieces, const cadcam::qnWireSolidDefinition<double>& wire,
                          const qnvWorkpiece& stock);
// The union over the pieces of ComputeLocalBoxBetweenFrames.
Box ComputeLocalBoxSweep(const Pieces& pieces, const Box& localBox);
// The body of revolution of a box about the turning axis.
Box ComputeBodyOfRevolution(const Box& box, int turningAxis);
// Debug drawing in group "sweepBBoxes" (index 0), layer 2: yellow, the local
// box at the first piece's start and the last piece's end; red, the sweep
// box; each labelled with elementType - 1 at its maximum corner. Nothing for
// an empty local box or no pieces.
void DrawSweepBoxes(const Pieces& pieces, const Box& localBox, const Box& sweepBox, int elementType);
// The same with the move's first start frame and last end frame.
void DrawSweepBoxes(const Frame& first, const Frame& last, const Box& localBox, const Box& sweepBox,
                    int elementType);
} // namespace qnSweepBBox
} // namespace Ardeval
