// The extruded (helix thread cut) and wire roads of the move intersection on
// the three-direction stock: each nail direction in use cuts the piece,
// seen in that surface's own axes (grid axes first, the nail axis last)
// and lowered by the surface's base offset, through the intersector cached
// in the surface's structure for this interleaving.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>

#include "MoveIntersectionPieces.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/FaceScanning/qnvPolygonIntersector.h>
#include <SolidIntersection/FaceScanning/qnvWireClipRanges.h>
#include <SolidIntersection/FaceScanning/qnvWireIntersector.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h>

#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace qnvMoveIntersection
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

[[noreturn]] void Throw(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

bool ShowDebug(const Parameters& parameters)
{
    return parameters.debugLog && qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}

class ExtFieldFinder final : public qnvWorkpieceVisitor
{
public:
    void Visit(qnvExtFieldWorkpiece& stock) override { found = &stock; }
    void Visit(qnvFieldWorkpiece&) override {}
    qnvExtFieldWorkpiece* found = nullptr;
};

const wchar_t* const kExtrudedRefusal = L"Cannot handle extruded tool-part in "
                                        L"qnvMoveIntersection::IntersectMove_ExtrudedSolid, please use 5axis "
                                        L"data-model!";

// The road's debug line, then the three-direction stock the road needs.
qnvExtFieldWorkpiece& RoadStock(const Parameters& parameters, const wchar_t* debugLine,
                                const wchar_t* refusal)
{
    if (ShowDebug(parameters))
        QNV_LOG_LINE(debugLine);
    ExtFieldFinder finder;
    parameters.workpiece->Accept(finder);
    if (finder.found == nullptr)
        Throw(refusal);
    return *finder.found;
}

// The Z nails first, then Y and X when the stock has them.
template <class Cut> void ForEachDirection(qnvExtFieldWorkpiece& stock, Cut&& cut)
{
    for (const int d : {2, 1, 0})
    {
        if (d != 2 && !stock.IsAllDirections())
            break;
        cut(stock.GetSurface(d), d);
    }
}

// The trace in the axes of nail direction d: (y, z, x) for X nails, (z, x,
// y) for Y nails.
template <class Trace> Trace InNailAxes(const Trace& trace, int d)
{
    return d == 0 ? trace.CreatePermutedYZX() : d == 1 ? trace.CreatePermutedZXY() : trace;
}

Result ExtrudedOnSurface(const qnvGeneralLinearToolTrace& trace, float chordTolerance,
                         qnvListSurface& surface, const Parameters& parameters)
{
    if (parameters.nailCallback != nullptr)
        parameters.nailCallback->SetNailDirection(surface.GetDirection());
    qnvIntersectionStructure& structure = surface.GetIntersectionStructures().Get(parameters.interleaving);
    // Without a free buffer of its own the intersector writes every move at once.
    const bool direct = parameters.unbuffered || parameters.collisionCheck ||
                        !structure.GetFieldPool().CanProvideFieldBuffers(1);

    qnvPolygonIntersectorParameters key;
    key.solid = parameters.solid;
    key.surface = &surface;
    key.options.interleaving = parameters.interleaving;
    key.options.offset = parameters.offset;
    key.options.radialOffset = chordTolerance;
    key.options.cutValue = 0.0f;
    key.options.useSharedBuffer = direct;
    const ToolElementUniqueId id = ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId());
    const qnvPolygonIntersectorMap::Pointer intersector = structure.GetPolygonIntersectorMap().GetIntersector(
        qnvPolygonIntersectorMap::Key{id.first, id.second, key},
        [](const qnvPolygonIntersectorParameters& p)
        { return qnvSolidIntersectorFactory::CreatePolygonIntersector(p); },
        key);
    if (!intersector)
        Throw(L"Could not get polygon intersector in "
              L"qnvMoveIntersection::IntersectMove_ExtrudedSolid_ListSurface!");

    const bool unbuffered =
        direct || (parameters.nailCallback != nullptr && parameters.nailCallback->needsImmediateResults);
    const float base = surface.GetBaseOffset();
    const qnvIntersectionRequest request = pieces::RequestOf(key.options, parameters, unbuffered, base);
    const qnvSolidIntersectResult r =
        intersector->IntersectMove(trace.CreateShiftedZ(-base), pieces::StampOf(parameters), request);
    return pieces::FromIntersect(r, false);
}

// The wire data of one move: its clip ranges over the field box and
// between the clip planes.
qnvWireClipRanges WireSetup(float diameter, const qnvRevolvedLinearToolTrace& trace,
                            const qnvExtFieldWorkpiece& stock, const Parameters& parameters)
{
    const Point origin = stock.GetFieldOrigin();
    const Point far = origin + stock.GetSize();
    const Point normal(parameters.wireClipNormal[0], parameters.wireClipNormal[1],
                       parameters.wireClipNormal[2]);
    return ComputeWireClipRanges(diameter, trace, origin, far, normal, parameters.wireClipLow,
                                 parameters.wireClipHigh);
}

Result WireOnSurface(const cadcam::qnWireSolidDefinition<double>& wire, const qnvWireClipRanges& clip,
                     qnvListSurface& surface, qnvExtFieldWorkpiece& stock,
                     const qnvRevolvedLinearToolTrace& trace, float chordTolerance,
                     const Parameters& parameters)
{
    if (parameters.nailCallback != nullptr)
        parameters.nailCallback->SetNailDirection(surface.GetDirection());
    qnvIntersectionStructure& structure = surface.GetIntersectionStructures().Get(parameters.interleaving);
    const float reach = std::max(parameters.toolTolerance,
                                 float(wire.GetDiameter()) / 2.0f + chordTolerance + parameters.offset);
    const float spacing = stock.GetMinSpacing();

    qnvSolidIntersectorStaticOptions options;
    options.interleaving = parameters.interleaving;
    options.offset = parameters.offset;
    options.radialOffset = chordTolerance;
    options.cutValue = parameters.approximationTolerance;
    const float length = float(wire.GetWireHeight());
    const bool infinite = wire.IsInfinite() != 0;
    const auto creator = [reach, length, infinite, spacing,
                          &surface](const qnvSolidIntersectorStaticOptions& o) {
        return qnvSolidIntersectorFactory::CreateWireIntersector(o, reach, length, infinite, spacing,
                                                                 surface);
    };
    misc::qnAutoPointer<qnvSolidIntersectorInterface> intersector =
        structure.GetSolidIntersectorMap().GetIntersector(
            ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId()), creator, options);
    if (!intersector)
        Throw(L"Could not get intersector in qnvMoveIntersection::IntersectMove_Wire_ListSurface()!");
    qnvWireIntersector* wireIntersector = dynamic_cast<qnvWireIntersector*>(intersector.Get());
    if (wireIntersector == nullptr)
        Throw(L"Unexpected intersector type in qnvMoveIntersection::IntersectMove_Wire_ListSurface!");

    wireIntersector->clipRanges = clip;
    const float base = surface.GetBaseOffset();
    const qnvIntersectionRequest request = pieces::RequestOf(options, parameters, true, base);
    qnvSolidIntersectResult r;
    wireIntersector->Intersect(r, trace.CreateShiftedZ(-base), pieces::StampOf(parameters), request);
    Result result = pieces::FromIntersect(r, false);
    result.flags &= Result::kIntersected;
    const int d = static_cast<int>(surface.GetDirection().GetIndex());
    result.changedBox = NailBoxToWorld(wireIntersector->changedBox, d, base);
    return result;
}
} // namespace

Box NailBoxToWorld(const float (&box)[6], int direction, float baseOffset)
{
    Box world;
    if (box[0] > box[3] || box[1] > box[4] || box[2] > box[5])
        return world;
    float lo[3], hi[3];
    // Local (a, b, c) lies on world axes (d + 1) mod 3, (d + 2) mod 3 and d.
    for (int k = 0; k < 3; ++k)
    {
        const int axis = (direction + 1 + k) % 3;
        const float raise = k == 2 ? baseOffset : 0.0f;
        lo[axis] = box[k] + raise;
        hi[axis] = box[k + 3] + raise;
    }
    world.min = Point(lo[0], lo[1], lo[2]);
    world.max = Point(hi[0], hi[1], hi[2]);
    return world;
}

Result IntersectMove_ExtrudedSolid(const LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                                   const Parameters& parameters)
{
    qnvExtFieldWorkpiece& stock = RoadStock(parameters, L"Threading", kExtrudedRefusal);
    // No render tracking of the three-direction stock yet.
    Result result;
    ForEachDirection(stock,
                     [&](qnvListSurface& surface, int d) {
                         result.Merge(ExtrudedOnSurface(InNailAxes(*piece.trace, d), piece.chordTolerance,
                                                        surface, parameters));
                     });
    if (parameters.removesMaterial && (result.flags & (Result::kIntersected | Result::kBuffered)) != 0)
    {
        const cadcam::qn3dBoundingBox<double> solidBox = parameters.solid->GetBoundingBox3d();
        Box local;
        local.min = Point(float(solidBox.min.x), float(solidBox.min.y), float(solidBox.min.z));
        local.max = Point(float(solidBox.max.x), float(solidBox.max.y), float(solidBox.max.z));
        result.changedBox += qnSweepBBox::ComputeLocalBoxBetweenFrames(piece.trace->GetStartFrame(),
                                                                       piece.trace->GetEndFrame(), local);
    }
    return result;
}

Result IntersectMove_Wire(const LinearizedToolTraceSegment& piece, const qnvToolTrace&,
                          const Parameters& parameters)
{
    qnvExtFieldWorkpiece& stock =
        RoadStock(parameters, L"Wire",
                  L"Wire-simulation only supported for 5ax-mode. Please choose a 5ax-workpiece-model!");
    const auto* wire = dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(parameters.solid);
    if (wire == nullptr)
        Throw(L"Unexpected intersector type in qnvMoveIntersection::IntersectMove_Wire_ListSurface!");
    qnvRevolvedLinearToolTrace trace;
    piece.trace->ToRevolvedLinearTrace(trace);
    const qnvWireClipRanges clip = WireSetup(float(wire->GetDiameter()), trace, stock, parameters);

    Result result;
    ForEachDirection(stock,
                     [&](qnvListSurface& surface, int d)
                     {
                         result.Merge(WireOnSurface(*wire, clip, surface, stock, InNailAxes(trace, d),
                                                    piece.chordTolerance, parameters));
                     });
    if ((result.flags & Result::kIntersected) == 0)
        result.changedBox = Box();
    return result;
}
} // namespace qnvMoveIntersection
} // namespace Ardeval
