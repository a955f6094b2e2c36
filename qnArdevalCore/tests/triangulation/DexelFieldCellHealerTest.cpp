// The cell healer: its options, the corner pass on hand-set nails of a box
// stock (agreeing corners, a near point moved across, followers collapsing,
// a point beyond its tolerance), the "Heal" switch and the stock's entry
// points, and on cut stocks the heal against the stock's own nail defect
// count, its nails' parity and order, and its volume.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourStocks.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <random>
#include <string>

namespace dexel_field_cell_healer_test
{

namespace DexelFieldCellHealerTest
{
using namespace nailneighbourtest;
namespace Healer = Ardeval::qnvDexelFieldCellHealer::HealOn3Ortho;
using Ardeval::qnvDexelFieldView;

// The three views of one stock, declared z, y, x because the healer's functions take them in that
// order. The healer changes the stock's nails through these views, so the stock must outlive them.
struct Views
{
    explicit Views(Ardeval::qnvExtFieldWorkpiece& stock)
        : z(qnvDexelFieldView::CreateForNailDir2(stock)), y(qnvDexelFieldView::CreateForNailDir1(stock)),
          x(qnvDexelFieldView::CreateForNailDir0(stock))
    {
    }
    qnvDexelFieldView z, y, x;
};

Ardeval::qnvDexelFieldCellHealer::CellRange Whole(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    return WholeField(stock);
}

// A 6 mm box at 1 mm whose Z nail (3, 3) is set by hand, its heights given
// as multiples of the spacing above the Z axis' origin.
class CornerScene
{
public:
    CornerScene() : m_stock(BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f)) {}
    // Plane k as the corner pass measures it on Z.
    float Plane(float k) const
    {
        // The X view's nails are indexed by (y, z), so its second scaling is the Z axis.
        const Views v(*m_stock);
        const ArdevalUtil::qnFieldCoordinateScaling& s = v.x.second;
        // Adding the origin and taking it off again is not a no-op in float: it rounds as the
        // corner pass does. The tests compare healed heights with EXPECT_EQ, and a plain k *
        // spacing could miss by the last bits.
        return (k * s.spacing + s.origin) - s.origin;
    }
    // Replaces the nail's points. Only the heights are set, the other attributes stay as a new
    // element has them. The heights must come in ascending order as entry, exit, entry, exit,
    // since nothing here sorts or pairs them.
    void SetZNail(const std::vector<float>& heights)
    {
        Ardeval::qnvSurfaceElementList* nail = m_stock->GetSurface(2).GetNailForWrite(3, 3);
        nail->clear();
        for (const float h : heights)
        {
            Ardeval::qnvSurfaceElement e;
            e.height = h;
            nail->push_back(e);
        }
    }
    // The heights exactly as stored, so that a before and after comparison also catches a change
    // in the last bit.
    std::vector<float> ZNail() const
    {
        std::vector<float> out;
        for (const Ardeval::qnvSurfaceElement& e : *m_stock->GetSurface(2).GetNail(3, 3))
            out.push_back(e.height);
        return out;
    }
    // Runs the corner pass alone over the whole grid, without the stock's entry points. The
    // magnitude sets how far a point may be moved. False means that some corner could not be
    // healed.
    bool HealCorners(float magnitude)
    {
        // The statistics are global and outlive a scene: without the reset the counts read
        // afterwards would include earlier heals.
        Ardeval::ResetHealStatistics();
        const Views v(*m_stock);
        return Healer::HealCorners(Whole(*m_stock), v.z, v.y, v.x, magnitude);
    }
    Ardeval::qnvExtFieldWorkpiece& Stock() { return *m_stock; }

private:
    std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> m_stock;
};

// Gives the message of a qnException thrown by f. Any other exception passes through and fails the
// test, and a call that does not throw yields a text that matches no expected message.
template <typename F> std::wstring MessageOfThrow(F f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"(no throw)";
}

TEST(DexelFieldCellHealer, OptionsFollowTheSpacingAndTheMagnitude)
{
    const auto stock = BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f);
    const Views v(*stock);
    // The first scalings of the Z, Y and X views are those of x, z and y, so the three together
    // cover every axis once.
    const float sMin = std::min(std::min(v.z.first.spacing, v.y.first.spacing), v.x.first.spacing);
    // min(1e-4 x magnitude, 0.4 x the smallest spacing)
    for (const float magnitude : {6.0f, 1e4f, 100.0f})
    {
        // With a spacing a little over 1 the magnitudes 6 and 100 give 0.0006 and 0.01, both from
        // the first term. Magnitude 1e4 would give 1 and is held at 0.4 of the spacing, so both
        // sides of the minimum are met.
        SCOPED_TRACE("magnitude " + std::to_string(magnitude));
        const Ardeval::qnvDexelFieldCellHealer::HealOptions o = Healer::ComputeOptions(v.z, v.y, v.x, magnitude);
        EXPECT_EQ(std::min(1e-4f * magnitude, 0.4f * sMin), o.initialPointTolerance);
        // The cut point tolerance is only bounded here: positive, and never more than 0.4 of a
        // spacing.
        EXPECT_GT(o.cutPointTolerance, 0.0f);
        EXPECT_LE(o.cutPointTolerance, 0.4f * sMin);
    }
    // A magnitude of 0 makes the tolerance 0. The message names ComputeOptions also when the
    // corner or the nail pass is called, so both passes must refuse the value with the same text.
    const std::wstring message = L"Initial point tolerance must be bigger than 0 in "
                                 L"qnvDexelFieldCellHealer::HealOn3Ortho::ComputeOptions!";
    EXPECT_EQ(message, MessageOfThrow([&] { Healer::ComputeOptions(v.z, v.y, v.x, 0.0f); }));
    EXPECT_EQ(message, MessageOfThrow([&] { Healer::HealCorners(Whole(*stock), v.z, v.y, v.x, 0.0f); }));
    EXPECT_EQ(message, MessageOfThrow([&] { Healer::HealNails(Whole(*stock), v.z, v.y, v.x, 0.0f); }));
}

TEST(DexelFieldCellHealer, AgreeingCornersAreExaminedOnly)
{
    CornerScene scene;
    const std::vector<float> before = scene.ZNail();
    EXPECT_TRUE(scene.HealCorners(1e4f));
    const Ardeval::qnvHealStatistics& s = Ardeval::GetHealStatistics();
    // Attempts above 0 show that corners were really examined. Without this the zero counts below
    // would also hold for a pass that returned at once.
    EXPECT_GT(s.healAttempts.load(), 0u);
    EXPECT_EQ(0u, s.healedCount.load());
    EXPECT_EQ(0u, s.failedCount.load());
    EXPECT_EQ(before, scene.ZNail());
}

TEST(DexelFieldCellHealer, ANearPointCrossesTheCorner)
{
    struct Row
    {
        const char* name;
        std::vector<float> nail;   // in spacings
        std::vector<float> healed; // in spacings, before the step
        int stepSign;              // the step's sign on each healed height (0: none)
        std::vector<int> steps;
    };
    // The X and Y nails through (3, 3, 3) hold it in material, 3 away from
    // their points; the Z nail holds it outside.
    CornerScene probe;
    // The plane of the corner on the Z nail, taken from an untouched scene. The scenes below have
    // the same box and grid, so the value holds for them too.
    const float z3 = probe.Plane(3.0f);
    // The distance by which a healed point lands beyond the plane: a millionth of the plane's
    // height, with FLT_MIN as a floor so that it stays above 0 for a plane at height 0. Near
    // height 3 it is about 3e-6, a dozen float steps.
    const float step = std::max(std::fabs(z3) * 1e-6f, FLT_MIN);
    {
        SCOPED_TRACE("exit 0.1 spacing below the corner");
        CornerScene scene;
        // Material from plane 0 to 0.1 below plane 3, so the corner itself is outside on Z.
        // Magnitude 1e4 gives a tolerance of 0.4 spacings; 0.1 lies within it, and the exit may
        // move up past the plane.
        scene.SetZNail({probe.Plane(0.0f), z3 - 0.1f});
        EXPECT_TRUE(scene.HealCorners(1e4f));
        // The exit lands one step above the plane, not on it, so the corner is clearly inside the
        // material. The entry at plane 0 must not move.
        EXPECT_EQ((std::vector<float>{probe.Plane(0.0f), z3 + step}), scene.ZNail());
        EXPECT_EQ(1u, Ardeval::GetHealStatistics().healedCount.load());
        EXPECT_EQ(0u, Ardeval::GetHealStatistics().failedCount.load());
    }
    {
        SCOPED_TRACE("an entry just above the corner collapses onto the moved exit");
        CornerScene scene;
        // A gap one step wide around the plane: the exit a third of a step below, the next entry
        // two thirds above. The exit moves to z3 + step, which is past that entry, and would leave
        // the two out of order if the entry stayed.
        const float below = z3 - step / 3.0f, above = z3 + step * 2.0f / 3.0f;
        // Guards against rounding: were the two heights to fall onto z3 or onto z3 + step, the
        // nail would no longer describe this case.
        ASSERT_LT(below, z3);
        ASSERT_GT(above, z3);
        ASSERT_LT(above, z3 + step);
        scene.SetZNail({probe.Plane(0.0f), below, above, probe.Plane(6.0f)});
        EXPECT_TRUE(scene.HealCorners(1e4f));
        const std::vector<float> nail = scene.ZNail();
        // The exit and the entry end at the same height, a gap of zero length. The pair is kept,
        // so the nail still has four points and an even count.
        ASSERT_EQ(4u, nail.size());
        EXPECT_EQ(z3 + step, nail[1]);
        EXPECT_EQ(z3 + step, nail[2]);
    }
    {
        SCOPED_TRACE("the exit farther than its tolerance");
        CornerScene scene;
        // The same nail as in the first case. Only the smaller magnitude below makes the move too
        // long.
        scene.SetZNail({probe.Plane(0.0f), z3 - 0.1f});
        const std::vector<float> before = scene.ZNail();
        // Tolerance min(1e-4 x 100, 0.4) = 0.01.
        EXPECT_FALSE(scene.HealCorners(100.0f));
        // A corner that cannot be healed leaves its nail untouched, and is counted as failed.
        EXPECT_EQ(before, scene.ZNail());
        EXPECT_EQ(1u, Ardeval::GetHealStatistics().failedCount.load());
        EXPECT_EQ(0u, Ardeval::GetHealStatistics().healedCount.load());
    }
}

TEST(DexelFieldCellHealer, WithHealOffTheCornerPassDoesNothing)
{
    ScopedSetting<bool> heal(&Ardeval::qnvEngineDebug::m_Heal, false);
    CornerScene scene;
    // This nail is healed with magnitude 1e4 when the switch is on, so an unchanged nail here can
    // only come from the switch.
    scene.SetZNail({scene.Plane(0.0f), scene.Plane(3.0f) - 0.1f});
    const std::vector<float> before = scene.ZNail();
    // A pass that is switched off still reports success, since no corner has failed.
    EXPECT_TRUE(scene.HealCorners(1e4f));
    EXPECT_EQ(before, scene.ZNail());
    EXPECT_EQ(0u, Ardeval::GetHealStatistics().healAttempts.load());
    // The stock's entry points too; the nail pass as well.
    EXPECT_TRUE(scene.Stock().HealCells({0, 7, 0, 7, 0, 7}));
    // The six numbers are the begin and end of the x, y and z ranges, with the end left out: 0 to
    // 7 covers the 7 nodes of each axis.
    EXPECT_TRUE(scene.Stock().HealCellsSecondPass({0, 7, 0, 7, 0, 7}));
    EXPECT_EQ(before, scene.ZNail());
}

TEST(DexelFieldCellHealer, DebugHealDrawsTheHealedBoxOfEachPass)
{
    CornerScene scene;
    Ardeval::qnvExtFieldWorkpiece& stock = scene.Stock();
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    // The group is reached by its name and outlives this test, so it is cleared before each
    // drawing that is checked and once more at the end.
    Ardeval::qnvDebugDrawGroup& group = Ardeval::GetDebugDrawGroup(L"healing", 0);
    group.Clear();
    {
        // The baseline: the same heal draws nothing while the debug switch is off.
        ScopedSetting<bool> off(&Ardeval::qnvEngineDebug::m_DebugHeal, false);
        stock.HealCells({0, 7, 0, 7, 0, 7});
        EXPECT_TRUE(group.GetLines().empty());
    }
    ScopedSetting<bool> on(&Ardeval::qnvEngineDebug::m_DebugHeal, true);
    struct Pass
    {
        const char* name;
        bool second;
        Ardeval::DebugDrawColor color;
    };
    // The range reaches past the grid on x: drawn clamped to it.
    const std::array<std::int32_t, 6> cells = {2, 40, 1, 4, 0, 3};
    // The colour alone tells the two passes apart, as both draw into the same group.
    const Pass passes[] = {{"HealCells: yellow", false, {1.0f, 1.0f, 0.0f, 1.0f}},
                           {"HealCellsSecondPass: red", true, {1.0f, 0.0f, 0.0f, 1.0f}}};
    for (const Pass& p : passes)
    {
        SCOPED_TRACE(p.name);
        group.Clear();
        if (p.second)
            stock.HealCellsSecondPass(cells);
        else
            stock.HealCells(cells);
        const std::vector<Ardeval::DebugDrawLine> lines = group.GetLines();
        // One line for each edge of a box.
        ASSERT_EQ(12u, lines.size());
        // Collects the extent of all line ends. The start values lie beyond any coordinate of this
        // stock, so the first point replaces them.
        float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
        for (const Ardeval::DebugDrawLine& l : lines)
        {
            EXPECT_EQ(p.color[0], l.color[0]);
            EXPECT_EQ(p.color[1], l.color[1]);
            EXPECT_EQ(p.color[2], l.color[2]);
            for (const cadcam::qnTPoint3d<float>& q : {l.first, l.second})
                for (int a = 0; a < 3; ++a)
                {
                    lo[a] = std::min(lo[a], q[a]);
                    hi[a] = std::max(hi[a], q[a]);
                }
        }
        // The last nodes drawn, one before each range's end. The x range 2 to 40 is cut to 2 to 7
        // and ends at node 6, y from 1 to 4 ends at 3, z from 0 to 3 ends at 2.
        const std::int32_t last[3] = {6, 3, 2};
        const std::int32_t first[3] = {2, 1, 0};
        for (int a = 0; a < 3; ++a)
        {
            SCOPED_TRACE(a);
            // Compared without a tolerance: the box must be drawn on the grid nodes themselves.
            EXPECT_EQ(s[a].GetCoordinate(first[a]), lo[a]);
            EXPECT_EQ(s[a].GetCoordinate(last[a]), hi[a]);
        }
        // A box with no nails along one axis draws nothing.
        for (int a = 0; a < 3; ++a)
        {
            SCOPED_TRACE(a);
            std::array<Ardeval::RangeI, 3> box = {Ardeval::RangeI(0, 3), Ardeval::RangeI(0, 3), Ardeval::RangeI(0, 3)};
            // A range from 2 to 2 holds no node. Since its last node would be 1, before its first,
            // no box can be drawn from it. Each axis is emptied in turn while the other two keep
            // three nodes.
            box[std::size_t(a)] = Ardeval::RangeI(2, 2);
            group.Clear();
            Ardeval::DrawHealedBox(s[0], s[1], s[2], box, p.second);
            EXPECT_TRUE(group.GetLines().empty());
        }
    }
    group.Clear();
}

class DexelFieldCellHealerLog : public stocktest::StockLogTest
{
};

TEST_F(DexelFieldCellHealerLog, TheStockEntryPointsResetAndLogTheStatistics)
{
    // The statistics line is requested through the settings text here, and by setting the switches
    // directly in the next test.
    ShowDebugMessages(false, "ShowHealStats=1\n");
    ScopedSetting<bool> heal(&Ardeval::qnvEngineDebug::m_Heal, false);
    CornerScene scene;
    // Cleared after the scene is built, so that only lines written by the heal itself are
    // compared.
    ClearLog();
    EXPECT_TRUE(scene.Stock().HealCells({0, 7, 0, 7, 0, 7}));
    // With healing off no corner is counted. Counts left over from an earlier heal would show up
    // in this line if HealCells did not reset them first.
    EXPECT_EQ((std::vector<std::string>{"nothing healed"}), LogLines());
}

TEST_F(DexelFieldCellHealerLog, TheStatisticsLinesNeedBothSwitches)
{
    ShowDebugMessages();
    struct Row
    {
        bool stats, debug;
    };
    for (const Row row : {Row{true, true}, Row{true, false}, Row{false, true}, Row{false, false}})
    {
        SCOPED_TRACE(std::string("ShowHealStats ") + (row.stats ? "on" : "off") + ", ShowDebugMessages " +
                     (row.debug ? "on" : "off"));
        // Set after ShowDebugMessages above, so that each row's values are the ones in force.
        ScopedSetting<bool> stats(&Ardeval::qnvEngineDebug::m_ShowHealStats, row.stats);
        ScopedSetting<bool> debug(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, row.debug);
        // An exit 0.1 below the corner (3, 3, 3): beyond the stock's
        // tolerance, one failed corner.
        CornerScene scene;
        scene.SetZNail({scene.Plane(0.0f), scene.Plane(3.0f) - 0.1f});
        ClearLog();
        // The return value and the failed count must not depend on the two switches, which decide
        // only what is logged.
        EXPECT_FALSE(scene.Stock().HealCells({0, 7, 0, 7, 0, 7}));
        const Ardeval::qnvHealStatistics& h = Ardeval::GetHealStatistics();
        EXPECT_EQ(1u, h.failedCount.load());
        // The healed and attempted counts are taken from the statistics, as they depend on the
        // grid. The long and normal-adjust counts belong to the nail pass and stay 0 after a
        // corner pass.
        const std::string line = "Heal: " + std::to_string(h.healedCount.load()) + "/" +
                                 std::to_string(h.healAttempts.load()) + ", failed: 1, long: 0/0, normal-adjust: 0/0";
        EXPECT_EQ(row.stats && row.debug ? std::vector<std::string>{line} : std::vector<std::string>{}, LogLines());

        ClearLog();
        scene.Stock().HealAll();
        const std::vector<std::string> lines = LogLines();
        // Without debug messages HealAll logs nothing, not even the statistics if those alone are
        // on.
        if (!row.debug)
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // With the statistics on the lines are corner pass, nail pass, time, statistics. With them
        // off only the time is left.
        ASSERT_EQ(row.stats ? 4u : 1u, lines.size());
        // The corner pass, the nail pass, then the time and the statistics once more.
        const std::size_t took = row.stats ? 2u : 0u;
        // rfind with position 0 finds the text only at the very start of the line. The time that
        // follows it varies and is not compared.
        EXPECT_EQ(0u, lines[took].rfind("heal all took ", 0)) << lines[took];
        if (row.stats)
        {
            EXPECT_EQ(0u, lines[3].rfind("Heal: ", 0)) << lines[3];
            // Nothing is counted after the nail pass, so the closing line repeats that pass's
            // line.
            EXPECT_EQ(lines[1], lines[3]);
        }
        // HealAll leaves the counters empty when it returns. A caller who wants the numbers of a
        // full heal has to take them from the log, not from the statistics afterwards.
        EXPECT_EQ(std::wstring(L"nothing healed"), Ardeval::FormatHealStatistics()) << "HealAll resets the statistics";
    }
}

TEST(DexelFieldCellHealer, AZOnlyStockIsHealedAtOnce)
{
    auto stock = std::make_unique<Ardeval::qnvExtFieldWorkpiece>();
    // The direction mode has to be set before the geometry is initialized, which builds the nails.
    stock->SetDirectionMode(false);
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(2, 2, 2)), 0.0f, Box(), 0.5f,
                                  Box());
    // Reads the Z nails only, the one field this stock is meant to have.
    const auto heights = [&stock]
    {
        std::vector<float> out;
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                for (const Ardeval::qnvSurfaceElement& e : *stock->GetSurface(2).GetNail(i, j))
                    out.push_back(e.height);
        return out;
    };
    const std::vector<float> before = heights();
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(before.empty());
    // With no crossing nails to disagree with, both passes have nothing to do and must report
    // success.
    EXPECT_TRUE(stock->HealCells({0, 5, 0, 5, 0, 5}));
    EXPECT_TRUE(stock->HealCellsSecondPass({0, 5, 0, 5, 0, 5}));
    EXPECT_EQ(before, heights());
}

TEST(DexelFieldCellHealer, ARangeBeyondTheGridIsClampedOnEveryAxis)
{
    // The near exit of the corner scene heals the same whatever the range reaches past the grid.
    std::uint32_t attempts[2] = {0, 0};
    std::vector<float> healed[2];
    const std::array<std::int32_t, 6> ranges[2] = {{0, 7, 0, 7, 0, 7}, {-5, 40, -3, 50, -9, 60}};
    for (int k = 0; k < 2; ++k)
    {
        // A new scene for each range: the second round must start from the same unhealed nail as
        // the first.
        CornerScene scene;
        scene.SetZNail({scene.Plane(0.0f), scene.Plane(3.0f) - 0.1f});
        Ardeval::qnvExtFieldWorkpiece& stock = scene.Stock();
        ArdevalUtil::qnFieldCoordinateScaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        // Seven nodes on each axis make the first range the exact grid, which is what the second
        // range has to be cut down to.
        ASSERT_EQ(7, s[0].count);
        ASSERT_EQ(7, s[1].count);
        ASSERT_EQ(7, s[2].count);
        // Only the absence of a throw is asked for. The exit is 0.1 off, beyond the stock's
        // tolerance, so this call reports a failed corner.
        EXPECT_NO_THROW(stock.HealCells(ranges[k]));
        // Read before the second pass runs, so that the number is that of the corner pass alone.
        attempts[k] = Ardeval::GetHealStatistics().healAttempts.load();
        EXPECT_NO_THROW(stock.HealCellsSecondPass(ranges[k]));
        healed[k] = scene.ZNail();
    }
    // Guards the comparison below against two passes that both examined nothing.
    EXPECT_GT(attempts[0], 0u);
    EXPECT_EQ(attempts[0], attempts[1]);
    EXPECT_EQ(healed[0], healed[1]);
}

// Every nail of the stock's three fields, heights as stored.
std::vector<std::vector<float>> AllHeights(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    // One entry for each nail, by direction, row and column, with an empty list for an empty nail.
    // Two results for the same stock can therefore be compared nail by nail.
    std::vector<std::vector<float>> out;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        for (int i = 0; i < s.GetCountU(); ++i)
            for (int j = 0; j < s.GetCountV(); ++j)
            {
                std::vector<float> nail;
                for (const Ardeval::qnvSurfaceElement& e : *s.GetNail(i, j))
                    nail.push_back(e.height);
                out.push_back(nail);
            }
    }
    return out;
}

TEST(DexelFieldCellHealer, ACrossingViewWiderThanTheFieldThrowsOutOfRange)
{
    // The X view of a box longer along Y than the Z view's: the Y range of
    // the Z field is clamped to the X view's Y count, and reaches Z nails
    // the Z view does not hold.
    const auto stock = BoxStock(Point(0, 0, 0), Point(6, 6, 6), 1.0f);
    const auto longer = BoxStock(Point(0, 0, 0), Point(6, 9, 6), 1.0f);
    const Views own(*stock);
    const qnvDexelFieldView wide = qnvDexelFieldView::CreateForNailDir0(*longer);
    // Both scalings are those of the Y axis. The case only arises if the X view has more Y nodes
    // than the Z view.
    ASSERT_GT(wide.first.count, own.z.second.count);
    const Ardeval::qnvDexelFieldCellHealer::CellRange cells = {Ardeval::RangeI(0, 40), Ardeval::RangeI(0, 40),
                                                               Ardeval::RangeI(0, 40)};
    // Both stocks are recorded, because the mixed set of views reaches nails of both.
    const std::vector<std::vector<float>> before = AllHeights(*stock), beforeLonger = AllHeights(*longer);
    const std::wstring message = L"Could not get dexel from dexelfield! Coordinates out of range!";
    EXPECT_EQ(message, MessageOfThrow([&] { Healer::HealCorners(cells, own.z, own.y, wide, 1e4f); }));
    EXPECT_EQ(message, MessageOfThrow([&] { Healer::HealNails(cells, own.z, own.y, wide, 1e4f); }));
    // The first rows read are the empty outer nails: nothing was changed
    // before the throw, and both stocks heal on their own views.
    EXPECT_EQ(before, AllHeights(*stock));
    EXPECT_EQ(beforeLonger, AllHeights(*longer));
    // The range up to 40 is the same as in the failing calls. With views of one stock it is cut to
    // counts that agree, so nothing is out of range, and a plain box has nothing to heal.
    for (Ardeval::qnvExtFieldWorkpiece* s : {stock.get(), longer.get()})
    {
        const Views v(*s);
        EXPECT_NO_THROW(Healer::HealCorners(cells, v.z, v.y, v.x, 1e4f));
        EXPECT_NO_THROW(Healer::HealNails(cells, v.z, v.y, v.x, 1e4f));
        EXPECT_TRUE(s->HealCells({0, 40, 0, 40, 0, 40}));
        EXPECT_TRUE(s->HealCellsSecondPass({0, 40, 0, 40, 0, 40}));
    }
    EXPECT_EQ(before, AllHeights(*stock));
    EXPECT_EQ(beforeLonger, AllHeights(*longer));
}

TEST(DexelFieldCellHealerStocks, HealingCutStocksLowersTheirDefects)
{
    // The list built by the lambda lives until the loop ends, and its elements are bound by
    // non-const reference because the heal changes their stocks.
    for (StockCase& c : [] {
             std::vector<StockCase> stocks;
             stocks.push_back(ZigZagBall(3, 0.1f));
             stocks.push_back(TiltedCut(0.1f));
             for (unsigned seed = 1; seed <= 4; ++seed)
                 stocks.push_back(RandomCuts(3, 0.1f, seed));
             return stocks;
         }())
    {
        SCOPED_TRACE(c.name);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        const std::int32_t defectsBefore = Ardeval::CountNailDefects(stock);
        // Volume and defects must both be taken before the heal, which changes the stock in place.
        const float volumeBefore = stock.GetVolume();
        stock.HealAll();
        const std::int32_t defectsAfter = Ardeval::CountNailDefects(stock);
        // Real cuts may keep some defects, so the count is only required not to rise. The
        // perturbed stocks further down must reach 0.
        EXPECT_LE(defectsAfter, defectsBefore);
        EXPECT_EQ(0u, BrokenNails(stock));
        // Each repair moves material by at most about a cell per defect.
        ArdevalUtil::qnFieldCoordinateScaling s[3];
        stock.GetFieldScaling(s[0], s[1], s[2]);
        const float cell = s[0].spacing * s[1].spacing * s[2].spacing;
        // The bound is four cell volumes for each defect and four more: 9 defects allow 40 cells.
        // The added one leaves room for a stock without defects, whose bound would otherwise be 0.
        EXPECT_LE(std::fabs(stock.GetVolume() - volumeBefore), float(defectsBefore + 1) * cell * 4.0f)
            << defectsBefore << " defects before, " << defectsAfter << " after";
        // A second heal finds nothing left to fail on.
        Ardeval::ResetHealStatistics();
        const std::array<std::int32_t, 6> all = {0, s[0].count, 0, s[1].count, 0, s[2].count};
        stock.HealCells(all);
        EXPECT_EQ(0u, BrokenNails(stock));
    }
}

// Moves points of random nails of every direction across the grid plane
// nearest to them by a twentieth of a spacing, where that keeps the nail
// in order: the slivers and notches the three fields then disagree on.
void Perturb(Ardeval::qnvExtFieldWorkpiece& stock, unsigned seed, int count)
{
    // The sequence of mt19937 is fixed by the standard, and plain remainders, unlike the library's
    // distributions, give the same picks with every library. A seed therefore always stands for
    // the same moves.
    std::mt19937 random(seed);
    // Indexed by direction, 0 for X to 2 for Z, to match GetSurface and the scalings. This is the
    // reverse of the order in Views.
    qnvDexelFieldView views[3] = {qnvDexelFieldView::CreateForNailDir0(stock),
                                  qnvDexelFieldView::CreateForNailDir1(stock),
                                  qnvDexelFieldView::CreateForNailDir2(stock)};
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    int done = 0;
    // Tries are limited because many picks are skipped. With count 300 there are at most 30000
    // tries, and fewer points than asked may be moved when they run out.
    for (int attempt = 0; attempt < 100 * count && done < count; ++attempt)
    {
        const int d = int(random() % 3u);
        const int i = int(random() % std::uint32_t(views[d].first.count));
        const int j = int(random() % std::uint32_t(views[d].second.count));
        const Ardeval::qnvSurfaceElementList* nail = stock.GetSurface(d).GetNail(i, j);
        if (nail == nullptr || nail->empty())
            continue;
        const std::size_t k = random() % nail->size();
        const float h = (*nail)[k].height;
        const float spacing = s[d].spacing, base = views[d].baseOffset;
        // Stored heights are relative to the nail's base offset, so the base is added before the
        // height is measured in grid planes from the origin.
        const float plane = std::round((h + base - s[d].origin) / spacing);
        // The plane turned back into a height of this nail, so that it can be compared with h.
        const float at = plane * spacing + s[d].origin - base;
        // Puts the point on the other side of its plane. With spacing 0.1 and no offsets, height
        // 0.32 is nearest to plane 3 at 0.3, lies above it and moves to 0.295; 0.28 would move to
        // 0.305. A point exactly on the plane goes below it.
        const float moved = h < at ? at + spacing / 20.0f : at - spacing / 20.0f;
        // The moved point must stay strictly between its neighbours; equal heights are refused
        // too. No point is added or removed, so the nail also keeps its even count.
        if ((k > 0 && (*nail)[k - 1].height >= moved) || (k + 1 < nail->size() && (*nail)[k + 1].height <= moved))
            continue;
        (*stock.GetSurface(d).GetNailForWrite(i, j))[k].height = moved;
        // Only real moves are counted, not the skipped picks.
        ++done;
    }
}

TEST(DexelFieldCellHealerStocks, HealingPerturbedStocksRemovesTheirDefects)
{
    for (const unsigned seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeds 2 and 3 become 12 and 13, so these random cuts use other seeds than the 1 to 4 of
        // the test above.
        StockCase c = seed == 1 ? ZigZagBall(3, 0.1f) : RandomCuts(3, 0.1f, seed + 10);
        Ardeval::qnvExtFieldWorkpiece& stock = c.scene->Ext();
        Perturb(stock, seed, 300);
        const std::int32_t defectsBefore = Ardeval::CountNailDefects(stock);
        // The perturbation must have caused defects, otherwise a count of 0 after the heal would
        // say nothing about it.
        ASSERT_GT(defectsBefore, 0);
        stock.HealAll();
        const std::int32_t defectsAfter = Ardeval::CountNailDefects(stock);
        // Each moved point lies only a twentieth of a spacing past its plane, so here the heal is
        // held to removing every defect.
        EXPECT_EQ(0, defectsAfter) << defectsBefore << " before";
        EXPECT_EQ(0u, BrokenNails(stock));
        // The healed stock links without a link that is not returned. (A
        // sliver thinner than a cell at the stock's border pairs its two
        // points in two sections: multiple links are the sliver's, not the
        // heal's.)
        const Ardeval::NailNeighbourCheckResults r = Ardeval::CheckNailNeighbourConsistency(stock);
        // No point may be linked to itself, each link must be returned by its partner, and the
        // links must agree where subvolumes meet.
        EXPECT_EQ(0, r.m_numLinksToSelf);
        EXPECT_EQ(0, r.m_numLinksWithoutReturn);
        EXPECT_EQ(0, r.m_numInconsistentLinksAtSubvolumeBoundaries);
    }
}
} // namespace DexelFieldCellHealerTest
} // namespace dexel_field_cell_healer_test
