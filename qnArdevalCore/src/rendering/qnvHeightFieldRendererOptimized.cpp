/*
 * Turns a rectangular part of a nail height field into vertices, triangles and edge lines held in
 * three collectors. Begin stores the clamped range, scale and origin that the later steps read, so
 * it runs first. RenderSub then records which sub-rectangles are flat, fills the vertex grid, and
 * emits flat areas as one quad and other areas cell by cell, where steep and mixed-colour
 * triangles get their own vertex copies. Side walls follow, and the bottom comes last because it
 * may mirror the triangles gathered so far. FastRenderSub replaces the whole surface by one quad.
 */
#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnFastTrig.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace
{
// Absolute difference in scaled z up to which heights count as equal, in the flat-region test, the
// plateau rim test and the wall base test.
constexpr float kFlatTolerance = 1e-5f;
constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};
constexpr float kDown[3] = {0.0f, 0.0f, -1.0f};

const misc::qnstring& RenderSubText()
{
    static const misc::qnstring text(L"qnvHeightFieldRendererOptimized::RenderSub(...)");
    return text;
}

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Leaves a zero vector at zero instead of dividing by zero; OptimizeWallTriangle relies on this
// when it finds no downhill direction.
void Normalise(float (&v)[3])
{
    const float length = std::sqrt(Dot(v, v));
    if (length > 0.0f)
        for (float& c : v)
            c /= length;
}

// Concurrent renderers of neighbouring sub-volumes read one border nail's word.
std::int32_t LoadDeviation(const qnvVertexData& data)
{
    // A relaxed load yields one whole word and orders nothing around it, which is enough because
    // the deviation is used by itself.
    return __atomic_load_n(&data.deviation, __ATOMIC_RELAXED);
}

// Reinterprets the bits instead of converting the number: word 0x3F800000 gives 1.0, not
// 1065353216. Going through memcpy does this without breaking the aliasing rules.
float AsFloat(std::int32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

// Cosines of fixed angles given in radians; 1.5184366 is 87 degrees and 0.6108653 is 35. Comparing
// a dot product of unit vectors with them saves an acos: a product above cos25 means the vectors
// are less than 25 degrees apart.
struct WallConstants
{
    float cos87 = misc::FastCos(1.5184366f);
    float cos90 = misc::FastCos(1.5707964f);
    float cos25 = misc::FastCos(0.43633232f);
    float cos35 = misc::FastCos(0.6108653f);
};

// The constants are computed on the first call and shared afterwards, so triangles do not pay for
// the trigonometry.
const WallConstants& Cosines()
{
    static const WallConstants constants;
    return constants;
}
} // namespace

qnvHeightFieldRendererOptimized::qnvHeightFieldRendererOptimized()
    : m_flatRegions(new FlatRegionTable()), m_triangles(new qnvIndexCollector()),
      m_vertices(new qnvVertexCollector()), m_edges(new qnvEdgesIndexCollector())
{
}

// The collectors belong to this object from construction until here; renders in between reset them
// and do not replace them.
qnvHeightFieldRendererOptimized::~qnvHeightFieldRendererOptimized()
{
    delete m_triangles;
    delete m_vertices;
    delete m_edges;
}

float qnvHeightFieldRendererOptimized::Height(int i, int j) const
{
    return m_field->GetNailHeight(i, j);
}

// Hands the nail's data to the visualizer by mutable reference, so the const here covers the
// renderer's own members and promises nothing about the nail.
std::uint32_t qnvHeightFieldRendererOptimized::ColorOf(const float (&position)[3], const float* normal,
                                                       qnvVertexData& data) const
{
    std::uint32_t color = 0;
    m_visualizer->ComputeVertexColor(position, normal, data, color);
    return color;
}

// Binds the renderer to one workpiece and range; the other steps read these members without
// checking them again. A workpiece that is not a qnvFieldWorkpiece, or one without a visualizer,
// ends in ThrowNullPointerAccess. The upper bounds are clamped to the last nail, so x1 = 120 on
// 100 nails becomes 99, while x0 and y0 are taken as passed.
void qnvHeightFieldRendererOptimized::Begin(qnvWorkpiece& stock, const float (&origin)[3],
                                            const float (&scale)[3], int x0, int x1, int y0, int y1)
{
    qnvFieldWorkpiece* field = dynamic_cast<qnvFieldWorkpiece*>(&stock);
    if (field == nullptr)
        misc::ThrowNullPointerAccess();
    m_stock = &stock;
    m_field = field;
    if (x1 >= stock.GetNailCountX())
        x1 = stock.GetNailCountX() - 1;
    if (y1 >= stock.GetNailCountY())
        y1 = stock.GetNailCountY() - 1;
    m_visualizer = stock.GetEngineSharedData().Get();
    if (m_visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    for (int k = 0; k < 3; ++k)
    {
        m_scale[k] = scale[k];
        m_origin[k] = origin[k];
    }
    m_x0 = x0;
    m_y0 = y0;
    m_x1 = x1;
    m_y1 = y1;
    // Both ends are inclusive, so x0 = 10 and x1 = 19 give 10 nails per row. This must follow the
    // clamping of x1, because grid indices are built from it.
    m_rowWidth = static_cast<std::uint32_t>(x1 - x0 + 1);
}

void qnvHeightFieldRendererOptimized::RenderSub(qnvWorkpiece& stock, const float (&origin)[3],
                                                const float (&scale)[3], int x0, int x1, int y0, int y1)
{
    CheckMemoryLoad(RenderSubText());
    Begin(stock, origin, scale, x0, x1, y0, y1);
    if (m_flatRegions.IsNull())
        misc::ThrowNullPointerAccess();
    // IsRegionNotFlat answers from the first record with matching corners, so a record left from
    // an earlier render would decide for the new one.
    m_flatRegions->clear();
    m_vertices->Reset(0, 0);
    m_triangles->Clear();
    m_edges->Clear();
    const int level = m_field->DecimationLevel();
    // The table and the grid have to be complete before RenderRegion, which asks the first whether
    // an area is flat and reads the second for its cells.
    BuildFlatRegionTable(m_x0, m_y0, m_x1, m_y1, level);
    BuildVertexGrid();
    RenderRegion(m_x0, m_y0, m_x1, m_y1, level);
    RenderSideWalls();
    RenderBottom();
    CheckMemoryLoad(RenderSubText());
}

// Draws the surface as a single quad through the four corner nails, with no flat-region table and
// no vertex grid. Nails inside the range are not read for the top, so a step in height between the
// corners does not appear there; the side walls still follow the border nails.
void qnvHeightFieldRendererOptimized::FastRenderSub(qnvWorkpiece& stock, const float (&origin)[3],
                                                    const float (&scale)[3], int x0, int x1, int y0, int y1)
{
    static const misc::qnstring first(L"qnvHeightFieldRendererOptimized::FastRenderSub(...)");
    static const misc::qnstring second(L"qnvHeightFieldRendererOptimized::FastRenderSub(...) #2");
    CheckMemoryLoad(first);
    Begin(stock, origin, scale, x0, x1, y0, y1);
    m_vertices->Reset(0, 0);
    m_triangles->Clear();
    m_edges->Clear();
    RenderFlatRegion(m_x0, m_y0, m_x1, m_y1);
    RenderSideWalls();
    RenderBottom();
    CheckMemoryLoad(second);
}

// Runs a full RenderSub and then passes the collected triangles, walls and bottom included, to the
// STL writer in collector order. The previous contents of the collectors are lost.
void qnvHeightFieldRendererOptimized::DumpRenderedTriangles(qnvWorkpiece& stock,
                                                            qnSTLWriterPrimitivesHandler& handler,
                                                            const float (&origin)[3], const float (&scale)[3],
                                                            int x0, int x1, int y0, int y1)
{
    if (stock.GetEngineSharedData().IsNull())
        misc::ThrowNullPointerAccess();
    if (m_flatRegions.IsNull())
        misc::ThrowNullPointerAccess();
    RenderSub(stock, origin, scale, x0, x1, y0, std::min(y1, stock.GetNailCountY() - 1));
    for (std::size_t k = 0; k < m_triangles->size(); ++k)
    {
        const auto& t = (*m_triangles)[k];
        using Point = cadcam::qnTPoint3d<float>;
        Point p[3];
        for (int c = 0; c < 3; ++c)
        {
            const float* q = (*m_vertices)[t.v[c]].position;
            p[c] = Point(q[0], q[1], q[2]);
        }
        // A refused triangle is counted and the export goes on; the counter is not reset here, so
        // it adds up over calls.
        if (!handler.GetWriter().AddTriangle(p[0], p[1], p[2]))
            ++m_refusedStlTriangles;
    }
}

// Splits the range into quarters, halving level, until level is no longer above the decimation
// step, and records for such a leaf whether its nails share one height and one colour. With a step
// of 4, level 16 splits at 16 and 8 and records leaves at level 4.
void qnvHeightFieldRendererOptimized::BuildFlatRegionTable(int x0, int y0, int x1, int y1, int level)
{
    if (level > qnvEngineDebug::GetInstance()->m_DecimationStep3x.value)
    {
        // The quarters share the middle row and column: 0 to 9 splits into 0 to 4 and 4 to 9.
        // RenderRegion and IsRegionNotFlat must split by the same arithmetic, since leaves are
        // found again by their exact corners.
        const int mx = static_cast<int>(std::floor(static_cast<float>(x0 + x1) * 0.5f));
        const int my = static_cast<int>(std::floor(static_cast<float>(y0 + y1) * 0.5f));
        BuildFlatRegionTable(x0, y0, mx, my, level / 2);
        BuildFlatRegionTable(mx, y0, x1, my, level / 2);
        BuildFlatRegionTable(x0, my, mx, y1, level / 2);
        BuildFlatRegionTable(mx, my, x1, y1, level / 2);
        return;
    }
    bool notFlat = false;
    bool first = true;
    float z0 = 0.0f;
    std::uint32_t c0 = 0;
    for (int i = x0; i <= x1 && !notFlat; ++i)
    {
        for (int j = y0; j <= y1; ++j)
        {
            qnvSurfaceElement& e = m_field->GetNail(i, j);
            const float position[3] = {float(i) * m_scale[0] + m_origin[0], float(j) * m_scale[1] + m_origin[1],
                                       e.height * m_scale[2] + m_origin[2]};
            // Colour counts as well as height, because a flat region is later drawn in the colour
            // of one corner nail.
            const std::uint32_t c = ColorOf(position, e.vertexData.normal, e.vertexData);
            if (first)
            {
                z0 = position[2];
                c0 = c;
                first = false;
            }
            else if (std::fabs(position[2] - z0) > kFlatTolerance || c != c0)
            {
                // The break leaves the inner loop; the flag in the outer condition ends the scan.
                notFlat = true;
                break;
            }
        }
    }
    m_flatRegions->push_back(FlatRegionRecord{x0, y0, x1, y1, static_cast<std::uint8_t>(notFlat ? 1 : 0)});
}

// Writes one vertex per nail into the grid, whose indices later serve directly as triangle
// corners. It also works out m_allNailsPresent, which RenderBottom uses to choose between one quad
// and a mirrored bottom.
void qnvHeightFieldRendererOptimized::BuildVertexGrid()
{
    m_allNailsPresent = true;
    const std::uint32_t rows = static_cast<std::uint32_t>(m_y1 - m_y0 + 1);
    m_vertices->Reset(m_rowWidth, m_rowWidth * rows);
    RenderVertex* grid = m_vertices->GridData();
    for (int i = m_x0; i <= m_x1; ++i)
    {
        for (int j = m_y0; j <= m_y1; ++j)
        {
            qnvSurfaceElement& e = m_field->GetNail(i, j);
            // Rows run along i. With m_x0 = 10 and a row width of 10, the nail at i = 12 in the
            // fourth row (j - m_y0 = 3) lands at 2 + 3 * 10 = 32.
            RenderVertex& v = grid[std::uint32_t(i - m_x0) + std::uint32_t(j - m_y0) * m_rowWidth];
            float z = e.height * m_scale[2] + m_origin[2];
            // A nail without height is put exactly on the base plane, so the test that skips empty
            // cells sees it as not above the base.
            if (e.height <= 0.0f)
            {
                z = m_origin[2];
                m_allNailsPresent = false;
            }
            const float position[3] = {float(i) * m_scale[0] + m_origin[0], float(j) * m_scale[1] + m_origin[1], z};
            std::copy(position, position + 3, v.position);
            v.color = ColorOf(position, e.vertexData.normal, e.vertexData);
            float n[3] = {e.vertexData.normal[0], e.vertexData.normal[1], e.vertexData.normal[2]};
            // Stored normals must have unit length, because IsAngleEdge compares their dot
            // products directly with thresholds.
            Normalise(n);
            std::copy(n, n + 3, v.normal);
            // The nail's own indices travel with the vertex so that later steps can get back to
            // its data; they are kept in 16 bits and must stay below 65536.
            v.i = static_cast<std::uint16_t>(i);
            v.j = static_cast<std::uint16_t>(j);
        }
    }
}

// Descends through the same quarters as BuildFlatRegionTable but stops early where a whole region
// is flat, so a large flat area costs two triangles. Uneven regions are split down to the leaf
// level and then drawn by cells.
void qnvHeightFieldRendererOptimized::RenderRegion(int x0, int y0, int x1, int y1, int level)
{
    if (!IsRegionNotFlat(x0, y0, x1, y1, level))
    {
        RenderFlatRegion(x0, y0, x1, y1);
    }
    else if (level > qnvEngineDebug::GetInstance()->m_DecimationStep3x.value)
    {
        const int mx = static_cast<int>(std::floor(static_cast<float>(x0 + x1) * 0.5f));
        const int my = static_cast<int>(std::floor(static_cast<float>(y0 + y1) * 0.5f));
        RenderRegion(x0, y0, mx, my, level / 2);
        RenderRegion(mx, y0, x1, my, level / 2);
        RenderRegion(x0, my, mx, y1, level / 2);
        RenderRegion(mx, my, x1, y1, level / 2);
    }
    else
    {
        RenderRegionCells(x0, y0, x1, y1);
    }
}

// A region above leaf level is flat when its four quarters are. Since quarters share their middle
// nails, flat quarters also agree with each other in colour and, within the tolerance, in height.
bool qnvHeightFieldRendererOptimized::IsRegionNotFlat(int x0, int y0, int x1, int y1, int level) const
{
    if (level > qnvEngineDebug::GetInstance()->m_DecimationStep3x.value)
    {
        const int mx = static_cast<int>(std::floor(static_cast<float>(x0 + x1) * 0.5f));
        const int my = static_cast<int>(std::floor(static_cast<float>(y0 + y1) * 0.5f));
        return IsRegionNotFlat(x0, y0, mx, my, level / 2) || IsRegionNotFlat(mx, y0, x1, my, level / 2) ||
               IsRegionNotFlat(x0, my, mx, y1, level / 2) || IsRegionNotFlat(mx, my, x1, y1, level / 2);
    }
    for (const FlatRegionRecord& r : *m_flatRegions)
        if (r.x0 == x0 && r.y0 == y0 && r.x1 == x1 && r.y1 == y1)
            return r.notFlat != 0;
    // A rectangle without a record is treated as uneven, which costs more triangles but loses no
    // detail.
    return true;
}

// Emits one quad with new vertices instead of grid vertices, so that its normals point straight up
// and its colour is that of the nail at x0, y0 throughout.
void qnvHeightFieldRendererOptimized::RenderFlatRegion(int x0, int y0, int x1, int y1)
{
    const int corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    float position[4][3];
    for (int k = 0; k < 4; ++k)
    {
        const int i = corners[k][0], j = corners[k][1];
        position[k][0] = float(i) * m_scale[0] + m_origin[0];
        position[k][1] = float(j) * m_scale[1] + m_origin[1];
        position[k][2] = Height(i, j) * m_scale[2] + m_origin[2];
    }
    qnvSurfaceElement& first = m_field->GetNail(x0, y0);
    const std::uint32_t color = ColorOf(position[0], first.vertexData.normal, first.vertexData);
    bool allBelow = true;
    for (const auto& p : position)
        allBelow = allBelow && p[2] <= m_origin[2];
    // With no corner above the base there is no material to cover, so the quad is left out; one
    // higher corner is enough to keep it.
    if (allBelow)
        return;
    std::uint32_t w[4];
    for (int k = 0; k < 4; ++k)
    {
        RenderVertex v{};
        std::copy(position[k], position[k] + 3, v.position);
        std::copy(kUp, kUp + 3, v.normal);
        v.color = color;
        v.i = static_cast<std::uint16_t>(corners[k][0]);
        v.j = static_cast<std::uint16_t>(corners[k][1]);
        w[k] = m_vertices->Append(v);
    }
    // Both triangles run counter-clockwise seen from above, for positive x and y scale, and share
    // the diagonal from w[0] to w[2].
    m_triangles->Append(w[0], w[1], w[2]);
    m_triangles->Append(w[0], w[2], w[3]);
    if (m_visualizer->GetRenderSwitch())
        AddQuadBorderEdges(w[0], w[1], w[2], w[3]);
}

// Makes two triangles for a cell that rises above the base and sorts them into three groups: steep
// ones, one-coloured ones that go straight to the collector, and ones with mixed colours. A cell
// is named by its lower corner and i stops before x1, so regions 0 to 4 and 4 to 9 share nails but
// no cell.
void qnvHeightFieldRendererOptimized::RenderRegionCells(int x0, int y0, int x1, int y1)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const bool edgeSwitch = m_visualizer->GetRenderSwitch();
    // A threshold moved off its default selects edges by angle during the cell loop; at the
    // default, plateau rims are traced after it instead.
    const bool angleRule = m_visualizer->GetEdgesThreshold() != settings.m_EdgesThreshold.defaultValue;
    m_steep.clear();
    m_multiColor.clear();
    m_multiColor.reserve(std::size_t(x1 - x0 + 1) * std::size_t(y1 - y0 + 1));
    // Height span from which a triangle counts as wall: precision 0.1 and scaling 2 give 0.2.
    const float steepLimit = m_stock->GetPrecision() * settings.m_WallToleranceScaling.value;
    const bool normalOpt = settings.m_NormalOptimization.value;
    const int countX = m_stock->GetNailCountX(), countY = m_stock->GetNailCountY();
    // Fetched anew on each call, because regions drawn before this one may have appended vertices
    // to the same collector.
    const RenderVertex* grid = m_vertices->GridData();
    const float oz = m_origin[2];
    for (int i = x0; i < x1; ++i)
    {
        for (int j = y0; j < y1; ++j)
        {
            const std::uint32_t q00 = std::uint32_t(i - m_x0) + std::uint32_t(j - m_y0) * m_rowWidth;
            const std::uint32_t q10 = q00 + 1, q01 = q00 + m_rowWidth, q11 = q01 + 1;
            const RenderVertex &v00 = grid[q00], &v10 = grid[q10], &v01 = grid[q01], &v11 = grid[q11];
            // A cell with no corner above the base is a hole and gets no surface.
            if (v00.position[2] <= oz && v10.position[2] <= oz && v01.position[2] <= oz && v11.position[2] <= oz)
                continue;
            const float steepA = std::max({v00.position[2], v10.position[2], v11.position[2]}) -
                                 std::min({v00.position[2], v10.position[2], v11.position[2]});
            const float steepB = std::max({v00.position[2], v11.position[2], v01.position[2]}) -
                                 std::min({v00.position[2], v11.position[2], v01.position[2]});
            // The cell is cut along its shorter diagonal, compared by squared length. With unit
            // spacing and v11 raised by 1, d1 is 2 and d2 is 3, so the cut runs from v10 to v01
            // and the raised corner gets a triangle of its own.
            float d1 = 0.0f, d2 = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const float a = v01.position[k] - v10.position[k], b = v00.position[k] - v11.position[k];
                d1 += a * a;
                d2 += b * b;
            }
            Triangle t[2];
            if (d1 <= d2)
            {
                t[0] = {q00, q10, q01};
                t[1] = {q10, q11, q01};
            }
            else
            {
                t[0] = {q00, q10, q11};
                t[1] = {q11, q01, q00};
            }
            const float steepness[2] = {steepA, steepB};
            const bool oneColor = v00.color == v10.color && v00.color == v01.color && v00.color == v11.color;
            // A cheap test on the cell that spares inner cells the vertex checks of
            // AddGridBorderEdge.
            const bool outerRing = i <= 0 || i + 1 >= countX - 1 || j <= 0 || j + 1 >= countY - 1;
            for (int k = 0; k < 2; ++k)
            {
                if (edgeSwitch)
                {
                    if (angleRule)
                        AddAngleEdges(t[k]);
                    if (outerRing)
                        AddGridBorderEdge(t[k]);
                }
                // Steepness is tested before colour, so a steep triangle gets the wall treatment
                // even when its corners share one colour. With normal optimization off, colour
                // alone decides.
                if (normalOpt && steepness[k] >= steepLimit)
                    m_steep.push_back(t[k]);
                else if (oneColor)
                    m_triangles->Append(t[k][0], t[k][1], t[k][2]);
                else
                    m_multiColor.push_back(t[k]);
            }
        }
    }
    // These passes append vertices, so they wait until the loop that reads through the grid
    // pointer and its references is over.
    ColorTriangles(m_multiColor);
    if (normalOpt)
        OptimizeWallNormals(m_steep);
    // OptimizeWallNormals leaves its list unchanged, so m_steep still names the original grid
    // corners here.
    if (edgeSwitch && !angleRule)
        AddPlateauEdges(m_steep);
}

// A wall is drawn where the range touches the border of the whole workpiece. Sides that face a
// neighbouring part of the field stay open, which keeps walls out of the interior.
void qnvHeightFieldRendererOptimized::RenderSideWalls()
{
    const int countX = m_stock->GetNailCountX(), countY = m_stock->GetNailCountY();
    if (m_x0 <= 0)
        RenderWall(0, m_y0, m_y1);
    if (m_x1 >= countX - 1)
        RenderWall(1, m_y0, m_y1);
    if (m_y0 <= 0)
        RenderWall(2, m_x0, m_x1);
    if (m_y1 >= countY - 1)
        RenderWall(3, m_x0, m_x1);
}

// Walls 0 X min, 1 X max, 2 Y min, 3 Y max, along nail k of the border.
void qnvHeightFieldRendererOptimized::RenderWall(int wall, int first, int last)
{
    const int countX = m_stock->GetNailCountX(), countY = m_stock->GetNailCountY();
    const auto nail = [&](int k, int& i, int& j) {
        i = wall == 0 ? 0 : wall == 1 ? countX - 1 : k;
        j = wall == 2 ? 0 : wall == 3 ? countY - 1 : k;
    };
    const auto heightAt = [&](int k) {
        int i, j;
        nail(k, i, j);
        return Height(i, j);
    };
    const auto point = [&](int k, float h, float (&out)[3]) {
        int i, j;
        nail(k, i, j);
        out[0] = float(i) * m_scale[0] + m_origin[0];
        out[1] = float(j) * m_scale[1] + m_origin[1];
        // The clamp keeps wall points from dropping below the base.
        out[2] = std::max(h * m_scale[2] + m_origin[2], m_origin[2]);
    };
    static const float normals[4][3] = {{-1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                                        {0.0f, 1.0f, 0.0f}};
    const bool chunks = m_visualizer->GetColoringKind() == qnvVertexDataVisualizer::kChunkColoring;
    const std::uint32_t defaultColor = m_visualizer->GetDefaultColorWord();
    int k = first, kPrev = first;
    float hPrev = heightAt(first);
    while (k < last)
    {
        ++k;
        const float h = heightAt(k);
        // Nails of exactly equal height are merged into one quad. For heights 5, 5, 5, 3 the first
        // quad spans nails 0 to 2, and the second spans 2 to 3 with a sloping top.
        if (h == hPrev)
            while (k < last && heightAt(k + 1) == hPrev)
                ++k;
        float topPrev[3], bottomPrev[3], top[3], bottom[3];
        point(kPrev, hPrev, topPrev);
        // With a positive z scale the height of -1000 falls below the base, so the clamp in point
        // turns it into the base height itself.
        point(kPrev, -1000.0f, bottomPrev);
        point(k, h, top);
        point(k, -1000.0f, bottom);
        std::uint32_t color = defaultColor;
        if (chunks)
        {
            int i, j;
            nail(k, i, j);
            qnvSurfaceElement& e = m_field->GetNail(i, j);
            // In chunk colouring a merged run takes the colour of its far nail, k.
            color = ColorOf(top, e.vertexData.normal, e.vertexData);
        }
        float p[4][3];
        // Swapping the near and far ends keeps the front side outward. On wall 0 the order bottom,
        // top, next top along rising j gives a normal towards negative x; walls 1 and 2 need the
        // reverse to match their normals.
        const bool forward = wall == 0 || wall == 3;
        const float(&a)[3] = forward ? topPrev : top;
        const float(&b)[3] = forward ? bottomPrev : bottom;
        const float(&c)[3] = forward ? top : topPrev;
        const float(&d)[3] = forward ? bottom : bottomPrev;
        std::copy(a, a + 3, p[0]);
        std::copy(b, b + 3, p[1]);
        std::copy(c, c + 3, p[2]);
        std::copy(d, d + 3, p[3]);
        AddWallQuad(p, normals[wall], color);
        kPrev = k;
        hPrev = h;
    }
}

// Expects top, bottom, top, bottom in p. The vertices are new so that they can carry the wall's
// normal, and their i and j are not set, so they do not lead back to a nail.
void qnvHeightFieldRendererOptimized::AddWallQuad(const float (&p)[4][3], const float (&normal)[3],
                                                  std::uint32_t color)
{
    std::uint32_t w[4];
    for (int k = 0; k < 4; ++k)
    {
        RenderVertex v{};
        std::copy(p[k], p[k] + 3, v.position);
        std::copy(normal, normal + 3, v.normal);
        v.color = color;
        w[k] = m_vertices->Append(v);
    }
    m_triangles->Append(w[1], w[0], w[2]);
    m_triangles->Append(w[1], w[2], w[3]);
}

// Closes the body from below. If no nail is missing, two triangles cover the range; otherwise the
// triangles so far are projected onto the base, so holes in the surface become holes in the
// bottom. This is why it has to run after the surface and the walls.
void qnvHeightFieldRendererOptimized::RenderBottom()
{
    const std::uint32_t color = m_visualizer->GetDefaultColorWord();
    const auto base = [&](int i, int j) {
        RenderVertex v{};
        v.position[0] = float(i) * m_scale[0] + m_origin[0];
        v.position[1] = float(j) * m_scale[1] + m_origin[1];
        v.position[2] = m_origin[2];
        std::copy(kDown, kDown + 3, v.normal);
        v.color = color;
        return m_vertices->Append(v);
    };
    if (m_allNailsPresent)
    {
        const std::uint32_t u = base(m_x0, m_y0), v = base(m_x1, m_y0), w = base(m_x0, m_y1), b = base(m_x1, m_y1);
        // The corners run clockwise seen from above, so the faces look down, in line with kDown.
        m_triangles->Append(u, b, v);
        m_triangles->Append(u, w, b);
        return;
    }
    // The loop appends to the list it reads; fixing the count first keeps it from mirroring its
    // own output without end.
    const std::size_t count = m_triangles->size();
    for (std::size_t k = 0; k < count; ++k)
    {
        // Triangle and vertices are taken by value, because the calls to Append below add to the
        // same collectors.
        const auto t = (*m_triangles)[k];
        std::uint32_t copy[3];
        for (int c = 0; c < 3; ++c)
        {
            RenderVertex v = (*m_vertices)[t.v[c]];
            v.position[2] = m_origin[2];
            std::copy(kDown, kDown + 3, v.normal);
            v.color = color;
            v.i = v.j = 0;
            copy[c] = m_vertices->Append(v);
        }
        // Reversed corner order turns the upward face downward. Wall triangles, being vertical,
        // shrink to zero area when projected.
        m_triangles->Append(copy[2], copy[1], copy[0]);
    }
}

// Copies the vertex before appending, so Append is not handed a reference into the collector it is
// extending. The original keeps its colour for the neighbouring triangles that use it.
std::uint32_t qnvHeightFieldRendererOptimized::AppendCopy(std::uint32_t v, std::uint32_t color)
{
    RenderVertex copy = (*m_vertices)[v];
    copy.color = color;
    return m_vertices->Append(copy);
}

// Gives a triangle with mixed corner colours one colour, through three vertex copies, so that the
// colour is not blended across it. Kinds 2 and 16 choose by deviation; the others take the corner
// with the strongest red, or the strongest green when the reds are equal.
void qnvHeightFieldRendererOptimized::ColorTriangles(const TriangleList& list)
{
    if (m_visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    if (list.empty())
        return;
    const std::int32_t kind = m_visualizer->GetColoringKind();
    const bool colorEdges = m_visualizer->GetShowColorEdges();
    for (const Triangle& t : list)
    {
        std::uint32_t color;
        if (kind == 2 || kind == 16)
        {
            color = ChooseDeviationColor(t);
        }
        else
        {
            const std::uint32_t c[3] = {(*m_vertices)[t[0]].color, (*m_vertices)[t[1]].color,
                                        (*m_vertices)[t[2]].color};
            const auto red = [](std::uint32_t x) { return x & 0xFFu; };
            const auto green = [](std::uint32_t x) { return (x >> 8) & 0xFFu; };
            const bool sameRed = red(c[0]) == red(c[1]) && red(c[0]) == red(c[2]);
            std::uint32_t best = 0;
            int chosen = 0;
            for (int k = 0; k < 3; ++k)
            {
                const std::uint32_t value = sameRed ? green(c[k]) : red(c[k]);
                // The strict comparison gives ties to the earlier corner, and if the values are
                // zero throughout, corner 0 stays chosen. Reds of 16, 128 and 64 choose corner 1.
                if (value > best)
                {
                    best = value;
                    chosen = k;
                }
            }
            color = c[chosen];
        }
        // Works on the original indices in t, since the copies made below already share one
        // colour.
        if (colorEdges)
            AddColorBoundaryEdge(t, color);
        const std::uint32_t a = AppendCopy(t[0], color);
        const std::uint32_t b = AppendCopy(t[1], color);
        const std::uint32_t c = AppendCopy(t[2], color);
        m_triangles->Append(a, b, c);
    }
}

// Picks the corner whose deviation should show: the most negative one if there is any below zero,
// otherwise the largest. It goes back to the nails through i and j, so it must be given grid
// vertices.
std::uint32_t qnvHeightFieldRendererOptimized::ChooseDeviationColor(const Triangle& t) const
{
    std::int32_t words[3];
    for (int k = 0; k < 3; ++k)
    {
        const RenderVertex& v = (*m_vertices)[t[k]];
        words[k] = LoadDeviation(m_field->GetNail(v.i, v.j).vertexData);
    }
    // This marker has to be caught while still an integer: read as a float, INT_MAX is a NaN, and
    // the comparisons below would pass over it.
    for (int k = 0; k < 3; ++k)
        if (words[k] == INT_MAX)
            return (*m_vertices)[t[k]].color;
    float min = 3e38f, max = -3e38f;
    std::uint32_t minColor = 0xFF000000u, maxColor = 0xFF000000u;
    bool gouge = false;
    for (int k = 0; k < 3; ++k)
    {
        const float d = AsFloat(words[k]);
        // For -0.2, 0.5 and -0.1 the first corner sets min, the second sets max and the third
        // changes neither; gouge is set, so the colour at -0.2 wins despite the larger 0.5.
        if (d < -0.0f && d <= min)
        {
            min = d;
            minColor = (*m_vertices)[t[k]].color;
            gouge = true;
        }
        else if (d > max)
        {
            max = d;
            maxColor = (*m_vertices)[t[k]].color;
        }
    }
    return gouge ? minColor : maxColor;
}

// Ties go to a before b before c, because a later corner must be strictly higher. Heights 2, 3 and
// 3 return the colour of b.
std::uint32_t qnvHeightFieldRendererOptimized::ChooseHighestVertexColor(const Triangle& t) const
{
    const RenderVertex &a = (*m_vertices)[t[0]], &b = (*m_vertices)[t[1]], &c = (*m_vertices)[t[2]];
    if (c.position[2] > std::max(a.position[2], b.position[2]))
        return c.color;
    if (a.position[2] < b.position[2])
        return b.color;
    return a.color;
}

// Adds an edge when one corner has the chosen colour and the other two share a different one. For
// colours A, B, B with A chosen, the line runs between the two B corners; three different colours
// add nothing.
bool qnvHeightFieldRendererOptimized::AddColorBoundaryEdge(const Triangle& t, std::uint32_t color)
{
    std::uint32_t differing[3];
    int count = 0;
    for (int k = 0; k < 3; ++k)
        if ((*m_vertices)[t[k]].color != color)
            differing[count++] = t[k];
    if (count == 2 && (*m_vertices)[differing[0]].color == (*m_vertices)[differing[1]].color)
    {
        AppendEdge(differing[0], differing[1]);
        return true;
    }
    return false;
}

// Cross product of two successive sides, scaled to unit length. Corners (0,0,0), (1,0,0) and
// (0,1,1) give (0,-1,1), which becomes about (0,-0.71,0.71).
std::array<float, 3> qnvHeightFieldRendererOptimized::ComputeFaceNormal(const Triangle& t) const
{
    const float* a = (*m_vertices)[t[0]].position;
    const float* b = (*m_vertices)[t[1]].position;
    const float* c = (*m_vertices)[t[2]].position;
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // Turned upward so that the result does not depend on the corner order; a triangle without
    // area reports straight up.
    if (n[2] < 0.0f)
        for (float& x : n)
            x = -x;
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
        return {0.0f, 0.0f, 1.0f};
    Normalise(n);
    return {n[0], n[1], n[2]};
}

// Tests the three sides against the triangle's own plane. The modulo closes the loop, pairing
// corner 2 with corner 0.
void qnvHeightFieldRendererOptimized::AddAngleEdges(const Triangle& t)
{
    const std::array<float, 3> n = ComputeFaceNormal(t);
    const float face[3] = {n[0], n[1], n[2]};
    for (int k = 0; k < 3; ++k)
    {
        const std::uint32_t a = t[k], b = t[(k + 1) % 3];
        const RenderVertex &va = (*m_vertices)[a], &vb = (*m_vertices)[b];
        if (IsAngleEdge(face, va.normal, vb.normal, va.position, vb.position))
            AppendEdge(a, b);
    }
}

// Accepts a nearly level side whose two end normals agree with each other, stand across the side
// and yet lean away from the face. With t = 0.1, both normals must be more than about 26 degrees
// off the face normal. The inputs must be unit normals, and two coinciding positions end in
// ThrowNullVectorNormalize.
bool qnvHeightFieldRendererOptimized::IsAngleEdge(const float (&face)[3], const float* normalA,
                                                  const float* normalB, const float* positionA,
                                                  const float* positionB) const
{
    if (m_visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    const float t = m_visualizer->GetEdgesThreshold();
    float e[3] = {positionA[0] - positionB[0], positionA[1] - positionB[1], positionA[2] - positionB[2]};
    if (e[0] == 0.0f && e[1] == 0.0f && e[2] == 0.0f)
        cadcam::detail::ThrowNullVectorNormalize();
    // The height difference is saved before normalising, because it is compared with the precision
    // as a length.
    const float ez = e[2];
    Normalise(e);
    return std::fabs(Dot(normalA, face)) < 1.0f - t && std::fabs(Dot(normalB, face)) < 1.0f - t &&
           std::fabs(ez) < m_stock->GetPrecision() && std::fabs(Dot(normalA, e)) < t &&
           std::fabs(Dot(normalB, e)) < t && Dot(normalB, normalA) > 1.0f - t;
}

// Relies on i and j, so it is meaningful for vertices that carry their nail's indices; one with
// both left at zero would count as border.
bool qnvHeightFieldRendererOptimized::IsOnGridBorder(const RenderVertex& v) const
{
    const std::uint32_t countX = std::uint32_t(m_stock->GetNailCountX());
    const std::uint32_t countY = std::uint32_t(m_stock->GetNailCountY());
    return v.i == 0 || v.i >= countX - 1 || v.j == 0 || v.j >= countY - 1;
}

// Traces the workpiece outline along a flat quad. Two border corners are joined directly; with
// three, only pairs in the same row or column are joined. For (0,0), (9,0) and (0,9) the last two
// differ in both indices, so the diagonal is dropped. Other counts add nothing.
void qnvHeightFieldRendererOptimized::AddQuadBorderEdges(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                                         std::uint32_t w3)
{
    std::uint32_t border[4];
    int count = 0;
    for (std::uint32_t w : {w0, w1, w2, w3})
        if (IsOnGridBorder((*m_vertices)[w]))
            border[count++] = w;
    const auto aligned = [&](std::uint32_t a, std::uint32_t b) {
        const RenderVertex &va = (*m_vertices)[a], &vb = (*m_vertices)[b];
        return va.i == vb.i || va.j == vb.j;
    };
    if (count == 2)
    {
        AppendEdge(border[0], border[1]);
    }
    else if (count == 3)
    {
        if (aligned(border[0], border[1]))
            AppendEdge(border[0], border[1]);
        if (aligned(border[0], border[2]))
            AppendEdge(border[0], border[2]);
        if (aligned(border[2], border[1]))
            AppendEdge(border[2], border[1]);
    }
}

// Joins the border corners when there are exactly two; with three on the border no single side can
// be singled out, and no line is added.
void qnvHeightFieldRendererOptimized::AddGridBorderEdge(const Triangle& t)
{
    std::uint32_t border[3];
    int count = 0;
    for (std::uint32_t v : t)
        if (IsOnGridBorder((*m_vertices)[v]))
            border[count++] = v;
    if (count == 2)
        AppendEdge(border[0], border[1]);
}

// Finds rims where a wall meets a plateau: exactly two corners must lie at the triangle's top and
// be local maxima. Heights 5, 5 and 2 can give a line between the first two, while a single peak
// gives none.
void qnvHeightFieldRendererOptimized::AddPlateauEdges(const TriangleList& list)
{
    for (const Triangle& t : list)
    {
        float top = -3e38f;
        for (std::uint32_t v : t)
            top = std::max(top, (*m_vertices)[v].position[2]);
        std::uint32_t found[3];
        int count = 0;
        for (std::uint32_t v : t)
        {
            const RenderVertex& r = (*m_vertices)[v];
            if (std::fabs(r.position[2] - top) < kFlatTolerance && IsLocalMaximum(r.i, r.j))
                found[count++] = v;
        }
        if (count == 2)
            AppendEdge(found[0], found[1]);
    }
}

// Equal neighbours are allowed, so nails within a level plateau qualify. Border nails do not,
// which also keeps the neighbour reads inside the grid.
bool qnvHeightFieldRendererOptimized::IsLocalMaximum(std::int32_t i, std::int32_t j) const
{
    const int countX = m_stock->GetNailCountX(), countY = m_stock->GetNailCountY();
    if (i <= 0 || j <= 0 || i > countX - 2 || j > countY - 2)
        return false;
    const float h = Height(i, j);
    for (int di = -1; di <= 1; ++di)
        for (int dj = -1; dj <= 1; ++dj)
            if ((di != 0 || dj != 0) && h < Height(i + di, j + dj))
                return false;
    return true;
}

// Sums the offsets to neighbours in eight directions, weighted by how far each neighbour lies
// below the nail. If only the neighbour at (1, 0) is lower, by 2, the result is (2, 0, 0),
// pointing towards the drop. It is zero on symmetric ground, and also within count nails of the
// border, where neighbours would be missing.
std::array<float, 3> qnvHeightFieldRendererOptimized::ComputeDownhillDirection(std::int32_t count, std::int32_t i,
                                                                               std::int32_t j) const
{
    const int countX = m_stock->GetNailCountX(), countY = m_stock->GetNailCountY();
    if (i < count || i > countX - count - 1 || j < count || j > countY - count - 1)
        return {0.0f, 0.0f, 0.0f};
    float x = 0.0f, y = 0.0f;
    const float h = Height(i, j);
    for (int s = 1; s <= count; ++s)
    {
        const int offsets[8][2] = {{s, 0}, {0, s}, {-s, 0}, {0, -s}, {s, s}, {-s, s}, {-s, -s}, {s, -s}};
        for (const auto& o : offsets)
        {
            const float delta = h - Height(i + o[0], j + o[1]);
            x += float(o[0]) * delta;
            y += float(o[1]) * delta;
        }
    }
    return {x, y, 0.0f};
}

void qnvHeightFieldRendererOptimized::OptimizeWallNormals(const TriangleList& list)
{
    for (const Triangle& t : list)
        OptimizeWallTriangle(t);
}

// Re-emits one steep triangle with a single colour and, where possible, a normal derived from the
// tool move that cut it instead of from the coarse grid. The face normal is the starting value and
// stays in force whenever no better source is found.
void qnvHeightFieldRendererOptimized::OptimizeWallTriangle(const Triangle& t)
{
    if (m_visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    const WallConstants& cosines = Cosines();
    const std::array<float, 3> face = ComputeFaceNormal(t);
    const int countX = m_stock->GetNailCountX(), countY = m_stock->GetNailCountY();
    const RenderVertex* v[3] = {&(*m_vertices)[t[0]], &(*m_vertices)[t[1]], &(*m_vertices)[t[2]]};

    // Downhill from a's nail, stepping inwards off the border.
    float d[3] = {0.0f, 0.0f, 0.0f};
    {
        int i = v[0]->i, j = v[0]->j;
        for (int step = 0; step < 5; ++step)
        {
            const std::array<float, 3> dir = ComputeDownhillDirection(1, i, j);
            std::copy(dir.begin(), dir.end(), d);
            if (d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f)
                break;
            // A border nail yields zero for lack of neighbours, so the search moves one nail
            // inward per axis. An inner nail does not move, and its zero result stands.
            if (i < 1)
                ++i;
            if (j < 1)
                ++j;
            if (i > countX - 2)
                --i;
            if (j > countY - 2)
                --j;
        }
        Normalise(d);
    }

    // Moves: a stamp of move m reads m; only moves the lookup knows count as cut.
    std::int32_t move[3];
    bool cut[3];
    for (int k = 0; k < 3; ++k)
    {
        const qnvVertexData& data = m_field->GetNail(v[k]->i, v[k]->j).vertexData;
        // Drops the two low bits and then subtracts one, so stamp 14 becomes 3 and then move 2,
        // while stamps 0 to 3 become -1, meaning no move. The shift is done unsigned so that no
        // sign bit is dragged in.
        move[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(data.stamp) >> 2) - 1;
        cut[k] = move[k] >= 0 && m_moveCount > 0 && move[k] < m_moveCount;
    }

    const std::int32_t kind = m_visualizer->GetColoringKind();
    std::uint32_t color;
    float reference;
    if (kind == 2 || kind == 16)
    {
        color = ChooseDeviationColor(t);
        reference = v[0]->position[2];
    }
    else if (kind == qnvVertexDataVisualizer::kChunkColoring)
    {
        color = ChooseHighestVertexColor(t);
        reference = v[0]->position[2];
    }
    else
    {
        // In the remaining kinds the lowest corner supplies both the colour and the height that
        // the base test below compares with.
        int lowest = 0;
        for (int k = 1; k < 3; ++k)
            if (v[k]->position[2] < v[lowest]->position[2])
                lowest = k;
        color = v[lowest]->color;
        reference = v[lowest]->position[2];
    }
    if (m_visualizer->GetShowColorEdges())
        AddColorBoundaryEdge(t, color);

    float n[3] = {face[0], face[1], face[2]};
    bool raise = false;
    bool ownNormals = false;
    bool anyCut = false;
    bool onUncutBase = false;
    for (int k = 0; k < 3; ++k)
    {
        anyCut = anyCut || cut[k];
        if (!cut[k] && std::fabs(v[k]->position[2] - reference) < kFlatTolerance)
            onUncutBase = true;
    }
    // An uncut corner at the reference height means the wall stands on untouched material, so no
    // move can explain its direction and the face normal is kept.
    if (onUncutBase)
    {
        raise = true;
    }
    else if (anyCut)
    {
        // The lowest cut corner decides which move is held responsible for the wall.
        int low = -1;
        for (int k = 0; k < 3; ++k)
            if (cut[k] && (low < 0 || v[k]->position[2] < v[low]->position[2]))
                low = k;
        bool borderEmpty = false;
        for (int k = 0; k < 3; ++k)
        {
            const int i = v[k]->i, j = v[k]->j;
            const bool border = i <= 0 || i >= countX - 1 || j <= 0 || j >= countY - 1;
            // Next to an empty border nail the lookup is skipped and the face normal stays.
            if (border && Height(i, j) <= 0.0f)
                borderEmpty = true;
        }
        WallMove m{};
        if (!borderEmpty && m_wallMoves && m_wallMoves(move[low], m))
        {
            float e[3] = {v[low]->normal[0], v[low]->normal[1], v[low]->normal[2]};
            Normalise(e);
            const float de[3] = {e[0], e[1], e[2] - 1.0f};
            // If the face is more than about 3 degrees from vertical and the corner's normal is
            // not practically straight up, the corners keep their own normals. For a normal of
            // (0.6, 0, 0.8) the squared distance from up is 0.4, far above the limit.
            if (std::fabs(face[2]) > cosines.cos87 && Dot(de, de) > 1e-4f)
            {
                ownNormals = true;
            }
            else
            {
                const float vx = v[low]->position[0], vy = v[low]->position[1];
                const float dz[3] = {d[0], d[1], 0.0f};
                if (m.isArc)
                {
                    float r[3] = {vx - m.centre[0], vy - m.centre[1], 0.0f};
                    const float radius = std::sqrt(Dot(r, r));
                    Normalise(r);
                    std::copy(r, r + 3, n);
                    // The radial direction may point into the material; a product below that of a
                    // right angle means it faces away from downhill, so it is reversed.
                    if (cosines.cos90 > Dot(n, dz))
                        for (float& c : n)
                            c = -c;
                    const float s0[3] = {m.start[0] - m.centre[0], m.start[1] - m.centre[1], 0.0f};
                    // End points matter only near or beyond the path radius: with start radius 10
                    // and reach 3, the corner must lie more than 9 from the centre.
                    if (m.reach / 3.0f + radius > std::sqrt(Dot(s0, s0)))
                    {
                        float su[3] = {m.start[0] - vx, m.start[1] - vy, 0.0f};
                        const float eu[3] = {m.end[0] - vx, m.end[1] - vy, 0.0f};
                        float u[3] = {su[0], su[1], 0.0f};
                        // Uses whichever end of the arc is closer to the corner, and the end point
                        // on a tie.
                        if (!(Dot(eu, eu) > Dot(su, su)))
                            std::copy(eu, eu + 3, u);
                        Normalise(u);
                        // The end point replaces the radial direction only if it lies within 25
                        // degrees of downhill while the radial one is more than 35 degrees off.
                        if (Dot(u, dz) > cosines.cos25 && cosines.cos35 > Dot(n, dz))
                            std::copy(u, u + 3, n);
                    }
                }
                else
                {
                    float best = 3e38f;
                    bool found = false;
                    // Finds the point of a move closest to the corner and keeps its direction if
                    // it beats the best so far. For a move from (0,0) to (10,0) and a corner at
                    // (4,3), tt is 4, the closest point is (4,0) and n becomes (0,-1,0).
                    const auto examine = [&](std::int32_t k) {
                        WallMove other{};
                        if (!m_wallMoves(k, other))
                            return;
                        const float s[2] = {other.start[0], other.start[1]};
                        const float se[2] = {other.end[0] - s[0], other.end[1] - s[1]};
                        const float len = std::sqrt(se[0] * se[0] + se[1] * se[1]);
                        float closest[2] = {s[0], s[1]};
                        // A move without horizontal length is treated as a point, which also
                        // avoids dividing by zero below.
                        if (len <= 1e-6f)
                        {
                            found = true;
                        }
                        else
                        {
                            const float tt = ((vx - s[0]) * se[0] + (vy - s[1]) * se[1]) / len;
                            // Past either end the end point itself is used but found stays unset,
                            // so the search goes on for a move that passes directly beside the
                            // corner.
                            if (tt > len)
                            {
                                closest[0] = other.end[0];
                                closest[1] = other.end[1];
                            }
                            else if (tt >= 0.0f)
                            {
                                closest[0] = s[0] + tt * se[0] / len;
                                closest[1] = s[1] + tt * se[1] / len;
                                found = true;
                            }
                        }
                        float g[3] = {closest[0] - vx, closest[1] - vy, 0.0f};
                        const float g2 = Dot(g, g);
                        if (best > g2)
                        {
                            Normalise(g);
                            std::copy(g, g + 3, n);
                            best = g2;
                        }
                    };
                    std::int32_t k = move[low];
                    // Starts at the stamped move and looks at up to five in ascending order, since
                    // the next segments of the path may lie closer to the corner.
                    for (int step = 0; step < 5 && k >= 0 && k < m_moveCount; ++step)
                    {
                        examine(k);
                        ++k;
                        if (found)
                            break;
                    }
                    k -= 5;
                    if (!found)
                        for (int step = 0; step < 5 && k >= 0 && k < m_moveCount; ++step)
                        {
                            examine(k);
                            --k;
                            if (found)
                                break;
                        }
                    // So far n points from the corner towards the path; it is reversed if that
                    // leads away from downhill.
                    if (cosines.cos90 > Dot(n, dz))
                        for (float& c : n)
                            c = -c;
                }
            }
        }
    }

    std::uint32_t copy[3];
    for (int k = 0; k < 3; ++k)
    {
        // The corners are copied so that the shared grid vertices keep their colour and normal for
        // neighbouring triangles.
        RenderVertex r = *v[k];
        r.color = color;
        // One normal for the three corners shades the triangle evenly, unless the corners were
        // found to have usable normals of their own.
        if (!ownNormals)
            std::copy(n, n + 3, r.normal);
        // On an uncut base, corners are lifted so that the wall does not reach below the bottom
        // face.
        if (raise && r.position[2] < m_origin[2])
            r.position[2] = m_origin[2];
        copy[k] = m_vertices->Append(r);
    }
    m_triangles->Append(copy[0], copy[1], copy[2]);
}
} // namespace Ardeval
