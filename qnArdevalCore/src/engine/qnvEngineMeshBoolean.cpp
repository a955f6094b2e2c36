// The facade's mesh booleans: the call is recorded and NC-logged first, an
// empty mesh answers false, a missing stock throws; a change of the stock
// reports the mesh's box to the caches.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/meshproc/qnvMeshBoolean.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using MeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// Read-only access throughout: the mesh's non-const accessors mark its cached
// bounding box stale, and the rasteriser and the change report would each
// walk all triangles again to rebuild it.
const cadcam::qnTMesh<float>& ReadOnly(const MeshPointer& mesh)
{
    return *mesh;
}

void WriteTriangleCount(std::wostream& out, const MeshPointer& mesh)
{
    out << L" triangles=" << (mesh ? ReadOnly(mesh).GetTriangles().size() : 0u);
}
} // namespace

bool qnvEngine::BooleanUnify(MeshPointer mesh)
{
    const auto arguments = [&](std::wostream& out) { WriteTriangleCount(out, mesh); };
    const auto record = [&](qnvBinRecorder& r) { r.Combine(mesh); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::BooleanUnify, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    if (mesh)
        m_ncLogger->Combine(*mesh);
    return RunMeshBoolean(mesh, true);
}

bool qnvEngine::BooleanSubtract(MeshPointer mesh)
{
    const auto arguments = [&](std::wostream& out) { WriteTriangleCount(out, mesh); };
    const auto record = [&](qnvBinRecorder& r) { r.Subtract(mesh); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::BooleanSubtract, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    if (mesh)
        m_ncLogger->Subtract(*mesh);
    return RunMeshBoolean(mesh, false);
}

bool qnvEngine::RunMeshBoolean(const MeshPointer& mesh, bool unify)
{
    if (!mesh)
        return false;
    if (!HasWorkpiece())
        throw misc::qnException(0, unify ? L"Cannot combine mesh to stock, because stock is not initialized yet! "
                                           L"Call SetStock...() first."
                                         : L"Cannot subtract mesh to stock, because stock is not initialized yet! "
                                           L"Call SetStock...() first.");
    // The caller's triangles index the points unchecked in the rasterisers,
    // which turn coordinates into grid indices.
    const cadcam::qnTMesh<float>& shape = ReadOnly(mesh);
    shape.CheckVertexIndices();
    for (const cadcam::qnTPoint3d<float>& p : shape.GetPoints())
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw misc::qnException(0, L"Mesh of the boolean operation has a point that is not finite!");
    qnvWorkpiece& stock = *GetWorkpiece();
    const bool changed = unify ? qnvMeshBoolean::Combine(shape, stock) : qnvMeshBoolean::Subtract(shape, stock);
    if (!changed)
        return false;
    m_parameters->GetDrawModeState(1);
    qnvStockChangeRegion region;
    region.AddBox(shape.GetBoundingBox());
    // A region that is not empty advances the stock change counter once.
    OnStockModified(region, true);
    return true;
}
} // namespace Ardeval
