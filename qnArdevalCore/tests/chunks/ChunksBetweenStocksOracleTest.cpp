// Chunks between stocks on seeded random cut stocks of at least three
// pieces, against the plain interval flood fill of the nails: the split-off
// of one piece and the merge back, interval by interval, and the movability
// against a brute force along the nails.
#include "IntervalComponentsOracle.h"
#include "RandomPiecesSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace ChunksBetweenStocksOracleTest
{
using namespace Ardeval;
using chunkoracle::IntervalComponents;

constexpr unsigned kSeeds = 4;

// The component and the entry height of its first interval, to read its id
// again when other intervals of the nail have gone.
struct Piece
{
    // Component number as the oracle gave it. It stays valid only for the nails the oracle was
    // built on, which is why the place and entry height are kept beside it.
    std::size_t component;
    int d, i, j;
    float entry;
};

// Walks the three nail directions and notes the first interval met of each component, so a
// component spanning many nails yields one Piece. The result is ordered by component number,
// because the map is.
std::vector<Piece> Pieces(const qnvExtFieldWorkpiece& stock, const IntervalComponents& oracle)
{
    std::map<std::size_t, Piece> first;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
                for (std::size_t k = 0; k < s.GetNail(i, j)->size() / 2; ++k)
                {
                    const std::size_t c = oracle.OfInterval(d, i, j, k);
                    // emplace does nothing when the component is already in the map, so the first
                    // interval wins. Heights come in pairs: interval k enters at element 2k, so
                    // interval 1 starts at element 2.
                    first.emplace(c, Piece{c, d, i, j, (*s.GetNail(i, j))[2 * k].height});
                }
    }
    std::vector<Piece> pieces;
    for (const auto& p : first)
        pieces.push_back(p.second);
    return pieces;
}

// Finds the piece's interval by its entry height instead of its index, since the index shifts when
// a split takes another interval off the same nail. The exact float comparison works only while
// the piece's own entry is unchanged to the last bit.
std::int32_t IdOf(qnvExtFieldWorkpiece& stock, const Piece& p)
{
    // Elements carry local chunk ids, so the lookup is fetched anew on every call and turns the
    // element's number into the global id the engine reports.
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    const qnvSurfaceElementList& nail = *stock.GetSurface(p.d).GetNail(p.i, p.j);
    // k + 1 < size() also covers an empty nail, where size() - 1 would wrap around as an unsigned
    // value.
    for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
        if (nail[k].height == p.entry)
            return TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                 nail[k].vertexData.chunkId);
    // A miss is recorded as a non-fatal failure, so the caller goes on and compares with -1.
    ADD_FAILURE() << "the interval is gone";
    return -1;
}

TEST(ChunksBetweenStocksOracle, SplitOffOnePieceAndMergeItBack)
{
    for (unsigned seed = 1; seed <= kSeeds; ++seed)
    {
        SCOPED_TRACE(seed);
        auto scene = randompieces::RandomPieces(seed);
        qnvEngine& source = *scene->engine;
        std::vector<std::int32_t> ids;
        source.GetChunks(ids);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        // Built once, before the split. The component numbers used further down all refer to this
        // state of the nails.
        const IntervalComponents oracle(stock);
        const std::vector<Piece> pieces = Pieces(stock, oracle);
        ASSERT_GE(pieces.size(), 3u);
        // One chunk per piece, each its own id.
        std::map<std::size_t, std::int32_t> idOf = chunkoracle::ComponentIds(stock, oracle);
        std::set<std::int32_t> distinct;
        for (const auto& c : idOf)
            distinct.insert(c.second);
        // Two pieces sharing an id would shrink the set: ids 4, 4, 5 for three pieces leave two
        // entries.
        ASSERT_EQ(pieces.size(), distinct.size());
        // The set is sorted and free of duplicates, so this also requires GetChunks to deliver
        // ascending ids without repeats.
        ASSERT_EQ(std::vector<std::int32_t>(distinct.begin(), distinct.end()), ids);

        // Seeding the generator with the scene's seed picks the same piece on every run. The size
        // check above keeps the modulo from dividing by zero.
        const Piece& chosen = pieces[std::mt19937(seed)() % pieces.size()];
        const std::int32_t id = idOf[chosen.component];
        // All three snapshots must be taken before the split, which alters the source's nails. The
        // flag selects the chosen component's intervals (true) or those of all the others (false).
        const chunkoracle::NailHeights original = chunkoracle::Heights(stock);
        const chunkoracle::NailHeights moved = chunkoracle::ComponentHeights(stock, oracle, chosen.component, true);
        const chunkoracle::NailHeights kept = chunkoracle::ComponentHeights(stock, oracle, chosen.component, false);

        qnvEngine target;
        source.SplitOffChunksWithIds(target, {id});
        ASSERT_TRUE(target.HasStock());
        // The reference cast throws std::bad_cast if the target's stock is of another type, which
        // fails the test.
        auto& split = dynamic_cast<qnvExtFieldWorkpiece&>(*target.GetWorkpiece());
        EXPECT_TRUE(kept == chunkoracle::Heights(stock)) << "the source keeps the other pieces' intervals";
        EXPECT_TRUE(moved == chunkoracle::Heights(split)) << "the target holds exactly the piece";
        std::vector<std::int32_t> rest, expected;
        // copy_if preserves order, so ids 1, 2, 3 without 2 give 1, 3, and the vectors can be
        // compared directly.
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(expected), [&](std::int32_t x) { return x != id; });
        source.GetChunks(rest);
        EXPECT_EQ(expected, rest);
        std::vector<std::int32_t> splitIds;
        target.GetChunks(splitIds);
        EXPECT_EQ(std::vector<std::int32_t>{id}, splitIds);
        for (const Piece& p : pieces)
        {
            // The chosen piece is skipped because its interval has left the source, and IdOf would
            // report that as a failure.
            if (p.component != chosen.component)
            {
                EXPECT_EQ(idOf[p.component], IdOf(stock, p)) << "the pieces left keep their ids";
            }
        }

        source.MergeChunksAfterSplit(target);
        EXPECT_TRUE(original == chunkoracle::Heights(stock)) << "every nail as before, element by element";
        std::vector<std::int32_t> after;
        source.GetChunks(after);
        EXPECT_EQ(ids, after);
        // Here the chosen piece is included again: it has to come back with its former id, not a
        // fresh one.
        for (const Piece& p : pieces)
            EXPECT_EQ(idOf[p.component], IdOf(stock, p)) << "every piece under its old id";
    }
}

TEST(ChunksBetweenStocksOracle, MovabilityAgainstTheGapsAlongTheNails)
{
    // Totals over all seeds, checked at the end so that neither the blocked nor the free branch
    // can pass merely by never being reached.
    std::size_t blocked = 0, free = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed)
    {
        SCOPED_TRACE(seed);
        auto scene = randompieces::RandomPieces(seed);
        qnvEngine& engine = *scene->engine;
        std::vector<std::int32_t> ids;
        engine.GetChunks(ids);
        std::vector<ArdevalUtil::qnChunkMovability> all;
        engine.GetExperimentalMethods()->GetChunkMovabilityAlongAllMainAxes(all);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        const IntervalComponents oracle(stock);
        std::map<std::size_t, std::int32_t> idOf = chunkoracle::ComponentIds(stock, oracle);
        ASSERT_GE(idOf.size(), 3u);
        ASSERT_EQ(idOf.size(), all.size());
        chunkoracle::Clearances expected = chunkoracle::ExpectedClearances(stock, oracle);
        // Strictly ascending also rules out duplicates, so the search below can match only one
        // record per id.
        for (std::size_t k = 1; k < all.size(); ++k)
            EXPECT_LT(all[k - 1].chunkId, all[k].chunkId) << "ascending ids";
        for (const auto& c : idOf)
        {
            SCOPED_TRACE(c.second);
            const auto record =
                std::find_if(all.begin(), all.end(), [&](const auto& r) { return r.chunkId == c.second; });
            // Ends the test before the record is dereferenced when a chunk has none.
            ASSERT_NE(all.end(), record);
            for (int slot = 0; slot < 6; ++slot)
            {
                SCOPED_TRACE(slot);
                // The slot number is both the key in the oracle's result and the index into the
                // record's entries. A slot the oracle lacks means it found no other piece in that
                // direction.
                const auto e = expected[c.first].find(slot);
                if (e == expected[c.first].end())
                {
                    ++free;
                    // A free direction is reported as blocking chunk -1 together with the distance
                    // 3e38f, compared exactly.
                    EXPECT_EQ(-1, record->entries[slot].blockingChunk);
                    EXPECT_EQ(3e38f, record->entries[slot].distance);
                    continue;
                }
                ++blocked;
                // The oracle's pair holds the distance and the blocking component. The distance is
                // compared within a few units in the last place, and the component goes through
                // idOf because the record names chunk ids.
                EXPECT_FLOAT_EQ(e->second.first, record->entries[slot].distance);
                EXPECT_EQ(idOf[e->second.second], record->entries[slot].blockingChunk);
            }
        }
    }
    EXPECT_GT(blocked, 0u);
    EXPECT_GT(free, 0u);
}
} // namespace ChunksBetweenStocksOracleTest
