// The cell numbering: the lookups case by case, and the constant tables
// against the cube's geometry derived here from each edge's axis and fixed
// coordinates and each face's axis and side.
#include <Brenvik/CubeTopology.h>
#include <Brenvik/DexelFieldEdgeExtractor2d.h>

#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace cube_topology_test
{

namespace CubeTopologyTest
{
using namespace Brenvik;

// Edge geometry from the cube: the axis it runs along and, for the other two
// axes in increasing order, whether it sits at their maximum.
struct EdgeGeometry
{
    int axis;
    // Indexed by axis, 0 to 2. The entry for the edge's own axis stays false, so two geometries
    // can be compared over all three entries without a special case.
    bool high[3];
};

// Splits the number into a group of four, e / 4, which gives the axis, and a place in it, e % 4,
// which gives the two fixed coordinates. Edge 5 is group 1, place 1: along x at y maximum and z
// minimum. Edge 9 is group 2, place 1: along y at x minimum and z maximum. Holds for e from 0 to
// 11, the extent of the tables.
EdgeGeometry EdgeOf(int e)
{
    // Along z: (x, y) = min-min, max-min, max-max, min-max; along x: (y, z)
    // likewise; along y: (x, z) = min-min, min-max, max-max, max-min.
    static const int along[3] = {2, 0, 1};
    static const bool lowHigh[3][4][2] = {{{false, false}, {true, false}, {true, true}, {false, true}},
                                          {{false, false}, {true, false}, {true, true}, {false, true}},
                                          {{false, false}, {false, true}, {true, true}, {true, false}}};
    EdgeGeometry g{along[e / 4], {false, false, false}};
    int slot = 0;
    for (int a = 0; a < 3; ++a)
    {
        // slot moves on only for the two axes across the edge, so a pair in lowHigh is read in
        // increasing axis order whichever axis is left out.
        if (a == g.axis)
            continue;
        g.high[a] = lowHigh[e / 4][e % 4][slot++];
    }
    return g;
}

// Face f: its axis and whether it is the maximum side.
int FaceAxisOf(int f)
{
    // Faces 0, 1 and 2 are the minimum sides of z, x and y, faces 3, 4 and 5 the maximum sides of
    // the same axes, so opposite faces differ by 3.
    static const int axes[3] = {2, 0, 1};
    return axes[f % 3];
}
bool FaceIsMax(int f)
{
    return f >= 3;
}

// An edge lies in a face when it runs across the face's axis and sits on the face's side of it.
// Edge 0 runs along z at x = 0, y = 0, so it lies in faces 1 and 2. It meets faces 0 and 3 in a
// single point, and the axis test keeps those out.
bool EdgeOnFace(int e, int f)
{
    const EdgeGeometry g = EdgeOf(e);
    const int a = FaceAxisOf(f);
    return a != g.axis && g.high[a] == FaceIsMax(f);
}

using Corner = std::array<int, 3>;

// The edge's corners, low end first along its axis.
std::array<Corner, 2> EdgeEnds(int e)
{
    const EdgeGeometry g = EdgeOf(e);
    Corner lo{}, hi{};
    for (int a = 0; a < 3; ++a)
    {
        // The ends differ only along the edge's own axis. Edge 5 gives (0, 1, 0) and (1, 1, 0).
        lo[a] = a == g.axis ? 0 : (g.high[a] ? 1 : 0);
        hi[a] = a == g.axis ? 1 : lo[a];
    }
    return {lo, hi};
}

// The face-plane axes (u, v) as Convert reads them.
std::array<int, 2> PlaneAxes(int f)
{
    const int a = FaceAxisOf(f);
    return a == 2 ? std::array<int, 2>{0, 1} : a == 0 ? std::array<int, 2>{1, 2} : std::array<int, 2>{0, 2};
}

// Ties FaceAxisOf to the library's faceAxis. EdgeOnFace and PlaneAxes build on FaceAxisOf, so if
// this test fails, start here before reading the failures below.
TEST(CubeNumbering, FaceAxesAreTheFacesNormalAxes)
{
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(FaceAxisOf(f), faceAxis[f]) << "face " << f;
}

TEST(CubeNumbering, EveryEdgeLiesInExactlyItsTwoFaces)
{
    for (int e = 0; e < 12; ++e)
    {
        SCOPED_TRACE(e);
        std::set<int> faces;
        for (int f = 0; f < 6; ++f)
            if (EdgeOnFace(e, f))
                faces.insert(f);
        EXPECT_EQ(2u, faces.size());
        // If the tables named one face twice, the expected set would shrink to one element and the
        // comparison would fail.
        EXPECT_EQ(faces, (std::set<int>{edgeFirstFace[e], edgeSecondFace[e]}));
        EXPECT_EQ(edgeFaces[e + 12], edgeSecondFace[e]);
    }
}

// Follows a face's four entries in faceEdges from corner to corner. The walk starts where both
// in-plane coordinates are 0, takes two edges from their low to their high end, which leads to the
// opposite corner, and comes back over the other two from high to low.
TEST(CubeNumbering, EachWalkIsOneLoopFromTheFacesLowCorner)
{
    for (int f = 0; f < 6; ++f)
    {
        SCOPED_TRACE(f);
        // A multiset, so that an edge listed twice counts 2 and fails instead of merging with
        // itself.
        std::multiset<int> walked(faceEdges + 4 * f, faceEdges + 4 * f + 4);
        for (int e = 0; e < 12; ++e)
            EXPECT_EQ(EdgeOnFace(e, f) ? 1u : 0u, walked.count(e)) << "edge " << e;
        const std::array<int, 2> uv = PlaneAxes(f);
        Corner at{};
        at[FaceAxisOf(f)] = FaceIsMax(f) ? 1 : 0;
        at[uv[0]] = 0;
        at[uv[1]] = 0;
        const Corner first = at;
        int mask = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int e = faceEdges[4 * f + i];
            const std::array<Corner, 2> ends = EdgeEnds(e);
            // The two upward steps supply the bits of forwardEdgeMask; the two downward steps must
            // be absent from it.
            const bool forward = i < 2;
            if (forward)
                mask |= 1 << e;
            const Corner& from = forward ? ends[0] : ends[1];
            const Corner& to = forward ? ends[1] : ends[0];
            EXPECT_EQ(at, from) << "step " << i << " starts where the last ended";
            at = to;
        }
        EXPECT_EQ(first, at) << "the walk closes";
        EXPECT_EQ(forwardEdgeMask[f], mask);
    }
}

// Convert, Get2dEdgeNumber and faceSideEdges describe the same face plane. The test finds the side
// from where the edge's midpoint lands and holds the function and the table to it.
TEST(CubeNumbering, TheSideTableAgreesWithTheFacePlaneCoordinates)
{
    for (int f = 0; f < 6; ++f)
    {
        const DexelFieldEdgeExtractor2d::Extractor extractor(f, CellBox());
        const std::array<int, 2> uv = PlaneAxes(f);
        for (int e = 0; e < 12; ++e)
        {
            SCOPED_TRACE(testing::Message() << "face " << f << " edge " << e);
            if (!EdgeOnFace(e, f))
            {
                // The vertex pointer is null in these calls, so the answer has to come from the
                // face and the edge number alone.
                geometry_test::ExpectRootMessage(
                    [&] { extractor.Get2dEdgeNumber(Ardeval::qnEdgeVertexConstRef(nullptr, e)); },
                    L"Invalid combination in DexelFieldEdgeExtractor2d::Extractor::Get2dEdgeNumber!");
                continue;
            }
            // The edge's fixed coordinate in the face plane names its side.
            const std::array<Corner, 2> ends = EdgeEnds(e);
            // The midpoint has 0.5 along the edge and 0 or 1 elsewhere, so it touches just one
            // border of the unit square. These values are exact in float, which is why == is
            // enough below.
            const float mid[3] = {0.5f * float(ends[0][0] + ends[1][0]), 0.5f * float(ends[0][1] + ends[1][1]),
                                  0.5f * float(ends[0][2] + ends[1][2])};
            float p[2];
            extractor.Convert(p, mid);
            EXPECT_EQ(mid[uv[0]], p[0]);
            EXPECT_EQ(mid[uv[1]], p[1]);
            // Sides run round the square: 0 at v = 0, 1 at u = 1, 2 at v = 1, 3 at u = 0. Edge 4
            // on face 0 lands at (0.5, 0), side 0; edge 0 on face 1 lands at (0, 0.5), side 3.
            const int side = p[1] == 0.0f ? 0 : p[0] == 1.0f ? 1 : p[1] == 1.0f ? 2 : 3;
            EXPECT_EQ(side, extractor.Get2dEdgeNumber(Ardeval::qnEdgeVertexConstRef(nullptr, e)));
            EXPECT_EQ(e, faceSideEdges[4 * f + side]);
        }
    }
}

// Flips the edge's geometry, searches for the edge that has the result and compares its number
// with the table. Mirrored in x, edge 0 at (x, y) = (0, 0) becomes edge 1 at (1, 0).
TEST(CubeNumbering, EachMirrorRowReflectsTheCellAndUndoesItself)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int e = 0; e < 12; ++e)
        {
            SCOPED_TRACE(testing::Message() << "axis " << axis << " edge " << e);
            EdgeGeometry g = EdgeOf(e);
            // An edge along the mirror axis just swaps its ends, so it has to map to itself.
            if (g.axis != axis)
                g.high[axis] = !g.high[axis];
            int image = -1;
            for (int c = 0; c < 12; ++c)
            {
                const EdgeGeometry h = EdgeOf(c);
                if (h.axis == g.axis && h.high[0] == g.high[0] && h.high[1] == g.high[1] && h.high[2] == g.high[2])
                    image = c;
            }
            EXPECT_EQ(image, edgeMirror[axis][e]);
            EXPECT_EQ(e, edgeMirror[axis][edgeMirror[axis][e]]);
        }
    }
}

TEST(CubeNumbering, OtherFaceAndExitFaceReadTheEdgeFaces)
{
    for (int e = 0; e < 12; ++e)
    {
        EXPECT_EQ(edgeSecondFace[e], Cube::getOtherFace(e, edgeFirstFace[e]));
        EXPECT_EQ(edgeFirstFace[e], Cube::getOtherFace(e, edgeSecondFace[e]));
        EXPECT_EQ(edgeFirstFace[e], Cube::getFaceOfEdgeVertex(e, true));
        EXPECT_EQ(edgeSecondFace[e], Cube::getFaceOfEdgeVertex(e, false));
    }
}

TEST(CubeNumbering, ConvertProjectsIntoTheFacePlaneAndRefusesOtherFaces)
{
    // Three different coordinates show which of them reach u and v. Opposite faces expect the same
    // pair, since projecting drops the coordinate along the axis.
    const float p[3] = {1.0f, 2.0f, 3.0f};
    const struct
    {
        int face;
        float u, v;
    } cases[] = {{0, 1, 2}, {3, 1, 2}, {1, 2, 3}, {4, 2, 3}, {2, 1, 3}, {5, 1, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.face);
        DexelFieldEdgeExtractor2d::Extractor x;
        x.face = c.face;
        float out[2];
        x.Convert(out, p);
        EXPECT_EQ(c.u, out[0]);
        EXPECT_EQ(c.v, out[1]);
    }
    // -0.0f == 0.0f holds, so a comparison would miss a lost sign. The face is left at its default
    // here, and the check needs one that puts x into u, which faces 1 and 4 do not.
    const float negativeZero[3] = {-0.0f, 1.0f, 2.0f};
    DexelFieldEdgeExtractor2d::Extractor x;
    float out[2];
    x.Convert(out, negativeZero);
    EXPECT_TRUE(std::signbit(out[0])) << "bit for bit";
    x.face = 6;
    geometry_test::ExpectRootMessage([&] { x.Convert(out, p); },
                                     L"Invalid face number in DexelFieldEdgeExtractor2d::Extractor::Convert");
    x.face = 1;
    // Edge 0 lies at y = 0 within the face x = 0, hence side 3. It pierces face 0, so there the
    // same edge is refused.
    EXPECT_EQ(3, x.Get2dEdgeNumber(Ardeval::qnEdgeVertexConstRef(nullptr, 0)));
    x.face = 0;
    geometry_test::ExpectRootMessage([&] { x.Get2dEdgeNumber(Ardeval::qnEdgeVertexConstRef(nullptr, 0)); },
                                     L"Invalid combination in DexelFieldEdgeExtractor2d::Extractor::Get2dEdgeNumber!");
}

// At scale 1 the bounds themselves are inside. Scale 1.1 stretches [0, 10] about its middle to
// roughly [-0.5, 10.5], so 10.49 is in and 10.51 is out.
TEST(CellBox, ContainsWithBoundsAndScaledAboutTheMiddle)
{
    CellBox box;
    for (int i = 0; i < 3; ++i)
    {
        box.min[i] = 0.0f;
        box.max[i] = 10.0f;
    }
    const struct
    {
        float p[3];
        float scale;
        bool inside;
    } cases[] = {
        {{0, 0, 0}, 1.0f, true},       {{10, 10, 10}, 1.0f, true},     {{5, 10.001f, 5}, 1.0f, false},
        {{-0.001f, 5, 5}, 1.0f, false}, {{10.49f, 5, 5}, 1.1f, true},   {{-0.49f, 5, 5}, 1.1f, true},
        {{5, 5, 10.51f}, 1.1f, false}, {{5, -0.51f, 5}, 1.1f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2] << " scale " << c.scale);
        EXPECT_EQ(c.inside, box.contains(c.p, c.scale));
    }
    EXPECT_EQ(0.0f, box.min[0]) << "contains scales a copy";
    // Unlike contains, scaled changes the box it is called on: factor 2 turns [0, 10] into [-5,
    // 15].
    CellBox grown = box;
    grown.scaled(2.0f);
    EXPECT_EQ(-5.0f, grown.min[1]);
    EXPECT_EQ(15.0f, grown.max[1]);
    box.max[2] = 12.0f;
    EXPECT_EQ(12.0f, box.maxExtent());
    // With no dimensions there is nothing to take a maximum of, which leaves negative infinity,
    // and no coordinate can put a point outside.
    box.dimension = 0;
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), box.maxExtent());
    const float far[3] = {100, 100, 100};
    EXPECT_TRUE(box.contains(far)) << "no dimensions, no bounds";
}

class CubeGetFace : public settingstest::SettingsTest
{
protected:
    settingstest::DebugCapture capture;
    // Register receives this object's address, so it lives in the fixture and not in an inner
    // scope of the test.
    settingstest::CountingHandler handler;
};

// getFace returns 0 both for face 0 and for edges without a common face, so 0 alone does not tell
// the two apart. Edges 4 and 8 do share face 0; edges 0 and 2 are diagonally opposite and share
// none.
TEST_F(CubeGetFace, GivesTheCommonFaceAndLogsOnlyWhenAsked)
{
    const struct
    {
        int a, b, face;
    } cases[] = {{7, 7, 3}, {4, 8, 0}, {0, 4, 2}, {2, 6, 5}, {9, 10, 3}, {0, 2, 0}, {8, 4, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(c.face, Cube::getFace(c.a, c.b));
    }
    // Every pair of a common face finds it.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
        {
            // Two different edges have at most one face in common, so when both lie in f, f is the
            // answer. Otherwise the branch below has to show that no face holds both.
            const int f = Cube::getFace(a, b);
            if (a != b && (EdgeOnFace(a, f) && EdgeOnFace(b, f)))
                continue;
            if (a == b)
                EXPECT_EQ(edgeFirstFace[a], f);
            else
            {
                for (int g = 0; g < 6; ++g)
                    EXPECT_FALSE(EdgeOnFace(a, g) && EdgeOnFace(b, g)) << a << " " << b;
                EXPECT_EQ(0, f);
            }
        }
    // The loop has been through the pairs without a common face as well, so an empty capture shows
    // that the setting silences their message.
    EXPECT_EQ(std::string(), capture.Text()) << "silent while ShowDebugMessages is off";

    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    Register(&handler);
    capture.Clear();
    EXPECT_EQ(0, Cube::getFace(0, 2));
    const std::string text = capture.Text();
    // The expression is compiled by the diagnostics support, the one test
    // source that instantiates the library's regular expressions.
    std::vector<std::string> m;
    // Entry 0 is the whole match and entries 1 to 3 are the groups, hence four. The number in
    // brackets is compared literally, so it must be adapted here whenever the message carries
    // another one.
    ASSERT_TRUE(diagtest::Pattern("VELMOR: ([^ ]+) \\((\\d+)\\):\\t (.*)\n?").Matches(text, &m)) << text;
    ASSERT_EQ(4u, m.size());
    EXPECT_EQ("CubeTopology", m[1].substr(0, m[1].find('.')));
    EXPECT_EQ("107", m[2]);
    EXPECT_EQ("Unexpected branch in Cube::getFace!", m[3]);
    capture.Clear();
    EXPECT_EQ(0, Cube::getFace(99, 3)) << "an edge outside the cell shares no face";
    EXPECT_NE(std::string::npos, capture.Text().find("Unexpected branch in Cube::getFace!"));
}
} // namespace CubeTopologyTest
} // namespace cube_topology_test
