// The vertex-data visualiser over one small fixture (three moves of two
// tools, a chunk lookup of three entries, two targets), with every expected
// colour written out by hand from the default schemes; and the distance
// proxies that fill a vertex's deviation on demand.
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"
#include "rendering/VisualizerTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"
#include "triangulation/ROAMTestSupport.h"

#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace vertex_data_visualizer_test
{
using Ardeval::qnvColorData;
using Ardeval::qnvEngineDebug;
using Ardeval::qnvVertexData;
using Ardeval::qnvVertexDataVisualizer;
using settingstest::ScopedSetting;
using visualizertest::FrameAt;
using visualizertest::Point;
using visualizertest::Vertex;
using Q = MATH::Quaternion<float>;

// The fixture gives this alpha to the default colour, and colours from the schemes and targets are
// expected to carry it too: target 1 is entered with alpha 255 and comes out with 200.
constexpr std::uint8_t kAlpha = 200;

qnvColorData C(int r, int g, int b)
{
    return qnvColorData(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), kAlpha);
}

// The encoder writes deviation and target together into one word, passed by reference. The
// starting value -1 is also the word for a deviation not yet computed, so a word left unwritten
// would read as that.
std::int32_t Packed(float deviation, std::int32_t target)
{
    std::int32_t word = -1;
    Ardeval::EncodeGougeExcessValue(word, deviation, target);
    return word;
}

// The palette of the tool, operation and move-flag schemes.
const qnvColorData kP[8] = {C(247, 202, 98), C(98, 247, 127), C(98, 143, 247), C(247, 98, 218),
                            C(179, 247, 98), C(98, 247, 240), C(165, 98, 247), C(247, 98, 105)};

// Move 0: tool id 1, operation 3, colliding, straight (3, 4, 0).
// Move 1: tool id 2, operation 25, flags 0x200 | 0x10000, climbing at 45 degrees.
// Move 2: tool id 1, operation 1, flag 0x40000, 0.45 along x, axis turned by 90 degrees.
class VertexDataVisualizer : public ::testing::Test
{
protected:
    // The reference is bound to an object reached through parameters, which therefore has to be
    // constructed first.
    VertexDataVisualizer() : v(*parameters.GetVertexDataVisualizer())
    {
        visualizertest::AddTool(list, 1);
        visualizertest::AddTool(list, 2);
        // The square root of one half is both the cosine and the sine of 45 degrees, the half
        // angle of the 90 degree turn given to move 2.
        const float h = std::sqrt(0.5f);
        // The second argument is the tool's position in the list, not its id: 0 stands for tool id
        // 1 and 1 for tool id 2.
        visualizertest::AddMove(list, 0, 3, 0x2u, FrameAt(Point(0, 0, 0)), FrameAt(Point(3, 4, 0)));
        visualizertest::AddMove(list, 1, 25, 0x200u | 0x10000u, FrameAt(Point(0, 0, 0)), FrameAt(Point(0, 1, 1)));
        visualizertest::AddMove(list, 0, 1, 0x40000u, FrameAt(Point(0, 0, 0)),
                                FrameAt(Point(0.45f, 0, 0), Q(h, h, 0, 0)));
        v.SetDefaultColor(qnvColorData(227, 200, 127, kAlpha));
        v.SetSimulationList(&list);
        v.UpdateToolColorMap(list.tools);
        // The ids 1 to 3 read entries 0 to 2 of the chunk list, so id 1 gives 5 and id 3 gives 22.
        // Id 0 takes the last value of the lookup, the default 3.
        v.SetChunkLookup({&chunks, nullptr, 3});
        std::map<std::int32_t, qnvVertexDataVisualizer::TargetEntry> targets;
        // The first two numbers are the gouge and the excess threshold that mode 14 compares with.
        targets[1] = {-0.125f, 0.5f, qnvColorData(10, 20, 30, 255)};
        targets[5] = {-1.0f, 1.0f, qnvColorData(40, 50, 60, 255)};
        v.SetTargetMap(targets);
        // Mode 16 subtracts this offset before it looks up the colour, so a deviation of 1.5 is
        // looked up as 1.
        v.GetOffsetDeviationColorScheme().SetOffsetValue(0.5f);
    }

    // The result starts as a colour that no caller expects, so a read that leaves its output
    // untouched shows up as a mismatch. The mode stays set on the visualiser afterwards, and a
    // later direct read has to set its own.
    qnvColorData Colour(std::int32_t mode, const qnvVertexData& data)
    {
        v.SetColoringMode(mode);
        qnvColorData c(1, 2, 3, 4);
        v.GetVertexColor(data, c);
        return c;
    }

    // Members are initialised in the order of declaration, so this one must stay above the
    // reference v that is taken from it.
    Ardeval::qnvParameters parameters;
    qnvVertexDataVisualizer& v;
    Ardeval::qnvSimulationList list;
    // The lookup set in the constructor points at this vector, which is why it is a member and not
    // a local there.
    const std::vector<std::int32_t> chunks = {5, -1, 22};
};

// Comparing the packed words includes the alpha. The channels are printed as int because a stream
// would write a std::uint8_t as a character.
void Expect(const qnvColorData& expected, const qnvColorData& got)
{
    EXPECT_EQ(expected.ToWord(), got.ToWord()) << int(got.red) << ' ' << int(got.green) << ' ' << int(got.blue) << ' '
                                               << int(got.alpha);
}

TEST_F(VertexDataVisualizer, StepLookup)
{
    Ardeval::qnvColorScheme s;
    qnvColorData c(9, 9, 9, 9);
    // An empty scheme reports failure and leaves the caller's colour as it was, so a default set
    // beforehand survives.
    EXPECT_FALSE(qnvVertexDataVisualizer::LookupStep(s.GetEntries(), 1, c));
    Expect(qnvColorData(9, 9, 9, 9), c);
    s.GetEntries().emplace_back(5.0f, qnvColorData(1, 0, 0));
    // With a single entry every value gets its colour, on either side of the key.
    for (float value : {-100.0f, 5.0f, 100.0f})
    {
        qnvVertexDataVisualizer::LookupStep(s.GetEntries(), value, c);
        Expect(qnvColorData(1, 0, 0), c);
    }
    s.GetEntries().emplace_back(7.0f, qnvColorData(2, 0, 0));
    s.GetEntries().emplace_back(9.0f, qnvColorData(3, 0, 0));
    const struct
    {
        // A value takes the colour of the first key that is not below it: 5.5 goes to key 7, and 7
        // itself stays there. Values beyond the last key take the last entry, and so does NaN,
        // which compares false with every key.
        float value;
        int red;
    } cases[] = {{5, 1}, {4, 1}, {5.5f, 2}, {7, 2}, {8, 3}, {9, 3}, {10, 3}, {std::numeric_limits<float>::quiet_NaN(), 3}};
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.value);
        EXPECT_TRUE(qnvVertexDataVisualizer::LookupStep(s.GetEntries(), k.value, c));
        EXPECT_EQ(k.red, c.red);
    }
}

// Each row goes through the plain and the cached read, which must agree. The collision colour
// needs both the mark on the vertex and the flag 0x2 on its move, so the marked vertices of moves
// 1 and 2 keep their normal colour. Mode 11 leaves the override out, mode 12 applies it.
TEST_F(VertexDataVisualizer, EachColouringModesRule)
{
    const qnvColorData base = C(227, 200, 127);
    const qnvColorData collision = C(255, 51, 51);
    qnvColorData uncut, cut, coll;
    // The texture colours are derived from the default and the collision colour, so they are asked
    // for here; their exact values are checked in ToolMapTextureColoursAndToolIds.
    v.GetTextureColors(uncut, cut, coll);
    const struct Case
    {
        const char* name;
        // These are colouring modes, which are numbered differently from the draw modes that
        // select a scheme: tool colours are mode 1 here but scheme 2 in GetSchemeForDrawMode.
        std::int32_t mode;
        // The arguments of Vertex are the move index, the packed deviation, the chunk id and the
        // collision mark. Move -1 means uncut stock. A deviation word of -1 is not computed and
        // INT_MAX says there is none; both give the default colour.
        qnvVertexData data;
        // In mode 14 the tolerance band includes its lower end and excludes its upper: -0.125
        // counts as within, 0.5 already as excess. Mode 9999 returns the operation number as the
        // colour word, so uncut stock with -1 gives 0xFFFFFFFF.
        qnvColorData expected;
    } cases[] = {
        {"solid", -1, Vertex(1), base},
        {"solid, collided move and vertex", -1, Vertex(0, -1, -1, 1), collision},
        {"solid, collided vertex of a move without the flag", -1, Vertex(1, -1, -1, 1), base},
        {"tool of id 1", 1, Vertex(0), kP[1]},
        {"tool of id 2", 1, Vertex(1), kP[2]},
        {"tool, collided", 1, Vertex(0, -1, -1, 1), collision},
        {"tool, uncut", 1, Vertex(-1), base},
        {"tool, move beyond the list: looked up by index", 1, Vertex(10), kP[2]},
        {"deviation 0.5", 2, Vertex(0, Packed(0.5f, 1)), C(0, 128, 0)},
        {"deviation -3", 2, Vertex(0, Packed(-3, 1)), C(255, 128, 0)},
        {"deviation on a key", 2, Vertex(0, Packed(-1, 1)), C(255, 255, 0)},
        {"deviation above the last key", 2, Vertex(0, Packed(100, 1)), C(0, 0, 128)},
        {"deviation below the first key", 2, Vertex(0, Packed(-20, 1)), C(128, 0, 0)},
        {"deviation not computed", 2, Vertex(0, -1), base},
        {"no deviation", 2, Vertex(0, INT_MAX), base},
        {"path length 5", 3, Vertex(0), C(0, 26, 255)},
        {"path length 0.45", 3, Vertex(2), C(255, 255, 26)},
        {"path, uncut", 3, Vertex(-1), base},
        {"orientation: none", 4, Vertex(0), C(0, 128, 255)},
        {"orientation: 90 degrees over 0.45", 4, Vertex(2), C(255, 0, 0)},
        {"climb of 45 degrees", 7, Vertex(1), C(0, 26, 153)},
        {"level move with a turned axis", 7, Vertex(2), C(153, 153, 153)},
        {"operation 3", 9, Vertex(0), kP[2]},
        {"operation 25", 9, Vertex(1), kP[3]},
        {"operation 1, collided vertex without the flag", 9, Vertex(2, -1, -1, 1), kP[0]},
        {"operation, collided", 9, Vertex(0, -1, -1, 1), collision},
        {"chunk 1 -> 5", 10, Vertex(0, -1, 1), C(128, 255, 0)},
        {"chunk 2 -> -1", 10, Vertex(0, -1, 2), base},
        {"chunk 0 -> the default id 3", 10, Vertex(0, -1, 0), C(0, 128, 26)},
        {"chunk 3 -> 22 = n + 2", 10, Vertex(0, -1, 3), C(0, 255, 128)},
        {"no chunk", 10, Vertex(0, -1, -1), base},
        {"texture, cut", 11, Vertex(1), cut},
        {"texture, uncut", 11, Vertex(-1), uncut},
        {"texture, collided: no override", 11, Vertex(0, -1, -1, 1), cut},
        {"texture with collisions", 12, Vertex(0, -1, -1, 1), collision},
        {"target 1", 13, Vertex(0, Packed(3, 1)), C(10, 20, 30)},
        {"absent target", 13, Vertex(0, Packed(3, 7)), base},
        {"target, no deviation", 13, Vertex(0, INT_MAX), base},
        {"tolerance: at the gouge threshold is within", 14, Vertex(0, Packed(-0.125f, 1)), C(51, 51, 51)},
        {"tolerance: at the excess threshold is excess", 14, Vertex(0, Packed(0.5f, 1)), C(0, 0, 128)},
        {"tolerance: gouge", 14, Vertex(0, Packed(-3, 1)), C(128, 0, 0)},
        {"tolerance: absent target", 14, Vertex(0, Packed(-3, 2)), base},
        {"cut marker", 15, Vertex(1), C(0, 255, 0)},
        {"cut marker, uncut", 15, Vertex(-1), base},
        {"cut marker, collided", 15, Vertex(0, -1, -1, 1), collision},
        {"offset deviation 1.5 - 0.5", 16, Vertex(0, Packed(1.5f, 1)), C(0, 128, 0)},
        {"offset deviation not computed", 16, Vertex(0, -1), base},
        {"move flags 0x200", 17, Vertex(1), kP[4]},
        {"move flags 0x40000", 17, Vertex(2), C(230, 247, 247)},
        {"move flags 0x2 only", 17, Vertex(0), kP[0]},
        {"unknown mode", 0, Vertex(1), base},
        {"raw operation", 9999, Vertex(1), qnvColorData::FromWord(25)},
        {"raw operation, uncut", 9999, Vertex(-1), qnvColorData::FromWord(0xFFFFFFFFu)},
    };
    // No move is paged out in this test, so an empty region is enough for the cached read.
    Ardeval::qnvMoveListView context(list, Ardeval::qnvLocalMoveList::Region());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Expect(c.expected, Colour(c.mode, c.data));
        qnvColorData cached;
        v.GetVertexColorCached(c.data, context, cached);
        Expect(c.expected, cached);
    }
    // The override is switched off last because the setting would change the collision rows above.
    v.SetShowCollisions(false);
    Expect(base, Colour(-1, Vertex(0, -1, -1, 1)));
}

// Every move sweeps the whole 32-nail field.
struct WholeFieldBoxes : Ardeval::MoveCache::SweptBoxSource
{
    // The box ignores the move it is asked about and stays inside the field, which spans 0 to 31
    // on each axis, so a region over the field meets every move.
    Ardeval::MoveCache::Box GetSweptBox(const Ardeval::qnvMoveList&, std::int32_t) override
    {
        Ardeval::MoveCache::Box box;
        box.min = Point(0.5f, 0.5f, 0.5f);
        box.max = Point(30.5f, 30.5f, 30.5f);
        return box;
    }
};

// The cache is attached and caching switched on before the moves are handed to it. The test then
// reads a vertex of move 0 first without and then with a context that brings the move back.
TEST_F(VertexDataVisualizer, APagedOutMoveIsColouredOnlyThroughTheCachedRead)
{
    // The folder is declared before the setting that names it and is therefore destroyed after it.
    settingstest::TempFolder folder;
    const ScopedSetting<bool> caching(&qnvEngineDebug::m_MoveCache, true);
    const ScopedSetting<int> pageSize(&qnvEngineDebug::m_MoveCachePageSize, 1);
    const ScopedSetting<misc::qnstring> place(&qnvEngineDebug::m_MoveCacheTempFolder, misc::qnstring(folder.WPath()));
    // A 32-nail field per axis at spacing 1, cells of 8 nails.
    const ArdevalUtil::qnFieldCoordinateScaling axis(32, 1.0f, 31.0f, 0.0f);
    // Cells of 8 nails divide the 32 nails into 4 cells along each axis.
    const auto cache = std::make_shared<Ardeval::MoveCache>(
        Ardeval::qnvFieldSubVolumes<int>(axis, axis, axis, 8, 8, 8).axes, 1e-4f);
    list.moveList.SetMoveCache(cache);
    list.moveList.SetCachingMode(true);
    WholeFieldBoxes boxes;
    cache->CacheMoves(list.moveList, 2, boxes, true);
    // A paged-out move leaves a null entry at its index. The check stops the test here because the
    // reads below prove nothing while the move is still in memory.
    ASSERT_EQ(nullptr, list.moveList.GetMoves()[0]) << "move 0 paged out";

    // Mode 1 colours by the tool of the move: move 0 has tool id 1.
    v.SetColoringMode(1);
    qnvColorData plain(1, 2, 3, 4);
    try
    {
        v.GetVertexColor(Vertex(0), plain);
        // ADD_FAILURE records the failure and carries on, whereas FAIL would leave the function
        // and skip the clean-up at its end.
        ADD_FAILURE() << "the uncached read found the move";
    }
    catch (const misc::qnException& e)
    {
        // The message is compared in full so that an exception from some other place does not pass
        // for the released move.
        EXPECT_EQ(L"Ardeval::qnvMoveList::GetMoveUnsafe: The move was released by move caching.",
                  std::wstring(e.GetMessage()));
    }
    // The rules that never read the move colour the paged-out move's vertex
    // through the uncached read as well; the collision override reads it
    // only for a collided vertex.
    const qnvColorData base = C(227, 200, 127);
    const struct
    {
        const char* name;
        std::int32_t mode;
        qnvVertexData data;
        // True means that the uncached read has to throw. The expected colour of such a row is
        // never compared, since the exception leaves Colour first.
        bool readsMove;
        qnvColorData expected;
    } cases[] = {
        {"solid", -1, Vertex(0), false, base},
        {"solid, collided vertex", -1, Vertex(0, -1, -1, 1), true, base},
        {"deviation", 2, Vertex(0, Packed(0.5f, 1)), false, C(0, 128, 0)},
        {"offset deviation", 16, Vertex(0, Packed(0.5f, 1)), false, C(0, 128, 0)},
        {"chunk 1 -> 5", 10, Vertex(0, -1, 1), false, C(128, 255, 0)},
        {"target colour", 13, Vertex(0, Packed(0.5f, 1)), false, qnvColorData(10, 20, 30, kAlpha)},
        {"operation", 9, Vertex(0), true, base},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            Expect(c.expected, Colour(c.mode, c.data));
            // Reached only when nothing was thrown, which is right just for the rules that do not
            // need the move.
            EXPECT_FALSE(c.readsMove) << "the uncached read found the move";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_TRUE(c.readsMove) << std::wstring(e.GetMessage());
        }
    }
    // The loop above left the visualiser in mode 9, so the tool mode has to be set again.
    v.SetColoringMode(1);
    Ardeval::MoveCache::Box region;
    region.min = Point(0, 0, 0);
    region.max = Point(31, 31, 31);
    // The view is built for a region that covers the field, and through it the cached read finds
    // move 0 and colours it by tool id 1.
    Ardeval::qnvMoveListView context(list, region);
    qnvColorData cached;
    v.GetVertexColorCached(Vertex(0), context, cached);
    Expect(kP[1], cached);
    // The region is released while the cache is still attached. The list belongs to the fixture
    // and outlives this function, so it must not keep a cache whose folder is about to go.
    context.GetLocal().ReleaseRegion();
    list.moveList.SetMoveCache(nullptr);
}

TEST_F(VertexDataVisualizer, HighlightUntouchedRuleAndDebugLines)
{
    {
        // The highlight goes by move index and comes before the rule of the colouring mode:
        // vertices of move 1 turn (128, 128, 0) in mode 2 and in mode -1 alike.
        const ScopedSetting<int> draw(&qnvEngineDebug::m_DrawMove, 1);
        Expect(C(128, 128, 0), Colour(2, Vertex(1, Packed(0.5f, 1))));
        Expect(C(128, 128, 0), Colour(-1, Vertex(1)));
        Expect(C(227, 200, 127), Colour(-1, Vertex(-1)));
    }
    {
        // Uncut vertices carry move -1, so this value highlights them; -2 matches no vertex used
        // here and switches the highlight off.
        const ScopedSetting<int> draw(&qnvEngineDebug::m_DrawMove, -1);
        Expect(C(128, 128, 0), Colour(1, Vertex(-1)));
        Expect(kP[1], Colour(1, Vertex(0)));
    }
    {
        const ScopedSetting<int> draw(&qnvEngineDebug::m_DrawMove, -2);
        Expect(C(227, 200, 127), Colour(1, Vertex(-1)));
    }
    // Untouched stock below the offset (0) shows mirrored: -3 reads as 3.
    Expect(C(255, 128, 0), Colour(2, Vertex(-1, Packed(-3, 1))));
    {
        // Mirroring takes three conditions: this setting, an uncut vertex and a deviation below
        // the scheme's offset. The checks before and after leave out one of them at a time.
        const ScopedSetting<bool> mirror(&qnvEngineDebug::m_GEUntouchedAreasAllwaysExcess, true);
        Expect(C(0, 128, 255), Colour(2, Vertex(-1, Packed(-3, 1))));
        {
            SCOPED_TRACE("a cut vertex is not mirrored");
            Expect(C(255, 128, 0), Colour(2, Vertex(0, Packed(-3, 1))));
        }
        {
            SCOPED_TRACE("above the offset: unchanged");
            // Mode 16 has the offset 0.5, so 1.5 lies above it and is looked up as 1.5 - 0.5 = 1
            // without mirroring.
            Expect(C(0, 128, 0), Colour(16, Vertex(-1, Packed(1.5f, 1))));
        }
    }
    const ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    // The colours are of no interest here; the two calls only provoke the messages, one through an
    // unknown mode and one through a deviation that is not computed.
    Colour(0, Vertex(1));
    Colour(2, Vertex(1, -1));
    const std::string text = capture.Text();
    EXPECT_NE(std::string::npos, text.find("WARNING: Unknown color-scheme! Using default-color!")) << text;
    EXPECT_NE(std::string::npos, text.find("!vData.IsSetAdditionalValue()")) << text;
}

TEST_F(VertexDataVisualizer, ToolMapTextureColoursAndToolIds)
{
    Ardeval::qnvSimulationList twice;
    visualizertest::AddTool(twice, 3);
    visualizertest::AddTool(twice, 99);
    visualizertest::AddTool(twice, 3);
    // The two keys tell truncation from rounding: 2.5 would round to 3 but truncates to 2, while
    // 3.7 truncates to 3. Tool id 3 therefore lands on entry 5, not on entry 3.
    v.GetSchemeForDrawMode(2).GetEntries()[3].first = 2.5f;
    v.GetSchemeForDrawMode(2).GetEntries()[5].first = 3.7f;
    // The map is worked out from the keys during this call, so the changes to the scheme have to
    // come first. The id that was added twice gives one entry.
    v.UpdateToolColorMap(twice.tools);
    EXPECT_EQ((std::map<std::int32_t, std::int32_t>{{3, 5}, {99, 0}}), v.GetToolColorMap())
        << "the first key truncating to the id; 0 without one";

    EXPECT_EQ(2, v.GetToolIdOfMove(1));
    EXPECT_EQ(1, v.GetToolIdOfMove(2));
    // An index outside the list gives -1 instead of an exception, and so does a visualiser without
    // a list.
    EXPECT_EQ(-1, v.GetToolIdOfMove(3));
    EXPECT_EQ(-1, v.GetToolIdOfMove(-1));
    v.SetSimulationList(nullptr);
    EXPECT_EQ(-1, v.GetToolIdOfMove(0));

    const struct
    {
        // The uncut colour starts from the default and the cut colour from the uncut one, raised
        // by 1 per channel until no two match. In the first row the default equals the collision
        // colour, so uncut wraps from 255 to 0 and becomes (0, 52, 52), and cut becomes (1, 53,
        // 53). In the second, cut skips 10, the collision colour, and takes 11. Both keep the
        // default's alpha 9.
        qnvColorData def;
        qnvColorData collision;
        qnvColorData uncut;
        qnvColorData cut;
    } cases[] = {
        {qnvColorData(255, 51, 51, 9), qnvColorData(255, 51, 51), qnvColorData(0, 52, 52, 9), qnvColorData(1, 53, 53, 9)},
        {qnvColorData(9, 9, 9, 9), qnvColorData(10, 10, 10), qnvColorData(9, 9, 9, 9), qnvColorData(11, 11, 11, 9)},
        {qnvColorData(20, 30, 40, 9), qnvColorData(255, 51, 51), qnvColorData(20, 30, 40, 9), qnvColorData(21, 31, 41, 9)},
    };
    for (const auto& c : cases)
    {
        v.SetCollisionColor(c.collision);
        v.SetDefaultColor(c.def);
        qnvColorData uncut, cut, collision;
        v.GetTextureColors(uncut, cut, collision);
        Expect(c.uncut, uncut);
        Expect(c.cut, cut);
        Expect(c.collision, collision);
        // The three must differ in red, green and blue alone, since alpha does not count in this
        // comparison.
        EXPECT_FALSE(uncut.SameRgb(cut) || uncut.SameRgb(collision) || cut.SameRgb(collision));
    }
}

TEST_F(VertexDataVisualizer, FiveAxisMovesWithoutANumericFault)
{
    // Opposite axes leave the climb undefined: the default colour, no throw.
    Ardeval::qnvSimulationList five;
    visualizertest::AddTool(five, 1);
    // This quaternion turns by 180 degrees about x, so the tool axis at the end points opposite to
    // the one at the start.
    visualizertest::AddMove(five, 0, 1, 0, FrameAt(Point(0, 0, 0)), FrameAt(Point(1, 0, 0), Q(0, 1, 0, 0)));
    // A constant tilted axis whose rotation is a little longer than unit:
    // the dot product of the axes exceeds 1.
    const Q tilted(1.001f * std::cos(0.35f), 1.001f * std::sin(0.35f), 0, 0);
    // The arc cosine of a value above 1 is NaN, and StepLookup shows NaN ending at the last entry.
    // The colour expected below is the one for no change, which needs the product limited to 1.
    visualizertest::AddMove(five, 0, 1, 0, FrameAt(Point(0, 0, 0), tilted), FrameAt(Point(1, 0, 0), tilted));
    v.SetSimulationList(&five);
    Expect(C(227, 200, 127), Colour(7, Vertex(0)));
    {
        SCOPED_TRACE("no orientation change");
        Expect(C(0, 128, 255), Colour(4, Vertex(1)));
    }
}

// Answers 0.5 at target 1 for every point.
class HalfProxy : public Ardeval::qnvGEDistanceProxy
{
public:
    // The target is returned through the last argument, and the call counter shows which modes ask
    // at all.
    float GetDeviation(const Point&, const Point&, std::int32_t, std::int32_t& targetId) override
    {
        ++calls;
        targetId = 1;
        return 0.5f;
    }
    int calls = 0;
};

// Modes 2, 13, 14 and 16 need a deviation, so ComputeVertexColor asks the active proxy and stores
// the packed answer in the vertex before it looks up the colour.
TEST_F(VertexDataVisualizer, ComputeVertexColorFillsTheDeviationThroughTheProxy)
{
    const float p[3] = {0, 0, 0}, n[3] = {0, 0, 1};
    qnvVertexData d = Vertex(0, -1);
    v.SetColoringMode(2);
    qnvColorData c;
    v.ComputeVertexColor(p, n, d, c);
    EXPECT_EQ(-1, d.deviation) << "the not-implemented proxy leaves it uncomputed";
    Expect(C(227, 200, 127), c);

    // The raw pointer is kept only to read the counter; the object belongs to the qnAutoPointer
    // handed over next and must not be deleted here.
    HalfProxy* half = new HalfProxy();
    v.SetActiveDistanceProxy(misc::qnAutoPointer<Ardeval::qnvGEDistanceProxy>(half));
    for (std::int32_t mode : {2, 13, 14, 16})
    {
        SCOPED_TRACE(mode);
        // The word is put back to not computed in each round, so that the value checked comes from
        // this mode's own call.
        d = Vertex(0, -1);
        v.SetColoringMode(mode);
        v.ComputeVertexColor(p, n, d, c);
        EXPECT_EQ(Packed(0.5f, 1), d.deviation);
    }
    {
        SCOPED_TRACE("mode 16: 0.5 - 0.5 looked up");
        // The colour is left from the last round of the loop, mode 16, where the offset takes 0.5
        // down to 0.
        Expect(C(0, 128, 0), c);
    }
    d = Vertex(0, -1);
    v.SetColoringMode(1);
    v.ComputeVertexColor(p, n, d, c);
    EXPECT_EQ(-1, d.deviation) << "other modes ask nothing";
    // One call for each of the four modes in the loop, and none for mode 1.
    EXPECT_EQ(4, half->calls);
    // The copy shares the proxy; the reset brings the default back.
    const qnvVertexDataVisualizer copy(v);
    EXPECT_EQ(half, copy.GetActiveDistanceProxy().Get());
    EXPECT_EQ(v.GetSchemeForDrawMode(3).GetEntries().size(), copy.GetSchemeForDrawMode(3).GetEntries().size());
    v.ResetDistanceProxy();
    d = Vertex(0, -1);
    v.SetColoringMode(2);
    v.ComputeVertexColor(p, n, d, c);
    EXPECT_EQ(-1, d.deviation);
}

// The results compared this way are NaN as floats, and NaN is unequal even to itself, so the test
// looks at the bits. Copying them with memcpy avoids reading a float through a pointer of another
// type.
std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// A field comparer answering one value.
class FixedFieldComparer : public Ardeval::qnvFieldWorkPieceComparerDistTool
{
public:
    explicit FixedFieldComparer(float answer) : m_answer(answer) {}
    // The two point arguments are left as they came; only the target and the return value carry
    // the answer.
    float GetPointDeviation(Ardeval::qnvWorkpiece&, const Point&, Point&, Point&, std::int32_t& targetId) override
    {
        targetId = 4;
        return m_answer;
    }

private:
    float m_answer;
};

TEST(DistanceProxy, CreatedForTheStockAndComparer)
{
    Ardeval::qnvSimulationList list;
    const auto field = roamtest::BoxStock(4, 4, 1.0f, 2.0f);
    const Point p(1, 1, 2), n(0, 0, 1);
    std::int32_t target = 77;
    auto none = Ardeval::qnvGEDistanceProxyCreator::CreateFromComparer(*field, list, nullptr);
    // Without a comparer the proxy returns the bits of -1, the same word that marks a deviation as
    // not computed, and leaves the target at 77.
    EXPECT_EQ(0xFFFFFFFFu, Bits(none->GetDeviation(p, n, 0, target)));
    EXPECT_EQ(77, target);

    // A vertex at the stock's base height has no material to measure.
    Ardeval::qnvFieldWorkPieceComparerDistTool real;
    auto sentinel = Ardeval::qnvGEDistanceProxyCreator::CreateFromComparer(*field, list, &real);
    const Point base(1, 1, field->GetFieldOrigin().z);
    // These are the bits of INT_MAX, the word for no deviation, as opposed to one that is still to
    // be computed.
    EXPECT_EQ(0x7FFFFFFFu, Bits(sentinel->GetDeviation(base, n, 0, target)));

    FixedFieldComparer fixed(1.25f);
    auto proxy = Ardeval::qnvGEDistanceProxyCreator::CreateFromComparer(*field, list, &fixed);
    EXPECT_EQ(1.25f, proxy->GetDeviation(p, n, 0, target));
    // The target number comes from the comparer and passes through the proxy unchanged.
    EXPECT_EQ(4, target);

    const auto ext = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(2, 2, 2), 0.5f);
    try
    {
        // This stock is of another workpiece type, so the cast inside the factory fails. The
        // std::bad_cast reaches the caller as a misc::qnException with its text appended.
        Ardeval::qnvGEDistanceProxyCreator::CreateFromComparer(*ext, list, &fixed);
        FAIL() << "nothing thrown";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Could not create qnvGEDistanceProxy: std::bad_cast", misc::WideToAnsi(e.GetMessage()));
    }
}
} // namespace vertex_data_visualizer_test

namespace vertex_data_visualizer_test
{
// What an archive walks, slot by slot: a double that records the values it
// is handed in the order of the scheme's and the visualiser's interfaces.
struct CountingArchive
{
    std::vector<float> floats;
    std::vector<int> ints;
    int bools = 0;
    int colours = 0;
    std::size_t entries = 0;

    // Each scheme adds exactly three floats, in the order low, high and offset, so the values of
    // scheme k start at 3 * k.
    void Scheme(Ardeval::qnvColorSchemeSerializationInterface& s)
    {
        entries += s.GetEntries().size();
        bools += s.GetPersistentFlagRef() ? 1 : 0;
        floats.push_back(s.GetLowValueRef());
        floats.push_back(s.GetHighValueRef());
        floats.push_back(s.GetOffsetValueRef());
    }
};

// What is written through the references must show in the ordinary getters, which proves that the
// interface reaches the members themselves and not copies.
TEST_F(VertexDataVisualizer, SerialisationInterfacesReachThePersistentMembers)
{
    Ardeval::qnvVertexDataVisualizerSerializationInterface& io = v;
    io.GetDrawModeRef() = 9;
    EXPECT_EQ(9, v.GetColoringMode());
    io.GetEdgesThresholdRef() = 0.25f;
    io.GetMeshQualityRef() = 3;
    io.GetRenderSwitchRef() = true;
    io.GetShowColorEdgesRef() = false;
    io.GetSharpEdgeColor() = qnvColorData(1, 2, 3, 4);
    EXPECT_EQ(0.25f, v.GetEdgesThreshold());
    EXPECT_EQ(3, v.GetMeshQuality());
    EXPECT_TRUE(v.GetRenderSwitch());
    EXPECT_FALSE(v.GetShowColorEdges());
    Expect(qnvColorData(1, 2, 3, 4), v.GetSharpEdgeColor());

    CountingArchive archive;
    qnDravikArdevalColorScheme* schemes[] = {io.GetToolColorScheme(),       io.GetOperationColorScheme(),
                                              io.GetDeviationColorScheme(),  io.GetToolPathColorScheme(),
                                              io.GetHeightChangeColorScheme(), io.GetOrientationChangeColorScheme(),
                                              io.GetChunksColorScheme()};
    // The numbers are draw modes in the order of the schemes above, tool first, so the two arrays
    // must be changed together.
    const int modes[] = {2, 3, 1, 4, 5, 6, 7};
    for (int k = 0; k < 7; ++k)
    {
        SCOPED_TRACE(modes[k]);
        auto* scheme = dynamic_cast<Ardeval::qnvColorScheme*>(schemes[k]);
        // A failed dynamic_cast gives null, which cannot equal the address of a scheme, so the
        // test stops before the pointer is dereferenced.
        ASSERT_EQ(&v.GetSchemeForDrawMode(modes[k]), scheme);
        archive.Scheme(*scheme);
    }
    EXPECT_EQ(48u + 37 + 9 + 12 + 12 + 12 + 20, archive.entries);
    // All seven schemes have their persistent flag set, since the archive counts only flags that
    // are true.
    EXPECT_EQ(7, archive.bools);
    // Seven schemes with three floats each make 21; the assertion guards the indexing below.
    ASSERT_EQ(21u, archive.floats.size());
    // The first three floats belong to the tool scheme, which is walked first: its low value, high
    // value and offset.
    EXPECT_FLOAT_EQ(-0.1f, archive.floats[0]);
    EXPECT_FLOAT_EQ(0.1f, archive.floats[1]);
    EXPECT_EQ(0.0f, archive.floats[2]);
}
} // namespace vertex_data_visualizer_test
