// The iterative 5-axis frame: the profile creator (cylinders from vertical
// lines, the cone refusal), the factory's cache, and the bridges' nail walk
// over a three-direction stock: every nail against the cylinder's own
// interval, stamps, the move limit, interleaving and the normal order of
// each nail direction.
#include "ExceptionMessage.h"
#include "Oracles/MovingCylinderOracle.h"

#include "SolidIntersection/Intersectors/qnvIterative5xIntersector.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace iterative5x_intersector_test
{
using namespace Ardeval;
using namespace Ardeval::Iterative5x;

namespace
{
using P2 = cadcam::qnTPoint2d<double>;
using P3 = cadcam::qnTPoint3d<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Contour = cadcam::qn2dContour<double>;
constexpr float kSize = 24.0f;

void AddLine(Contour& c, P2 a, P2 b)
{
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(a, b)));
}

// The profile of a flat end mill of radius r and height h.
Contour FlatEnd(double r, double h)
{
    Contour c;
    AddLine(c, P2(0, 0), P2(r, 0));
    AddLine(c, P2(r, 0), P2(r, h));
    AddLine(c, P2(r, h), P2(0, h));
    return c;
}

std::unique_ptr<MultipleIntersectorsBridge> Bridge(const Contour& profile)
{
    IntersectorFactory factory(0.01);
    return factory.CreateBridge(cadcam::ToolElementProfileData(profile, 1, 0.0));
}

const qnvIterative5xCylinderIntersector& CylinderOf(const MultipleIntersectorsBridge& bridge, std::size_t k)
{
    return static_cast<const SingleIntersectorBridge<qnvIterative5xCylinderIntersector>&>(
               *bridge.GetIntersectors()[k])
        .GetCylinder();
}

struct Stock
{
    Stock()
    {
        const int n = 25;
        const float spacing = 1.0f;
        const Scaling axis(n, spacing, spacing * float(n - 1), 0.0f);
        cadcam::qn3dBoundingBox<float> world;
        workpiece.SetDirectionMode(true);
        workpiece.InitializeWorldFromScaling(axis, axis, axis, world, spacing);
        for (int d = 0; d < 3; ++d)
            workpiece.GetSurface(d).SetAllToDefault(0.0f, kSize);
    }
    qnvExtFieldWorkpiece workpiece;
};

// A move that turns the axis by 40 degrees while crossing the stock's middle.
qnvRevolvedLinearToolTrace Move()
{
    return qnvRevolvedLinearToolTrace(P3(8, 11, 10), P3(0, 0, 1), P3(15, 12, 11),
                                      P3(float(std::sin(0.7)), 0.1f, float(std::cos(0.7))));
}

struct Request
{
    explicit Request(Stock& s, std::int32_t moveIndex = 5, FieldInterleaving il = FieldInterleaving())
    {
        for (auto& r : ranges)
            r = {0, 25};
        stamp.moveIndex = moveIndex;
        stamp.stampCode = 2;
        stamp.flag = 7;
        request.ranges = ranges;
        request.box = box;
        request.stamp = &stamp;
        request.interleaving = il;
        request.stock = &s.workpiece;
    }
    NailIndexRange ranges[3];
    float box[6] = {0, 0, 0, kSize, kSize, kSize};
    MoveStampRecord stamp;
    NailRangeRequest request;
};

// The nail still holds the whole default material (it may have been made private).
bool Untouched(const qnvListSurface& surface, int i, int j)
{
    const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
    const qnvSurfaceElementList& initial = *surface.GetDefaultNail();
    if (nail.size() != initial.size())
        return false;
    for (std::size_t k = 0; k < nail.size(); ++k)
        if (nail[k].height != initial[k].height || nail[k].vertexData.stamp != initial[k].vertexData.stamp)
            return false;
    return true;
}
} // namespace

TEST(Iterative5xCreator, CylindersFromVerticalLines)
{
    const auto one = Bridge(FlatEnd(3, 12));
    ASSERT_EQ(one->GetIntersectors().size(), 1u);
    EXPECT_EQ(CylinderOf(*one, 0).GetRadius(), 3);
    EXPECT_EQ(CylinderOf(*one, 0).GetBottom(), 0);
    EXPECT_EQ(CylinderOf(*one, 0).GetTop(), 12);

    // A stepped profile: two cylinders in profile order.
    Contour stepped;
    AddLine(stepped, P2(0, 0), P2(2, 0));
    AddLine(stepped, P2(2, 0), P2(2, 5));
    AddLine(stepped, P2(2, 5), P2(4, 5));
    AddLine(stepped, P2(4, 5), P2(4, 9));
    const auto two = Bridge(stepped);
    ASSERT_EQ(two->GetIntersectors().size(), 2u);
    EXPECT_EQ(CylinderOf(*two, 0).GetRadius(), 2);
    EXPECT_EQ(CylinderOf(*two, 1).GetRadius(), 4);
    EXPECT_EQ(CylinderOf(*two, 1).GetBottom(), 5);
    EXPECT_EQ(CylinderOf(*two, 1).GetTop(), 9);
}

TEST(Iterative5xCreator, RefusedProfiles)
{
    Contour slanted = FlatEnd(3, 12);
    AddLine(slanted, P2(0, 12), P2(1, 14));
    EXPECT_EQ(sitest::Message([&] { Bridge(slanted); }), "Cones are not yet supported in iterative 5ax!");

    Contour arc;
    arc.AddGeometry(
        Contour::GeometryPointer(new cadcam::qn2dArc<double>(P2(0, 3), P2(0, 0), P2(3, 3), false)));
    EXPECT_EQ(sitest::Message([&] { Bridge(arc); }), "Cones are not yet supported in iterative 5ax!");

    Contour withNull = FlatEnd(3, 12);
    withNull.AddGeometry(Contour::GeometryPointer());
    EXPECT_EQ(sitest::Message([&] { Bridge(withNull); }), "Accessing QN_NULL pointer");
}

TEST(Iterative5xFactory, CacheAndClearCache)
{
    IntersectorFactory factory(0.01);
    const qnvAdditionalToolData noProfiles;
    const ToolElementUniqueId key{3, 1};
    // No profile for the element: the error passes and nothing is cached.
    EXPECT_NE(sitest::Message([&] { factory.GetIntersector(key, noProfiles); }), "no error");
    EXPECT_EQ(factory.GetCount(), 0u);

    factory.GetIntersectors()[key] = Bridge(FlatEnd(3, 12));
    MultipleIntersectorsBridge* cached = factory.GetIntersectors()[key].get();
    // A cached key never looks at the profile data again.
    EXPECT_EQ(&factory.GetIntersector(key, noProfiles), cached);
    factory.ClearCache();
    EXPECT_EQ(factory.GetCount(), 0u);
    EXPECT_NE(sitest::Message([&] { factory.GetIntersector(key, noProfiles); }), "no error");
}

TEST(Iterative5xBridge, EveryNailGetsTheCylindersInterval)
{
    Stock stock;
    const auto bridge = Bridge(FlatEnd(3, 12));
    bridge->SetTrace(Move());
    Request r(stock);
    EXPECT_TRUE(bridge->IntersectNails(r.request));

    qnvIterative5xCylinderIntersector cyl(3, 0, 12);
    cyl.SetTrace(Move());
    int cut = 0;
    for (int D = 0; D < 3; ++D)
    {
        const qnvListSurface& surface = stock.workpiece.GetSurface(D);
        const int a1 = (D + 1) % 3, a2 = (D + 2) % 3;
        for (int i = 0; i < 25; ++i)
            for (int j = 0; j < 25; ++j)
            {
                float P[3];
                P[D] = 0.0f;
                P[a1] = float(i);
                P[a2] = float(j);
                std::vector<NailInterval> out;
                const bool hit = cyl.Intersect(D, P, out);
                const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
                // The subtraction refuses normals on the wrong side along the nail.
                std::vector<NailInterval> applied;
                for (const NailInterval& h : out)
                    if (h.normalMin[D] >= -1e-6f && h.normalMax[D] <= 1e-6f && h.sMax > 0.0f &&
                        h.sMin < kSize)
                        applied.push_back(h);
                if (!hit || applied.empty())
                {
                    EXPECT_TRUE(Untouched(surface, i, j)) << D << " " << i << " " << j;
                    continue;
                }
                ++cut;
                const float base = surface.GetBaseOffset();
                for (const NailInterval& h : applied)
                    for (std::size_t k = 0; k < nail.size(); ++k)
                    {
                        // No material is left inside a cut interval.
                        const float height = nail[k].height + base;
                        EXPECT_FALSE(height > h.sMin + 1e-3f && height < h.sMax - 1e-3f)
                            << D << " " << i << " " << j;
                        const bool atEntry = std::fabs(height - h.sMin) < 1e-4f;
                        if (!atEntry && std::fabs(height - h.sMax) >= 1e-4f)
                            continue;
                        // The new surfaces, stamped with the move.
                        const qnvVertexData& v = nail[k].vertexData;
                        const float* n = atEntry ? h.normalMin : h.normalMax;
                        EXPECT_EQ(v.stamp, ((5 + 1) << 2) + 2 - 1);
                        EXPECT_EQ(v.flag0, 7);
                        EXPECT_EQ(v.chunkId, -1);
                        EXPECT_EQ(v.auxId, -1);
                        // The nail's own frame: grid axes first, the nail axis last; flat
                        // normals along the nail are tilted off zero by the subtraction.
                        EXPECT_NEAR(v.normal[0], n[a1], 1e-5f);
                        EXPECT_NEAR(v.normal[1], n[a2], 1e-5f);
                        EXPECT_NEAR(v.normal[2], n[D], 2e-5f);
                    }
            }
    }
    EXPECT_GT(cut, 100);
}

// An X nail that the bottom cap reaches twice: touched at the start of the
// move, then entered again at a grazing contact. The corrected cap normal at
// that entry can point the wrong way along the nail, and the stock then kept
// the whole second cut. Wherever the nail is searched from, the material the
// swept cylinder covers goes.
TEST(Iterative5xBridge, GrazingCapEntryCutsFromAnyNailStart)
{
    const auto bridge = Bridge(FlatEnd(3, 12));
    const qnvRevolvedLinearToolTrace move = Move();
    bridge->SetTrace(move);
    const P3 a1 = move.GetStoredEndDirection();
    const double l = std::sqrt(double(a1.x) * a1.x + double(a1.y) * a1.y + double(a1.z) * a1.z);
    const sioracle::MovingCylinder swept{
        {8, 11, 10}, {0, 0, 1}, {15, 12, 11}, {a1.x / l, a1.y / l, a1.z / l}, 3, 0, 12};
    const double origin[3] = {0, 14, 10}, along[3] = {1, 0, 0};
    const auto must = sioracle::SweptChords(swept, 10000, -1e-3, origin, along);
    ASSERT_FALSE(must.empty());
    ASSERT_GT(must.back().high - must.back().low, 6.0);
    for (float start : {0.0f, 4.5f})
    {
        SCOPED_TRACE(start);
        Stock stock;
        Request r(stock);
        r.box[0] = start;
        EXPECT_TRUE(bridge->IntersectNails(r.request));
        const qnvListSurface& surface = stock.workpiece.GetSurface(0);
        const qnvSurfaceElementList& nail = *surface.GetNail(14, 10);
        const float base = surface.GetBaseOffset();
        // Solid stretches [e0, e1], [e2, e3], ...; none may overlap the swept chord.
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            for (const auto& m : must)
                EXPECT_FALSE(nail[k].height + base < m.high && nail[k + 1].height + base > m.low)
                    << "material [" << nail[k].height + base << ", " << nail[k + 1].height + base
                    << "] inside the swept [" << m.low << ", " << m.high << "]";
    }
}

TEST(Iterative5xBridge, StampsAndMoveLimit)
{
    const auto bridge = Bridge(FlatEnd(3, 12));
    bridge->SetTrace(Move());
    {
        Stock stock;
        Request r(stock, -1);
        EXPECT_TRUE(bridge->IntersectNails(r.request));
        const qnvSurfaceElementList& nail = *stock.workpiece.GetSurface(2).GetNail(11, 11);
        bool stamped = false;
        for (std::size_t k = 0; k < nail.size(); ++k)
            stamped = stamped || nail[k].vertexData.stamp == 2 - 1;
        EXPECT_TRUE(stamped);
    }
    {
        Stock stock;
        Request r(stock, qnvVertexData::kMaxMoveIndex);
        EXPECT_TRUE(bridge->IntersectNails(r.request));
    }
    Stock stock;
    Request r(stock, qnvVertexData::kMaxMoveIndex + 1);
    EXPECT_EQ(sitest::Message([&] { bridge->IntersectNails(r.request); }),
              "Cannot handle more than 1073741822 moves!");
    for (int D = 0; D < 3; ++D)
        for (int i = 0; i < 25; ++i)
            for (int j = 0; j < 25; ++j)
                ASSERT_TRUE(Untouched(stock.workpiece.GetSurface(D), i, j));
}

TEST(Iterative5xBridge, InterleavingAndEmptyRanges)
{
    const auto bridge = Bridge(FlatEnd(3, 12));
    bridge->SetTrace(Move());
    Stock stock;
    Request r(stock, 5, FieldInterleaving{3, 1});
    EXPECT_TRUE(bridge->IntersectNails(r.request));
    bool walked[3] = {false, false, false};
    for (int D = 0; D < 3; ++D)
        for (int i = 0; i < 25; ++i)
            for (int j = 0; j < 25; ++j)
            {
                const bool touched = !Untouched(stock.workpiece.GetSurface(D), i, j);
                if (j % 3 != 1)
                {
                    EXPECT_FALSE(touched) << D << " " << i << " " << j;
                }
                walked[D] = walked[D] || touched;
            }
    EXPECT_TRUE(walked[0] && walked[1] && walked[2]);

    // An empty x range: the Z nails (first axis x) and the Y nails (second axis x) stay.
    Stock other;
    Request empty(other);
    empty.ranges[0] = {7, 7};
    EXPECT_TRUE(bridge->IntersectNails(empty.request));
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 25; ++j)
        {
            EXPECT_TRUE(Untouched(other.workpiece.GetSurface(2), i, j));
            EXPECT_TRUE(Untouched(other.workpiece.GetSurface(1), i, j));
        }
}

TEST(Iterative5xBridge, EmptyAndTwoCylinderBridges)
{
    Contour flat;
    AddLine(flat, P2(0, 0), P2(3, 0));
    AddLine(flat, P2(3, 0), P2(3, 0));
    const auto empty = Bridge(flat);
    EXPECT_TRUE(empty->GetIntersectors().empty());
    empty->SetTrace(Move());
    Stock stock;
    Request r(stock);
    EXPECT_FALSE(empty->IntersectNails(r.request));

    // The upper cylinder lies above the stock for this move: the lower one alone changes nails.
    Contour stepped;
    AddLine(stepped, P2(2, 0), P2(2, 5));
    AddLine(stepped, P2(4, 60), P2(4, 70));
    const auto two = Bridge(stepped);
    two->SetTrace(Move());
    EXPECT_TRUE(two->IntersectNails(r.request));
    Stock alone;
    Request single(alone);
    const auto upper = Bridge(
        []
        {
            Contour c;
            AddLine(c, P2(4, 60), P2(4, 70));
            return c;
        }());
    upper->SetTrace(Move());
    EXPECT_FALSE(upper->IntersectNails(single.request));
}
} // namespace iterative5x_intersector_test
