/*
 * Turns the per-nail records of cuts into move markers, debug lines, a separate stock and finally
 * a triangle mesh. The records live in three vectors that the caller owns and lends through
 * SetResultVectors. RememberCounts marks how far the vectors are filled, and FillMoveNumbers later
 * completes just the records behind that mark. GetRawMesh has BuildResultStock put the records
 * into a new stock on the grid of the source stock, then passes that stock to the extraction and
 * decimation functions it was given.
 */
#include <qnArdevalCore/engine/qnvCuttingResultCollector.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>
#include <qnArdevalCore/meshproc/qnvMeshDecimator.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <mesh/qnSTLWriter.h>
#include <misc/qnFileName.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Vector k holds the nails along Z, Y, X: direction 2 - k.
int DirectionOf(int k)
{
    return 2 - k;
}

} // namespace

// Keeps raw pointers, so the vectors must outlive every later call that reads them. A null vector
// is skipped by the loops over the three directions, while GetRawMesh returns no mesh unless all
// three are set.
void qnvCuttingResultCollector::SetResultVectors(Results* z, Results* y, Results* x)
{
    m_vectors[0] = z;
    m_vectors[1] = y;
    m_vectors[2] = x;
}

// Has to run before new records are appended, because FillMoveNumbers starts at these counts. A
// null vector counts as 0.
void qnvCuttingResultCollector::RememberCounts()
{
    for (int k = 0; k < 3; ++k)
        m_counts[k] = m_vectors[k] != nullptr ? m_vectors[k]->size() : 0;
}

void qnvCuttingResultCollector::FillMoveNumbers(const qnvMoveList& moves)
{
    const std::int32_t count = moves.GetMoveCount();
    for (int k = 0; k < 3; ++k)
    {
        Results* results = m_vectors[k];
        if (results == nullptr)
            continue;
        // With 10 records remembered and 13 present now, only records 10 to 12 are filled; the
        // markers of older records stay as they are.
        for (std::size_t r = static_cast<std::size_t>(m_counts[k]); r < results->size(); ++r)
        {
            qnvCuttingResult& record = (*results)[r];
            // The range check must come before GetMoveUnsafe. A record whose move number is
            // negative or not below the move count gets -3e38f as its marker.
            record.marker = record.moveNumber >= 0 && record.moveNumber < count
                                ? moves.GetMoveUnsafe(record.moveNumber).GetParameters().moveId
                                : -3e38f;
        }
    }
}

// The two nail indices belong to the axes that follow the nail's direction cyclically. For
// direction 2 (Z) nailA gives X and nailB gives Y; for direction 1 (Y) nailA gives Z and nailB
// gives X. The height is taken as an absolute coordinate.
void qnvCuttingResultCollector::NailPoint(const qnvWorkpiece& stock, int direction, const qnvCuttingResult& record,
                                          float height, float (&point)[3])
{
    // The cast is unchecked, so callers must already know the type: DrawCuttingResults tests it
    // first, and BuildResultStock receives the derived type.
    const auto& three = static_cast<const qnvExtFieldWorkpiece&>(stock);
    const qnvListSurface& surface = three.GetSurface(direction);
    point[(direction + 1) % 3] = surface.GetScalingU().GetCoordinate(record.nailA);
    point[(direction + 2) % 3] = surface.GetScalingV().GetCoordinate(record.nailB);
    point[direction] = height;
}

void qnvCuttingResultCollector::DrawCuttingResults(const qnvWorkpiece& stock) const
{
    if (!qnvEngineDebug::GetInstance()->m_ShowCuttingResults.value)
        return;
    // Cleared under the drawing's lock: another thread may be drawing the groups.
    const misc::qnstring name(L"cutting result");
    ClearDebugDrawGroup(name, 0);
    // Tested after the clearing, so that a stock of another type does not keep showing the lines
    // of an earlier one.
    if (dynamic_cast<const qnvExtFieldWorkpiece*>(&stock) == nullptr)
        return;
    qnvDebugDrawGroup& group = GetDebugDrawGroup(name, 0);
    const unsigned char black[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k)
    {
        if (m_vectors[k] == nullptr)
            continue;
        const int d = DirectionOf(k);
        for (const qnvCuttingResult& record : *m_vectors[k])
        {
            float a[3], b[3];
            NailPoint(stock, d, record, record.start, a);
            NailPoint(stock, d, record, record.end, b);
            group.SetColorBytes(black);
            group.SetLineWidth(0.5f);
            group.AddLine(qnvDebugDrawGroup::Point(a[0], a[1], a[2]), qnvDebugDrawGroup::Point(b[0], b[1], b[2]));
        }
    }
}

// Runs over the records twice: first for the box around all nail pieces, which fixes the size of
// the new grid, then to enter the pieces as intervals. Without a single record the box stays
// uninitialized and the holder comes back empty.
qnvCuttingResultCollector::StockHolder qnvCuttingResultCollector::BuildResultStock(
    const qnvExtFieldWorkpiece& stock) const
{
    cadcam::qn3dBoundingBox<float> box;
    for (int k = 0; k < 3; ++k)
    {
        if (m_vectors[k] == nullptr)
            continue;
        for (const qnvCuttingResult& record : *m_vectors[k])
        {
            float a[3], b[3];
            NailPoint(stock, DirectionOf(k), record, record.start, a);
            NailPoint(stock, DirectionOf(k), record, record.end, b);
            box.AddPoint(cadcam::qnTPoint3d<float>(a[0], a[1], a[2]));
            box.AddPoint(cadcam::qnTPoint3d<float>(b[0], b[1], b[2]));
        }
    }
    if (!box.IsInitialized())
        return StockHolder();
    Scaling given[3];
    stock.GetFieldScaling(given[0], given[1], given[2]);
    Scaling axes[3];
    std::int32_t first[3];
    const float lo[3] = {box.min.x, box.min.y, box.min.z};
    const float hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a)
    {
        const double s = given[a].spacing, o = given[a].origin;
        // The new grid is a cut-out of the given one, widened to whole grid steps. With origin 0,
        // spacing 0.5 and a box from 1.2 to 2.6, the first index is 2 and the last 6, which makes
        // 5 nails from 1.0 to 3.0.
        const double firstIndex = std::floor((double(lo[a]) - o) / s);
        const double lastIndex = std::ceil((double(hi[a]) - o) / s);
        first[a] = static_cast<std::int32_t>(firstIndex);
        // A box that is flat and lies on a grid plane would give one nail and length 0; the
        // minimum of 2 keeps at least one spacing.
        const std::int32_t count = std::max(static_cast<std::int32_t>(lastIndex - firstIndex + 1.0), 2);
        axes[a] = Scaling(count, given[a].spacing, static_cast<float>((count - 1) * s),
                          static_cast<float>(firstIndex * s + o));
    }
    // With the triangulator and renderer of data model 3 (all three directions).
    StockHolder holder = CreateWorkpieceForDataModel(3);
    auto* result = static_cast<qnvExtFieldWorkpiece*>(holder.Get());
    result->SetDirectionMode(true);
    cadcam::qn3dBoundingBox<float> world = box;
    result->InitializeWorldFromScaling(axes[0], axes[1], axes[2], world, stock.GetPrecision());
    result->GetRenderManager().SetSubVolumeSize(stock.GetRenderManager().GetSubVolumeSize());

    const cadcam::qnTPoint3d<float> origin = result->GetFieldOrigin();
    const float originLength = std::sqrt(origin.x * origin.x + origin.y * origin.y + origin.z * origin.z);
    const float worldDiagonal = world.GetDiagonalLength();
    qnvNailCallbackDoNothing doNothing;
    qnvIntervalContext context(GetMergeTolerance(worldDiagonal, originLength), 0.0f);
    context.nailCallback = qnvNailCallbackCaller(&doNothing, 0.0f);
    const float originAxis[3] = {origin.x, origin.y, origin.z};
    for (int k = 0; k < 3; ++k)
    {
        if (m_vectors[k] == nullptr)
            continue;
        const int d = DirectionOf(k);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        qnvListSurface& surface = result->GetSurface(d);
        for (const qnvCuttingResult& record : *m_vectors[k])
        {
            // Both grids share spacing and alignment, so a plain shift finds the nail: index 12
            // with a first index of 10 becomes 2. A record for which no nail is returned is
            // skipped.
            qnvSurfaceElementList* nail = surface.GetNailForWrite(record.nailA - first[u], record.nailB - first[v]);
            if (nail == nullptr)
                continue;
            // A record may run either way along its nail, but the interval needs its lower end
            // first. With start 5 and end 3 the lower end is 3 and takes the exit normal, the
            // upper end is 5 and takes the entry normal.
            const bool startLower = record.start <= record.end;
            // Records hold absolute heights, nails hold heights relative to the field origin of
            // their own stock.
            const float lower = (startLower ? record.start : record.end) - originAxis[d];
            const float upper = (startLower ? record.end : record.start) - originAxis[d];
            qnvVertexData entry, exit;
            const float* lowerNormal = startLower ? record.entryNormal : record.exitNormal;
            const float* upperNormal = startLower ? record.exitNormal : record.entryNormal;
            std::copy(lowerNormal, lowerNormal + 3, entry.normal);
            std::copy(upperNormal, upperNormal + 3, exit.normal);
            // The nail's vertex data hold normals in its own frame: the
            // component along the nail is the third.
            if (entry.normal[2] > 0.0f)
                for (float& n : entry.normal)
                    n = -n;
            // The upper end needs the opposite sign, so that both normals face out of the
            // interval: (0, 0.6, -0.8) becomes (0, -0.6, 0.8). A third component of exactly 0 is
            // left alone.
            if (exit.normal[2] < 0.0f)
                for (float& n : exit.normal)
                    n = -n;
            nail->AddInterval(lower, upper, entry, exit, context);
        }
    }
    // Written past the cut road: the nail groups and sub-volumes learn it here.
    result->MarkAllNailsChanged();
    result->InvalidateAll();
    return holder;
}

// Grows with the size of the box and with its distance from zero, as the rounding of float
// coordinates does. A diagonal of 100 and an origin length of 50 give 0.015.
float qnvCuttingResultCollector::GetMergeTolerance(float boxDiagonal, float originLength)
{
    return (boxDiagonal + originLength) * 1e-4f;
}

// Returns an empty holder for another stock type, for a missing vector or when there are no
// records. The stock built here lives only until the method returns, so the extraction must not
// keep a reference to it.
qnvCuttingResultCollector::MeshHolder qnvCuttingResultCollector::GetRawMesh(
    const qnvWorkpiece& stock, const misc::qnstring& fileName, float tolerance, bool decimate,
    const Extraction& extract, const Decimation& decimation) const
{
    const auto* three = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock);
    if (three == nullptr || m_vectors[0] == nullptr || m_vectors[1] == nullptr || m_vectors[2] == nullptr)
        return MeshHolder();
    if (m_vectors[0]->empty() && m_vectors[1]->empty() && m_vectors[2]->empty())
        return MeshHolder();
    // At least one record exists at this point, so the box has points and the holder can be
    // dereferenced.
    StockHolder holder = BuildResultStock(*three);
    auto& result = static_cast<qnvExtFieldWorkpiece&>(*holder);
    result.SetOwner(stock.GetOwner());
    result.GetRenderManager().SetSubdivisionTolerance(tolerance);
    result.GetRenderManager().SetSubdivisionStrategy(1);
    // Without decimation the extraction gets the file name itself. With decimation it gets an
    // empty name, because the mesh must come back here to be reduced before it is written.
    if (!decimate)
        return extract(result, fileName);
    MeshHolder mesh = extract(result, misc::qnstring());
    if (mesh.IsNull())
        return mesh;
    decimation(*mesh, tolerance);
    if (fileName.empty())
        return mesh;
    cadcam::WriteMeshToSTLFile<float>(qnFileName(fileName), *mesh, true, true, false);
    // The mesh went to the file, so an empty holder is also the result of a successful export;
    // callers have to read it together with the file name they passed.
    return MeshHolder();
}

// Fixes the decimator to the OpenMesh instantiation; ReduceRawMesh leaves that choice to its
// caller.
void qnvCuttingResultCollector::DecimateRawMesh(cadcam::qnTMesh<float>& mesh, float tolerance)
{
    ReduceRawMesh(mesh, tolerance, &DecimateOpenMesh<qnvOpenMesh>);
}

void ReduceRawMesh(cadcam::qnTMesh<float>& mesh, float tolerance, qnvStockMeshDecimator decimate)
{
    ReduceStockMesh(mesh, tolerance, true, decimate);
}
} // namespace Ardeval
