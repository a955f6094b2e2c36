// The run's check that every half-edge sits in the slot its section
// direction names, against a slot search per half-edge kept here.
#include "triangulation/nailneighbour/ErrorTextSupport.h"

#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace section_direction_check_test
{
using namespace Ardeval::NailNeighbourTriangulator;
using Triangulator::TriangulatorData;
using nailneighbourerrortest::ErrorOf;

// The whole text as ErrorOf returns it, including the leading "0 ", so that it can be compared
// directly with the verdict of the slot search.
const char* const kNotAligned = "0 HalfEdges in Graph are not alligned to sectionDirection in regard to their slot";

// The first slot of each valid half-edge at its start, compared with its
// direction; the first mismatch fails.
std::string OracleVerdict(const TriangulatorData& data)
{
    const HalfEdgeGra& g = data.heGraph;
    // Walks all ids ever given out; those of removed pairs stay in the range and are skipped as
    // invalid.
    for (HalfEdgeId h = 0; h < g.GetNumberOfHalfEdgeIds(); ++h)
    {
        if (!g.IsValidHalfEdge(h))
            continue;
        const VertexId start = g.GetHalfEdgeStart(h);
        // Stays at -1 if the start vertex does not list the half-edge at all, which is a different
        // error from sitting in the wrong slot.
        std::int32_t found = -1;
        for (std::int32_t s = 0; s < std::int32_t(g.GetNumberOfSlots(start)) && found < 0; ++s)
            if (g.GetHalfEdgeFromSlot(start, s) == h)
                found = s;
        if (found < 0)
            return "0 Internal failure: HalfEdge not existent at expected location - Graph is inconsistent "
                   "(should never happen)";
        // A pair added without directions ends here too: it does occupy a slot, but its stored
        // direction does not name that slot.
        if (found != data.GetSectionDirection(h))
            return kNotAligned;
    }
    return "no error";
}

// One kind of random graph. The removed count is a number of draws, and a draw that hits a pair
// already gone removes nothing.
struct Case
{
    const char* name;
    int vertices;
    int pairs;
    bool crowded;   // some vertices get more slots than are held inline
    int directionless;
    int removed;
    int retargeted; // section directions overwritten with another slot
};

TEST(SectionDirectionCheck, RandomGraphsAgreeWithASlotSearchPerHalfEdge)
{
    const Case cases[] = {
        {"aligned", 40, 120, false, 0, 0, 0},         {"aligned, crowded", 12, 150, true, 0, 0, 0},
        {"with removed pairs", 40, 120, false, 0, 9, 0}, {"one direction-less pair", 40, 120, false, 1, 0, 0},
        {"one retargeted", 40, 120, false, 0, 0, 1},  {"crowded, retargeted", 12, 150, true, 0, 0, 2},
        {"empty", 10, 0, false, 0, 0, 0},
    };
    for (const Case& c : cases)
        for (unsigned seed = 1; seed <= 6; ++seed)
        {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            TriangulatorData data;
            for (int v = 0; v < c.vertices; ++v)
                data.AddPoint({float(v), 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, v % 2 == 0);
            // The slots must hold two half-edges per pair. Crowded: 12 vertices with 40 slots give
            // 480 places for 300 half-edges. Otherwise 40 vertices with 8 slots give 320 places
            // for 240.
            const int slots = c.crowded ? 40 : 8;
            std::uniform_int_distribution<int> vertex(0, c.vertices - 1), slot(0, slots - 1);
            // Only pairs the graph accepted are counted. The limit on tries, 12000 for 120 pairs,
            // keeps the loop finite when free slots become rare.
            for (int p = 0, tries = 0; p < c.pairs && tries < 100 * c.pairs; ++tries)
            {
                const int a = vertex(random), b = vertex(random);
                if (a != b && HalfEdgeGra::AddHalfEdgeSucceeded(
                                  data.AddHalfEdgePairWithSectionDirection(a, b, slot(random), slot(random))))
                    ++p;
            }
            for (int i = 0; i < c.directionless; ++i)
                data.AddHalfEdgePair(0, 1);
            const std::int64_t ids = data.heGraph.GetNumberOfHalfEdgeIds();
            // The test for ids > 0 guards the modulo below against a graph without half-edges.
            for (int i = 0; i < c.removed && ids > 0; ++i)
            {
                const HalfEdgeId h = HalfEdgeId(random() % std::uint64_t(ids));
                if (data.heGraph.IsValidHalfEdge(h))
                    data.heGraph.RemoveHalfEdge(h);
            }
            for (int i = 0; i < c.retargeted && ids > 0; ++i)
            {
                HalfEdgeId h = HalfEdgeId(random() % std::uint64_t(ids));
                // Steps on to the next valid id, wrapping at the end. This needs at least one
                // valid half-edge to stop; the cases that retarget remove nothing.
                while (!data.heGraph.IsValidHalfEdge(h))
                    h = HalfEdgeId((h + 1) % ids);
                std::int32_t& direction = data.polygonInfo.sectionDirection[std::size_t(h)];
                // Changes only the stored direction; the half-edge stays in its slot. With 40
                // slots 39 becomes 0, and even two steps on the same half-edge do not lead back to
                // the right value.
                direction = (direction + 1) % slots;
            }
            const std::string expected = OracleVerdict(data);
            EXPECT_EQ(expected, ErrorOf([&] { Triangulator::CheckSectionDirections(data); }));
            const bool aligned = c.directionless == 0 && c.retargeted == 0;
            // Checks the slot search itself against what the case was built to be, so that both
            // sides cannot agree on a wrong verdict.
            EXPECT_EQ(aligned ? "no error" : kNotAligned, expected);
        }
}
// The check and the set-up in one, against the two apart on a copy: the
// same verdict and, without an error, the same successors and predecessors.
// Link slots 0 to 3 give the one-pass graph; the other cases leave it.
TEST(SectionDirectionCheck, CheckingWhileSettingUpPolygonsMatchesTheTwoApart)
{
    // Like Case, with the number of slots as a setting of its own, since the slot range decides
    // which way the combined function takes.
    struct SetUpCase
    {
        const char* name;
        int vertices;
        int pairs;
        int slots;           // section directions drawn from 0 .. slots - 1
        int directionless;   // pairs without direction appended behind the slots
        int removed;
        int retargeted;      // a direction overwritten with another link slot
        bool extraVertices;  // vertices beyond the points, as the run reserves
    };
    const SetUpCase cases[] = {
        {"links only", 60, 110, 4, 0, 0, 0, false},
        {"links, reserved vertices", 60, 110, 4, 0, 0, 0, true},
        {"links, removed pairs", 60, 110, 4, 0, 12, 0, false},
        {"dense links", 20, 40, 4, 0, 0, 0, false},
        {"eight slots", 60, 110, 8, 0, 0, 0, false},
        {"longer lists", 60, 110, 11, 0, 0, 0, false},
        {"a pair without direction", 60, 110, 4, 1, 0, 0, false},
        {"one retargeted", 60, 110, 4, 0, 0, 1, false},
        {"no links", 10, 0, 4, 0, 0, 0, true},
    };
    for (const SetUpCase& c : cases)
        for (unsigned seed = 1; seed <= 8; ++seed)
        {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            std::mt19937 random(seed);
            TriangulatorData data;
            for (int v = 0; v < c.vertices; ++v)
                data.AddPoint({float(v), 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, random() % 2u == 0u);
            // Leaves the graph with seven more vertices than there are points; these have no
            // half-edges and must not disturb the set-up.
            if (c.extraVertices)
                data.heGraph.ReserveVertices(std::uint64_t(c.vertices) + 7u);
            data.ReserveHalfEdges(8u * std::uint64_t(c.vertices));
            std::uniform_int_distribution<int> vertex(0, c.vertices - 1), slot(0, c.slots - 1);
            // The dense case asks for 40 pairs on 20 vertices with 4 slots, which is 80 half-edges
            // for exactly 80 places. The last pairs are hard to draw, so the limit of 4000 tries
            // may end the loop with fewer.
            for (int p = 0, tries = 0; p < c.pairs && tries < 100 * c.pairs; ++tries)
            {
                const int a = vertex(random), b = vertex(random);
                if (a != b && HalfEdgeGra::AddHalfEdgeSucceeded(
                                  data.AddHalfEdgePairWithSectionDirection(a, b, slot(random), slot(random))))
                    ++p;
            }
            for (int i = 0; i < c.directionless; ++i)
                data.AddHalfEdgePair(0, 1);
            const std::int64_t ids = data.heGraph.GetNumberOfHalfEdgeIds();
            for (int i = 0; i < c.removed && ids > 0; ++i)
            {
                const HalfEdgeId h = HalfEdgeId(random() % std::uint64_t(ids));
                // Takes the pair out by detaching it, where the test above uses RemoveHalfEdge.
                if (data.heGraph.IsValidHalfEdge(h))
                    data.heGraph.DetachHalfEdgePair(h);
            }
            for (int i = 0; i < c.retargeted && ids > 0; ++i)
            {
                HalfEdgeId h = HalfEdgeId(random() % std::uint64_t(ids));
                while (!data.heGraph.IsValidHalfEdge(h))
                    h = HalfEdgeId((h + 1) % ids);
                std::int32_t& direction = data.polygonInfo.sectionDirection[std::size_t(h)];
                // Modulo 4 keeps the wrong direction among the link slots, 3 becoming 0, so the
                // error cannot be told from the range of the value alone.
                direction = (direction + 1) % 4;
            }
            // The copy has to be taken before either way runs, because both write successors and
            // predecessors into their data.
            TriangulatorData apart = data;
            // The check comes first: if it throws, the set-up is not reached and the error text is
            // the verdict.
            const std::string expected = ErrorOf([&] {
                Triangulator::CheckSectionDirections(apart);
                apart.SetHalfEdgePolygonInformationFromSectionDirection();
            });
            EXPECT_EQ(c.retargeted + c.directionless > 0 ? kNotAligned : "no error", expected);
            EXPECT_EQ(expected, ErrorOf([&] { Triangulator::CheckSectionDirectionsAndSetPolygonInformation(data); }));
            // After an error only the verdicts have to agree; the polygon information is not
            // compared.
            if (expected != "no error")
                continue;
            EXPECT_EQ(apart.polygonInfo.successor, data.polygonInfo.successor);
            EXPECT_EQ(apart.polygonInfo.predecessor, data.polygonInfo.predecessor);
            // Two lists without a single successor would also compare equal. Counting the entries
            // that are set shows that polygons were really linked, and that the case without pairs
            // has none.
            std::size_t linked = 0;
            for (std::int32_t n : data.polygonInfo.successor)
                linked += n >= 0 ? 1u : 0u;
            EXPECT_EQ(c.pairs > 0, linked > 0u);
        }
}
} // namespace section_direction_check_test
