// The public stock setters: each builds its initial geometry on the stack
// and hands it to SetStock, then raises the stock change counter once more.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/meshproc/qnvMeshRepair.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cadcam/qn2dContour.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

namespace Ardeval
{
namespace
{
// Turns boxes, cylinders, revolved contours and triangle meshes into the engine's stock. Each
// setter opens a call frame that receives the recording writer, builds its geometry, passes it to
// SetStock and then raises m_stockChangeCounter. An exception on the way skips that last step. The
// recorder has no place for the additive workspace, so its use is only noted. SetMesh does more
// beforehand: it checks the mesh, settles the tolerance, repairs on request and clears the target
// comparison lists.
struct Corner
{
    // Only a reference is held, so a Corner must not outlive its point; it is meant to be made
    // inside a log expression.
    const cadcam::qnTPoint3d<float>& point;
};

// The point (1,2,3) is written as [1,2,3].
std::wostream& operator<<(std::wostream& out, const Corner& corner)
{
    return out << L'[' << corner.point.x << L',' << corner.point.y << L',' << corner.point.z << L']';
}

bool ShowDebugMessages()
{
    return qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
}

} // namespace

void qnvEngine::SetStockCube(const Point3& firstCorner, const Point3& secondCorner,
                             const Point3& additiveFirst, const Point3& additiveSecond)
{
    auto record = [&](qnvBinRecorder& r)
    {
        // The recorded call carries just the two corners, so a replay would lack the workspace;
        // the note makes that visible.
        if (qnvBinRecorder::IsAdditiveBox(additiveFirst, additiveSecond))
            qnvBinRecorder::NoteNotRecorded(L"SetStockCube", L"the additive workspace");
        r.SetStockCube(firstCorner, secondCorner);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetStockCube, qnvCallArguments(),
                             MakeRecordWriter(record));
    const qnvInitStockCube cube(firstCorner, secondCorner);
    SetStock(cube, 0.0f, additiveFirst, additiveSecond);
    // The pointer is tested after SetStock, and the tolerance is read from the stock itself
    // because the setter takes none.
    if (m_apWorkpiece && ShowDebugMessages())
        QNV_LOG_LINE(L"SetStockCube, corner1=" << Corner{firstCorner} << L", corner2=" << Corner{secondCorner}
                                               << L", tolerance=" << m_apWorkpiece->GetTolerance());
    ++m_stockChangeCounter;
}

// Height comes before radius here, but the geometry's constructor takes radius first. Both are
// floats, so the compiler would not notice a swap.
void qnvEngine::SetStockCylinder(float height, float radius, const Point3& basePoint, const Point3& axis,
                                 const Point3& additiveFirst, const Point3& additiveSecond)
{
    auto arguments = [&](std::wostream& out) { out << L" height=" << height << L" radius=" << radius; };
    auto record = [&](qnvBinRecorder& r)
    {
        if (qnvBinRecorder::IsAdditiveBox(additiveFirst, additiveSecond))
            qnvBinRecorder::NoteNotRecorded(L"SetStockCylinder", L"the additive workspace");
        r.SetStockCylinder(height, radius, basePoint, axis);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetStockCylinder, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // A zero axis throws here, before anything of the engine changed.
    const qnvInitStockCylinder cylinder(radius, height, axis, basePoint);
    SetStock(cylinder, 0.0f, additiveFirst, additiveSecond);
    if (m_apWorkpiece && ShowDebugMessages())
        QNV_LOG_LINE(L"SetStockCylinder, height=" << height << L", radius=" << radius << L", tolerance="
                                                  << m_apWorkpiece->GetTolerance());
    ++m_stockChangeCounter;
}

void qnvEngine::SetStockRevolved(const cadcam::qn2dContour<float>& contour, std::int32_t turningAxis,
                                 const Point3& additiveFirst, const Point3& additiveSecond)
{
    auto record = [&](qnvBinRecorder& r)
    {
        if (qnvBinRecorder::IsAdditiveBox(additiveFirst, additiveSecond))
            qnvBinRecorder::NoteNotRecorded(L"SetStockRevolved", L"the additive workspace");
        r.SetStockRevolved(contour, turningAxis);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetStockRevolved, qnvCallArguments(),
                             MakeRecordWriter(record));
    // The arc tolerance follows the current precision, so SetPrecision matters only if called
    // earlier. A precision of 0.1 and a multiplier of 0.5 give 0.05.
    const double arcTolerance = static_cast<double>(m_parameters->precision) *
                                qnvEngineDebug::GetInstance()->m_RevolvedStockArcToleranceMultiplier.value;
    // An empty contour is refused before the geometry is built and before SetStock, so the present
    // stock stays.
    if (contour.empty())
        throw qnArdevalException(kRevolvedEmptyContour);
    const qnvInitStockRevolved revolved(contour, arcTolerance, turningAxis);
    SetStock(revolved, 0.0f, additiveFirst, additiveSecond);
    ++m_stockChangeCounter;
}

void qnvEngine::SetMesh(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, float tolerance,
                        const Point3& additiveFirst, const Point3& additiveSecond)
{
    // The frame is built before the null check, so this writer must cope with a null mesh itself;
    // it then reports 0 triangles.
    auto arguments = [&](std::wostream& out)
    { out << L" triangles=" << (mesh ? mesh->GetTriangles().size() : 0u) << L" tolerance=" << tolerance; };
    auto record = [&](qnvBinRecorder& r)
    {
        // 3e38 means that the caller gave no tolerance. Any other value is noted, since the
        // recorded call holds only the mesh.
        if (tolerance != 3e38f)
            qnvBinRecorder::NoteNotRecorded(L"SetMesh", L"the tolerance");
        if (qnvBinRecorder::IsAdditiveBox(additiveFirst, additiveSecond))
            qnvBinRecorder::NoteNotRecorded(L"SetMesh", L"the additive workspace");
        r.SetMesh(mesh);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMesh, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The text log line follows the recording.
    misc::qnTxtOutputStreamPtr& log = GetLog();
    log.WriteText("qnvEngine::SetMesh ");
    log.WriteString(misc::TxtLineEnd());
    if (!mesh)
        throw misc::qnException(0, misc::qnstring(L"Cannot process 0-pointer mesh in SetMesh!"));
    // The caller's triangles index the points unchecked everywhere after this.
    mesh->CheckVertexIndices();
    // This must stay below the frame. Done earlier, the record writer, which captures tolerance by
    // reference, would see the replaced value and note a tolerance the caller never gave.
    if (tolerance == 3e38f)
        tolerance = m_parameters->initialStockTolerance;
    // Repair runs after the index check and before the geometry is built, so the stock is made
    // from the repaired mesh.
    if (qnvEngineDebug::GetInstance()->m_TryMeshRepair.value)
    {
        qnvMeshRepair repair;
        repair.CloseOpenMesh(mesh);
    }
    // The lists are cleared before the stock is replaced, and only once the mesh has passed its
    // checks, so a refused mesh leaves them intact.
    if (m_targetComparisonHandler)
        m_targetComparisonHandler->ClearLists();
    const qnvInitStockMesh geometry(mesh);
    SetStock(geometry, tolerance, additiveFirst, additiveSecond);
    if (m_apWorkpiece && ShowDebugMessages())
    {
        // Capacity is used rather than size, so reserved but unused room counts too. Room for
        // 100000 points and 200000 triangles gives 6000000 bytes, and the shift by 20 rounds that
        // down to 5 MB.
        const std::uint64_t bytes =
            12u * mesh->GetPoints().capacity() + 24u * mesh->GetTriangles().capacity();
        QNV_LOG_LINE(L"SetMesh done with " << mesh->GetTriangles().size() << L" triangles (" << (bytes >> 20)
                                           << L" MB) and tolerance " << m_apWorkpiece->GetTolerance());
    }
    ++m_stockChangeCounter;
    // This drops the method's own pointer, so it has to follow the log line, which still reads the
    // mesh.
    mesh.Reset();
}
} // namespace Ardeval
