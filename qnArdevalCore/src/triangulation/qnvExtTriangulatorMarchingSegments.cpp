/*
 * Triangulates a three-direction stock from the nails of surface 2, walking each cell of four
 * neighbouring nails from the highest elements down. At each step AdvanceCorners moves corners
 * past an element and updates a case code, which selects the table row that EmitCaseTriangles
 * turns into triangles for the builder. Flat faces of equal height and data are held back, joined
 * along y and then across x, and emitted as two triangles. Prepare has to run before MarchSegments
 * because it sets the stock, builder and range. The cell and merge state lives in members, so one
 * object can do only one walk at a time.
 */
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Ardeval
{
namespace
{
// The triangles the walk can emit, by case (before x 16 + after, hexadecimal);
// codes 0-3 are the edges 0-1, 1-2, 2-3, 3-0, codes 8-11 the corners 0-3.
// The flat cases 0F and F0 are chosen per cell. A quarter turn of the cell maps
// every case onto the turned case, so that the two cells on either side of an
// edge emit the two faces of a wall between the same two nails.
const char* const kCaseTriangles =
    "01: 0 3 8;02: 1 0 9;03: 3 8 9, 1 3 9;04: 2 1 10;05: 0 1 8, 1 10 8, 2 3 8, 2 8 10;06: 0 9 10, 2 0 10;"
    "07: 9 10 8, 3 10 2, 8 10 3;08: 3 2 11;09: 2 11 8, 0 2 8;0A: 1 2 9, 2 11 9, 3 0 9, 3 9 11;"
    "0B: 8 9 11, 2 9 1, 11 9 2;0C: 1 10 11, 3 1 11;0D: 11 8 10, 1 8 0, 10 8 1;0E: 10 11 9, 0 11 3, 9 11 0;"
    "12: 0 9 1, 0 8 9;13: 3 9 1;14: 2 1 10;15: 1 10 2;16: 0 9 10, 2 0 10;17: 3 10 2, 3 9 10;18: 11 3 2, 11 8 3;"
    "19: 0 2 11;1A: 0 9 1, 2 11 3;1B: 11 9 2, 2 9 1;1C: 1 10 11, 3 1 11;1D: 0 1 10, 0 10 11;"
    "1E: 10 11 9, 0 8 3;1F: 9 10 11;21: 3 8 0, 8 9 0;23: 1 3 8;24: 1 10 2, 9 10 1;25: 1 10 2, 3 8 0;"
    "26: 0 10 2;27: 8 10 3, 3 10 2;28: 3 2 11;29: 2 11 8, 0 2 8;2A: 2 11 3;2B: 1 2 8, 8 2 11;"
    "2C: 1 10 11, 3 1 11;2D: 11 8 10, 1 9 0;2E: 0 11 3, 0 10 11;2F: 10 11 8;31: 0 3 9;32: 8 1 0;34: 1 10 2;"
    "35: 1 9 0, 3 10 2;36: 0 10 2, 0 8 10;37: 3 10 2;38: 2 11 3;39: 2 11 9, 0 2 9;3A: 0 8 3, 2 11 1;"
    "3B: 2 11 1;3C: 1 10 11, 1 11 3;3D: 0 1 9;3E: 3 0 8;41: 0 3 8;42: 0 9 1, 9 10 1;43: 3 8 9, 1 3 9;"
    "45: 3 8 0;46: 0 9 2;47: 3 8 2, 8 9 2;48: 11 3 2, 2 10 11;49: 2 11 8, 0 2 8;4A: 2 11 3, 0 9 1;"
    "4B: 8 9 11, 2 10 1;4C: 3 1 11;4D: 1 8 0, 1 11 8;4E: 9 11 0, 0 11 3;4F: 11 8 9;52: 1 0 9;53: 1 3 10;"
    "56: 0 8 2;58: 3 2 11;59: 2 10 0;5A: 0 8 3, 1 2 10;5B: 2 10 1;5C: 3 1 8;5E: 0 8 3;61: 0 3 8;62: 0 10 1;"
    "63: 3 8 1, 1 8 10;64: 9 2 1;65: 1 9 0, 3 8 2;67: 3 8 2;68: 2 11 3;69: 2 11 0, 0 11 8;6A: 2 10 1, 0 11 3;"
    "6B: 1 2 10;6C: 1 9 3, 9 11 3;6D: 0 1 9;6E: 0 11 3;70: 8 10 9;71: 0 3 9, 3 10 9;72: 10 1 8, 1 0 8;"
    "73: 1 3 10;74: 1 9 2, 9 8 2;75: 0 1 9;76: 0 8 2;78: 2 8 3, 2 9 8, 2 10 9;79: 0 10 9, 2 10 0;"
    "7A: 3 0 8, 1 2 10;7B: 2 10 1;7C: 3 9 8, 1 9 3;7D: 1 9 0;7E: 3 0 8;81: 0 3 8, 3 11 8;82: 1 0 9;83: 3 8 9, 1 3 9;"
    "84: 1 10 2, 2 10 11;85: 3 8 0, 1 10 2;86: 0 9 10, 2 0 10;87: 9 10 8, 3 11 2;89: 2 8 0;8A: 0 9 1;"
    "8B: 2 9 1, 2 8 9;8C: 10 3 1;8D: 10 8 1, 1 8 0;8E: 0 9 3, 3 9 10;8F: 8 9 10;91: 0 3 11;92: 0 9 1;"
    "93: 1 3 9, 3 11 9;94: 1 10 2;95: 3 11 2, 1 10 0;96: 0 9 2, 2 9 10;97: 2 3 11;98: 2 8 3;9A: 0 8 3, 2 9 1;"
    "9B: 9 1 2;9C: 1 8 3, 1 10 8;9D: 1 10 0;9E: 3 0 8;A1: 0 3 8;A3: 3 11 1;A4: 2 1 10;A5: 1 9 0, 2 3 11;A6: 2 0 11;A7: 3 11 2;"
    "A9: 0 2 9;AC: 1 9 3;AD: 1 9 0;B0: 11 9 8;B1: 9 0 11, 0 3 11;B2: 0 8 1, 1 8 11;B3: 3 11 1;"
    "B4: 1 11 2, 1 8 11, 1 9 8;B5: 2 3 11, 0 1 9;B6: 2 8 11, 0 8 2;B7: 2 3 11;B8: 2 9 3, 3 9 8;B9: 9 0 2;"
    "BA: 3 0 8;BC: 3 9 8, 1 9 3;BD: 1 9 0;BE: 0 8 3;C1: 3 8 0;C2: 0 9 1;C3: 3 8 9, 1 3 9;C4: 1 11 2;"
    "C5: 3 11 2, 1 8 0;C6: 0 9 2, 9 11 2;C7: 2 3 11;C8: 2 10 3;C9: 0 2 8, 2 10 8;CA: 2 10 1, 0 9 3;CB: 1 2 10;"
    "CD: 0 1 8;CE: 0 9 3;D0: 10 8 11;D1: 3 11 0, 11 10 0;D2: 0 10 1, 0 11 10, 0 8 11;D3: 1 11 10, 3 11 1;"
    "D4: 1 11 2, 11 1 8;D5: 2 3 11;D6: 2 8 11, 0 8 2;D7: 3 11 2;D8: 8 3 10, 3 2 10;D9: 0 2 10;"
    "DA: 1 2 10, 3 0 8;DB: 1 2 10;DC: 1 8 3;DE: 0 8 3;E0: 9 11 10;E1: 3 9 0, 3 10 9, 3 11 10;"
    "E2: 1 0 10, 10 0 11;E3: 1 11 10, 3 11 1;E4: 11 2 9, 2 1 9;E5: 0 1 9, 2 3 11;E6: 2 0 11;E7: 3 11 2;"
    "E8: 2 10 3, 10 9 3;E9: 0 10 9, 2 10 0;EA: 1 2 10;EB: 2 10 1;EC: 1 9 3;ED: 0 1 9;"
    "F1: 10 9 11, 0 3 11, 9 0 11;F2: 11 10 8, 1 0 8, 10 1 8;F3: 1 11 10, 3 11 1;F4: 8 11 9, 2 1 9, 11 2 9;"
    "F5: 0 1 9, 2 3 11;F6: 2 8 11, 0 8 2;F7: 3 11 2;F8: 9 8 10, 3 2 10, 8 3 10;F9: 0 10 9, 2 10 0;"
    "FA: 3 0 8, 1 2 10;FB: 2 10 1;FC: 3 9 8, 1 9 3;FD: 1 9 0;FE: 0 8 3;"
    ;

constexpr float kMissingHeight = -10000000.0f;
constexpr std::uint32_t kFlatTop = 0x0F;
constexpr std::uint32_t kFlatBottom = 0xF0;

// The corners each corner is compared with, in order.
constexpr int kOthers[4][3] = {{1, 3, 2}, {2, 0, 3}, {3, 1, 0}, {0, 2, 1}};
// Edge code -> its two corners, the first one preferred on equal heights.
constexpr int kEdgeCorners[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
// The corners run round the cell: 0 at (x, y), 1 at (x + 1, y), 2 at (x + 1, y + 1) and 3 at (x, y
// + 1). The case table, kEdgeCorners and the winding of the faces all rely on this order.
constexpr int kCornerDx[4] = {0, 1, 1, 0};
constexpr int kCornerDy[4] = {0, 0, 1, 1};

void Clear(TriHashTableStaticData& table)
{
    for (auto& row : table.cases)
        for (auto& triangle : row)
            for (auto& code : triangle)
                code = -1;
}

// Reads kCaseTriangles into rows of vertex codes. The entry "03: 3 8 9, 1 3 9;" fills row 3 with
// {3, 8, 9} and {1, 3, 9} and leaves the other four slots at -1, which EmitCaseTriangles skips.
// Every entry, the last one included, must end with ';', because the parser steps over that
// character unconditionally and would otherwise run past the terminating zero.
TriHashTableStaticData ParseTable()
{
    TriHashTableStaticData table;
    Clear(table);
    const char* p = kCaseTriangles;
    while (*p != '\0')
    {
        char* end = nullptr;
        const long number = std::strtol(p, &end, 16);
        p = end + 1; // past ':'
        int slot = 0;
        for (;;)
        {
            for (int c = 0; c < 3; ++c)
            {
                const long code = std::strtol(p, &end, 10);
                table.cases[number][slot][c] = static_cast<std::int32_t>(code);
                p = end;
            }
            ++slot;
            if (*p == ',')
                ++p;
            else
                break;
        }
        ++p; // past ';'
    }
    return table;
}

// Clears all six slots before writing two, so nothing is left over from what the row held earlier.
void SetRow(std::int32_t (&row)[6][3], const std::int32_t (&a)[3], const std::int32_t (&b)[3])
{
    for (auto& triangle : row)
        triangle[0] = triangle[1] = triangle[2] = -1;
    std::copy(a, a + 3, row[0]);
    std::copy(b, b + 3, row[1]);
}

// Each thread copies the static table on first use and keeps the copy for later walks. What an
// earlier cell left in the flat rows does no harm, since ChooseFlatDiagonal rewrites the row
// before MarchCell reads it.
TriHashTableStaticData& ThreadTable()
{
    // Per thread: the diagonal choice writes into the flat rows.
    thread_local std::unique_ptr<TriHashTableStaticData> table;
    if (!table)
        table.reset(new TriHashTableStaticData(qnvExtTriangulatorMarchingSegments::GetStaticTable()));
    return *table;
}

// Leaves x and y out on purpose: the caller compares a new cell with the start of a run, which
// lies at a smaller y.
bool SameCorner(const qnvVertexPoint& a, const qnvVertexPoint& b)
{
    return a.point.z == b.point.z && a.data.IsIdenticalTo(b.data);
}

// Exact float comparison works here because both points come from the same integer grid indices
// through MakeVertexPoint.
bool SameXY(const qnvVertexPoint& a, const qnvVertexPoint& b)
{
    return a.point.x == b.point.x && a.point.y == b.point.y;
}
} // namespace

const TriHashTableStaticData& qnvExtTriangulatorMarchingSegments::GetStaticTable()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the text is parsed a single time.
    static const TriHashTableStaticData table = ParseTable();
    return table;
}

qnvExtTriangulatorMarchingSegments::qnvExtTriangulatorMarchingSegments()
{
    // The quads themselves need no clearing, as they are read only while their pending flag is
    // set.
    std::memset(m_run.pending, 0, sizeof m_run.pending);
    std::memset(m_block.pending, 0, sizeof m_block.pending);
    std::memset(m_run.caseCode, 0, sizeof m_run.caseCode);
    std::memset(m_block.caseCode, 0, sizeof m_block.caseCode);
}

qnvExtTriangulatorMarchingSegments::~qnvExtTriangulatorMarchingSegments() = default;

// Stores raw pointers to the stock and the builder, so both must outlive the walk that follows.
// Throws before any member changes if the stock is not a qnvExtFieldWorkpiece.
qnvExtFieldWorkpiece& qnvExtTriangulatorMarchingSegments::Prepare(qnvWorkpiece& stock,
                                                                  qnvExtTriangulatorMeshBuilder& builder, int xFrom,
                                                                  int xTo, int yFrom, int yTo)
{
    auto* field = dynamic_cast<qnvExtFieldWorkpiece*>(&stock);
    if (field == nullptr)
        throw misc::qnException(0, L"The marching-segments triangulator needs a three-direction stock");
    m_stock = field;
    m_countX = stock.GetNailCountX();
    m_countY = stock.GetNailCountY();
    // The range may start at -1 and end at the nail count, one cell beyond the grid on each side.
    // In those outer cells some corners have no nail, and that is what produces the side walls
    // along the border. A request of -5 to 200 on 100 nails becomes -1 to 100.
    m_xFrom = static_cast<float>(std::max(xFrom, -1));
    m_xTo = static_cast<float>(std::min(xTo, m_countX));
    m_yFrom = static_cast<float>(std::max(yFrom, -1));
    m_yTo = static_cast<float>(std::min(yTo, m_countY));
    m_builder = &builder;
    builder.SetVisualizer(stock.GetEngineSharedData());
    return *field;
}

// Unlike BuildMesh and BuildLight, this neither begins nor ends the sink, so the caller has to do
// both around the call.
void qnvExtTriangulatorMarchingSegments::Walk(qnvWorkpiece& stock, qnvExtTriangulatorMeshBuilder& sink, int xFrom,
                                               int xTo, int yFrom, int yTo)
{
    Prepare(stock, sink, xFrom, xTo, yFrom, yTo);
    MarchSegments();
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvExtTriangulatorMarchingSegments::BuildMesh(qnvWorkpiece& stock,
                                                                                        int xFrom, int xTo,
                                                                                        int yFrom, int yTo)
{
    Prepare(stock, m_containerBuilder, xFrom, xTo, yFrom, yTo);
    m_containerBuilder.Begin();
    // Reserves two triangles for each nail element, the number a flat cell face takes. It uses the
    // limits clamped by Prepare and therefore has to follow that call.
    m_containerBuilder.Reserve(2u * CountWalkedElements(*m_stock, static_cast<int>(m_xFrom), static_cast<int>(m_xTo),
                                                        static_cast<int>(m_yFrom), static_cast<int>(m_yTo)));
    MarchSegments();
    m_containerBuilder.End(1);
    return m_containerBuilder.TakeResultMesh();
}

// Both upper limits are inclusive here, while MarchSegments stops one short of them: the last
// cell, xTo - 1, still uses nail xTo as its far corner.
std::size_t qnvExtTriangulatorMarchingSegments::CountWalkedElements(const qnvExtFieldWorkpiece& stock, int xFrom,
                                                                    int xTo, int yFrom, int yTo)
{
    const qnvListSurface& surface = stock.GetSurface(2);
    std::size_t elements = 0;
    for (int x = xFrom; x <= xTo; ++x)
        for (int y = yFrom; y <= yTo; ++y)
            if (const qnvSurfaceElementList* nail = surface.GetNail(x, y))
                elements += nail->size();
    return elements;
}

qnvLightMesh* qnvExtTriangulatorMarchingSegments::BuildLight(qnSTLWriterPrimitivesHandler* writer,
                                                             qnvWorkpiece& stock, const float (&offset)[3],
                                                             const float (&scale)[3], int xFrom, int xTo, int yFrom,
                                                             int yTo)
{
    Prepare(stock, m_lightBuilder, xFrom, xTo, yFrom, yTo);
    m_lightBuilder.SetWriter(writer);
    // The scale goes first here although this function takes the offset first. Both are float[3],
    // so the compiler would not notice a swap.
    m_lightBuilder.SetTransform(scale, offset);
    m_lightBuilder.Begin();
    MarchSegments();
    m_lightBuilder.End(1);
    // The pointer refers to the mesh that m_lightBuilder exposes by reference, so the caller is
    // not handed a mesh to own, as BuildMesh does through qnAutoPointer.
    return &m_lightBuilder.GetLightMesh();
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvExtTriangulatorMarchingSegments::GetMesh(qnvWorkpiece& stock)
{
    return BuildMesh(stock, -1, stock.GetNailCountX(), -1, stock.GetNailCountY());
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvExtTriangulatorMarchingSegments::GetSubMesh(qnvWorkpiece& stock,
                                                                                         int xFrom, int xTo,
                                                                                         int yFrom, int yTo)
{
    return BuildMesh(stock, xFrom, xTo, yFrom, yTo);
}

qnvLightMesh* qnvExtTriangulatorMarchingSegments::Triangulate(qnSTLWriterPrimitivesHandler* writer,
                                                              qnvWorkpiece& stock, const float (&offset)[3],
                                                              const float (&scale)[3])
{
    return BuildLight(writer, stock, offset, scale, -1, stock.GetNailCountX(), -1, stock.GetNailCountY());
}

qnvLightMesh* qnvExtTriangulatorMarchingSegments::TriangulateSub(qnSTLWriterPrimitivesHandler* writer,
                                                                 qnvWorkpiece& stock, const float (&offset)[3],
                                                                 const float (&scale)[3], int xFrom, int xTo,
                                                                 int yFrom, int yTo)
{
    return BuildLight(writer, stock, offset, scale, xFrom, xTo, yFrom, yTo);
}

void qnvExtTriangulatorMarchingSegments::MarchSegments()
{
    // Drops quads left pending by an earlier walk, for example one that ended in an exception, so
    // they cannot enter this mesh.
    std::memset(m_run.pending, 0, sizeof m_run.pending);
    std::memset(m_block.pending, 0, sizeof m_block.pending);
    TriHashTableStaticData& table = ThreadTable();
    const int xFrom = static_cast<int>(m_xFrom), xTo = static_cast<int>(m_xTo);
    const int yFrom = static_cast<int>(m_yFrom), yTo = static_cast<int>(m_yTo);
    // The order of the loops matters for merging: y runs inside, so runs grow along y, and EndRow
    // joins finished runs across x.
    for (int x = xFrom; x < xTo; ++x)
    {
        for (int y = yFrom; y < yTo; ++y)
            MarchCell(x, y, table);
        EndRow();
    }
    FlushAllQuads();
}

// Walks the four nails of one cell downwards. With two elements per nail, at heights 0 and 10,
// step one crosses the four tops and gives code 0F, step two crosses the bottoms and gives F0, and
// step three exhausts the corners with code 00, whose row is empty.
void qnvExtTriangulatorMarchingSegments::MarchCell(int x, int y, TriHashTableStaticData& table)
{
    const qnvListSurface& surface = m_stock->GetSurface(2);
    m_cellX = x;
    m_cellY = y;
    bool any = false;
    for (int k = 0; k < 4; ++k)
    {
        const qnvSurfaceElementList* nail = surface.GetNail(x + kCornerDx[k], y + kCornerDy[k]);
        m_corners[k] = nail;
        if (nail != nullptr && !nail->empty())
        {
            m_count[k] = static_cast<int>(nail->size());
            // Starts one past the last element. From here on, m_position[k] is the element corner
            // k crossed last, and m_position[k] - 1 the next one below it.
            m_position[k] = m_count[k];
            any = true;
        }
        else
        {
            m_count[k] = -1;
            m_position[k] = -1;
        }
    }
    if (!any)
        return;
    std::uint32_t code = 0;
    m_oddStep = 1;
    // Every step consumes at least one element unless the parities alternate;
    // the bound only guards against nails that break the ordering of heights.
    int steps = 0;
    // Four nails of two elements each give 4 * 4 + 8 = 24 steps at most.
    for (const int c : m_count)
        steps += c > 0 ? 2 * c : 0;
    steps += 8;
    for (int level = 0; (m_count[0] >= 0 || m_count[1] >= 0 || m_count[2] >= 0 || m_count[3] >= 0) && level < steps;
         ++level)
    {
        AdvanceCorners(code);
        if (code == kFlatTop || code == kFlatBottom)
            ChooseFlatDiagonal(code, table);
        // Flips after every step, whether or not a corner moved, so a corner held back for its
        // parity gets its turn in the next step.
        m_oddStep ^= 1u;
        if (level < kMergeLevels)
        {
            // True means the face is held in a run, so emitting it here as well would duplicate
            // it.
            if (MergeFlatFace(level, code))
                continue;
        }
        EmitCaseTriangles(table.cases[code]);
    }
}

// Tells whether corner k must wait for corner j. Both counts have already been lowered by
// AdvanceCorners, so m_count[k] is the element k wants to cross and m_count[j] - 1 the one below
// j's candidate.
bool qnvExtTriangulatorMarchingSegments::IsBlockedBy(int k, int j) const
{
    // Once j has nothing below its candidate it holds nobody back, and the parity of the step is
    // not checked against it either.
    if (m_count[j] < 1)
        return false;
    const bool odd = (m_count[k] & 1) != 0;
    if (odd != (m_oddStep != 0))
        return true;
    const float below = (*m_corners[j])[static_cast<std::size_t>(m_count[j] - 1)].height;
    const float candidate = (*m_corners[k])[static_cast<std::size_t>(m_count[k])].height;
    // If j spans 8 to 10 and k's candidate is at 5, then 8 > 5 and k waits, because the two
    // segments do not overlap. If j reached down to 3, k could advance in the same step.
    return below > candidate;
}

bool qnvExtTriangulatorMarchingSegments::CanAdvance(int k, const int (&others)[3]) const
{
    // An exhausted corner counts as able to advance, so it is never restored and its count just
    // keeps falling below zero. Only the sign matters from then on.
    if (m_count[k] < 0)
        return true;
    for (const int j : others)
        if (IsBlockedBy(k, j))
            return false;
    return true;
}

// Performs one step of the walk in three passes: lower all corners, decide which may stay lowered,
// then put the others back. Decisions must be complete before anything is restored, since
// IsBlockedBy expects every count in its lowered state.
void qnvExtTriangulatorMarchingSegments::AdvanceCorners(std::uint32_t& code)
{
    for (int k = 0; k < 4; ++k)
    {
        --m_count[k];
        // An exhausted corner keeps position 0, its lowest element, and so offers no element below
        // for an edge vertex.
        if (m_count[k] >= 0)
            m_position[k] = m_count[k];
    }
    // Copies the old "after" half into both halves, and each advancing corner then toggles its bit
    // in the lower one. From 3C this gives CC, and if only corner 2 advances the new code is C8.
    code = (code & 0xFu) * 17u;
    bool advanced[4];
    bool anyAdvanced = false;
    for (int k = 0; k < 4; ++k)
    {
        advanced[k] = CanAdvance(k, kOthers[k]);
        if (advanced[k] && m_count[k] >= 0)
            code ^= 1u << k;
        anyAdvanced = anyAdvanced || advanced[k];
    }
    // When all four corners block each other they stay lowered without a change of code. Restoring
    // them would leave the walk in place.
    if (!anyAdvanced)
        return;
    for (int k = 0; k < 4; ++k)
    {
        if (advanced[k])
            continue;
        ++m_count[k];
        if (m_count[k] > 0)
            ++m_position[k];
    }
}

// Splits a flat case along the diagonal whose ends differ less in height. Heights 5, 5, 5, 9 give
// |5 - 9| = 4 against |5 - 5| = 0, so the cut runs from 0 to 2 and corner 3 alone is raised. A tie
// takes 1 to 3.
void qnvExtTriangulatorMarchingSegments::ChooseFlatDiagonal(std::uint32_t code, TriHashTableStaticData& table) const
{
    float h[4];
    for (int k = 0; k < 4; ++k)
        h[k] = m_count[k] < 0 ? kMissingHeight : (*m_corners[k])[static_cast<std::size_t>(m_position[k])].height;
    const bool along02 = std::fabs(h[1] - h[3]) > std::fabs(h[0] - h[2]);
    if (code == kFlatTop)
    {
        if (along02)
            SetRow(table.cases[code], {8, 9, 10}, {10, 11, 8});
        else
            SetRow(table.cases[code], {8, 9, 11}, {9, 10, 11});
    }
    else
    {
        // The same two splits as for the top, with the corner order reversed so that the face
        // points down.
        if (along02)
            SetRow(table.cases[code], {8, 10, 9}, {10, 8, 11});
        else
            SetRow(table.cases[code], {8, 11, 9}, {9, 11, 10});
    }
}

// Needs a corner that has already crossed an element: before its first advance m_position is still
// the size of the list, one past the end.
qnvVertexPoint qnvExtTriangulatorMarchingSegments::CornerPoint(int k) const
{
    const qnvSurfaceElement& e = (*m_corners[k])[static_cast<std::size_t>(m_position[k])];
    return MakeVertexPoint(e, static_cast<float>(m_cellX + kCornerDx[k]), static_cast<float>(m_cellY + kCornerDy[k]));
}

// Places the vertex on one of the edge's two nails, never between them. It takes the next element
// below each corner and uses the higher: with 4 under a and 6 under b, the vertex is b's element
// at 6. Returns false if neither corner has anything below.
bool qnvExtTriangulatorMarchingSegments::MakeEdgeVertex(int a, int b, qnvVertexPoint& vertex) const
{
    const qnvSurfaceElement* below[2] = {nullptr, nullptr};
    const int corners[2] = {a, b};
    for (int i = 0; i < 2; ++i)
    {
        const int k = corners[i];
        if (m_corners[k] != nullptr && m_position[k] >= 1)
            below[i] = &(*m_corners[k])[static_cast<std::size_t>(m_position[k] - 1)];
    }
    int use;
    if (below[0] != nullptr && below[1] != nullptr)
        use = below[1]->height > below[0]->height ? 1 : 0;
    else if (below[0] != nullptr)
        use = 0;
    else if (below[1] != nullptr)
        use = 1;
    else
        return false;
    const int k = corners[use];
    vertex = MakeVertexPoint(*below[use], static_cast<float>(m_cellX + kCornerDx[k]),
                             static_cast<float>(m_cellY + kCornerDy[k]));
    return true;
}

// Returns false for the filler value -1 and for codes 4 to 7, as well as for a corner without
// elements, and the caller then drops the whole triangle.
bool qnvExtTriangulatorMarchingSegments::MakeVertex(std::int32_t code, qnvVertexPoint& vertex) const
{
    if (code >= 0 && code < 4)
        return MakeEdgeVertex(kEdgeCorners[code][0], kEdgeCorners[code][1], vertex);
    if (code >= 8 && code < 12)
    {
        const int k = code - 8;
        if (m_corners[k] == nullptr || m_position[k] < 0)
            return false;
        vertex = CornerPoint(k);
        return true;
    }
    return false;
}

// Resets the move data of a triangle that lies entirely in one of the four outer side planes.
// Positions are compared in grid units: with 50 nails in x, the planes are x = 0 and x = 49.
// Merged quads need no such step, as they extend in both x and y.
void qnvExtTriangulatorMarchingSegments::ClearBorderStamps(qnvVertexPoint (&v)[3]) const
{
    auto allX = [&v](float value) {
        return v[0].point.x == value && v[1].point.x == value && v[2].point.x == value;
    };
    auto allY = [&v](float value) {
        return v[0].point.y == value && v[1].point.y == value && v[2].point.y == value;
    };
    const float lastX = static_cast<float>(m_countX - 1), lastY = static_cast<float>(m_countY - 1);
    if (allX(0.0f) || allY(0.0f) || allY(lastY) || allX(lastX))
        for (qnvVertexPoint& p : v)
            p.data.ResetMove();
}

void qnvExtTriangulatorMarchingSegments::EmitCaseTriangles(const std::int32_t (&row)[6][3])
{
    for (const auto& triangle : row)
    {
        if (triangle[0] == -1)
            continue;
        qnvVertexPoint v[3];
        if (!MakeVertex(triangle[0], v[0]) || !MakeVertex(triangle[1], v[1]) || !MakeVertex(triangle[2], v[2]))
            continue;
        ClearBorderStamps(v);
        m_builder->AddTriangle(v[0], v[1], v[2]);
    }
}

// Tries to hold back a flat face in the run of its level. Returns true if the face was taken over,
// false if the caller has to emit it. Both flat codes mean that all four corners have just
// advanced, so CornerPoint is valid for each.
bool qnvExtTriangulatorMarchingSegments::MergeFlatFace(int level, std::uint32_t code)
{
    bool mergeable = code == kFlatTop || code == kFlatBottom;
    qnvVertexPoint corner[4];
    if (mergeable)
    {
        for (int k = 0; k < 4; ++k)
            corner[k] = CornerPoint(k);
        for (int k = 0; k < 3 && mergeable; ++k)
            mergeable = corner[k].data.IsIdenticalTo(corner[k + 1].data) && corner[k].point.z == corner[k + 1].point.z;
    }
    if (mergeable)
    {
        Quad& run = m_run.quads[level];
        if (m_run.pending[level] == 0)
        {
            std::copy(corner, corner + 4, run.p);
            m_run.caseCode[level] = static_cast<std::uint8_t>(code);
            m_run.pending[level] = 1;
            return true;
        }
        // The four corners of the new face already match one another, so comparing a single one
        // with the run is enough.
        if (SameCorner(corner[0], run.p[0]))
        {
            // Only the far side moves. A run begun in cell (7, 2) and extended to (7, 4) keeps its
            // corners at y = 2 and ends at y = 5.
            run.p[2] = corner[2];
            run.p[3] = corner[3];
            return true;
        }
    }
    // A face that does not fit closes the run but does not open a new one: it returns false and is
    // emitted through the case table.
    if (m_run.pending[level] != 0)
    {
        m_run.pending[level] = 0;
        EmitQuad(m_run.quads[level], m_run.caseCode[level]);
    }
    return false;
}

// Flat quads have equal heights at all corners, so the diagonal is fixed at 1 to 3. The bottom
// case reverses the winding, as in ChooseFlatDiagonal.
void qnvExtTriangulatorMarchingSegments::EmitQuad(const Quad& quad, std::uint8_t caseCode)
{
    const qnvVertexPoint* p = quad.p;
    if (caseCode == kFlatTop)
    {
        m_builder->AddTriangle(p[0], p[1], p[3]);
        m_builder->AddTriangle(p[1], p[2], p[3]);
    }
    else
    {
        m_builder->AddTriangle(p[0], p[3], p[1]);
        m_builder->AddTriangle(p[1], p[3], p[2]);
    }
}

void qnvExtTriangulatorMarchingSegments::FlushBlockQuad(int level)
{
    m_block.pending[level] = 0;
    EmitQuad(m_block.quads[level], m_block.caseCode[level]);
}

// Moves the runs of the finished x row into the blocks. A run extends the block of its level if it
// touches the block's far side, covers the same y range and carries the same data; otherwise the
// block is emitted and the run takes its place. No run stays pending afterwards, so the next row
// starts fresh.
void qnvExtTriangulatorMarchingSegments::EndRow()
{
    for (int level = 0; level < kMergeLevels; ++level)
    {
        if (m_block.pending[level] != 0)
        {
            Quad& block = m_block.quads[level];
            const Quad& run = m_run.quads[level];
            if (m_run.pending[level] == 0 || !SameXY(run.p[0], block.p[1]) || !SameXY(run.p[3], block.p[2]) ||
                !run.p[0].data.IsIdenticalTo(block.p[1].data))
                FlushBlockQuad(level);
            else
            {
                // A block over x 7 to 8 and a run over x 8 to 9, both from y = 2 to 5, become one
                // block over x 7 to 9.
                block.p[1] = run.p[1];
                block.p[2] = run.p[2];
                m_run.pending[level] = 0;
            }
        }
        // Not an else branch: it must also catch a block that was flushed just above, or the run
        // that replaces it would be lost.
        if (m_block.pending[level] == 0 && m_run.pending[level] != 0)
        {
            m_block.quads[level] = m_run.quads[level];
            m_block.caseCode[level] = m_run.caseCode[level];
            m_block.pending[level] = 1;
            m_run.pending[level] = 0;
        }
    }
}

// Emits what is still held back after the last row. Without this call the final block of each
// level would be absent from the mesh.
void qnvExtTriangulatorMarchingSegments::FlushAllQuads()
{
    for (int level = 0; level < kMergeLevels; ++level)
    {
        if (m_run.pending[level] != 0)
        {
            m_run.pending[level] = 0;
            EmitQuad(m_run.quads[level], m_run.caseCode[level]);
        }
        if (m_block.pending[level] != 0)
            FlushBlockQuad(level);
    }
}
} // namespace Ardeval
