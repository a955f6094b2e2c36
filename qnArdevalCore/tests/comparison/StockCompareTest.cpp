// The stock-to-stock comparison: the verdicts and messages of every field,
// the grids, the models and the directions, the base of the heights, and
// 500 seeded perturbations of a loaded pocket stock of both models against
// an independent walk (StockCompareOracleTest.cpp).
#include "comparison/StockCompareTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/comparison/qnvWorkpieceTestCompareText.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stock_compare_test
{
using namespace Ardeval;
using namespace stockcomparetest;
namespace wtc = Ardeval::qnvWorkpieceTestCompare;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using nailneighbourtest::CutScene;

// Checks the verdicts and exact message texts of the non-drawing comparison at each level:
// scalings, grids, single elements, nails and whole stocks. Element and SetBits build surface
// elements by hand for the lower levels, while PocketScene and CutScene supply complete stocks for
// the others. Grid, kind and origin differences are expected to be reported in place of nail
// differences. The element table also runs ElementVerdict on its cases, which ties the oracle used
// by the seeded tests to the same expected verdicts.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Stamp 4 belongs to move number 0, as the table below shows. The chunk id keeps its default of
// -1.
qnvSurfaceElement Element(float height, float nx = 0.0f, float ny = 0.0f, float nz = 1.0f)
{
    qnvSurfaceElement e;
    e.height = height;
    e.vertexData.normal[0] = nx;
    e.vertexData.normal[1] = ny;
    e.vertexData.normal[2] = nz;
    e.vertexData.stamp = 4;
    return e;
}

// Writes the 32 bits directly, so that patterns which are not ordinary numbers arrive unchanged.
void SetBits(qnvSurfaceElement& e, std::uint32_t bits) { std::memcpy(&e.vertexData.deviation, &bits, sizeof bits); }

TEST_F(StockCompare, IdenticalStocksOfBothModels)
{
    for (std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        PocketScene scene(model, File("pocket.wp"));
        const std::unique_ptr<qnvEngine> a = scene.Copy(), b = scene.Copy();
        CompareSettings zero;
        // Both copies are loaded from the same scene, so they have to match with nothing ignored
        // and no tolerance.
        wtc::Result r = wtc::Compare(*a->GetWorkpiece(), *b->GetWorkpiece(), zero);
        EXPECT_TRUE(r.identical);
        EXPECT_TRUE(r.withinTolerance);
        EXPECT_TRUE(r.message.empty());
        // The cut stock and its loaded copy are built apart; the load resets
        // stamps, deviations, chunk ids and marks, which are ignored here.
        CompareSettings ignore;
        ignore.ignoreMoveNumbers = ignore.ignoreCollisionStatus = ignore.ignoreAdditionalValue = ignore.ignoreChunkIds =
            true;
        r = wtc::Compare(*scene.Original().GetWorkpiece(), *a->GetWorkpiece(), ignore);
        EXPECT_TRUE(r.identical) << Narrow(r.message);
    }
}

TEST_F(StockCompare, DifferentKindsAndDirections)
{
    // All three scenes use the same box and spacing, so only the model tells them apart.
    CutScene height(1, Point(0, 0, 0), Point(5, 5, 5), 0.5f);
    CutScene three(3, Point(0, 0, 0), Point(5, 5, 5), 0.5f);
    CutScene zOnly(2, Point(0, 0, 0), Point(5, 5, 5), 0.5f);
    wtc::Result r = wtc::Compare(*height.engine->GetWorkpiece(), *three.engine->GetWorkpiece(), CompareSettings());
    EXPECT_FALSE(r.withinTolerance);
    EXPECT_EQ(L"Different workpiece-types!", r.message);
    r = wtc::Compare(*three.engine->GetWorkpiece(), *zOnly.engine->GetWorkpiece(), CompareSettings());
    EXPECT_FALSE(r.withinTolerance);
    EXPECT_EQ(L"One workpiece is 3ortho, other has only one dexel-field!", r.message);
}

TEST_F(StockCompare, GridMessages)
{
    // The arguments are count, spacing, length and origin. CompareGrids takes both axes of the
    // first grid and then both of the second, so the counts 10 and 11 meet at X.
    wtc::Result r = wtc::CompareGrids(Scaling(10, 1.0f, 9.0f, 0.0f), Scaling(5, 1.0f, 4.0f, 0.0f),
                                      Scaling(11, 1.0f, 10.0f, 0.0f), Scaling(5, 1.0f, 4.0f, 0.0f));
    EXPECT_FALSE(r.withinTolerance);
    EXPECT_EQ(L"different at X: Different index-count: 10 != 11", r.message);
    r = wtc::CompareScalings(Scaling(5, 0.5f, 2.0f, 0.0f), Scaling(5, 0.25f, 2.0f, 0.0f));
    EXPECT_EQ(L"Different grid-precision: 0.500000 != 0.250000", r.message);
    r = wtc::CompareScalings(Scaling(5, 0.5f, 2.0f, 1.0f), Scaling(5, 0.5f, 9.0f, 2.0f));
    EXPECT_EQ(L"Different grid-origin: 1.000000 != 2.000000", r.message) << "the length is not compared";
    // X agrees here, so the difference in Y is reached and named.
    r = wtc::CompareGrids(Scaling(5, 1, 4, 0), Scaling(5, 1, 4, 0), Scaling(5, 1, 4, 0), Scaling(6, 1, 5, 0));
    EXPECT_EQ(L"different at Y: Different index-count: 5 != 6", r.message);
    const float nan = std::nanf("");
    // NaN is unequal even to itself, so equal-looking spacings of NaN must not pass as identical.
    EXPECT_FALSE(wtc::CompareScalings(Scaling(5, nan, 2, 0), Scaling(5, nan, 2, 0)).identical);

    // Stocks: one nail more along X.
    CutScene a(1, Point(0, 0, 0), Point(4.5f, 4.5f, 5), 0.5f);
    CutScene b(1, Point(0, 0, 0), Point(5.0f, 4.5f, 5), 0.5f);
    const std::int32_t na = a.engine->GetWorkpiece()->GetNailCountX();
    const std::int32_t nb = b.engine->GetWorkpiece()->GetNailCountX();
    // A box 0.5 longer at a spacing of 0.5 adds exactly one nail. The expected message is built
    // from the two counts, so they have to differ as planned.
    ASSERT_EQ(na + 1, nb);
    r = wtc::Compare(*a.engine->GetWorkpiece(), *b.engine->GetWorkpiece(), CompareSettings());
    EXPECT_EQ("Workpiece-nail-grids have different transformations: different at X: Different index-count: " +
                  std::to_string(na) + " != " + std::to_string(nb),
              Narrow(r.message));
}

// Equal relative heights on bases 5 mm apart are material at other places.
TEST_F(StockCompare, DifferentZOriginsAreBeyondTolerance)
{
    for (std::int32_t model : {1, 2})
    {
        SCOPED_TRACE(model);
        CutScene low(model, Point(0, 0, 0), Point(5, 5, 20), 0.5f);
        CutScene high(model, Point(0, 0, 5), Point(5, 5, 25), 0.5f);
        const qnvWorkpiece& a = *low.engine->GetWorkpiece();
        const qnvWorkpiece& b = *high.engine->GetWorkpiece();
        // Both boxes are equally high, which leaves the base as the only difference.
        ASSERT_EQ(a.GetFieldBox().max.z - a.GetFieldBox().min.z, b.GetFieldBox().max.z - b.GetFieldBox().min.z);
        CompareSettings loose;
        // A factor of 1 allows heights at least 20 apart in these boxes, far more than the 5
        // between the bases. The stocks still have to be rejected, so the base is not judged by
        // the height tolerance.
        loose.relativeTolerance = 1.0f;
        const wtc::Result r = wtc::Compare(a, b, loose);
        EXPECT_FALSE(r.withinTolerance);
        // The three-direction field reaches a board overhang below the box.
        const std::string expected = model == 1 ? "0.000000 != 5.000000"
                                                : Narrow(wtc::text::Pair(a.GetFieldBox().min.z, b.GetFieldBox().min.z));
        EXPECT_EQ("Workpiece-nail-grids have different z-origins: " + expected, Narrow(r.message));
        // The temporary scene lives until the end of the full expression, so its workpiece stays
        // valid during the comparison.
        EXPECT_TRUE(wtc::Compare(a, *CutScene(model, Point(0, 0, 0), Point(5, 5, 20), 0.5f).engine->GetWorkpiece(),
                                 CompareSettings())
                        .identical);
    }
}

// One row of the table: two elements, the settings that vary and the verdict that both the
// comparison and the oracle have to give.
struct ElementCase
{
    const char* name;
    qnvSurfaceElement a, b;
    float absoluteTolerance;
    float angleTolerance;
    bool ignoreChunkIds;
    int verdict;
    const wchar_t* message; // null: not checked
};

TEST_F(StockCompare, SurfaceElementTable)
{
    qnvSurfaceElement marker1 = Element(1.0f), marker2 = Element(1.0f), marker3 = Element(1.0f);
    // Markers 1 and 2 share all bits and have to be identical. Marker 3 differs only in the top
    // bit and is beyond, as the deviation has no tolerance.
    SetBits(marker1, 0xFFFFFFFFu);
    SetBits(marker2, 0xFFFFFFFFu);
    SetBits(marker3, 0x7FFFFFFFu);
    qnvSurfaceElement stamp4 = Element(1.0f), stamp7 = Element(1.0f), stamp8 = Element(1.0f);
    // Stamps 4 and 7 fall into the same group of four and count as one move; 8 starts the next,
    // reported as "0 != 1".
    stamp7.vertexData.stamp = 7;
    stamp8.vertexData.stamp = 8;
    qnvSurfaceElement chunkA = Element(1.0f), chunkB = Element(1.0f);
    chunkA.vertexData.chunkId = 3;
    chunkB.vertexData.chunkId = 9;
    qnvSurfaceElement hit = Element(1.0f);
    hit.vertexData.flag0 = 1;
    // The normals tilt by about 0.0001 and 0.0997 against a limit of 0.01. The zero normal is
    // beyond even at a limit of 10, which is more than any angle between two vectors, so it is
    // decided before the angle counts.
    const ElementCase cases[] = {
        {"height within 1e-3", Element(1.0f), Element(1.0001f), 1e-3f, 0.0f, false, kWithin, nullptr},
        {"height beyond 0", Element(1.0f), Element(1.0001f), 0.0f, 0.0f, false, kBeyond,
         L" different heights: 1.000000 != 1.000100"},
        {"normals within", Element(1.0f), Element(1.0f, 0.0f, 0.0001f, 1.0f), 0.0f, 0.01f, false, kWithin, nullptr},
        {"normals beyond", Element(1.0f), Element(1.0f, 0.0f, 0.1f, 1.0f), 0.0f, 0.01f, false, kBeyond, nullptr},
        {"zero normal", Element(1.0f), Element(1.0f, 0.0f, 0.0f, 0.0f), 0.0f, 10.0f, false, kBeyond,
         L"different nail-normals (one normal is zero): [0,0,1] != [0,0,0] dist 1.000000"},
        {"markers equal", marker1, marker2, 0.0f, 0.0f, false, kIdentical, nullptr},
        {"markers differ", marker1, marker3, 0.0f, 0.0f, false, kBeyond, nullptr},
        {"stamps of one move", stamp4, stamp7, 0.0f, 0.0f, false, kIdentical, nullptr},
        {"stamps of two moves", stamp4, stamp8, 0.0f, 0.0f, false, kBeyond, L"Different move-numbers: 0 != 1"},
        {"chunk ids ignored", chunkA, chunkB, 0.0f, 0.0f, true, kIdentical, nullptr},
        {"chunk ids", chunkA, chunkB, 0.0f, 0.0f, false, kBeyond, L"Different chunk id: 3 != 9"},
        {"collision status", stamp4, hit, 0.0f, 0.0f, false, kBeyond, L"Different move-collision-status: 0 != 1"},
    };
    for (const ElementCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompareSettings s;
        // A single element has no stock from which a relative tolerance could be scaled, so the
        // absolute one is set directly.
        s.absoluteTolerance = c.absoluteTolerance;
        s.normalAngleTolerance = c.angleTolerance;
        s.ignoreChunkIds = c.ignoreChunkIds;
        const wtc::Result r = wtc::CompareSurfaceElements(c.a, c.b, s);
        EXPECT_EQ(c.verdict == kIdentical, r.identical);
        EXPECT_EQ(c.verdict != kBeyond, r.withinTolerance);
        EXPECT_EQ(c.verdict, ElementVerdict(c.a, c.b, s, c.absoluteTolerance)) << "the oracle agrees";
        if (c.message != nullptr)
        {
            EXPECT_EQ(c.message, r.message);
        }
    }
    CompareSettings s;
    // The normals (0,0,1) and (0,1,1) are 45 degrees apart, or 0.785398. Scaled to unit length
    // their tips are 0.765367 apart, unscaled exactly 1, and the message has to give all three
    // numbers.
    const wtc::Result normals = wtc::CompareSurfaceElements(Element(1.0f), Element(1.0f, 0.0f, 1.0f, 1.0f), s);
    EXPECT_EQ("different nail-normals, angle: 0.785398, normalized normals: [0,0,1] != [0,0.707106769,0.707106769] "
              "dist 0.765367, normals: [0,0,1] != [0,1,1] dist 1.000000",
              Narrow(normals.message));
}

TEST_F(StockCompare, NailsAndPoints)
{
    qnvSurfaceElementList two, three;
    two.push_back(Element(1.0f));
    two.push_back(Element(2.0f));
    three = two;
    three.push_back(Element(3.0f));
    // Unequal counts are reported alone; the elements that both nails have are not described.
    wtc::Result r = wtc::CompareNails(two, three, CompareSettings());
    EXPECT_FALSE(r.withinTolerance);
    EXPECT_EQ(L"Different number of dexel-intersections: 2 != 3", r.message);
    // Both elements differ, and a nail message lists every differing intersection, joined by a
    // semicolon.
    qnvSurfaceElementList other = two;
    other[0].height = 1.5f;
    other[1].vertexData.chunkId = 4;
    r = wtc::CompareNails(two, other, CompareSettings());
    EXPECT_EQ(L"intersection number 0 different:  different heights: 1.000000 != 1.500000; intersection number 1 "
              L"different: Different chunk id: -1 != 4",
              r.message);
    const float p[3] = {1.5f, 0.0f, -2.25f};
    EXPECT_EQ(L"[1.5,0,-2.25]", wtc::text::Point(p));
    // Floats are printed with nine significant digits, so 0.1f shows its rounding as 0.100000001,
    // while 1e-10f comes out as 0.
    const float q[3] = {0.1f, 100.0f, 1e-10f};
    EXPECT_EQ(L"[0.100000001,100,0]", wtc::text::Point(q));
}

TEST_F(StockCompare, HeightToleranceFromTheLargestCorner)
{
    // The box is 100 long in x and small otherwise, so x supplies the largest corner coordinate:
    // 1e-5 times 100 gives a tolerance of 1e-3.
    CutScene a(1, Point(0, 0, 0), Point(100, 4, 5), 1.0f);
    CutScene b(1, Point(0, 0, 0), Point(100, 4, 5), 1.0f);
    auto& sa = dynamic_cast<qnvFieldWorkpiece&>(*a.engine->GetWorkpiece());
    auto& sb = dynamic_cast<qnvFieldWorkpiece&>(*b.engine->GetWorkpiece());
    CompareSettings s;
    s.relativeTolerance = 1e-5f;
    // The field box may reach a little past 100, so the expected value is scaled by its real
    // maximum.
    EXPECT_NEAR(1e-3f * std::max(100.0f, sa.GetFieldBox().max.x) / 100.0f, wtc::ComputeAbsoluteTolerance(sa, s),
                1e-9f);
    // The added 1e-4 is a tenth of the tolerance, so the stocks are within it but not identical.
    // With the factor at 0 the same change is beyond.
    sb.GetNail(3, 2).height += 1e-4f;
    wtc::Result r = wtc::Compare(sa, sb, s);
    EXPECT_FALSE(r.identical);
    EXPECT_TRUE(r.withinTolerance);
    s.relativeTolerance = 0.0f;
    r = wtc::Compare(sa, sb, s);
    EXPECT_FALSE(r.withinTolerance);
    // Later nails differing too: only the first is named.
    sb.GetNail(7, 1).vertexData.chunkId = 5;
    // Nail (7, 1) comes after (3, 2) in the walk, so its chunk id must not appear in the message.
    r = wtc::Compare(sa, sb, s);
    const std::string message = Narrow(r.message);
    // Position 0 means the message starts with this text. At a spacing of 1 from origin 0, the
    // world position equals the index.
    EXPECT_EQ(0u, message.find("Nail at world (3.000000, 2.000000) index (3, 2) different:  different heights: "))
        << message;
    EXPECT_EQ(std::string::npos, message.find("chunk")) << message;
}

} // namespace stock_compare_test
