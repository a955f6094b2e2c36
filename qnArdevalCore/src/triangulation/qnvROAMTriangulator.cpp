/*
 * Turns a field workpiece into triangles through an adaptive terrain with a top and a bottom
 * surface over one height lookup. The triangulator keeps the terrain of the last stock. Prepare
 * rebuilds it when the stock or its grid differs, and the mesh, light mesh and STL requests then
 * read it. Changes of the stock's heights reach the terrain only through Invalidate or
 * InvalidateBoxes, which must therefore run before the next request. The top's variance threshold
 * is taken from the stock again before each output.
 */
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// Finds the concrete type by double dispatch instead of a cast. The overload for the extended
// workpiece leaves found null, so callers treat such a stock as not handled here.
qnvFieldWorkpiece* AsFieldWorkpiece(qnvWorkpiece& stock)
{
    struct Finder final : qnvWorkpieceVisitor
    {
        void Visit(qnvExtFieldWorkpiece&) override {}
        void Visit(qnvFieldWorkpiece& w) override { found = &w; }
        qnvFieldWorkpiece* found = nullptr;
    } finder;
    stock.Accept(finder);
    return finder.found;
}

// Stretches the smaller axis by the same ratio as the larger one: 50 of 100 nails with a larger
// field of 129 gives 64.5, cut to 64. A larger count of zero or less returns the smaller count and
// avoids the division.
std::int32_t ScaledSmallerAxis(std::int32_t smaller, std::int32_t larger, std::int32_t fieldSizeLarger)
{
    if (larger <= 0)
        return smaller;
    const std::int32_t scaled =
        static_cast<std::int32_t>(float(smaller) / float(larger) * float(fieldSizeLarger));
    // The float quotient may fall just below the smaller count, which would
    // leave its last nails outside the field.
    return std::max(scaled, smaller);
}
} // namespace

// ---------------------------------------------------------------- terrain

void qnvROAMTerrain::GetFieldSizes(std::int32_t nailCountX, std::int32_t nailCountY, std::int32_t& fieldSizeX,
                                   std::int32_t& fieldSizeY)
{
    const std::int32_t p = kPatchVertices;
    // The longer axis is rounded first because its field size sets the ratio for the shorter one,
    // which is then rounded to the patch grid itself.
    if (nailCountX < nailCountY)
    {
        fieldSizeY = RoundUpToPatchGrid(nailCountY, p);
        fieldSizeX = RoundUpToPatchGrid(ScaledSmallerAxis(nailCountX, nailCountY, fieldSizeY), p);
    }
    else
    {
        fieldSizeX = RoundUpToPatchGrid(nailCountX, p);
        fieldSizeY = RoundUpToPatchGrid(ScaledSmallerAxis(nailCountY, nailCountX, fieldSizeX), p);
    }
}

std::uint64_t qnvROAMTerrain::EstimateMemory(std::int32_t nailCountX, std::int32_t nailCountY)
{
    std::int32_t fx = 0, fy = 0;
    GetFieldSizes(nailCountX, nailCountY, fx, fy);
    const qnvROAMGeometry g = DeriveGeometry(nailCountX, nailCountY, kPatchVertices, fx, fy, 1, 4);
    // Widened to 64 bits before multiplying, so large fields do not overflow the 32-bit range.
    return std::uint64_t(g.varianceNodeCount) * std::uint64_t(g.patchCount) * kEstimateNodeBytes;
}

// The order of the steps matters: parameters, lookup, geometry and templates must exist before the
// landscapes that take them by reference, and the top must exist before the bottom, which receives
// its hole markers.
qnvROAMTerrain::qnvROAMTerrain(qnvFieldWorkpiece& stock) : m_stock(&stock)
{
    const std::int32_t nx = stock.GetNailCountX(), ny = stock.GetNailCountY();
    std::int32_t fx = 0, fy = 0;
    GetFieldSizes(nx, ny, fx, fy);
    m_lengthX = stock.GetSize().x;
    m_lengthY = stock.GetSize().y;
    qnvROAMParameters& p = m_parameters;
    p.patchVertices = kPatchVertices;
    p.fieldSize = nx < ny ? fy : fx;
    p.fieldSizeX = fx;
    p.fieldSizeY = fy;
    p.nailCountX = nx;
    p.nailCountY = ny;
    // N nails span N - 1 gaps: 101 nails over a length of 50 give 0.5 per cell. A single nail has
    // no gap, so the scale falls back to 1 instead of dividing by zero.
    p.cellScale[0] = nx > 1 ? m_lengthX / float(nx - 1) : 1.0f;
    p.cellScale[1] = ny > 1 ? m_lengthY / float(ny - 1) : 1.0f;
    p.cellScale[2] = 1.0f;
    m_lookup.reset(new qnvROAMHeightLookup(this, fx, fy, &stock.GetHeightField(), nx, ny));
    m_geometry.reset(new qnvROAMGeometry(DeriveGeometry(nx, ny, kPatchVertices, fx, fy, p.minLegCells,
                                                        p.varianceDepthReduction)));
    m_templates.reset(new qnvROAMNodeTemplates(BuildNodeTemplates(*m_geometry)));
    m_top.reset(new qnvROAMLandscape(*this, *m_geometry, *m_templates, m_parameters, *m_lookup, true, nullptr));
    RefreshThreshold();
    m_bottom.reset(new qnvROAMLandscape(*this, *m_geometry, *m_templates, m_parameters, *m_lookup, false,
                                        m_top->GetHoleMarkers()));
    // The bottom keeps this fixed threshold; RefreshThreshold changes the top's alone.
    m_bottom->SetVarianceThreshold(1.0f);
}

qnvROAMTerrain::~qnvROAMTerrain()
{
    // The bottom uses the top's hole markers.
    m_bottom.reset();
    m_top.reset();
}

bool qnvROAMTerrain::Fits(const qnvFieldWorkpiece& stock) const
{
    // Sizes are compared exactly, since the cell scale was computed from them; the slightest
    // difference means a rebuild.
    return stock.GetNailCountX() == m_parameters.nailCountX && stock.GetNailCountY() == m_parameters.nailCountY &&
           stock.GetSize().x == m_lengthX && stock.GetSize().y == m_lengthY;
}

void qnvROAMTerrain::RefreshThreshold()
{
    // Read from the stock each time, so a changed precision takes effect without a rebuild. A
    // precision of 0.01 with a divisor of 2 gives 0.005.
    m_top->SetVarianceThreshold(m_stock->GetPrecision() / m_stock->GetTriangulationPrecisionDivisor());
}

void qnvROAMTerrain::SetKeepUnchangedPatches(bool keep)
{
    m_top->SetKeepUnchangedPatches(keep);
    m_bottom->SetKeepUnchangedPatches(keep);
}

void qnvROAMTerrain::UpdateAll()
{
    RefreshThreshold();
    // Region bounds are inclusive, hence the last index and not the size.
    const std::int32_t x1 = m_parameters.fieldSizeX - 1, y1 = m_parameters.fieldSizeY - 1;
    m_top->UpdateRegion(0, 0, x1, y1);
    m_bottom->UpdateRegion(0, 0, x1, y1);
}

// Boxes are in grid units. Each is clipped to the field and passed to both surfaces; then render
// cells lying in a changed patch are flagged. Flags are only set here, never cleared, so marks
// from earlier boxes stay.
void qnvROAMTerrain::UpdateBoxes(const qnvTriangulator::Boxes& boxes, RenderCellList* cells)
{
    const float lastX = float(m_parameters.fieldSizeX - 1), lastY = float(m_parameters.fieldSizeY - 1);
    for (const cadcam::qn3dBoundingBox<float>& box : boxes)
    {
        if (!box.IsInitialized())
            continue;
        const float minX = std::max(box.min.x, 0.0f), minY = std::max(box.min.y, 0.0f);
        const float maxX = std::min(box.max.x, lastX), maxY = std::min(box.max.y, lastY);
        // Written as a negated test so that a box with NaN bounds is skipped as well as one wholly
        // outside the field.
        if (!(minX <= maxX && minY <= maxY))
            continue;
        // Both values are non-negative after clipping, so the cast rounds down: 3.7 to 9.2 becomes
        // 3 to 9.
        const std::int32_t x0 = static_cast<std::int32_t>(minX), y0 = static_cast<std::int32_t>(minY);
        const std::int32_t x1 = static_cast<std::int32_t>(maxX), y1 = static_cast<std::int32_t>(maxY);
        m_top->UpdateRegion(x0, y0, x1, y1);
        m_bottom->UpdateRegion(x0, y0, x1, y1);
        if (cells == nullptr)
            continue;
        const std::int32_t c = m_geometry->patchCells;
        for (RenderCellRecord& cell : *cells)
        {
            // The sign is tested first because integer division cuts towards zero: -1 / c would
            // give patch 0 for any c above 1. The upper bounds keep PatchIndex within the grid.
            if (cell.x < 0 || cell.y < 0 || cell.x / c >= m_geometry->patchesX || cell.y / c >= m_geometry->patchesY)
                continue;
            const std::int32_t k = m_top->PatchIndex(cell.x / c, cell.y / c);
            if (m_top->GetChangedMarkers()[k] != 0 || m_bottom->GetChangedMarkers()[k] != 0)
                cell.update = 1;
        }
    }
}

// An x of -1 asks for the whole surface. The counting pass only sizes the lists; a wrong estimate
// would cost a reallocation, not triangles.
misc::qnAutoPointer<qnvTriangulator::Mesh> qnvROAMTerrain::BuildMesh(std::int32_t x, std::int32_t y)
{
    // The collector's lists are kept from call to call: the mesh copies what
    // it keeps, and lists of this size cost more to map afresh than to fill.
    if (!m_collector)
        m_collector.reset(new qnvROAMMeshCollector(1e-6f));
    qnvROAMMeshCollector& collector = *m_collector;
    collector.points->clear();
    collector.triangles->clear();
    // Room for every collected triangle and the walls' strips, so that the lists grow once.
    std::size_t triangles = 0;
    for (const qnvROAMLandscape* surface : {m_top.get(), m_bottom.get()})
    {
        for (std::int32_t k = 0; k < surface->GetPatchCount(); ++k)
        {
            // For a single patch, patch 0 alone serves as the estimate.
            if (x != -1 && k != 0)
                continue;
            const Roam::qnvROAMPatchSmooth& patch = surface->GetPatch(k);
            triangles += static_cast<std::size_t>(patch.GetIndexCount() / 3);
            // A wall's strip has two triangles per marked vertex, less two.
            for (int w = 0; w < Roam::qnvROAMPatchBase::kWallCount; ++w)
                if (const Roam::qnvROAMBorderWall* wall = patch.GetWall(Roam::qnvROAMPatchBase::Wall(w)))
                    triangles += 2 * static_cast<std::size_t>(wall->GetMarkedCount());
        }
    }
    // The collector stores three separate points per triangle; shared corners are merged later by
    // the weld.
    collector.points->reserve(3 * triangles);
    collector.triangles->reserve(triangles);
    RefreshThreshold();
    m_top->AddToMesh(collector, x, y);
    m_bottom->AddToMesh(collector, x, y);
    return CreateWeldedMesh(measures::qnUnitsFactory::Units(1), collector);
}

void qnvROAMTerrain::FillBuffers(qnvLightMesh& mesh, std::int32_t x, std::int32_t y)
{
    RefreshThreshold();
    m_top->FillBuffers(mesh, x, y);
    m_bottom->FillBuffers(mesh, x, y);
}

void qnvROAMTerrain::WriteTriangles(qnvSTLExport& writer)
{
    RefreshThreshold();
    m_top->WriteTriangles(writer);
    m_bottom->WriteTriangles(writer);
}

// ---------------------------------------------------------------- triangulator

qnvROAMTriangulator::~qnvROAMTriangulator() = default;

// Returns a terrain that matches the stock, building one if needed. For a stock that is no field
// workpiece it would fall back on the terrain already held, so callers test the type first.
qnvROAMTerrain& qnvROAMTriangulator::Prepare(qnvWorkpiece& stock)
{
    qnvFieldWorkpiece* field = AsFieldWorkpiece(stock);
    if (field != nullptr &&
        (&stock != m_stock || m_terrain.IsNull() || !m_terrain->Fits(*field)))
    {
        // Built aside: a terrain whose construction throws is dropped.
        misc::qnAutoPointer<qnvROAMTerrain> terrain(new qnvROAMTerrain(*field));
        // Set before the first update so that the new terrain runs it with the remembered setting.
        terrain->SetKeepUnchangedPatches(m_keepUnchanged);
        terrain->UpdateAll();
        m_terrain = terrain;
        m_stock = &stock;
    }
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = stock.GetEngineSharedData();
    if (visualizer.IsNull() || m_terrain.IsNull())
        misc::ThrowNullPointerAccess();
    // Set on every call, because the default colour can change while the terrain is kept.
    m_terrain->SetColour(visualizer->GetDefaultColorWord());
    return *m_terrain;
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvROAMTriangulator::GetMesh(qnvWorkpiece& stock)
{
    return GetSubMesh(stock, -1, -1, -1, -1);
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvROAMTriangulator::GetSubMesh(qnvWorkpiece& stock, int xFrom, int,
                                                                          int yFrom, int)
{
    // Another kind of stock yields a null mesh, not an error.
    if (AsFieldWorkpiece(stock) == nullptr)
        return misc::qnAutoPointer<Mesh>();
    return Prepare(stock).BuildMesh(xFrom, yFrom);
}

qnvLightMesh* qnvROAMTriangulator::Triangulate(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                               const float (&offset)[3], const float (&scale)[3])
{
    return TriangulateSub(writer, stock, offset, scale, -1, -1, -1, -1);
}

// Gives either STL output or the light mesh. The returned pointer refers to a member that the next
// call without a writer refills, so callers must not keep its contents across calls.
qnvLightMesh* qnvROAMTriangulator::TriangulateSub(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                                  const float (&offset)[3], const float (&scale)[3], int xFrom, int,
                                                  int yFrom, int)
{
    if (AsFieldWorkpiece(stock) == nullptr)
        return &m_lightMesh;
    qnvROAMTerrain& terrain = Prepare(stock);
    if (writer != nullptr)
    {
        // The writer gets the whole surface at once, on the request for patch (0, 0) or with a
        // negative start. Other patches return early, so a caller stepping through all patches
        // does not write it repeatedly.
        if (xFrom >= 0 && yFrom >= 0 && (xFrom != 0 || yFrom != 0))
            return &m_lightMesh;
        qnvSTLExport& out = writer->GetWriter();
        out.SetOffset(offset[0], offset[1], offset[2]);
        out.SetScale(scale[0], scale[1], scale[2]);
        terrain.WriteTriangles(out);
        return &m_lightMesh;
    }
    m_lightMesh.Clear();
    if (m_lightMesh.triangleVertices.capacity() < kReservedTriangleVertices)
        m_lightMesh.triangleVertices.reserve(kReservedTriangleVertices);
    terrain.FillBuffers(m_lightMesh, xFrom, yFrom);
    const auto place = [&](qnvLightVertex& v)
    {
        v.x = v.x * scale[0] + offset[0];
        v.y = v.y * scale[1] + offset[1];
        v.z = v.z * scale[2] + offset[2];
        // Normals are divided by the scale to stay perpendicular to the stretched surface, then
        // brought back to unit length. With scale (2, 1, 1), (0.6, 0, 0.8) becomes (0.3, 0, 0.8)
        // and finally about (0.35, 0, 0.94). The scale factors must not be zero.
        const float n[3] = {v.nx / scale[0], v.ny / scale[1], v.nz / scale[2]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A zero normal is left as it is, which avoids dividing by zero.
        if (length > 0.0f)
        {
            v.nx = n[0] / length;
            v.ny = n[1] / length;
            v.nz = n[2] / length;
        }
    };
    for (qnvLightVertex& v : m_lightMesh.sharedVertices)
        place(v);
    for (qnvLightVertex& v : m_lightMesh.triangleVertices)
        place(v);
    return &m_lightMesh;
}

void qnvROAMTriangulator::Invalidate()
{
    if (m_terrain.IsNull())
        return;
    // A stock whose grid changed under the terrain is built anew at the next call.
    if (!m_terrain->Fits(m_terrain->GetStock()))
    {
        m_terrain = misc::qnAutoPointer<qnvROAMTerrain>();
        // Cleared along with the terrain, so that no pointer to the old stock is left for Prepare
        // to compare with.
        m_stock = nullptr;
        return;
    }
    m_terrain->UpdateAll();
}

void qnvROAMTriangulator::SetKeepUnchangedPatches(bool keep)
{
    // Remembered even without a terrain, since Prepare passes it to the next one it builds.
    m_keepUnchanged = keep;
    if (!m_terrain.IsNull())
        m_terrain->SetKeepUnchangedPatches(keep);
}

void qnvROAMTriangulator::InvalidateBoxes(qnvWorkpiece& stock, const Boxes& boxes,
                                          misc::qnAutoPointer<RenderCellList> cells)
{
    // Prepare may build a new terrain here, which already covers the full field; the boxes are
    // still needed to flag the render cells.
    if (AsFieldWorkpiece(stock) != nullptr)
        Prepare(stock).UpdateBoxes(boxes, cells.Get());
    cells = misc::qnAutoPointer<RenderCellList>();
}
} // namespace Ardeval
