// Sloped moves along X lower their rows along X in the scan itself when no
// one listens to the nails; with a listener the same rows go through the
// nail loop with its reports. Both must leave every nail byte, group mark,
// counter and result as the other, for the ball and the flat end, one and
// three divisions, groups on and off, block bounds on and off, and stamps
// whose flag byte is set, kept or cleared.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace swapped_planar_rows_test
{
using Ardeval::FieldInterleaving;
using Ardeval::MoveStampInfo;
using Ardeval::qnvSurfaceElement;
using sioracle::ToolShape;
using namespace sitest;

namespace
{
bool SameNails(Ardeval::qnvFieldWorkpiece& a, Ardeval::qnvFieldWorkpiece& b)
{
    const auto& x = a.GetHeightField().GetElements();
    const auto& y = b.GetHeightField().GetElements();
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(qnvSurfaceElement)) == 0;
}

// Every group's changed mark of each division, the marks then cleared.
std::vector<bool> TakeMarks(Ardeval::qnvFieldWorkpiece& stock, int divisions)
{
    std::vector<bool> marks;
    for (int k = 0; k < divisions; ++k)
    {
        auto& groups = stock.GetNailGroups(FieldInterleaving(divisions, k));
        const std::int32_t perRow = groups.GetLayout().groupsPerRow;
        for (std::size_t g = 0; g < groups.GetGroupCount(); ++g)
        {
            const std::int32_t gi = std::int32_t(g % perRow), gj = std::int32_t(g / perRow);
            marks.push_back(groups.IsGroupChanged(gi, gj));
            groups.GetCurrentGroup(gi, gj);
        }
    }
    return marks;
}

// The moves cut with stamps of the given flags, then finished.
std::vector<Ardeval::qnvSolidIntersectResult> CutWithFlags(Ardeval::qnvSolidIntersector& intersector,
                                                  const std::vector<sioracle::OracleMove>& moves, int firstMove,
                                                  bool flagA, bool flagB, Ardeval::qnvAbstractNailCallback* callback)
{
    std::vector<Ardeval::qnvSolidIntersectResult> results;
    Ardeval::qnvIntersectionRequest request(intersector.GetOptions());
    request.caller = Ardeval::qnvNailCallbackCaller(callback);
    int index = firstMove;
    for (const sioracle::OracleMove& m : moves)
    {
        request.cut = m.cut;
        MoveStampInfo stamp = Stamp(index++);
        stamp.flagA = flagA;
        stamp.flagB = flagB;
        Ardeval::qnvSolidIntersectResult result;
        results.push_back(intersector.IntersectPositions(result, Position(m.start), Position(m.end), stamp, request));
    }
    bool changed = false;
    intersector.Finish(changed);
    return results;
}

// Ramps along X as a pocket cuts them: passes 0.4 mm apart down a slope,
// each of three moves along one line, the passes turning at the ends; a
// report-only pass; random moves to finish.
std::vector<sioracle::OracleMove> Moves(std::mt19937& random, double top)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<sioracle::OracleMove> moves;
    const auto z = [&](double x) { return top - 0.15 * x; };
    for (int pass = 0; pass < 12; ++pass)
    {
        const double y = 4.0 + 0.4 * pass;
        const bool forward = pass % 2 == 0;
        for (int k = 0; k < 3; ++k)
        {
            const double x0 = forward ? 2.0 + 5.0 * k : 17.0 - 5.0 * k;
            const double x1 = forward ? x0 + 5.0 : x0 - 5.0;
            moves.push_back(M(x0, y, z(x0), x1, y, z(x1), pass != 7));
        }
        const sioracle::Point3d end = moves.back().end;
        moves.push_back(M(end.x, end.y, end.z, end.x, end.y + 0.4, end.z));
    }
    for (int k = 0; k < 8; ++k)
    {
        const sioracle::Point3d from = moves.back().end;
        moves.push_back(M(from.x, from.y, from.z, 2.0 + 15.0 * unit(random), 2.0 + 15.0 * unit(random),
                          from.z + (unit(random) - 0.6)));
    }
    return moves;
}
} // namespace

TEST(SwappedPlanarRows, RowsAlongXLowerAsThroughTheReportingNailLoop)
{
    struct Case
    {
        ToolShape shape;
        int divisions;
        bool groups, bounds;
    };
    const Case cases[] = {{ToolShape::Ball, 1, true, true},     {ToolShape::FlatEnd, 1, true, true},
                          {ToolShape::Ball, 3, true, true},     {ToolShape::FlatEnd, 3, true, false},
                          {ToolShape::Ball, 1, false, false},   {ToolShape::FlatEnd, 3, false, true}};
    struct Flags
    {
        bool a, b;
    };
    // Set, kept and cleared flag bytes.
    const Flags flags[] = {{true, false}, {false, true}, {false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << ShapeName(c.shape) << ", " << c.divisions << " divisions, groups "
                                        << c.groups << ", bounds " << c.bounds);
        auto quiet = MakeTableStock(c.divisions, c.groups), heard = MakeTableStock(c.divisions, c.groups);
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> inQuiet, inHeard;
        for (int k = 0; k < c.divisions; ++k)
        {
            const FieldInterleaving interleaving(c.divisions, k);
            for (auto* stock : {quiet.get(), heard.get()})
                stock->GetFieldStructures().Get(interleaving).GetNailBlockMaxima().enabled = c.bounds;
            inQuiet.push_back(MakeIntersector(c.shape, *quiet, interleaving, 3.0f));
            inHeard.push_back(MakeIntersector(c.shape, *heard, interleaving, 3.0f));
        }
        if (c.groups)
        {
            TakeMarks(*quiet, c.divisions);
            TakeMarks(*heard, c.divisions);
        }
        std::mt19937 random(unsigned(10 * c.divisions + int(c.shape)));
        std::size_t marked = 0, reports = 0;
        for (int run = 0; run < 6; ++run)
        {
            SCOPED_TRACE(testing::Message() << "run " << run);
            const std::vector<sioracle::OracleMove> moves = Moves(random, 9.0 - 0.3 * run);
            const Flags& f = flags[run % 3];
            NailCallbackRecorder recorder;
            for (int k = 0; k < c.divisions; ++k)
            {
                const auto a = CutWithFlags(*inQuiet[std::size_t(k)], moves, 100 * run, f.a, f.b, nullptr);
                const auto b = CutWithFlags(*inHeard[std::size_t(k)], moves, 100 * run, f.a, f.b, &recorder);
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t m = 0; m < a.size(); ++m)
                    EXPECT_EQ(a[m].nailsChanged, b[m].nailsChanged) << "move " << m;
                for (int s = 0; s < 4; ++s)
                {
                    EXPECT_EQ(inQuiet[std::size_t(k)]->GetScanner(s).visitedNails,
                              inHeard[std::size_t(k)]->GetScanner(s).visitedNails);
                    EXPECT_EQ(inQuiet[std::size_t(k)]->GetScanner(s).changedNails,
                              inHeard[std::size_t(k)]->GetScanner(s).changedNails);
                }
            }
            reports += recorder.reports.size();
            ASSERT_TRUE(SameNails(*quiet, *heard));
            if (!c.groups)
                continue;
            const std::vector<bool> marks = TakeMarks(*heard, c.divisions);
            ASSERT_EQ(marks, TakeMarks(*quiet, c.divisions));
            for (const bool m : marks)
                marked += m ? 1 : 0;
        }
        EXPECT_GT(reports, 5000u);
        if (c.groups)
        {
            EXPECT_GT(marked, 100u);
        }
    }
}
} // namespace swapped_planar_rows_test
