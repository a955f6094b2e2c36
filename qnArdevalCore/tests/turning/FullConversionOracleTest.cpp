/*
 * Converts stocks of known shape into rotational fields of radial and axial nails and checks the
 * result against an envelope computed separately from the stock's own nails. The first test
 * compares both kinds of nail for each shape about each axis, within tolerances tied to the grid
 * spacing. The second checks that converting leaves the stock untouched and that serial and
 * parallel runs agree. The last one converts a limited axial range after a change and compares the
 * field with a whole conversion of the changed stock.
 */
#include "MillTurnFieldSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>

namespace FullConversionOracleTest
{
using namespace Ardeval;
using millturn::Primitive;
using millturn::Solid;
using millturn::V3;
using Intervals = std::vector<std::pair<double, double>>;

// Half the side of the cubic stock. The material of the shapes has to fit inside: the farthest
// corner of the block off the axis lies at radius hypot(7.7, 6.6), about 10.1.
constexpr double kHalf = 12.0;

// Sets the OpenMP thread count for one scope and restores the earlier one on leaving, also when a
// failed ASSERT returns early, so that later tests are not affected.
class ThreadCount
{
public:
    explicit ThreadCount(int n) : m_old(omp_get_max_threads()) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(m_old); }

private:
    int m_old;
};

using ParallelTurning = millturn::ScopedSetting<bool>;

// The full conversion of the whole stock: both unifications, then the
// reconstruction of the axial nails.
void Convert(qnvExtFieldWorkpiece& stock, int axis, qnvRotationalField& field)
{
    // Views and state are built anew for each call, so nothing carries over from an earlier
    // conversion. The state is derived from the views and must be created after them.
    const qnvRotationalConversionViews v = qnvRotationalConversionViews::Create(stock, axis);
    qnvRotationalConversionState state = qnvRotationalConversionState::WholeStock(v);
    qnvConvert3dToRotational::ConvertFully(v, state, field);
}

// A point given in the turning frame (axial, first radial, second radial)
// in world coordinates for the axis.
V3 World(int axis, const V3& t)
{
    // The three indices are a cyclic shift, so each component is written once. For axis 1 the
    // turning point (5, 1, 2) becomes (2, 5, 1) in world coordinates.
    V3 w{0.0, 0.0, 0.0};
    w[static_cast<std::size_t>(axis)] = t[0];
    w[static_cast<std::size_t>((axis + 1) % 3)] = t[1];
    w[static_cast<std::size_t>((axis + 2) % 3)] = t[2];
    return w;
}

Primitive Box(int axis, const V3& lo, const V3& hi)
{
    const V3 a = World(axis, lo), b = World(axis, hi);
    V3 mn, mx;
    for (int k = 0; k < 3; ++k)
    {
        // Sorting per component gives MakeBox a proper minimum and maximum whichever opposite
        // corners the caller names.
        mn[static_cast<std::size_t>(k)] = std::min(a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)]);
        mx[static_cast<std::size_t>(k)] = std::max(a[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)]);
    }
    return Primitive::MakeBox(mn, mx);
}

// make is a plain function pointer, so the lambdas in kShapes cannot capture anything; the axis
// reaches them as the argument.
struct Shape
{
    const char* name;
    Solid (*make)(int axis);
};

// The order matters: the thread test picks the last two entries by index 4 and 5. Add new shapes
// at the end or adjust those indices.
const Shape kShapes[] = {
    {"cylinder", [](int a) { return millturn::AxisCylinder(a, 8.5, -10.0, 10.0); }},
    {"tube", [](int a) { return millturn::AxisTube(a, 4.5, 8.5, -10.0, 10.0); }},
    {"stepped shaft",
     [](int a) {
         Solid s = millturn::AxisCylinder(a, 8.5, -10.0, 0.5);
         s.material.push_back(Primitive::MakeCylinder(a, {0.0, 0.0, 0.0}, 5.5, 0.5, 10.0));
         return s;
     }},
    {"block off the axis",
     [](int a) {
         Solid s;
         // Turning this block sweeps a ring: its nearest edge lies at radius hypot(3.3, 2.2),
         // about 3.97, and its farthest at about 10.1, so the radial nails must start away from
         // the axis.
         s.material.push_back(Box(a, {-4.5, 3.3, 2.2}, {4.5, 7.7, 6.6}));
         return s;
     }},
    {"cylinder with a milled flat",
     [](int a) {
         Solid s = millturn::AxisCylinder(a, 8.5, -10.0, 10.0);
         // The flat cuts one side down to 6.3, but the rest of the circumference still reaches
         // 8.5. The envelope therefore keeps its full radius, which a conversion looking at one
         // side alone would miss.
         s.holes.push_back(Box(a, {-5.0, -20.0, 6.3}, {5.0, 20.0, 20.0}));
         return s;
     }},
    {"cylinder with a radial hole",
     [](int a) {
         Solid s = millturn::AxisCylinder(a, 8.5, -10.0, 10.0);
         // The hole crosses the axis, so the envelope opens near the middle: at axial position 0
         // it starts at radius 2.5, at 1.5 it starts at 2, and beyond 2.5 it reaches the axis
         // again.
         s.holes.push_back(Primitive::MakeCylinder((a + 1) % 3, {0.0, 0.0, 0.0}, 2.5, -20.0, 20.0));
         return s;
     }},
};

// The turning envelope of the nails: per axial position the union over the
// intervals of both ortho directions' nails of their exact radius ranges.
std::vector<Intervals> Envelope(const qnvExtFieldWorkpiece& stock, int axis)
{
    const qnvListSurface& probe = stock.GetSurface((axis + 2) % 3);
    const int axialCount = probe.GetCountU();
    std::vector<Intervals> envelope(static_cast<std::size_t>(axialCount));
    for (int d : {(axis + 1) % 3, (axis + 2) % 3})
    {
        const qnvListSurface& s = stock.GetSurface(d);
        // The axis is the first grid axis of direction a + 2 and the second of a + 1.
        const bool axisFirst = d == (axis + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
        {
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                const int x = axisFirst ? i : j;
                // y is the nail's distance from the axis across its own direction, and z0 and z1
                // below are positions along it. Both are measured from 0, so the turning axis has
                // to pass through the world origin.
                const double y = axisFirst ? s.GetScalingV().origin + j * static_cast<double>(s.GetScalingV().spacing)
                                           : s.GetScalingU().origin + i * static_cast<double>(s.GetScalingU().spacing);
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                // Elements are read in pairs as start and end of material; an empty nail adds
                // nothing.
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                {
                    const double z0 = s.GetBaseOffset() + static_cast<double>(nail[k].height);
                    const double z1 = s.GetBaseOffset() + static_cast<double>(nail[k + 1].height);
                    // A piece that spans z = 0 comes closest to the axis at its foot point, not at
                    // an end. With y = 3, the piece from -1 to 4 covers radii 3 to 5, whereas the
                    // piece from 2 to 4 covers about 3.61 to 5.
                    const double lo = z0 <= 0.0 && z1 >= 0.0 ? std::fabs(y)
                                                             : std::hypot(y, std::min(std::fabs(z0), std::fabs(z1)));
                    const double hi = std::hypot(y, std::max(std::fabs(z0), std::fabs(z1)));
                    envelope[static_cast<std::size_t>(x)].emplace_back(lo, hi);
                }
            }
        }
    }
    for (Intervals& row : envelope)
    {
        // Sorting by start lets a single pass merge the ranges, since a later range can then only
        // touch or overlap the last merged one.
        std::sort(row.begin(), row.end());
        Intervals merged;
        for (const auto& r : row)
        {
            if (!merged.empty() && r.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, r.second);
            else
                merged.push_back(r);
        }
        row = merged;
    }
    return envelope;
}

// Both ends count as inside, and an empty row contains nothing. The merged ranges hold no negative
// radius, so a probe below 0 is outside.
bool Inside(const Intervals& row, double r)
{
    for (const auto& i : row)
    {
        if (r >= i.first && r <= i.second)
            return true;
    }
    return false;
}

TEST(FullConversionOracle, FieldsFollowTheTurningEnvelope)
{
    // The diagonal of a 1 x 1 cell, used as the radial tolerance. It belongs to the spacing of 1.0
    // given to MakeStock and MakeField below and has to change with it.
    const double diagonal = std::sqrt(2.0);
    const ThreadCount threads(4);
    for (int axis = 0; axis < 3; ++axis)
    {
        for (const Shape& shape : kShapes)
        {
            SCOPED_TRACE(std::string(shape.name) + " about axis " + std::to_string(axis));
            auto stock = millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f, shape.make(axis));
            auto field = millturn::MakeField(*stock, axis, static_cast<float>(kHalf), 1.0f);
            Convert(*stock, axis, *field);
            const std::vector<Intervals> envelope = Envelope(*stock, axis);
            const qnvTDexelField1d& radial = *field->radialNails;
            for (int i = 0; i < radial.GetCount(); ++i)
            {
                SCOPED_TRACE(i);
                const auto got = millturn::Intervals(radial.GetNail(i), radial.baseOffset);
                const Intervals& want = envelope[static_cast<std::size_t>(i)];
                // Must be an ASSERT: the loop below indexes got by the size of want and would read
                // past its end if the counts differed.
                ASSERT_EQ(want.size(), got.size());
                for (std::size_t k = 0; k < want.size(); ++k)
                {
                    EXPECT_NEAR(want[k].first, got[k].first, diagonal);
                    EXPECT_NEAR(want[k].second, got[k].second, diagonal);
                }
            }
            // The axial nails change between material and none where the
            // envelope crosses their radius, within one axial spacing.
            const qnvTDexelField1d& axial = *field->axialNails;
            // The cells along an axial nail are the positions of the radial nails, so their
            // scaling gives the axial coordinates used below.
            const ArdevalUtil::qnFieldCoordinateScaling& sx = radial.scaling;
            for (int g = 0; g < axial.GetCount(); ++g)
            {
                SCOPED_TRACE("axial nail " + std::to_string(g));
                const double y = axial.scaling.origin + g * static_cast<double>(axial.scaling.spacing);
                if (y <= 0.0)
                {
                    // No material lies below radius 0, nor on the axis's own nail.
                    EXPECT_TRUE(axial.GetNail(g).empty());
                    continue;
                }
                // In, out, or within a cell diagonal of the envelope's border.
                const auto state = [&](int m) {
                    // Positions beyond the grid count as empty. The loops below can thus start at
                    // -1 and end at the count, and material that reaches the edge of the grid
                    // shows as a change of state there.
                    if (m < 0 || m >= sx.count)
                        return 0;
                    const Intervals& row = envelope[static_cast<std::size_t>(m)];
                    // Three probes decide. For an envelope from 0 to 8.5, y = 5 is inside at 3.59,
                    // 5 and 6.41 and gives 1; y = 8 has its upper probe at 9.41 and gives -1; y =
                    // 10 has its lowest at 8.59 and gives 0. Close to the axis the lower probe is
                    // negative, so the answer there is -1 too.
                    if (Inside(row, y - diagonal) && Inside(row, y + diagonal) && Inside(row, y))
                        return 1;
                    if (!Inside(row, y - diagonal) && !Inside(row, y + diagonal) && !Inside(row, y))
                        return 0;
                    return -1;
                };
                const qnvSurfaceElementList& nail = axial.GetNail(g);
                const auto got = millturn::Intervals(nail, axial.baseOffset);
                // Every end lies within one axial spacing of a cell where the
                // envelope may cross the nail's radius (its state changes or
                // lies within a diagonal of its border).
                for (const auto& r : got)
                {
                    for (const double end : {double(r.first), double(r.second)})
                    {
                        bool near = false;
                        for (int m = -1; m < sx.count && !near; ++m)
                        {
                            const int a = state(m), b = state(m + 1);
                            const double x0 = sx.origin + m * static_cast<double>(sx.spacing);
                            // Testing a alone for the undecided state is enough, as an undecided b
                            // beside a decided a already makes them differ. The window adds one
                            // spacing on either side: a change between 9 and 10 accepts an end
                            // from 8 to 11.
                            near = (a != b || a < 0) && end >= x0 - sx.spacing && end <= x0 + 2.0 * sx.spacing;
                        }
                        EXPECT_TRUE(near) << "end " << end;
                    }
                }
                // The reverse check. The loop above shows that no end is out of place; this one
                // shows that no expected material or change is missing.
                for (int m = -1; m < sx.count; ++m)
                {
                    const int a = state(m), b = state(m + 1);
                    const double x0 = sx.origin + m * static_cast<double>(sx.spacing);
                    const double x1 = x0 + sx.spacing;
                    // Both neighbours agree and are certain, so the middle of the cell must match
                    // them. The position is reduced by baseOffset because the nail stores its
                    // heights relative to it.
                    if (a == b && a >= 0)
                    {
                        EXPECT_EQ(a == 1, nail.IsInsideMaterial(static_cast<float>(0.5 * (x0 + x1)) - axial.baseOffset))
                            << "cell " << m;
                    }
                    else if (a >= 0 && b >= 0)
                    {
                        bool near = false;
                        for (const auto& r : got)
                            near = near || (r.first >= x0 - sx.spacing && r.first <= x1 + sx.spacing) ||
                                   (r.second >= x0 - sx.spacing && r.second <= x1 + sx.spacing);
                        EXPECT_TRUE(near) << "cell " << m;
                    }
                }
            }
        }
    }
}

// Every nail of the three surfaces as it stands, and whether its cell
// still shares a sentinel.
struct Snapshot
{
    // Holds copies, so later changes to the stock cannot reach the snapshot.
    std::vector<qnvSurfaceElementList> nails;
    // Needed beside the contents: a conversion that gave an empty cell its own nail would leave
    // the contents equal, and only this flag would reveal it.
    std::vector<bool> shared;

    explicit Snapshot(const qnvExtFieldWorkpiece& stock)
    {
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& s = stock.GetSurface(d);
            for (const qnvListSurface::Cell cell : s.GetCells())
            {
                nails.push_back(*cell);
                // Asks about the stock's own cell pointer; the copy stored above has another
                // address and could not be recognised as a sentinel.
                shared.push_back(s.IsSentinel(cell));
            }
        }
    }
    bool operator==(const Snapshot& o) const
    {
        // Equal sizes have to be established before the loop indexes both lists together.
        if (shared != o.shared || nails.size() != o.nails.size())
            return false;
        for (std::size_t k = 0; k < nails.size(); ++k)
        {
            if (!millturn::SameNails(nails[k], o.nails[k]))
                return false;
        }
        return true;
    }
};

// Compares the radial and the axial nails, counts first, because the loop over x also indexes y.
bool SameField(const qnvRotationalField& a, const qnvRotationalField& b)
{
    const auto same = [](const qnvTDexelField1d& x, const qnvTDexelField1d& y) {
        if (x.GetCount() != y.GetCount())
            return false;
        for (int k = 0; k < x.GetCount(); ++k)
        {
            if (!millturn::SameNails(x.GetNail(k), y.GetNail(k)))
                return false;
        }
        return true;
    };
    return same(*a.radialNails, *b.radialNails) && same(*a.axialNails, *b.axialNails);
}

TEST(FullConversionOracle, TheStockStaysAsItWasAndThreadsDoNotChangeTheResult)
{
    // Takes the milled flat about axis 1 and the radial hole about axis 2, the two shapes that are
    // not symmetrical about their axis.
    for (std::size_t shape : {4u, 5u})
    {
        const int axis = shape == 4u ? 1 : 2;
        SCOPED_TRACE(kShapes[shape].name);
        auto stock =
            millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f, kShapes[shape].make(axis));
        const Snapshot before(*stock);
        auto serial = millturn::MakeField(*stock, axis, static_cast<float>(kHalf), 1.0f);
        {
            // The serial result is the reference. The block ends the setting before the parallel
            // runs start, so the two scoped settings do not overlap.
            const ParallelTurning off(&qnvEngineDebug::m_ParallelTurning, false);
            Convert(*stock, axis, *serial);
        }
        EXPECT_TRUE(before == Snapshot(*stock));
        // One thread with the parallel setting on is included, which exercises that path apart
        // from the effect of several threads.
        for (int threads : {1, 4, 8})
        {
            SCOPED_TRACE(threads);
            const ParallelTurning on(&qnvEngineDebug::m_ParallelTurning, true);
            const ThreadCount count(threads);
            auto field = millturn::MakeField(*stock, axis, static_cast<float>(kHalf), 1.0f);
            Convert(*stock, axis, *field);
            EXPECT_TRUE(SameField(*serial, *field));
        }
        // Repeated after the parallel runs, since the first comparison covers the serial
        // conversion alone.
        EXPECT_TRUE(before == Snapshot(*stock));
    }
}
} // namespace FullConversionOracleTest

namespace FullConversionOracleTest
{
TEST(FullConversionOracle, AChangeConfinedToARangeOfTheAxisRebuildsOnlyItAndAgreesWithAWholeConversion)
{
    const ThreadCount threads(4);
    const Solid before = millturn::AxisCylinder(0, 8.5, -10.0, 10.0);
    Solid after = before;
    // A groove 3 deep over x in [-2, 2].
    after.holes.push_back(Primitive::MakeCylinder(0, {0.0, 0.0, 0.0}, 20.0, -2.0, 2.0));
    after.material.push_back(Primitive::MakeCylinder(0, {0.0, 0.0, 0.0}, 5.5, -3.0, 3.0));
    auto stock = millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f, before);
    auto field = millturn::MakeField(*stock, 0, static_cast<float>(kHalf), 1.0f);
    Convert(*stock, 0, *field);
    // Rows outside the change carry a marker the local update must keep.
    const qnvIntervalContext context;
    // Row 3 lies near the lower end of the axis, well outside the flagged range. The marker sits
    // above the cylinder's radius of 8.5, so it stays a separate interval and comes last in the
    // nail.
    field->radialNails->GetNail(3).AddInterval(11.0f, 11.5f, MakeConversionEnd(-1.0f, 0), MakeConversionEnd(1.0f, 0),
                                              context);

    millturn::FillStock(*stock, after);
    const qnvRotationalConversionViews v = qnvRotationalConversionViews::Create(*stock, 0);
    // Starts from the state for the whole stock and narrows it. The slice flags of both ortho
    // surfaces and the axial ranges must describe the same span, so they have to be changed
    // together.
    qnvRotationalConversionState local = qnvRotationalConversionState::WholeStock(v);
    for (int i = 0; i < v.orthoFirstView.first.count; ++i)
    {
        const float x = v.orthoFirstView.first.origin + static_cast<float>(i) * v.orthoFirstView.first.spacing;
        // The groove ends at 2 on either side and the flagged span reaches one spacing further, so
        // a slice at x = 3 is converted and one at x = 4 is not. One index serves both flag lists
        // because the turning axis comes first in both ortho views.
        local.orthoFirstSliceFlags[static_cast<std::size_t>(i)] = std::fabs(x) <= 3.0f;
        local.orthoSecondSliceFlags[static_cast<std::size_t>(i)] = std::fabs(x) <= 3.0f;
    }
    local.ranges = {RangeF(-3.0f, 3.0f)};
    qnvConvert3dToRotational::ConvertFully(v, local, *field);

    // Built from the same changed stock, so it shows what the local update has to arrive at.
    auto fresh = millturn::MakeField(*stock, 0, static_cast<float>(kHalf), 1.0f);
    Convert(*stock, 0, *fresh);
    // The cylinder's own interval and the marker, two in all.
    EXPECT_EQ(2u, field->radialNails->GetNail(3).size() / 2);
    const auto near = [](const qnvSurfaceElementList& a, const qnvSurfaceElementList& b, int skip) {
        const auto x = millturn::Intervals(a, 0.0f), y = millturn::Intervals(b, 0.0f);
        // skip is the number of extra intervals allowed in a. They must come after the shared
        // ones, because the loop compares the first y.size() pairs: row 3 has 2 = 1 + 1 intervals,
        // and its marker is passed over.
        if (x.size() != y.size() + static_cast<std::size_t>(skip))
            return false;
        for (std::size_t k = 0; k < y.size(); ++k)
        {
            // Allows a small difference instead of asking for identical values.
            if (std::fabs(x[k].first - y[k].first) > 1e-5f || std::fabs(x[k].second - y[k].second) > 1e-5f)
                return false;
        }
        return true;
    };
    for (int i = 0; i < field->radialNails->GetCount(); ++i)
        EXPECT_TRUE(near(field->radialNails->GetNail(i), fresh->radialNails->GetNail(i), i == 3 ? 1 : 0)) << i;
    // Axial nails run through the whole length, so a local update has to join its new part to the
    // untouched rest. No extra interval is allowed here, which also shows that the marker has not
    // reached them.
    for (int g = 0; g < field->axialNails->GetCount(); ++g)
        EXPECT_TRUE(near(field->axialNails->GetNail(g), fresh->axialNails->GetNail(g), 0)) << g;
}
} // namespace FullConversionOracleTest
