// The profile extraction of the rotational field: the outlines of known
// fields (square, sampled disc, empty), the corner rules of a cell's pair,
// the clamping at radius 0, the orientation, and the chain builder's merges
// on the duplicate keys that one nail with two equal elements makes.
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace RotationalProfileExtractionTest
{
using Ardeval::CellEdgePoint;
using Ardeval::qnvRotationalField;
using Ardeval::qnvRotationalProfileExtraction;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Two fields of 11 nails at spacing 1 from 0, every nail full over [0, 10].
std::unique_ptr<qnvRotationalField> SquareField()
{
    return std::make_unique<qnvRotationalField>(Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f, Scaling(11, 1.0f, 10.0f, 0.0f),
                                                0.0f);
}

// The square with nail k of both fields clipped to the disc of radius 5
// about (5, 5), the ends carrying the circle's outward normals (in the
// nail's frame: across it first, along it last).
std::unique_ptr<qnvRotationalField> DiscField()
{
    auto field = SquareField();
    for (int i = 0; i <= 10; ++i)
    {
        const double a = i - 5;
        const float b = static_cast<float>(std::sqrt(25.0 - a * a));
        const float c = 5.0f - b, d = 10.0f - c;
        for (Ardeval::qnvSurfaceElementList* nail : {&field->radialNails->GetNail(i), &field->axialNails->GetNail(i)})
        {
            nail->ClipToRange(c, d);
            for (Ardeval::qnvSurfaceElement& e : *nail)
            {
                e.vertexData.normal[0] = float(a / 5.0);
                e.vertexData.normal[2] = (e.height - 5.0f) / 5.0f;
            }
        }
    }
    return field;
}

const std::int32_t kWhole[4] = {0, 11, 0, 11};

double SignedArea(const cadcam::qn2dPolyLine<float>& line)
{
    double sum = 0.0;
    const auto& p = line.GetPoints();
    for (std::size_t k = 1; k < p.size(); ++k)
        sum += double(p[k - 1].x) * p[k].y - double(p[k].x) * p[k - 1].y;
    return sum / 2.0;
}

// Healed, the exits on the top and right edges move 1e-5 across the
// crossings where the other field's nails end there (|x| 1e-6 at x = 10),
// which the lines follow: 40 within 2e-5; unhealed exactly the square.
TEST(RotationalProfileExtraction, FullFieldGivesTheSquare)
{
    for (const bool heal : {true, false})
    {
        SCOPED_TRACE(heal ? "healed" : "not healed");
        settingstest::ScopedSetting<bool> healing(&Ardeval::qnvEngineDebug::m_HealTurning, heal);
        auto field = SquareField();
        const auto contours = qnvRotationalProfileExtraction::ExtractProfile(*field, kWhole, 1e-5f, 0.0f);
        ASSERT_EQ(1u, contours->size());
        const cadcam::qn2dContour<float>& contour = contours->front();
        ASSERT_EQ(4u, contour.size());
        for (const auto& g : contour)
            EXPECT_NE(nullptr, dynamic_cast<const cadcam::qn2dLine<float>*>(g.Get()));
        EXPECT_NEAR(40.0, contour.GetLength(), heal ? 2e-5 : 1e-5);
    }
    auto field = SquareField();

    // The outline runs counter-clockwise: material on its left.
    const auto lines = qnvRotationalProfileExtraction::ExtractLinearizedProfile(*field, kWhole, 0.0f, 0.0f, false);
    ASSERT_EQ(1u, lines->size());
    EXPECT_TRUE(lines->front().IsClosed());
    EXPECT_NEAR(100.0, SignedArea(lines->front()), 1e-3);
}

TEST(RotationalProfileExtraction, SampledDiscGivesOneArc)
{
    auto field = DiscField();
    const auto contours = qnvRotationalProfileExtraction::ExtractProfile(*field, kWhole, 2.0f, 0.0f);
    ASSERT_EQ(1u, contours->size());
    ASSERT_EQ(1u, contours->front().size());
    EXPECT_NE(nullptr, dynamic_cast<const cadcam::qn2dArc<float>*>(contours->front().begin()->Get()));
}

// The same disc cut by clipping alone: every end carries the clip's normal
// along its nail, which the next nail beyond does not share, so no cell
// gets a staircase corner; every vertex lies on the circle itself.
TEST(RotationalProfileExtraction, ClippedDiscKeepsToTheCircle)
{
    auto field = SquareField();
    for (int i = 0; i <= 10; ++i)
    {
        const double a = i - 5;
        const float c = 5.0f - static_cast<float>(std::sqrt(25.0 - a * a));
        field->radialNails->GetNail(i).ClipToRange(c, 10.0f - c);
        field->axialNails->GetNail(i).ClipToRange(c, 10.0f - c);
    }
    const auto lines = qnvRotationalProfileExtraction::ExtractLinearizedProfile(*field, kWhole, 0.0f, 0.0f, false);
    ASSERT_EQ(1u, lines->size());
    for (const auto& p : lines->front().GetPoints())
        EXPECT_NEAR(5.0, std::hypot(double(p.x) - 5.0, double(p.y) - 5.0), 1e-3) << p.x << ", " << p.y;
    const auto contours = qnvRotationalProfileExtraction::ExtractProfile(*field, kWhole, 2.0f, 0.0f);
    ASSERT_EQ(1u, contours->size());
    ASSERT_EQ(1u, contours->front().size());
    EXPECT_NE(nullptr, dynamic_cast<const cadcam::qn2dArc<float>*>(contours->front().begin()->Get()));
}

// A crossing's normal along its nail gives a tangent line only where the
// next nail beyond the cell has an element of the same kind at its height.
TEST(RotationalProfileExtraction, TangentLineOfANormalAlongTheNail)
{
    auto field = SquareField();
    for (int i = 0; i <= 10; ++i)
        field->axialNails->GetNail(i).ClipToRange(0.5f, i == 3 ? 9.0f : 9.5f);
    field->radialNails->GetNail(3).ClipToRange(4.0f, 10.0f);
    field->radialNails->GetNail(4).ClipToRange(0.0f, 4.0f);
    field->radialNails->GetNail(5).ClipToRange(0.0f, 4.0f);
    struct Case
    {
        const char* name;
        int i, j;
        std::int16_t edge; // the point lies on the nail of this cell edge
        std::size_t element;
        bool expected;
    };
    const Case cases[] = {
        {"top edge, exit shared beyond", 0, 5, 2, 1, true},
        {"top edge, beyond ends higher", 0, 2, 2, 1, false},
        {"bottom edge, beyond ends lower", 0, 4, 0, 1, false},
        {"bottom edge, exit shared beyond", 0, 2, 0, 1, true},
        {"bottom edge, entry shared beyond", 0, 5, 0, 0, true},
        {"top edge on the border nail", 0, 9, 2, 1, true},
        {"right edge, exit shared beyond", 3, 0, 1, 1, true},
        {"left edge, an entry beyond at the exit's height", 4, 0, 3, 1, false},
        {"left edge, nothing beyond at that height", 6, 0, 3, 1, false},
        {"left edge on the border nail", 0, 0, 3, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool radial = c.edge == 1 || c.edge == 3;
        const int k = c.edge == 3 ? c.i : c.edge == 1 ? c.i + 1 : c.edge == 0 ? c.j : c.j + 1;
        const auto& nail = radial ? field->radialNails->GetNail(k) : field->axialNails->GetNail(k);
        CellEdgePoint p;
        p.edge = c.edge;
        p.source = &nail[c.element];
        EXPECT_EQ(c.expected, Ardeval::HasTangentLine(*field->radialNails, *field->axialNails, c.i, c.j, p));
        // A normal across the nail, an inserted point and a point without its
        // element always keep their tangent line.
        Ardeval::qnvSurfaceElement tilted = nail[c.element];
        tilted.vertexData.normal[0] = 0.6f;
        p.source = &tilted;
        EXPECT_TRUE(Ardeval::HasTangentLine(*field->radialNails, *field->axialNails, c.i, c.j, p));
        p.source = &nail[c.element];
        p.edge = 255;
        EXPECT_TRUE(Ardeval::HasTangentLine(*field->radialNails, *field->axialNails, c.i, c.j, p));
        p.edge = c.edge;
        p.source = nullptr;
        EXPECT_TRUE(Ardeval::HasTangentLine(*field->radialNails, *field->axialNails, c.i, c.j, p));
    }
}

TEST(RotationalProfileExtraction, EmptyFieldGivesNothing)
{
    auto field = SquareField();
    field->ClearNails();
    EXPECT_TRUE(qnvRotationalProfileExtraction::ExtractLinearizedProfile(*field, kWhole, 0.0f, 0.9f, false)->empty());
    EXPECT_TRUE(qnvRotationalProfileExtraction::ExtractProfile(*field, kWhole, 0.01f, 0.9f)->empty());
}

// A tube about the axis (radii 3.2 to 6.8 over x in [2.2, 7.8]) with a radial
// origin below the axis: outer outline counter-clockwise, no point below
// radius 0, every point on the tube's rectangle.
TEST(RotationalProfileExtraction, OutlinesKeepMaterialOnTheLeftAndStayAboveTheAxis)
{
    struct Case
    {
        const char* name;
        float inner;
        double area;
    };
    for (const Case c : {Case{"tube", 3.2f, 5.6 * 3.6}, Case{"solid to the axis", 0.0f, 5.6 * 6.8}})
    {
        SCOPED_TRACE(c.name);
        auto field = std::make_unique<qnvRotationalField>(Scaling(21, 0.5f, 10.0f, 0.0f), 0.0f,
                                                          Scaling(23, 0.5f, 11.0f, -1.0f), 0.0f);
        for (int i = 0; i < field->radialNails->GetCount(); ++i)
        {
            const float x = 0.5f * float(i);
            if (x < 2.2f || x > 7.8f)
                field->radialNails->GetNail(i).clear();
            else
                field->radialNails->GetNail(i).ClipToRange(c.inner, 6.8f);
        }
        for (int j = 0; j < field->axialNails->GetCount(); ++j)
        {
            const float r = -1.0f + 0.5f * float(j);
            if (r < c.inner || r > 6.8f)
                field->axialNails->GetNail(j).clear();
            else
                field->axialNails->GetNail(j).ClipToRange(2.2f, 7.8f);
        }
        for (const bool corners : {true, false})
        {
            const std::int32_t range[4] = {0, 21, 0, 23};
            const auto lines =
                qnvRotationalProfileExtraction::ExtractLinearizedProfile(*field, range, 0.0f, 0.9f, !corners);
            ASSERT_EQ(1u, lines->size());
            // Without corners each corner is cut off by at most half a cell.
            EXPECT_NEAR(c.area, SignedArea(lines->front()), corners ? 1e-3 : 0.5);
            for (const auto& p : lines->front().GetPoints())
            {
                EXPECT_GE(p.y, 0.0f);
                const bool onSide = std::fabs(p.x - 2.2f) < 1e-4f || std::fabs(p.x - 7.8f) < 1e-4f;
                const bool onLevel = std::fabs(p.y - c.inner) < 1e-4f || std::fabs(p.y - 6.8f) < 1e-4f;
                EXPECT_TRUE(onSide || onLevel) << p.x << ", " << p.y;
            }
        }
    }
}

CellEdgePoint Point(float x, float y, float nx, float ny, std::int32_t stamp, std::int16_t edge, int walkEntry)
{
    CellEdgePoint p;
    p.x = x;
    p.y = y;
    p.normal2d[0] = nx;
    p.normal2d[1] = ny;
    p.moveStamp = stamp;
    p.edge = edge;
    p.walkEntry = walkEntry;
    return p;
}

TEST(RotationalProfileExtraction, CornerOfACellPair)
{
    struct Case
    {
        const char* name;
        CellEdgePoint a, b;
        bool corner;
        float x, y, nx, ny;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"parallel normals of one move: plain segment", Point(0, 0.5f, 0, 1, 8, 3, 0), Point(1, 0.5f, 0, 1, 9, 1, 1),
         false, 0, 0, 0, 0},
        {"parallel normals of two moves: midpoint, averaged normal", Point(0, 0.4f, 0, 1, 8, 3, 0),
         Point(1, 0.6f, h, h, 12, 1, 1), true, 0.5f, 0.5f, 0.5f * h, 0.5f * (1 + h)},
        {"anti-parallel normals of two moves: midpoint, normal kept", Point(0, 0.4f, 0, 1, 8, 3, 0),
         Point(1, 0.6f, 0, -1, 12, 1, 1), true, 0.5f, 0.5f, 0, 1},
        {"a right angle: the tangents' meeting", Point(0, 0.5f, 0, 1, 8, 3, 0), Point(0.5f, 0, 1, 0, 8, 0, 1), true,
         0.5f, 0.5f, 0, 1},
    };
    // With threshold 0.5 the 45-degree pair counts as parallel.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CellEdgePoint corner;
        ASSERT_EQ(c.corner, Ardeval::MakeCellCorner(c.a, c.b, 0.5f, 1.5f, corner));
        if (!c.corner)
            continue;
        EXPECT_EQ(255, corner.edge);
        EXPECT_NEAR(c.x, corner.x, 1e-6);
        EXPECT_NEAR(c.y, corner.y, 1e-6);
        EXPECT_NEAR(c.nx, corner.normal2d[0], 1e-6);
        EXPECT_NEAR(c.ny, corner.normal2d[1], 1e-6);
        EXPECT_EQ(c.a.moveStamp, corner.moveStamp);
    }
}

std::vector<std::pair<float, float>> ChainPoints(const qnvRotationalProfileExtraction& builder)
{
    std::vector<std::pair<float, float>> points;
    for (const auto* chain : builder.GetChains())
        for (const CellEdgePoint& p : chain->points)
            points.emplace_back(p.x, p.y);
    return points;
}

TEST(RotationalProfileExtraction, CornersNearAnEndAreDroppedAndRadiiClamped)
{
    struct Case
    {
        const char* name;
        float minimal;
        CellEdgePoint a, corner, b;
        std::vector<std::pair<float, float>> chain;
    };
    const Case cases[] = {
        {"corner kept", 0.1f, Point(0, 1, 0, 1, 8, 3, 0), Point(0.5f, 1, 0, 1, 8, 255, 0),
         Point(0.5f, 0.5f, 1, 0, 8, 0, 1), {{0, 1}, {0.5f, 1}, {0.5f, 0.5f}}},
        {"corner within x of b", 0.6f, Point(0, 1, 0, 1, 8, 3, 0), Point(0.5f, 1, 0, 1, 8, 255, 0),
         Point(0.5f, 0.5f, 1, 0, 8, 0, 1), {{0, 1}, {0.5f, 0.5f}}},
        {"ends swapped for walkEntry 1, radii clamped", 0.1f, Point(0, -0.5f, 0, 1, 8, 3, 1),
         Point(0.7f, -0.7f, 0, 1, 8, 255, 0), Point(0.5f, -0.2f, 1, 0, 8, 0, 0), {{0.5f, 0}, {0.7f, 0}, {0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvRotationalProfileExtraction builder(c.minimal);
        builder.AddSegmentsWithCorner(c.a, c.corner, c.b);
        EXPECT_EQ(c.chain, ChainPoints(builder));
        for (const auto* chain : builder.GetChains())
            for (const CellEdgePoint& p : chain->points)
            {
                if (p.x == c.corner.x && p.y == std::max(0.0f, c.corner.y))
                {
                    EXPECT_EQ(-1, p.edge);
                }
            }
    }
}

// Every entry of both sets names a chain that is still in the list.
void ExpectNoEntryNamesARemovedChain(const qnvRotationalProfileExtraction& builder)
{
    const auto& chains = builder.GetAllChains();
    for (const auto* set : {&builder.GetStartPoints(), &builder.GetEndPoints()})
        for (const auto& entry : *set)
        {
            ASSERT_LT(entry.second.chain, chains.size());
            EXPECT_FALSE(chains[entry.second.chain].removed);
        }
}

// Edge numbers above 3 are not mirrored, so these points join chains as
// they are.
const CellEdgePoint A = Point(0, 0, 0, 1, 8, 5, 0), K = Point(1, 0, 0, 1, 8, 5, 0), B = Point(2, 0, 0, 1, 8, 5, 0),
                    C = Point(3, 0, 0, 1, 8, 5, 0);

class RotationalProfileExtractionLog : public stocktest::StockLogTest
{
};

// Two chains starting at one key: the second start is not stored, the
// leftover end is joined greedily and reported; the merged chain's end entry
// follows it.
TEST_F(RotationalProfileExtractionLog, LeftoverEndsAreJoinedAndReported)
{
    for (const bool debug : {false, true})
    {
        SCOPED_TRACE(debug ? "ShowDebugMessages on" : "off");
        if (debug)
            ShowDebugMessages();
        ClearLog();
        qnvRotationalProfileExtraction builder(0.0f);
        builder.InsertSegment(K, A);
        builder.InsertSegment(K, B);
        EXPECT_EQ(1u, builder.GetStartPoints().size());
        EXPECT_EQ(2u, builder.GetEndPoints().size());
        builder.MergeRemainingEndPoints();
        EXPECT_TRUE(builder.GetStartPoints().empty());
        EXPECT_EQ(1u, builder.GetEndPoints().size());
        ExpectNoEntryNamesARemovedChain(builder);
        const std::vector<std::string> lines = LogLines();
        const std::string warning = "Warning in rotational profile extraction: non-matching number of end-points at end!";
        EXPECT_EQ(debug ? 1 : 0, std::count(lines.begin(), lines.end(), warning));
    }
}

TEST_F(RotationalProfileExtractionLog, ArcFittingLogsItsDeviation)
{
    ShowDebugMessages();
    auto field = SquareField();
    ClearLog();
    qnvRotationalProfileExtraction::ExtractProfile(*field, kWhole, 0.123456789f, 0.0f);
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "arc fitting with deviation 0.12345679"));
}

// A merge whose source chain's end entry was never stored (its key was
// taken by another chain's end) fails with the builder's message.
TEST(RotationalProfileExtraction, MissingEndEntryWhileMergingThrows)
{
    qnvRotationalProfileExtraction builder(0.0f);
    builder.InsertSegment(A, K);
    builder.InsertSegment(B, K);
    EXPECT_EQ(1u, builder.GetEndPoints().size());
    builder.InsertSegment(C, B);
    try
    {
        builder.InsertSegment(K, C);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(misc::qnstring(L"Endpoint not found while merging in qnvRotationalProfileExtraction::GenerateLinear!"),
                  e.GetMessage());
    }
}

// A radial nail holding two elements of equal height and normal: their
// points share a key; the extraction still closes every outline.
TEST(RotationalProfileExtraction, NailWithTwoEqualElementsExtracts)
{
    for (const bool heal : {true, false})
    {
        SCOPED_TRACE(heal ? "healed" : "not healed");
        settingstest::ScopedSetting<bool> healing(&Ardeval::qnvEngineDebug::m_HealTurning, heal);
        auto field = SquareField();
        Ardeval::qnvSurfaceElementList& nail = field->radialNails->GetNail(5);
        nail.clear();
        nail.push_back(Ardeval::MakePlainSurfaceElement(0.0f, -1.0f));
        nail.push_back(Ardeval::MakePlainSurfaceElement(4.5f, 1.0f));
        nail.push_back(Ardeval::MakePlainSurfaceElement(4.5f, 1.0f));
        nail.push_back(Ardeval::MakePlainSurfaceElement(10.0f, 1.0f));
        const auto lines = qnvRotationalProfileExtraction::ExtractLinearizedProfile(*field, kWhole, 0.0f, 0.9f, false);
        ASSERT_FALSE(lines->empty());
        for (const auto& line : *lines)
            EXPECT_TRUE(line.IsClosed());
    }
}
} // namespace RotationalProfileExtractionTest
