/*
 * Supplies the type-specific pieces of the polygon and turning intersector maps: how parameters
 * are compared and ordered, whether a cached intersector serves a request, and what happens when
 * one is retired. The map templates are instantiated at the end and choose the helpers by overload
 * on the intersector type. Polygon intersectors buffer cuts and so need flushing; for turning
 * ones, retiring does nothing.
 */
#include "SolidIntersection/FaceScanning/qnvPolygonIntersector.h"
#include "SolidIntersection/Intersectors/internal/qnvIntersectorMapImpl.h"
#include "SolidIntersection/Intersectors/qnvTurningIntersectorMap.h"

#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>

namespace Ardeval
{
// The polygon intersector's buffered cuts must reach the field before it goes.
static void Retire(qnvPolygonIntersector& intersector)
{
    intersector.Flush(true);
}
static bool Serves(const qnvPolygonIntersector& intersector, const qnvPolygonIntersectorParameters& params)
{
    return intersector.HasSameParameters(params);
}
static void Retire(qnvTurningIntersectorInterface&) {}
// Uses the full equality, because the turning key order looks at the offset alone.
static bool Serves(const qnvTurningIntersectorInterface& intersector,
                   const qnvTurningIntersectorParams& params)
{
    return intersector.GetParams() == params;
}
static bool FinishBuffered(qnvPolygonIntersector& intersector)
{
    return intersector.Flush(true);
}

namespace
{
// Two null tool data pointers match, while a null never matches a non-null one. Only a's id is
// used for the lookup, which is enough because operator== has compared the ids before it calls
// this.
bool SameElementData(const qnvTurningIntersectorParams& a, const qnvTurningIntersectorParams& b)
{
    if (a.toolData == nullptr || b.toolData == nullptr)
        return a.toolData == b.toolData;
    return a.toolData->HasSameElementData(MakeToolElementId(a.id.first, a.id.second), *b.toolData);
}
} // namespace

bool qnvPolygonIntersectorParameters::operator==(const qnvPolygonIntersectorParameters& other) const
{
    return options.offset == other.options.offset && options.useSharedBuffer == other.options.useSharedBuffer;
}

// Orders by offset, then by the buffer flag, so two keys are equivalent exactly when operator==
// holds for ordinary numbers. (0.2, true) comes before (0.3, false), and (0.2, false) before (0.2,
// true).
bool qnvPolygonIntersectorParameters::KeyLess(const qnvPolygonIntersectorParameters& a,
                                              const qnvPolygonIntersectorParameters& b)
{
    if (a.options.offset < b.options.offset)
        return true;
    if (b.options.offset < a.options.offset)
        return false;
    return static_cast<unsigned char>(a.options.useSharedBuffer) <
           static_cast<unsigned char>(b.options.useSharedBuffer);
}

// For the tool mesh only its presence is compared, not which mesh it is. Offsets and tolerances
// must match exactly, with no rounding margin.
bool qnvTurningIntersectorParams::operator==(const qnvTurningIntersectorParams& other) const
{
    return rotationalField == other.rotationalField && id == other.id && SameElementData(*this, other) &&
           toolMesh.IsNull() == other.toolMesh.IsNull() && rotationalMode == other.rotationalMode &&
           offset == other.offset && collisionTolerance == other.collisionTolerance;
}

// Entries that differ in anything but the offset are equivalent in this order. Two requests with
// offset 0.5 and different ids share a key position, and Serves tells them apart.
bool qnvTurningIntersectorParams::KeyLess(const qnvTurningIntersectorParams& a,
                                          const qnvTurningIntersectorParams& b)
{
    return a.offset < b.offset;
}

// Each instance gets only the operations its intersector has.
template qnvPolygonIntersectorMap::Pointer
qnvPolygonIntersectorMap::GetIntersector(const qnvPolygonIntersectorMap::Key&,
                                         const qnvPolygonIntersectorMap::Creator&,
                                         const qnvPolygonIntersectorParameters&);
// Only the polygon map gets FinishAll, since FinishBuffered has no overload for turning
// intersectors.
template bool qnvPolygonIntersectorMap::FinishAll();
template qnvTurningIntersectorMap::Pointer
qnvTurningIntersectorMap::GetIntersector(const qnvTurningIntersectorMap::Key&,
                                         const qnvTurningIntersectorMap::Creator&,
                                         const qnvTurningIntersectorParams&);
template void qnvTurningIntersectorMap::DebugDrawAll();
} // namespace Ardeval
