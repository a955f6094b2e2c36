#pragma once
// Types of the stock, tool-trace, move, diagnostics and rendering areas that
// the intersector contracts name but only pass by pointer or reference.
namespace Ardeval
{
struct qnvVertexData;               // attributes of one surface element (everything but its height)
class qnvCoordinateSelector;        // a nail direction: 0, 1, 2 = X, Y, Z
class qnvToolMove;                  // one move of the move list
class qnvRevolvedLinearToolTrace;   // straight move of a revolved tool
class qnvDebugDrawGroup;            // group of debug primitives
class qnvExtFieldRenderUpdateProxy; // render cells changed by a cut, per nail direction

class qnvAbstractNailCallback;
class qnvNailCallbackCaller;
struct qnvSolidIntersectorStaticOptions;
struct qnvIntersectionRequest;
struct MoveStampInfo;
struct qnvSolidIntersectResult;
class qnvSolidIntersectorInterface;
class qnvSolidIntersectorCollection;
} // namespace Ardeval
