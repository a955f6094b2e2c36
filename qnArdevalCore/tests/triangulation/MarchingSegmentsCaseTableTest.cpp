// The marching-segments walk case by case: every cell of four nails with one
// material interval each (heights 0 to 4) is walked by the triangulator and
// by a model of the walk kept here (the step rule, the blocking rule, the
// flat diagonal, the corner and edge vertices), whose case rows are the
// table below; the light mesh must hold the model's triangles in order.
// Every listed case, and 0F and F0 with both diagonals, must be met.
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>
#include <qnArdevalCore/triangulation/qnvLightMesh.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace marching_segments_case_table_test
{
using namespace Ardeval;
using P3 = cadcam::qnTPoint3d<float>;

// The triangles of each case in emission order (corner codes 8 to 11, edge
// codes 0 to 3); 0F and F0 come from the diagonal choice.
const char* const kCases =
    "01: 0 3 8;02: 1 0 9;03: 3 8 9, 1 3 9;04: 2 1 10;05: 0 1 8, 1 10 8, 2 3 8, 2 8 10;06: 0 9 10, 2 0 10;"
    "07: 9 10 8, 3 10 2, 8 10 3;08: 3 2 11;09: 2 11 8, 0 2 8;0A: 1 2 9, 2 11 9, 3 0 9, 3 9 11;"
    "0B: 8 9 11, 2 9 1, 11 9 2;0C: 1 10 11, 3 1 11;0D: 11 8 10, 1 8 0, 10 8 1;"
    "0E: 10 11 9, 0 11 3, 9 11 0;12: 0 9 1, 0 8 9;13: 3 9 1;14: 2 1 10;16: 0 9 10, 2 0 10;"
    "17: 3 10 2, 3 9 10;18: 11 3 2, 11 8 3;19: 0 2 11;1A: 0 9 1, 2 11 3;1B: 11 9 2, 2 9 1;"
    "1C: 1 10 11, 3 1 11;1D: 0 1 10, 0 10 11;1E: 10 11 9, 0 8 3;1F: 9 10 11;21: 3 8 0, 8 9 0;23: 1 3 8;"
    "24: 1 10 2, 9 10 1;25: 1 10 2, 3 8 0;26: 0 10 2;27: 8 10 3, 3 10 2;28: 3 2 11;29: 2 11 8, 0 2 8;"
    "2A: 2 11 3;2B: 1 2 8, 8 2 11;2C: 1 10 11, 3 1 11;2D: 11 8 10, 1 9 0;2E: 0 11 3, 0 10 11;2F: 10 11 8;"
    "31: 0 3 9;32: 8 1 0;34: 1 10 2;35: 1 9 0, 3 10 2;36: 0 10 2, 0 8 10;37: 3 10 2;38: 2 11 3;"
    "39: 2 11 9, 0 2 9;3A: 0 8 3, 2 11 1;3B: 2 11 1;3C: 1 10 11, 1 11 3;3D: 0 1 9;3E: 3 0 8;41: 0 3 8;"
    "42: 0 9 1, 9 10 1;43: 3 8 9, 1 3 9;45: 3 8 0;46: 0 9 2;47: 3 8 2, 8 9 2;48: 11 3 2, 2 10 11;"
    "49: 2 11 8, 0 2 8;4A: 2 11 3, 0 9 1;4B: 8 9 11, 2 10 1;4C: 3 1 11;4D: 1 8 0, 1 11 8;"
    "4E: 9 11 0, 0 11 3;4F: 11 8 9;52: 1 0 9;53: 1 3 10;56: 0 8 2;58: 3 2 11;59: 2 10 0;"
    "5A: 0 8 3, 1 2 10;5B: 2 10 1;5E: 0 8 3;61: 0 3 8;62: 0 10 1;63: 3 8 1, 1 8 10;64: 9 2 1;65: 1 9 0;"
    "67: 3 8 2;68: 2 11 3;69: 2 11 0, 0 11 8;6A: 2 10 1, 0 11 3;6B: 1 2 10;6C: 1 9 3, 9 11 3;6D: 0 1 9;"
    "6E: 0 11 3;70: 8 10 9;71: 0 3 9, 3 10 9;72: 10 1 8, 1 0 8;73: 1 3 10;74: 1 9 2, 9 8 2;75: 0 1 9;"
    "76: 0 8 2;78: 2 8 3, 2 9 8, 2 10 9;79: 0 10 9, 2 10 0;7A: 3 0 8, 1 2 10;7B: 2 10 1;7C: 3 9 8, 1 9 3;"
    "7D: 1 9 0;7E: 3 0 8;81: 0 3 8;82: 1 0 9;83: 3 8 9, 1 3 9;84: 1 10 2, 2 10 11;85: 3 8 0, 1 10 2;"
    "86: 0 9 10, 2 0 10;87: 9 10 8, 3 11 2;89: 2 8 0;8A: 0 9 1;8B: 2 9 1, 2 8 9;8C: 10 3 1;"
    "8D: 10 8 1, 1 8 0;8E: 0 9 3, 3 9 10;8F: 8 9 10;91: 0 3 11;92: 0 9 1;93: 1 3 9, 3 11 9;94: 1 10 2;"
    "95: 3 11 2, 1 10 0;96: 0 9 2, 2 9 10;97: 2 3 11;98: 2 8 3;9A: 0 8 3, 2 9 1;9B: 9 1 2;"
    "9C: 1 8 3, 1 10 8;9D: 1 10 0;A1: 0 3 8;A3: 3 11 1;A4: 2 1 10;A5: 1 9 0;A6: 2 0 11;A7: 3 11 2;"
    "A9: 0 2 9;AC: 1 9 3;AD: 1 9 0;B0: 11 9 8;B1: 9 0 11, 0 3 11;B2: 0 8 1, 1 8 11;B3: 3 11 1;"
    "B4: 1 11 2, 1 8 11, 1 9 8;B5: 2 3 11, 0 1 9;B6: 2 8 11, 0 8 2;B7: 2 3 11;B8: 2 9 3, 3 9 8;B9: 9 0 2;"
    "BA: 3 0 8;BC: 3 9 8, 1 9 3;BD: 1 9 0;BE: 0 8 3;C1: 3 8 0;C2: 0 9 1;C3: 3 8 9, 1 3 9;C4: 1 11 2;"
    "C5: 3 11 2, 1 8 0;C6: 0 9 2, 9 11 2;C7: 2 3 11;C8: 2 10 3;C9: 0 2 8, 2 10 8;CA: 2 10 1, 0 9 3;"
    "CB: 1 2 10;CD: 0 1 8;CE: 0 9 3;D0: 10 8 11;D1: 3 11 0, 11 10 0;D2: 0 10 1, 0 11 10, 0 8 11;"
    "D3: 1 11 10, 3 11 1;D4: 1 11 2, 11 1 8;D5: 2 3 11;D6: 2 8 11, 0 8 2;D7: 3 11 2;D8: 8 3 10, 3 2 10;"
    "D9: 0 2 10;DA: 1 2 10, 3 0 8;DB: 1 2 10;DC: 1 8 3;DE: 0 8 3;E0: 9 11 10;E1: 3 9 0, 3 10 9, 3 11 10;"
    "E2: 1 0 10, 10 0 11;E3: 1 11 10, 3 11 1;E4: 11 2 9, 2 1 9;E5: 0 1 9, 2 3 11;E7: 3 11 2;"
    "E8: 2 10 3, 10 9 3;E9: 0 10 9, 2 10 0;EA: 1 2 10;EB: 2 10 1;EC: 1 9 3;ED: 0 1 9;"
    "F1: 10 9 11, 0 3 11, 9 0 11;F2: 11 10 8, 1 0 8, 10 1 8;F3: 1 11 10, 3 11 1;"
    "F4: 8 11 9, 2 1 9, 11 2 9;F5: 0 1 9, 2 3 11;F6: 2 8 11, 0 8 2;F7: 3 11 2;F8: 9 8 10, 3 2 10, 8 3 10;"
    "F9: 0 10 9, 2 10 0;FA: 3 0 8, 1 2 10;FB: 2 10 1;FC: 3 9 8, 1 9 3;FD: 1 9 0;FE: 0 8 3;";
// The seven cases whose quarter-turned twins have one triangle more: the
// back face of a wall between two cells.
const char* const kTwinTriangles = "15: 1 10 2;5C: 3 1 8;65: 3 8 2;81: 3 11 8;9E: 3 0 8;A5: 2 3 11;E6: 2 0 11";

using Triangle = std::array<int, 3>;

// Splits both tables on ';' into entries, takes the text before the colon as a hexadecimal case
// number, and splits the rest on ',' into triples of vertex codes. "13: 3 9 1" becomes key 0x13
// with the one triangle {3, 9, 1}. Emission order is kept, because the test compares triangles
// position by position.
std::map<int, std::vector<Triangle>> ParseCases()
{
    std::map<int, std::vector<Triangle>> cases;
    // The twin table is read second, so its triangle lands behind those of the same case: 65 ends
    // up as {1, 9, 0} followed by {3, 8, 2}. Swapping the two would change the expected order.
    for (const char* text : {kCases, kTwinTriangles})
    {
        std::stringstream all(text);
        std::string entry;
        while (std::getline(all, entry, ';'))
        {
            const std::size_t colon = entry.find(':');
            const int number = int(std::strtol(entry.substr(0, colon).c_str(), nullptr, 16));
            std::stringstream triangles(entry.substr(colon + 1));
            std::string triangle;
            while (std::getline(triangles, triangle, ','))
            {
                std::stringstream codes(triangle);
                Triangle t{};
                codes >> t[0] >> t[1] >> t[2];
                // The map creates the row on first use, which is how 15, 5C, 9E and E6, listed in
                // the twin table alone, come to have one.
                cases[number].push_back(t);
            }
        }
    }
    return cases;
}

// One walk over a cell of four corner nails, as the walk's rules state it.
struct ModelVertex
{
    float x, y, z;
};

// Walks the four nails from their highest elements down, one step at a time, and turns each step's
// change of corner states into a case code. Walk settles which corners move and looks up the row;
// MakeVertex then places each code of the row from the counts Walk has left behind.
class WalkModel
{
public:
    // Both arguments are kept by reference, so they have to outlive the model.
    WalkModel(const std::array<std::vector<float>, 4>& nails, const std::map<int, std::vector<Triangle>>& cases)
        : m_nails(nails), m_cases(cases)
    {
    }

    // The triangles in order; the case codes met go into `met` (0F and F0
    // with the diagonal: 0x10F / 0x1F0 for the 0-2 diagonal).
    std::vector<std::array<ModelVertex, 3>> Walk(std::set<int>& met)
    {
        std::vector<std::array<ModelVertex, 3>> out;
        // Index of the element each corner consumed last; it starts one past the top. An empty
        // nail starts at -1, so it never keeps the loop going.
        int count[4];
        for (int k = 0; k < 4; ++k)
            count[k] = m_nails[k].empty() ? -1 : int(m_nails[k].size());
        int code = 0;
        // Steps alternate between odd and even element indices, starting with odd because the top
        // element of a nail with an even count has an odd index, such as index 1 in {0, 4}.
        bool oddStep = true;
        // A count of 0 still passes, so one more round follows after a nail's lowest element is
        // consumed. That round changes no corner, and a code with two equal halves has no row, so
        // it adds no triangles.
        const auto any = [&count] { return count[0] >= 0 || count[1] >= 0 || count[2] >= 0 || count[3] >= 0; };
        while (any())
        {
            // Every corner tentatively steps to its next lower element; those found blocked are
            // put back further down.
            for (int& c : count)
                --c;
            // The multiplication copies the low four bits into both halves. The high half then
            // keeps the states before this step while the low half is toggled below: corners 0 and
            // 1 inside give 0x33, and corner 1 leaving makes it 0x31.
            code = (code & 0xF) * 17;
            const auto height = [this](int k, int index)
            { return index >= 0 && index < int(m_nails[k].size()) ? m_nails[k][std::size_t(index)] : -10000000.0f; };
            // Tells whether corner j holds corner k back. With nail 0 at {0, 4} and nail 1 at {0,
            // 1, 2, 3}, the first step moves both (03). In the second, nail 1's following height 1
            // lies above nail 0's candidate 0, so corner 0 waits and the code is 31.
            const auto blocked = [&](int k, int j)
            {
                // A corner whose candidate is its lowest element, or which has run out, has
                // nothing further down and so holds nobody back, not even through the parity rule.
                if (count[j] < 1)
                    return false;
                // A candidate of the wrong parity waits while another corner still has elements
                // below its own candidate. With {0, 1, 3} beside {0, 4}, the first candidate of
                // the former has index 2 on an odd step, so the latter moves alone.
                if ((count[k] % 2 == 1) != oddStep)
                    return true;
                return height(j, count[j] - 1) > height(k, count[k]);
            };
            // For each corner, its two neighbours along the cell's edges and then the opposite
            // corner. The three answers are joined by "or", so their order does not affect the
            // result.
            static const int kOthers[4][3] = {{1, 3, 2}, {2, 0, 3}, {3, 1, 0}, {0, 2, 1}};
            bool advanced[4];
            // The counts stay untouched during this loop, so all corners are judged against the
            // same candidates. Putting a blocked corner back in here would make the outcome depend
            // on the corner order.
            for (int k = 0; k < 4; ++k)
            {
                if (count[k] < 0)
                {
                    // An exhausted corner leaves its state bit alone, yet marking it as advanced
                    // means that blocked corners are put back instead of losing their candidates.
                    advanced[k] = true;
                    continue;
                }
                advanced[k] = !(blocked(k, kOthers[k][0]) || blocked(k, kOthers[k][1]) || blocked(k, kOthers[k][2]));
                if (advanced[k])
                    code ^= 1 << k;
            }
            // A corner past its last element counts as advanced; when no
            // corner advanced, all four candidates are consumed.
            if (advanced[0] || advanced[1] || advanced[2] || advanced[3])
                for (int k = 0; k < 4; ++k)
                    if (!advanced[k])
                        ++count[k];
            std::vector<Triangle> row;
            const auto found = m_cases.find(code);
            if (found != m_cases.end())
                row = found->second;
            if (code == 0x0F || code == 0xF0)
            {
                // These two codes arise only when all four state bits toggle, so no count was put
                // back and each height belongs to the element just consumed.
                const float h[4] = {height(0, count[0]), height(1, count[1]), height(2, count[2]), height(3, count[3])};
                // The cut follows the diagonal whose ends differ less in height. Heights 4, 3, 4,
                // 1 differ by 0 along 0-2 and by 2 along 1-3, so 0-2 is taken; a tie goes to 1-3.
                const bool diagonal02 = std::fabs(h[1] - h[3]) > std::fabs(h[0] - h[2]);
                if (code == 0x0F)
                    row = diagonal02 ? std::vector<Triangle>{{8, 9, 10}, {10, 11, 8}}
                                     : std::vector<Triangle>{{8, 9, 11}, {9, 10, 11}};
                else
                    row = diagonal02 ? std::vector<Triangle>{{8, 10, 9}, {10, 8, 11}}
                                     : std::vector<Triangle>{{8, 11, 9}, {9, 11, 10}};
                met.insert(code | (diagonal02 ? 0x100 : 0));
            }
            else
                met.insert(code);
            // Flips after every round, including one in which no corner advanced.
            oddStep = !oddStep;
            for (const Triangle& t : row)
            {
                std::array<ModelVertex, 3> v{};
                bool made = true;
                // One vertex that cannot be placed drops the whole triangle, so a row may yield
                // fewer triangles than it lists.
                for (int c = 0; c < 3 && made; ++c)
                    made = MakeVertex(t[c], count, v[std::size_t(c)]);
                if (made)
                    out.push_back(v);
            }
        }
        return out;
    }

private:
    static constexpr float kX[4] = {0, 1, 1, 0};
    static constexpr float kY[4] = {0, 0, 1, 1};

    // Codes 8 to 11 give the element at the corner's current count, codes 0 to 3 an element one
    // below it. With nail 0 at {0, 4} and the others empty, case 01 yields edges 0 and 3 both at
    // (0, 0, 0) and corner 8 at (0, 0, 4), a triangle without area that is still expected.
    bool MakeVertex(int code, const int (&count)[4], ModelVertex& v) const
    {
        if (code >= 8 && code <= 11)
        {
            const int k = code - 8;
            // An exhausted corner has a negative count and falls back to its lowest element.
            const int index = count[k] < 0 ? 0 : count[k];
            if (m_nails[k].empty())
                return false;
            v = {kX[k], kY[k], m_nails[k][std::size_t(index)]};
            return true;
        }
        if (code < 0 || code > 3)
            return false;
        // Edge k runs from corner k to the next one, and edge 3 wraps round to corner 0.
        const int a = code, b = (code + 1) % 4;
        const auto below = [&](int k, float& h)
        {
            const int index = count[k] - 1;
            if (index < 0 || index >= int(m_nails[k].size()))
                return false;
            h = m_nails[k][std::size_t(index)];
            return true;
        };
        float ha = 0.0f, hb = 0.0f;
        const bool hasA = below(a, ha), hasB = below(b, hb);
        if (!hasA && !hasB)
            return false;
        // The vertex sits on one of the two nails, not between them: the one whose next element is
        // higher, with ties going to the edge's first corner. If one nail has nothing left below,
        // the other is taken.
        const int k = hasA && (!hasB || ha >= hb) ? a : b;
        v = {kX[k], kY[k], k == a ? ha : hb};
        return true;
    }

    const std::array<std::vector<float>, 4>& m_nails;
    const std::map<int, std::vector<Triangle>>& m_cases;
};

// Sets the four nails of one cell to each combination of height lists, triangulates that cell and
// compares the mesh with WalkModel, vertex by vertex. The case codes met are gathered over the
// whole run and checked at the end.
TEST(MarchingSegmentsCases, EveryCaseEmitsItsTrianglesInOrder)
{
    const std::map<int, std::vector<Triangle>> cases = ParseCases();
    misc::qnAutoPointer<qnvWorkpiece> stock = CreateWorkpieceForDataModel(2);
    stock->InitializeFromGeometry(qnvInitStockCube(P3(0, 0, 0), P3(2, 2, 4)), 0.0f, qnvExtFieldWorkpiece::Box(), 0.5f,
                                  qnvExtFieldWorkpiece::Box());
    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>(new qnvVertexDataVisualizer()));
    // The cast to a reference throws if the workpiece created is of another type, which ends the
    // test here.
    qnvListSurface& z = dynamic_cast<qnvExtFieldWorkpiece&>(*stock).GetSurface(2);
    // Copied before the loop below empties the nails; its vertexData is reused for every element
    // the test inserts.
    const qnvSurfaceElement model = (*z.GetNail(2, 2))[0];
    for (int j = 0; j < z.GetCountV(); ++j)
        for (int i = 0; i < z.GetCountU(); ++i)
            z.GetNailForWrite(i, j)->clear();
    // Same corner order round the cell as kX and kY in the model. With zero offset and unit scale,
    // nail indices and expected coordinates coincide.
    static const int kCornerI[4] = {0, 1, 1, 0}, kCornerJ[4] = {0, 0, 1, 1};
    const float offset[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
    std::set<int> met;
    // Every rising list of heights from 0 to 4 at every corner (an empty
    // nail, single intervals, two, and odd element counts).
    std::vector<std::vector<float>> intervals;
    // Each bit stands for one height, so 17 gives {0, 4}, 11 gives {0, 1, 3} and 0 the empty nail.
    // Scanning the bits upwards keeps the lists rising, as the walk requires. The 32 lists at four
    // corners make 1,048,576 cells.
    for (int bits = 0; bits < 32; ++bits)
    {
        std::vector<float> heights;
        for (int h = 0; h < 5; ++h)
            if ((bits >> h) & 1)
                heights.push_back(float(h));
        intervals.push_back(heights);
    }
    for (const auto& a : intervals)
        for (const auto& b : intervals)
            for (const auto& c : intervals)
                for (const auto& d : intervals)
                {
                    const std::array<std::vector<float>, 4> nails = {a, b, c, d};
                    for (int k = 0; k < 4; ++k)
                    {
                        qnvSurfaceElementList& nail = *z.GetNailForWrite(kCornerI[k], kCornerJ[k]);
                        nail.clear();
                        for (const float h : nails[std::size_t(k)])
                            nail.push_back(qnvSurfaceElement(h, model.vertexData));
                    }
                    WalkModel walk(nails, cases);
                    const std::vector<std::array<ModelVertex, 3>> expected = walk.Walk(met);
                    const qnvLightMesh* light = stock->GetTriangulator()->TriangulateSub(nullptr, *stock, offset, scale, 0, 1, 0, 1);
                    ASSERT_NE(light, nullptr);
                    const std::vector<qnvLightVertex>& got = light->triangleVertices;
                    // The sizes are compared first, so the indexing below stays within the mesh's
                    // vertices.
                    bool same = got.size() == 3 * expected.size();
                    for (std::size_t t = 0; same && t < expected.size(); ++t)
                        for (std::size_t c = 0; c < 3; ++c)
                        {
                            const qnvLightVertex& g = got[3 * t + c];
                            const ModelVertex& e = expected[t][c];
                            // Exact comparison works because the expected coordinates are small
                            // whole numbers, which a float holds without rounding.
                            same = same && g.x == e.x && g.y == e.y && g.z == e.z;
                        }
                    if (!same)
                    {
                        std::ostringstream text;
                        for (const auto& n : nails)
                        {
                            text << "[";
                            for (const float h : n)
                                text << " " << h;
                            text << " ] ";
                        }
                        text << "expected " << expected.size() << " triangles, got " << got.size() / 3 << ":";
                        for (std::size_t t = 0; t < expected.size(); ++t)
                            for (std::size_t c = 0; c < 3; ++c)
                                text << " (" << expected[t][c].x << " " << expected[t][c].y << " " << expected[t][c].z << ")";
                        text << " got";
                        for (const qnvLightVertex& g : got)
                            text << " (" << g.x << " " << g.y << " " << g.z << ")";
                        // The first disagreeing cell is enough to look at.
                        FAIL() << text.str();
                    }
                }
    // Every case of the table and both diagonals of the flat cases.
    for (const auto& entry : cases)
        EXPECT_TRUE(met.count(entry.first) == 1) << std::hex << entry.first;
    // The flat cases have no row in the table, so the loop above does not cover them; 0x100 marks
    // the 0-2 diagonal, as Walk records it.
    for (const int flat : {0x0F, 0x10F, 0xF0, 0x1F0})
        EXPECT_TRUE(met.count(flat) == 1) << std::hex << flat;
}
} // namespace marching_segments_case_table_test
