// The selectors, element predicates and id translators of moving chunks
// between stocks, and the filter that hides marked chunks.
#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace ChunkSplitOffIdsTest
{
using namespace Ardeval;
using namespace Ardeval::qnvChunkSplitOff::internal;

// Makes a nail element that carries a local chunk id. The height 1 is arbitrary, since the checks
// on these elements look at the id.
qnvSurfaceElement Element(std::int32_t localId)
{
    qnvVertexData data;
    data.chunkId = localId;
    return qnvSurfaceElement(1.0f, data);
}

TEST(ChunkSplitOffIds, LocalTranslatorTakesFreeSlotsFirst)
{
    // Local ids count from 1, so source local 3 stands for global 13. In the target, -1 marks a
    // free slot: locals 2 and 4 can be given out before the table has to grow.
    const std::vector<std::int32_t> source = {11, 12, 13};
    const std::vector<std::int32_t> target = {7, -1, 9, -1};
    LocalIdTranslator t(&source, &target);
    EXPECT_EQ(2, t.AcquireTargetLocalForSourceLocal(3));
    EXPECT_EQ(4, t.AcquireTargetLocalForSourceLocal(1));
    // Both free slots are taken by now, so the next id lies one past the four target entries.
    // Asking again for local 3 must return the 2 it already has, or one chunk would be spread over
    // two ids.
    EXPECT_EQ(5, t.AcquireTargetLocalForSourceLocal(2));
    EXPECT_EQ(2, t.AcquireTargetLocalForSourceLocal(3));
    EXPECT_EQ(4, t.Translate(1));
    EXPECT_EQ(13, t.GetSourceGlobalForSourceLocal(3));
    EXPECT_EQ(9, t.GetTargetGlobalForTargetLocal(3));
    // Local 5 is reserved but the target table has not been extended yet, so it has no global id.
    // The entries are written in a separate step, TranslateLookupEntries.
    EXPECT_EQ(-1, t.GetTargetGlobalForTargetLocal(5));
    // Beyond the source vector, and ids below 1.
    EXPECT_EQ(-1, t.AcquireTargetLocalForSourceLocal(4));
    EXPECT_EQ(-1, t.AcquireTargetLocalForSourceLocal(0));
    EXPECT_EQ(-1, t.Translate(4));
    qnvSurfaceElement beyond = Element(4);
    qnvSurfaceElement known = Element(2);
    qnvSurfaceElement defaultChunk = Element(0);
    // Applied to an element, the translator rewrites the id in place and returns true in all three
    // cases, even where the id is unknown and becomes -1. The default chunk keeps its 0.
    EXPECT_TRUE(t(beyond));
    EXPECT_TRUE(t(known));
    EXPECT_TRUE(t(defaultChunk));
    EXPECT_EQ(-1, beyond.vertexData.chunkId);
    EXPECT_EQ(5, known.vertexData.chunkId);
    EXPECT_EQ(0, defaultChunk.vertexData.chunkId);
}

TEST(ChunkSplitOffIds, GlobalTranslatorKeepsFreeIds)
{
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> source;
        std::vector<std::int32_t> target;
        std::int32_t sourceDefault;
        std::int32_t targetDefault;
        std::vector<std::pair<std::int32_t, std::int32_t>> expected;
    };
    // An id that is free in the target is kept; a taken one goes above the highest in use. In the
    // first case 4 stays 4, and 3 collides and becomes 5. With both defaults at 4, global 1
    // becomes 5 and the source default becomes 6, so the locals are numbered before the default.
    const std::vector<Case> cases = {
        {"kept and renumbered", {3, 4}, {1, 2, 3}, -1, -1, {{4, 4}, {3, 5}, {7, -1}}},
        {"unused lookup slots", {-1, 2}, {}, -1, -1, {{2, 2}, {-1, -1}}},
        {"default kept after the locals", {5}, {1}, 5, 2, {{5, 5}}},
        {"default renumbered above the target's default", {1}, {1}, 4, 4, {{1, 5}, {4, 6}}},
        {"duplicate globals map once", {6, 6}, {}, -1, -1, {{6, 6}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SelectAll all;
        const GlobalIdTranslator g(&c.source, &c.target, all, c.sourceDefault, c.targetDefault);
        for (const auto& e : c.expected)
            EXPECT_EQ(e.second, g.GetTargetGlobalForSourceGlobal(e.first)) << e.first;
    }
}

TEST(ChunkSplitOffIds, SelectorsAndPredicates)
{
    const std::vector<std::int32_t> lookup = {5, -1, 7};
    // The wanted global ids need no order. Locals 1 and 3 match through 5 and 7, local 2 has no
    // global id, and local 4 is past the table.
    const SelectGlobalChunkIds byGlobal(&lookup, {7, 0, 5}, 0);
    EXPECT_TRUE(byGlobal.IsSelected(1));
    EXPECT_FALSE(byGlobal.IsSelected(2));
    EXPECT_TRUE(byGlobal.IsSelected(3));
    EXPECT_FALSE(byGlobal.IsSelected(4));
    EXPECT_FALSE(byGlobal.IsSelected(-1));
    // Default id 0 never selects the default chunk, even with 0 listed.
    EXPECT_FALSE(byGlobal.IsSelected(0));
    EXPECT_TRUE(SelectGlobalChunkIds(&lookup, {9}, 9).IsSelected(0));

    const SelectLocalChunkIds byLocal({0, 2, -1});
    EXPECT_TRUE(byLocal.IsSelected(0));
    EXPECT_TRUE(byLocal.IsSelected(2));
    // A negative id means no chunk, so it is not selected even when the list contains it.
    EXPECT_FALSE(byLocal.IsSelected(-1));
    EXPECT_FALSE(byLocal.IsSelected(1));
    const SurfaceElementConstFunctorFromIdSelector fromSelector(byLocal);
    EXPECT_TRUE(fromSelector(Element(2)));
    EXPECT_FALSE(fromSelector(Element(3)));

    // The third field is the global id of the default chunk. That is why the predicate for 7 and 9
    // accepts local 0 as well as local 3.
    const GlobalChunkIdLookup l{&lookup, nullptr, 9, 0};
    const IdPredicate some({7, 9}, &l, false);
    EXPECT_TRUE(some(Element(3)));
    EXPECT_TRUE(some(Element(0)));
    EXPECT_FALSE(some(Element(1)));
    EXPECT_FALSE(some(Element(-1)));
    // With the flag set the id list no longer matters: even an element without a chunk passes.
    const IdPredicate all({}, &l, true);
    EXPECT_TRUE(all(Element(-1)));
    const std::vector<qnvSurfaceElement> nail = {Element(3), Element(1), Element(0), Element(3)};
    // Counts matching elements, not different chunks: the two of local 3 and the one of local 0.
    EXPECT_EQ(3u, CountMatchingElements(nail.data(), nail.data() + nail.size(), some));
}

TEST(ChunkSplitOffIds, LookupEntriesMoveToTheTarget)
{
    std::vector<std::int32_t> source = {3, 4, 8};
    std::vector<std::int32_t> target = {1, -1, 2};
    const SelectLocalChunkIds chosen({1, 2});
    const GlobalIdTranslator global(&source, &target, chosen, -1, -1);
    LocalIdTranslator local(&source, &target);
    // The local ids must be acquired before the entries are moved. Local 3 never gets one, which
    // is why its entry 8 stays in the source.
    EXPECT_EQ(2, local.AcquireTargetLocalForSourceLocal(1));
    EXPECT_EQ(4, local.AcquireTargetLocalForSourceLocal(2));
    TranslateLookupEntries(source, target, local, global);
    EXPECT_EQ((std::vector<std::int32_t>{-1, -1, 8}), source);
    // Source local 1 went to slot 2 and local 2 to slot 4, so the target grows by one entry. Both
    // globals were free there and are kept; the vacated source slots turn to -1 and can be given
    // out again.
    EXPECT_EQ((std::vector<std::int32_t>{1, 3, 2, 4}), target);
}

TEST(ChunkSplitOffIds, EmptyMapRefusesTranslation)
{
    const std::vector<std::int32_t> source = {3};
    // An empty selection leaves the translator without any mapping. It then throws, even for an id
    // the source has, instead of returning the -1 that an unknown id gets from a filled map.
    const SelectLocalChunkIds none(std::vector<std::int32_t>{});
    const GlobalIdTranslator g(&source, &source, none, -1, -1);
    try
    {
        g.GetTargetGlobalForSourceGlobal(3);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Ardeval::qnvChunkSplitOff::internal::GlobalIdTranslator::GetTargetGlobalForSourceGlobal: "
                  "GetTargetGlobalForSourceGlobal requires AssignTranslationGlobals to have run",
                  misc::qnstring(e.GetMessage()).ToStdString());
        EXPECT_EQ(0, e.GetCode());
    }
}

TEST(ChunkSplitOffIds, VisibilityFilterDropsMarkedChunks)
{
    const std::vector<std::int32_t> globals = {1, 2, 3};
    const std::vector<std::int32_t> marks = {0, 1, -1};
    // The last two fields describe the default chunk: global id 4 and mark 1, so elements of local
    // 0 are hidden.
    const GlobalChunkIdLookup lookup{&globals, &marks, 4, 1};
    const ChunkVisibilityPointFilter filter(&lookup);
    struct Case
    {
        std::int32_t localId;
        bool kept;
    };
    // Mark 1 hides a chunk, 0 and -1 do not. Local 4 is past the table and -1 belongs to no chunk;
    // both stay visible.
    const Case cases[] = {{1, true}, {2, false}, {3, true}, {4, true}, {-1, true}, {0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.localId);
        qnvVertexData data;
        data.chunkId = c.localId;
        qnvNailPoint vertex;
        vertex.vertexData = &data;
        EXPECT_EQ(c.kept, filter.Accept(&vertex));
    }
    // A point without vertex data, a null point and a filter without a lookup are all accepted, so
    // missing information never hides anything.
    qnvNailPoint bare;
    EXPECT_TRUE(filter.Accept(&bare));
    EXPECT_TRUE(filter.Accept(nullptr));
    EXPECT_TRUE(ChunkVisibilityPointFilter(nullptr).Accept(&bare));
}
TEST(ChunkSplitOffIds, ChangedSpaceOfTheThreeDirections)
{
    qnvStockChangeRegion r;
    // X nails (y, z, x), Y nails (z, x, y), Z nails (x, y, z); one empty box.
    const float boxes[3][6] = {{1, 2, 3, 4, 5, 6}, {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f}, {0, 7, 4, 1, 8, 9}};
    const float noTurning[4] = {3e38f, 3e38f, -3e38f, -3e38f};
    // Each row holds three minima and three maxima in its own axis order. The first gives x 3 to
    // 6, y 1 to 4, z 2 to 5, the last x 0 to 1, y 7 to 8, z 4 to 9; their union is checked below.
    // The inverted row and the inverted turning box add nothing.
    r.AddDirectionBoxes(boxes, noTurning, 2);
    EXPECT_EQ(0.0f, r.minCorner[0]);
    EXPECT_EQ(1.0f, r.minCorner[1]);
    EXPECT_EQ(2.0f, r.minCorner[2]);
    EXPECT_EQ(6.0f, r.maxCorner[0]);
    EXPECT_EQ(8.0f, r.maxCorner[1]);
    EXPECT_EQ(9.0f, r.maxCorner[2]);
    EXPECT_EQ(3e38f, r.rotationalMin[0]) << "no turning change";
    const float turning[4] = {1, 2, 3, 4};
    // Axis 1 is accepted although the call above passed axis 2, because an empty turning box does
    // not fix the axis. Repeating the same axis is allowed; a different one throws.
    r.AddTurningChange(turning, 1);
    r.AddTurningChange(turning, 1);
    EXPECT_EQ(1, r.turningAxis);
    try
    {
        r.AddTurningChange(turning, 2);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Ardeval::qnvChangedSpaceBoxes::AddTurningChange: Changing Turning Axis leads to undefined "
                  "behaviour in changed volume tracking",
                  misc::qnstring(e.GetMessage()).ToStdString());
    }
}
} // namespace ChunkSplitOffIdsTest
