// The stamping correction on each road of the move intersection: the
// options every road builds for its intersectors (height field, list
// surface, wire, extrusion) take the pass's flag; the stamping corrects as
// the flag says unless "CorrectStampingRotation" is 0 or 1, and a cached
// intersector built for the other flag stamps as each pass asks.
#include "EngineToolTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/FaceScanning/qnvPolygonIntersector.h>
#include <SolidIntersection/Intersectors/ToolElementUniqueId.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorCollection.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h>
#include <SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h>

#include <testsupport/ExtrudedSolidBuilders.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace stamping_flag_roads_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;
using IntersectorPointer = misc::qnAutoPointer<qnvSolidIntersectorInterface>;

namespace
{
using roadtest::At;
using roadtest::ScopedInt;
using roadtest::Tilted;

// The list-surface and 3-axis roads' stamping: a ball end mill whose axis
// turns from +Z by 20 degrees about x along the move.
struct StampCase
{
    // The flag is what the pass asks for, the setting is the debug override, and corrects is what
    // the stamping must do in the end.
    bool flag;
    std::int32_t setting;
    bool corrects;
};
// Both flags are paired with each of the settings -1, 0 and 1. At -1 the flag decides; 0 and 1 win
// over it in both directions, as in {true, 0, false} and {false, 1, true}.
const StampCase kStampCases[] = {
    {false, -1, false}, {true, -1, true}, {false, 1, true},
    {true, 0, false},   {true, 1, true},  {false, 0, false},
};

std::string Describe(const StampCase& c)
{
    return std::string("flag ") + (c.flag ? "on" : "off") + ", setting " + std::to_string(c.setting);
}

// Runs moves through the revolved road on a list-surface stock and then reads the intersector the
// road left in the surface's cache.
struct ListSurfaceFixture : roadtest::ExtFieldRoadSetup
{
    ListSurfaceFixture() : ExtFieldRoadSetup(enginetooltest::BallEnd(2.0, 10.0), 10.0f, 8.0f, 0.5f, false) {}

    // The axis is upright at the start and tilted at the end, so it turns along the move and the
    // correction has something to act on.
    void CutTurning(const Point& a, const Point& b)
    {
        // The vector may relocate its traces when it grows, so the address taken here is good
        // until the next cut; the piece that holds it ends with this call.
        traces.emplace_back(At(a), Tilted(b));
        const mi::LinearizedToolTraceSegment piece{&traces.back(), 0.0f};
        // A new index for each cut makes it count as a move of its own.
        ++parameters.stamp.moveIndex;
        mi::IntersectMove_Revolved(piece, traces.back(), parameters);
    }

    // The Z surface's cached intersector of the flute, as the road looks it up.
    IntersectorPointer Cached()
    {
        // These options have to match the ones the road looks up with, or the cache misses. The
        // stamping flag stays at its default: it is no part of the key, and this lookup doesn't
        // change how the intersector stamps, so the tests can read what the last pass left.
        qnvSolidIntersectorStaticOptions options;
        options.interleaving = parameters.interleaving;
        options.cutValue = parameters.approximationTolerance;
        bool built = false;
        IntersectorPointer found =
            stock.GetSurface(2)
                .GetIntersectionStructures()
                .Get(parameters.interleaving)
                .GetSolidIntersectorMap()
                .GetIntersector(
                    ToolElementUniqueId::FromElementId(parameters.toolElement->GetElementId()),
                    [&built](const qnvSolidIntersectorStaticOptions&)
                    {
                        // Called on a cache miss. It builds nothing, so the lookup can't hide a
                        // missing intersector by making a new one.
                        built = true;
                        return IntersectorPointer();
                    },
                    options);
        // A non-fatal check, because a fatal one can't be used in a function that returns a value;
        // callers test the pointer for null themselves.
        EXPECT_FALSE(built) << "the road left no intersector of these options";
        return found;
    }

    std::vector<qnvGeneralLinearToolTrace> traces;
};

// Whether the convex parts of the road's collection all stamp with the
// correction; a mixed answer fails.
bool TwoSidedCorrects(const IntersectorPointer& intersector)
{
    const auto* collection = dynamic_cast<const qnvSolidIntersectorCollection*>(intersector.Get());
    EXPECT_NE(collection, nullptr);
    // An empty collection must leave here: below, zero correcting parts out of zero would compare
    // equal and read as true.
    if (collection == nullptr || collection->GetCount() == 0)
        return false;
    // The parts are counted so that a mixture shows: two correcting out of three fail the check
    // below and give false. A part of another class fails as well and isn't counted.
    std::size_t correcting = 0;
    for (std::size_t k = 0; k < collection->GetCount(); ++k)
    {
        const auto* part = dynamic_cast<const qnvSolidIntersectorTwoSides*>(&collection->GetIntersector(k));
        EXPECT_NE(part, nullptr);
        if (part != nullptr && part->GetStampInterpolator().CorrectsRotation())
            ++correcting;
    }
    EXPECT_TRUE(correcting == 0 || correcting == collection->GetCount()) << correcting;
    return correcting == collection->GetCount();
}
} // namespace

TEST(StampingFlagRoads, ListSurfaceIntersectorsStampAsTheFlagOrTheSettingSays)
{
    for (const StampCase& c : kStampCases)
    {
        SCOPED_TRACE(Describe(c));
        // Set ahead of the fixture so that the override is in force both when the road builds the
        // intersector and when it stamps.
        ScopedInt setting(qnvEngineDebug::GetInstance()->m_CorrectStampingRotation.value, c.setting);
        ListSurfaceFixture f;
        f.parameters.correctStampingRotation = c.flag;
        f.CutTurning(Point(2, 5, 7), Point(8, 5, 7));
        const IntersectorPointer cached = f.Cached();
        ASSERT_FALSE(cached.IsNull());
        // The stored option is the pass's flag even where the setting overrules it: for {false, 1,
        // true} the option reads false while the parts do correct.
        EXPECT_EQ(cached->GetOptions().stampInterpolationFlag, c.flag);
        EXPECT_EQ(TwoSidedCorrects(cached), c.corrects);
    }
}

// The cache does not key on the flag: the intersector built for one pass
// stamps the next pass as that pass asks.
TEST(StampingFlagRoads, CachedIntersectorTakesTheFlagOfEachLookup)
{
    // No setting is forced here, so the test relies on the setting leaving the decision to the
    // flag.
    ListSurfaceFixture f;
    f.parameters.correctStampingRotation = false;
    f.CutTurning(Point(2, 5, 7), Point(8, 5, 7));
    const IntersectorPointer first = f.Cached();
    ASSERT_FALSE(first.IsNull());
    EXPECT_FALSE(TwoSidedCorrects(first));

    f.parameters.correctStampingRotation = true;
    f.CutTurning(Point(2, 7, 7), Point(8, 7, 7));
    const IntersectorPointer second = f.Cached();
    // Same object, so the second pass reused the cached intersector. Its options still hold the
    // flag from when it was built, while the stamping now corrects; to learn how it stamps, ask
    // the interpolator and not GetOptions.
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_FALSE(second->GetOptions().stampInterpolationFlag);
    EXPECT_TRUE(TwoSidedCorrects(second));

    // Switching back shows that the correction doesn't stick once a pass has turned it on.
    f.parameters.correctStampingRotation = false;
    f.CutTurning(Point(2, 3, 7), Point(8, 3, 7));
    EXPECT_FALSE(TwoSidedCorrects(f.Cached()));
}

TEST(StampingFlagRoads, HeightFieldIntersectorsStampAsTheFlagOrTheSettingSays)
{
    for (const StampCase& c : kStampCases)
    {
        SCOPED_TRACE(Describe(c));
        ScopedInt setting(qnvEngineDebug::GetInstance()->m_CorrectStampingRotation.value, c.setting);
        roadtest::ThreeAxisRoadSetup f(enginetooltest::BallEnd(2.0, 10.0), 10.0f, 8.0f, 0.5f);
        f.parameters.correctStampingRotation = c.flag;
        // The real creators are kept and wrapped: each wrapper notes the flag it was handed and
        // then lets the real one build, so the move runs as usual. The wrappers capture these
        // locals by reference, so they must not outlive this iteration.
        const mi::ThreeAxisCreators real = mi::DefaultThreeAxisCreators(f.parameters, f.stock);
        std::vector<bool> built;
        IntersectorPointer general;
        mi::ThreeAxisCreators creators;
        creators.primitive = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            built.push_back(o.stampInterpolationFlag);
            return real.primitive(o);
        };
        creators.general = [&](const qnvSolidIntersectorStaticOptions& o)
        {
            built.push_back(o.stampInterpolationFlag);
            // Held on to so that its interpolator can be read after the move.
            general = real.general(o);
            return general;
        };
        // Axis up: the primitive collection; then a turning axis: the general one.
        const qnvGeneralLinearToolTrace level(At(Point(2, 5, 7)), At(Point(8, 5, 7)));
        mi::IntersectMove_Revolved_3axisModel({&level, 0.0f}, f.stock, f.parameters, creators);
        const qnvGeneralLinearToolTrace turning(At(Point(2, 3, 7)), Tilted(Point(8, 3, 7)));
        mi::IntersectMove_Revolved_3axisModel({&turning, 0.0f}, f.stock, f.parameters, creators);
        // One entry per move, in order: the level move's primitive collection first, then the
        // general one. A single entry would mean that the second move built nothing.
        ASSERT_EQ(built.size(), 2u);
        EXPECT_EQ(built[0], c.flag);
        EXPECT_EQ(built[1], c.flag);
        // The general intersector for a height field is a single one-sided object, not a
        // collection of parts, so its interpolator is read directly. The setting shows here and
        // not in the flags logged above.
        const auto* oneSided = dynamic_cast<const qnvSolidIntersectorOneSide*>(general.Get());
        ASSERT_NE(oneSided, nullptr);
        EXPECT_EQ(oneSided->GetStampInterpolator().CorrectsRotation(), c.corrects);
    }
}

TEST(StampingFlagRoads, WireAndExtrusionIntersectorsAreBuiltWithTheFlag)
{
    const cadcam::qnWireSolidDefinition<double> wire(1.0, 12.0, enginetooltest::kMm, 0);
    using P2 = cadcam::qnTPoint2d<double>;
    // A 2 by 2 square, x from -1 to 1 and y from 0 to 2. The polygon cache key holds the solid's
    // address, so the same object must serve for the move and for the lookup.
    const auto square = geometry_test::ExtrudedPolygonSolid({{P2(-1, 0), P2(1, 0), P2(1, 2), P2(-1, 2)}});
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag ? "flag on" : "flag off");
        roadtest::ExtFieldRoadSetup f(enginetooltest::BallEnd(2.0, 10.0), 10.0f, 8.0f, 0.5f, false);
        f.parameters.correctStampingRotation = flag;
        // The tool element stays the same for both halves and just its solid is exchanged, so the
        // wire and the polygon intersector are found under one id in two different maps.
        const ToolElementUniqueId id =
            ToolElementUniqueId::FromElementId(f.parameters.toolElement->GetElementId());
        qnvIntersectionStructure& structure =
            f.stock.GetSurface(2).GetIntersectionStructures().Get(FieldInterleaving());

        f.parameters.solid = &wire;
        const qnvGeneralLinearToolTrace across(At(Point(2, 5, 2)), At(Point(8, 5, 2)));
        mi::IntersectMove_Wire({&across, 0.0f}, across, f.parameters);
        // As above, the flag is left out of the lookup options, so the flag found in the cached
        // object comes from the road.
        qnvSolidIntersectorStaticOptions options;
        options.cutValue = f.parameters.approximationTolerance;
        bool built = false;
        const IntersectorPointer cached = structure.GetSolidIntersectorMap().GetIntersector(
            id,
            [&built](const qnvSolidIntersectorStaticOptions&)
            {
                built = true;
                return IntersectorPointer();
            },
            options);
        EXPECT_FALSE(built);
        ASSERT_FALSE(cached.IsNull());
        EXPECT_EQ(cached->GetOptions().stampInterpolationFlag, flag);

        f.parameters.solid = &square;
        // Polygon intersectors are found by solid, surface and options together, besides the
        // element id; a difference in any of these would miss the one the road built.
        qnvPolygonIntersectorParameters key;
        key.solid = &square;
        key.surface = &f.stock.GetSurface(2);
        // As the road decides before its intersector takes a buffer.
        key.options.useSharedBuffer = !structure.GetFieldPool().CanProvideFieldBuffers(1);
        const qnvGeneralLinearToolTrace sideways(At(Point(2, 5, 4)), At(Point(8, 5, 4)));
        mi::IntersectMove_ExtrudedSolid({&sideways, 0.0f}, sideways, f.parameters);
        // Reset because the earlier check on it is non-fatal, and a miss in the wire half would
        // otherwise be reported again here.
        built = false;
        const qnvPolygonIntersectorMap::Pointer polygon = structure.GetPolygonIntersectorMap().GetIntersector(
            qnvPolygonIntersectorMap::Key{id.first, id.second, key},
            [&built](const qnvPolygonIntersectorParameters&)
            {
                built = true;
                return qnvPolygonIntersectorMap::Pointer();
            },
            key);
        EXPECT_FALSE(built);
        ASSERT_FALSE(polygon.IsNull());
        EXPECT_EQ(polygon->GetParameters().options.stampInterpolationFlag, flag);
    }
}
} // namespace stamping_flag_roads_test
