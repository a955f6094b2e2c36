// The engine's section-plane operations: they read and change the section
// plane pair of the scene output, which is made on first use; the drawing
// applies them.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvSectionPlane.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// The pair stays owned by the output, so the reference must not outlive it.
qnvSectionPlanePair& PlanesOf(qnv3DOutput& output)
{
    const misc::qnAutoPointer<qnvSectionPlanePair>& planes = output.GetSectionPlane();
    if (planes.IsNull())
        misc::ThrowNullPointerAccess();
    return *planes;
}

// Checks before it stores, so a refused normal leaves the old plane in place. The refusal text
// lets each setter name itself in the exception.
void StorePlane(qnvSectionPlane& plane, const Point& normal, float distance, bool enabled, const wchar_t* refusal)
{
    // NaN passes: only an exact zero length is refused.
    const float length2 = normal.x * normal.x + normal.y * normal.y + normal.z * normal.z;
    // Components so small that their squares underflow count as zero too: 1e-30 squared is 0 in a
    // float.
    if (length2 == 0.0f)
        throw misc::qnException(0, misc::qnstring(refusal));
    plane.Set(normal, distance, enabled);
}

// Gives back a unit normal whatever length was set: (0, 0, 2) is read as (0, 0, 1). A copy is
// normalized, so the stored plane keeps its values.
void ReadPlane(const qnvSectionPlane& plane, Point& normal, float& distance, bool& enabled)
{
    Point unit = plane.normal;
    unit.Normalize();
    normal = unit;
    distance = plane.GetShift();
    enabled = plane.enabled;
}
} // namespace

// Makes the scene output if there is none yet, so a plane can be set before the first drawing. No
// redraw is requested here.
void qnvEngine::SetSectionPlane(const Point& normal, float distance, bool enabled)
{
    const auto record = [&](qnvBinRecorder& r) { r.SetSectionPlane(normal, distance, enabled); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSectionPlane, qnvCallArguments(),
                             MakeRecordWriter(record));
    StorePlane(PlanesOf(GetOrCreateSceneOutput()).primary, normal, distance, enabled,
               L"SetSectionPlane called with zero length normal direction vector.");
}

// Changes only the second plane of the pair; each plane has its own normal, distance and switch.
void qnvEngine::SetSecondarySectionPlane(const Point& normal, const float& distance, const bool& enabled)
{
    const auto record = [&](qnvBinRecorder& r) { r.SetSecondarySectionPlane(normal, distance, enabled); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSecondarySectionPlane, qnvCallArguments(),
                             MakeRecordWriter(record));
    StorePlane(PlanesOf(GetOrCreateSceneOutput()).secondary, normal, distance, enabled,
               L"SetSecondarySectionPlane called with zero length normal direction vector.");
}

void qnvEngine::GetSectionPlane(Point& normal, float& distance, bool& enabled)
{
    // The defaults are written first because the calls below can throw. The caller then finds a
    // disabled plane instead of unset variables.
    enabled = false;
    normal = Point(1, 1, 1);
    distance = 0.0f;
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSectionPlane);
    // Even reading creates the scene output when there is none.
    ReadPlane(PlanesOf(GetOrCreateSceneOutput()).primary, normal, distance, enabled);
}

void qnvEngine::GetSecondarySectionPlane(Point& normal, float& distance, bool& enabled)
{
    // Same defaults as for the primary plane, for the same reason.
    enabled = false;
    normal = Point(1, 1, 1);
    distance = 0.0f;
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSecondarySectionPlane);
    ReadPlane(PlanesOf(GetOrCreateSceneOutput()).secondary, normal, distance, enabled);
}

// The settings belong to the pair and so apply to both planes together. Unlike the plane setters,
// this call gives the frame no record writer.
void qnvEngine::SetSectionOutput(const Point& color, const float& alpha, const bool& caps, const bool& unite)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSectionOutput);
    PlanesOf(GetOrCreateSceneOutput()).SetSectionOutput(color.x, color.y, color.z, alpha, caps, unite);
}

// Fills the caller's variables directly and writes no defaults first, so they keep their old
// values if an exception comes before the read.
void qnvEngine::GetSectionOutput(Point& color, float& alpha, bool& caps, bool& unite)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetSectionOutput);
    PlanesOf(GetOrCreateSceneOutput()).GetSectionOutput(color.x, color.y, color.z, alpha, caps, unite);
}
} // namespace Ardeval
