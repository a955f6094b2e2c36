/*
 * Exercises a stock model made of three grids of parallel nails, one grid per axis, where each
 * nail is a list of heights at which material begins and ends. Most tests follow one path: the
 * Stock helper fills a workpiece from a box, cylinder, mesh or profile, CutBox removes boxes from
 * it, and the nails or the query results are then compared with analytic values or with a slow
 * scan of the nails. Field d has its rows along axis (d + 1) % 3, its columns along (d + 2) % 3
 * and its nails along d, and heights are stored relative to that field's base offset. The
 * direction mode has to be set before initialisation, because it decides which fields are sized.
 * Thread counts, engine settings and the triangulator are shared or owned state, so tests that
 * change them depend on the order of their calls.
 */
#include "DiagnosticsTestSupport.h"
#include "ExtFieldTestSupport.h"
#include "Oracles/NailMaterialOracle.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>
#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnmiscException.h>
#include <testsupport/GeometryBuilders.h>
#include <testsupport/GeometryTestSupport.h>
#include <testsupport/MeshTestSupport.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>

namespace ext_field_workpiece_test
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvAlignedBox3;
using Ardeval::qnvBox3;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvInitStockCube;
using Ardeval::qnvInitStockCylinder;
using Ardeval::qnvInitStockGeometry;
using Ardeval::qnvInitStockMesh;
using Ardeval::qnvListSurface;
using geometry_test::ExpectRootMessage;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;
using Scaling = qnvExtFieldWorkpiece::Scaling;
using V = Ardeval::math::TVector3<float>;

namespace
{
// A default-constructed interleaving, for queries that do not split the rows among divisions. A
// workpiece set to two divisions rejects an interleaving that does not match, so this one fits
// only stocks that are not divided.
const FieldInterleaving kSingle;

// Builds a filled stock in one call. The direction mode goes first, since initialisation sizes the
// fields by it; with allDirections false only the Z field gets cells, and code looping over the
// three fields must expect the other two to be empty. Both boxes are passed default-constructed,
// leaving the extents to come from the geometry.
std::unique_ptr<qnvExtFieldWorkpiece> Stock(const qnvInitStockGeometry& geometry, float precision,
                                            bool allDirections = true)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(allDirections);
    stock->InitializeFromGeometry(geometry, 0.0f, Box(), precision, Box());
    return stock;
}

// Any index other than 0 or 1 reads z, so callers must reduce the index to 0..2 themselves, as the
// modulo expressions in this file do.
float Axis(const P& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

float Axis(const V& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

using stocktest::CutBox;

// Turns a world box into the frame of field d: rows first, columns second, the nail direction
// last. Only the nail direction is shifted by the origin, because rows and columns keep world
// coordinates. For d = 1 and origin 0.5 the corner (1, 2, 3) becomes (3, 1, 1.5).
qnvAlignedBox3 InFrame(const qnvAlignedBox3& b, int d, float origin)
{
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    return qnvAlignedBox3(V(Axis(b.min, u), Axis(b.min, v), Axis(b.min, d) - origin),
                          V(Axis(b.max, u), Axis(b.max, v), Axis(b.max, d) - origin));
}

// The inverse of InFrame: for d = 1 and origin 0.5, (3, 1, 1.5) goes back to (1, 2, 3). The two
// must change together, or the scanned bounds land on the wrong axes.
qnvAlignedBox3 FromFrame(const qnvAlignedBox3& b, int d, float origin)
{
    // An empty box has no corners worth mapping. Shifting its inverted limits by an origin would
    // only disturb them, so it is passed on untouched.
    if (b.IsEmpty())
        return b;
    float lo[3], hi[3];
    lo[(d + 1) % 3] = b.min.x;
    lo[(d + 2) % 3] = b.min.y;
    lo[d] = b.min.z + origin;
    hi[(d + 1) % 3] = b.max.x;
    hi[(d + 2) % 3] = b.max.y;
    hi[d] = b.max.z + origin;
    return qnvAlignedBox3(V(lo[0], lo[1], lo[2]), V(hi[0], hi[1], hi[2]));
}

// The brute-force answer of the three fields: the nails holding material in
// the box and the exact bounds of that material.
oracle::MaterialInBox ScanAll(const qnvExtFieldWorkpiece& stock, const qnvAlignedBox3& box)
{
    oracle::MaterialInBox all;
    const P o = stock.GetFieldOrigin();
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        // In Z-only mode the X and Y fields are never sized, so they have no grid to scan and
        // contribute nothing.
        if (!s.IsInitialized())
            continue;
        const oracle::MaterialInBox one =
            oracle::ScanBox(oracle::FromListSurface(s), InFrame(box, d, Axis(o, d)));
        all.nails.insert(all.nails.end(), one.nails.begin(), one.nails.end());
        // Only a field that found material may widen the bounds. The nail lists are simply joined
        // in the order X, Y, Z, so the combined result is non-empty as soon as one field sees
        // material.
        if (one.Any())
            all.bounds.Merge(FromFrame(one.bounds, d, Axis(o, d)));
    }
    return all;
}

// Adds nothing to its base; it gives the tests that read log lines a suite name of their own,
// while ShowDebugMessages and LogLines are inherited.
class ExtFieldLog : public stocktest::StockLogTest
{
};

// Restores an engine setting at the end of a test.
template <typename T> class SettingGuard
{
public:
    // The old value is copied in the initialiser list, before the body overwrites the setting. The
    // guard keeps a reference, so the setting has to outlive it. Restoring in the destructor also
    // covers a test left early by a failed ASSERT or an exception.
    SettingGuard(T& setting, const T& value) : m_setting(setting), m_old(setting) { m_setting = value; }
    ~SettingGuard() { m_setting = m_old; }

private:
    T& m_setting;
    T m_old;
};

// The instance is shared by the whole process, so a value changed here would carry over into later
// tests. Change settings through a SettingGuard.
Ardeval::qnvEngineDebug& Settings()
{
    return *Ardeval::qnvEngineDebug::GetInstance();
}
} // namespace

// ---------------------------------------------------------------- sizing and structure

TEST(ExtFieldWorkpiece, SizingFollowsTheBoardRules)
{
    qnvExtFieldWorkpiece thin;
    thin.SetDirectionMode(true);
    ExpectRootMessage([&] { thin.Initialize(Box(P(0, 0, 0), P(100, 100, 0.005f)), 1.0f, false); },
                      L"Ardeval::qnvExtFieldWorkpiece::InitializeSaveWorld: Too thin stock!");
    // The same pair of extents is put to the predicate and to Initialize, so the two must agree:
    // the limit lies above 0.005 and no higher than 0.01, and 0.01 itself is accepted.
    EXPECT_FALSE(qnvExtFieldWorkpiece::IsNotTooThin(Box(P(0, 0, 0), P(100, 100, 0.005f))));
    EXPECT_TRUE(qnvExtFieldWorkpiece::IsNotTooThin(Box(P(0, 0, 0), P(100, 100, 0.01f))));
    qnvExtFieldWorkpiece accepted;
    accepted.SetDirectionMode(true);
    accepted.Initialize(Box(P(0, 0, 0), P(100, 100, 0.01f)), 1.0f, false);
    EXPECT_TRUE(accepted.IsInitialized());

    // An extent of 0.6 at precision 1: the axis precision is 0.3, so the
    // board overhangs by 0.143497 x 0.3.
    qnvExtFieldWorkpiece flat;
    flat.SetDirectionMode(true);
    flat.Initialize(Box(P(0, 0, 0), P(10, 10, 0.6f)), 1.0f, false);
    Scaling x, y, z;
    flat.GetFieldScaling(x, y, z);
    EXPECT_FLOAT_EQ(-0.143497f * 0.3f, z.origin);
    EXPECT_FLOAT_EQ(0.6f + 2.0f * 0.143497f * 0.3f, z.length);
    EXPECT_EQ(3, z.count) << "floor(0.686 / 0.3) + 1";
    // X keeps the full precision of 1, so it overhangs by 0.143497 on each side. Its length is
    // 10.286994, and floor(10.286994 / 1) + 1 gives 11 nails.
    EXPECT_FLOAT_EQ(-0.143497f, x.origin);
    EXPECT_EQ(11, x.count);

    EXPECT_EQ(11, qnvExtFieldWorkpiece::NailCount(10.0f, 1.0f));
    // Here floor(0.5 / 1) + 1 would give a single nail, while two are expected: a length shorter
    // than the spacing still gets a nail at both ends.
    EXPECT_EQ(2, qnvExtFieldWorkpiece::NailCount(0.5f, 1.0f));
    // 1e10 nails do not fit an int, so the count has to be refused before it is converted.
    // Otherwise the overflow would go on into the size of the grid.
    ExpectRootMessage(
        [] { qnvExtFieldWorkpiece::NailCount(1e10f, 1.0f); },
        L"Impossible to create: 1e+10 nails. Please reduce precision.\nMaximum number of nails: "
        L"2147483647");
}

TEST(ExtFieldWorkpiece, SnapScalingPutsANailJustInsideEachBorder)
{
    // Thirteen nails are one outside each border and eleven within. Nail 0 is at -0.9999988, nail
    // 1 at 0.000001, nail 11 at about 9.999999 and nail 12 at about 10.9999988. The spacing is a
    // hair under 1 so that nails 1 and 11 fall inside the borders and not exactly on them.
    const Scaling s = qnvExtFieldWorkpiece::SnapScaling(0.0f, 10.0f, 1.0f);
    EXPECT_EQ(13, s.count);
    EXPECT_NEAR(0.9999998, s.spacing, 1e-7);
    EXPECT_NEAR(-0.9999988, s.origin, 1e-7);
    EXPECT_LT(s.GetCoordinate(0), 0.0f);
    EXPECT_GE(s.GetCoordinate(1), 0.0f);
    EXPECT_LE(s.GetCoordinate(11), 10.0f);
    EXPECT_GT(s.GetCoordinate(12), 10.0f);

    // The last argument of Initialize selects this snapped layout. With false, as in the sizing
    // test, the field overhangs by a fraction of the spacing instead.
    qnvExtFieldWorkpiece snapped;
    snapped.SetDirectionMode(true);
    snapped.Initialize(Box(P(0, 0, 0), P(10, 10, 10)), 1.0f, true);
    Scaling x, y, z;
    snapped.GetFieldScaling(x, y, z);
    EXPECT_EQ(s, x);
    EXPECT_EQ(s, z);
}

TEST(ExtFieldWorkpiece, CentralNailMakesOddCounts)
{
    // The guard must be in place before Initialize, which reads the setting while sizing the
    // fields.
    SettingGuard<bool> central(Settings().m_HasCentralNail.value, true);
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.Initialize(Box(P(0, 0, 0), P(10, 9, 8)), 1.0f, true);
    Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    // Only an odd count has a middle nail. Extents 10 and 8 give 11 and 9 directly, whereas 9
    // would give floor(9 / 1) + 1 = 10, an even number, so Y is expected to have 9.
    EXPECT_EQ(11, x.count);
    EXPECT_EQ(9, y.count);
    EXPECT_EQ(9, z.count);
    // The middle nail lies on the centre line.
    EXPECT_NEAR(5.0f, x.GetCoordinate(5), 1e-5f);
    EXPECT_NEAR(4.0f, z.GetCoordinate(4), 1e-5f);
}

TEST(ExtFieldWorkpiece, ZOnlyModeSizesOnlyTheZField)
{
    // No direction mode is set on purpose: a new workpiece is Z-only and reports kind 2, against 3
    // for the full model below.
    qnvExtFieldWorkpiece stock;
    EXPECT_EQ(2, stock.GetModelKind());
    ExpectRootMessage(
        [&]
        {
            Scaling x, y, z;
            stock.GetFieldScaling(x, y, z);
        },
        L"Can't return field-scaling for non-initialized workpiece!");
    stock.Initialize(Box(P(0, 0, 0), P(10, 20, 100)), 1.0f, false);
    Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    // Without X and Y nails nothing needs a grid along Z, so its scaling is a placeholder with
    // count 0, spacing 1, length 0 and origin 0. Code must not take that spacing of 1 for a real
    // one.
    EXPECT_EQ(Scaling(0, 1.0f, 0.0f, 0.0f), z);
    EXPECT_FALSE(stock.GetSurface(0).IsInitialized());
    EXPECT_FALSE(stock.GetSurface(1).IsInitialized());
    EXPECT_TRUE(stock.GetSurface(2).IsInitialized());
    EXPECT_FLOAT_EQ(std::max(x.spacing, y.spacing), stock.GetMaxSpacing()) << "Z is ignored";

    qnvExtFieldWorkpiece full;
    full.SetDirectionMode(true);
    EXPECT_EQ(3, full.GetModelKind());
    for (int d : {3, -1})
        ExpectRootMessage([&] { full.GetSurface(d); },
                          L"Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!");
}

TEST(ExtFieldWorkpiece, IntersectionDataAndPerDirectionFlush)
{
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.Initialize(Box(P(0, 0, 0), P(10, 10, 10)), 1.0f, false);
    // Creates the intersection structures for two divisions. From here on a request has to name
    // two divisions as well; asking for four is refused and not mapped to the nearest structure.
    stock.SetInterleaving(2, true);
    ExpectRootMessage(
        [&] { stock.GetIntersectionData(0, FieldInterleaving(4, 1)); },
        L"Interleaving does not match interleaved-intersection-structure. Could not get interleaved "
        L"structure!");
    Ardeval::MoveIntersectionFlushTracker& x1 = stock.GetIntersectionData(0, FieldInterleaving(2, 1));
    // Addresses are compared, so the returned tracker must be the surface's own object and not a
    // copy. The marking loop below relies on this, as its writes have to reach the live trackers.
    EXPECT_EQ(&stock.GetSurface(0).GetIntersectionStructures().Get(FieldInterleaving(2, 1)).GetFlushTracker(),
              &x1);
    ExpectRootMessage([&] { stock.GetIntersectionData(5, FieldInterleaving(2, 1)); },
                      L"Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail direction!");

    // Mark every tracker, flush one.
    for (int d = 0; d < 3; ++d)
    {
        for (int k = 0; k < 2; ++k)
        {
            Ardeval::MoveIntersectionFlushTracker& t = stock.GetIntersectionData(d, FieldInterleaving(2, k));
            t.flushNeeded = true;
            t.planeSet = true;
        }
    }
    // Flushing covers one direction and one division: of the six trackers marked above only
    // direction 1, division 0 loses both flags. If it cleared more, another division would lose
    // its pending work.
    stock.FlushNailDirection(1, FieldInterleaving(2, 0));
    for (int d = 0; d < 3; ++d)
    {
        for (int k = 0; k < 2; ++k)
        {
            const Ardeval::MoveIntersectionFlushTracker& t =
                stock.GetIntersectionData(d, FieldInterleaving(2, k));
            const bool flushed = d == 1 && k == 0;
            EXPECT_EQ(!flushed, t.flushNeeded) << d << " " << k;
            EXPECT_EQ(!flushed, t.planeSet) << d << " " << k;
        }
    }
    // Back in single-threaded mode the default interleaving matches again, which it did not have
    // to do while two divisions were set.
    stock.SetSingleThreaded(true);
    EXPECT_NO_THROW(stock.GetIntersectionData(2, kSingle));
}

TEST(ExtFieldWorkpiece, MemoryEstimateIs64Bit)
{
    // Fixed figures take the place of the machine's own, so that the CheckMemory result below does
    // not depend on the computer running the test.
    diagtest::FixedMemoryFigures figures;
    const std::uint64_t GiB = std::uint64_t(1) << 30;
    figures.SetPagingFile(64 * GiB, 64 * GiB);
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    const Box cube(P(0, 0, 0), P(4000, 4000, 4000));
    // 4000 / 0.1 + 2 nails per side. The variable is 64 bits wide so that the expected value is
    // computed in 64 bits too: 44 x a x a is already about 70 billion and would wrap in 32 bits.
    const std::uint64_t a = 40002;
    EXPECT_EQ(4u * (44u * a * a + 44u * a * (a + a)), stock.EstimateMemory(0.1f, cube, Box()));
    // The estimate is 528 x 40002 x 40002, about 845 billion bytes or 787 GiB, far above the 64
    // GiB configured; 3 is the answer for that case.
    EXPECT_EQ(3, stock.CheckMemory(0.1f, cube, Box()));
    ExpectRootMessage([&] { stock.EstimateMemory(1.0f, Box(), Box()); }, L"Uninitialized bounding box used");

    qnvExtFieldWorkpiece zOnly;
    // 10 / 1 + 2 = 12 nails per side and one field in place of three, so 4 x 44 x 144 = 25344.
    EXPECT_EQ(4u * 44u * 12u * 12u, zOnly.EstimateMemory(1.0f, Box(P(0, 0, 0), P(10, 10, 10)), Box()));
}

// ---------------------------------------------------------------- material

TEST(ExtFieldWorkpiece, AddVolumeNeedsInitialisation)
{
    qnvExtFieldWorkpiece stock;
    ExpectRootMessage([&] { stock.AddVolume(qnvInitStockCube(P(0, 0, 0), P(1, 1, 1)), 0.0f); },
                      L"Cannot add volume to non-initialized qnvExtFieldWorkpiece!");
}

TEST(ExtFieldWorkpiece, BoxStockSharesTwoNails)
{
    for (bool all : {false, true})
    {
        SCOPED_TRACE(all);
        // The corners are given with X reversed, 10 before 0. The box must still come out as a
        // solid and not as an empty or inverted one.
        const auto stock = Stock(qnvInitStockCube(P(10, 0, 0), P(0, 5, 3)), 0.5f, all);
        EXPECT_TRUE(stock->IsBoxStock());
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& s = stock->GetSurface(d);
            if (!all && d != 2)
            {
                EXPECT_TRUE(s.GetCells().empty());
                continue;
            }
            std::size_t full = 0;
            for (const qnvListSurface::Cell cell : s.GetCells())
            {
                // The comparison is by pointer. Every cell of a box refers to one of two shared
                // lists, the full nail or the empty one, so a write through one cell's list would
                // alter all cells sharing it.
                EXPECT_TRUE(cell == s.GetDefaultNail() || cell == s.GetEmptyNail());
                full += cell == s.GetDefaultNail();
            }
            EXPECT_GT(full, 0u);
        }
        // The workpiece reports exactly the sum of its three surfaces; the difference is unsigned,
        // so a total that is too small would show up as a huge number.
        EXPECT_EQ(0u, stock->GetMemoryUsage() - stock->GetSurface(0).GetMemoryUsage() -
                          stock->GetSurface(1).GetMemoryUsage() - stock->GetSurface(2).GetMemoryUsage());
    }
}

TEST(ExtFieldWorkpiece, CylinderStockMatchesTheAnalyticLines)
{
    // Along Y, radius 3, from y = 1 to y = 9, axis through x = 5, z = 4.
    const float r = 3.0f;
    const auto stock = Stock(qnvInitStockCylinder(r, 8.0f, P(0, 1, 0), P(5, 1, 4)), 0.4f);
    int hits = 0, caps = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock->GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int i = 0; i < s.GetCountU(); ++i)
        {
            for (int j = 0; j < s.GetCountV(); ++j)
            {
                // The entry for direction d stays unset, because the nail runs along it. The
                // branches below read only the two coordinates that fix the nail's place.
                float c[3];
                c[u] = s.GetScalingU().GetCoordinate(i);
                c[v] = s.GetScalingV().GetCoordinate(j);
                const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j);
                ASSERT_NE(nullptr, nail);
                // hi below lo stands for a line that misses the cylinder. The gap of 1 also keeps
                // a miss from being taken for a grazing hit by the chord test further down.
                double lo = 0, hi = -1;
                if (d == 1)
                {
                    // Y nails run parallel to the axis, so the distance from the axis decides hit
                    // or miss, and every hit spans the two caps from 1 to 9.
                    const double q = (c[0] - 5.0) * (c[0] - 5.0) + (c[2] - 4.0) * (c[2] - 4.0);
                    if (q <= double(r) * r)
                    {
                        lo = 1.0;
                        hi = 9.0;
                    }
                }
                else
                {
                    // A line across the axis meets the circle of the cross-section.
                    const double y = c[1];
                    // An X nail is placed by its z and centred on x = 5; a Z nail is placed by its
                    // x and centred on z = 4. For an X nail at z = 4, h2 is 9 and the chord runs
                    // from 2 to 8.
                    const double other = d == 0 ? c[2] - 4.0 : c[0] - 5.0;
                    const double centre = d == 0 ? 5.0 : 4.0;
                    const double h2 = double(r) * r - other * other;
                    if (y >= 1.0 && y <= 9.0 && h2 >= 0.0)
                    {
                        lo = centre - std::sqrt(h2);
                        hi = centre + std::sqrt(h2);
                    }
                }
                // Nails that barely graze the round side, or lie in the plane of a cap, are left
                // out: rounding alone decides whether they hit, so neither answer can be demanded.
                const bool border =
                    std::fabs(hi - lo) < 1e-3 ||
                    (d != 1 && (std::fabs(c[1] - 1.0) < 1e-4 || std::fabs(c[1] - 9.0) < 1e-4));
                if (border)
                    continue;
                if (hi < lo)
                {
                    EXPECT_TRUE(nail->empty()) << d << " " << i << " " << j;
                    continue;
                }
                ASSERT_EQ(2u, nail->size()) << d << " " << i << " " << j;
                ++hits;
                // Stored heights count from the base offset, so it has to be added before
                // comparing with world coordinates.
                EXPECT_NEAR(lo, s.GetBaseOffset() + (*nail)[0].height, 1e-4);
                EXPECT_NEAR(hi, s.GetBaseOffset() + (*nail)[1].height, 1e-4);
                if (d == 1)
                {
                    ++caps;
                    // The third component of a stored normal points along the nail, whichever
                    // field it is. At the caps of a Y nail it is therefore -1 on entry and +1 on
                    // exit.
                    EXPECT_FLOAT_EQ(-1.0f, (*nail)[0].vertexData.normal[2]);
                    EXPECT_FLOAT_EQ(1.0f, (*nail)[1].vertexData.normal[2]);
                }
            }
        }
    }
    // Guards against a vacuous pass: if nearly all nails were skipped as border cases or found
    // empty, the checks in the loop would hardly run.
    EXPECT_GT(hits, 300);
    EXPECT_GT(caps, 100);
    EXPECT_FALSE(stock->IsBoxStock());
}

TEST_F(ExtFieldLog, BoxMeshIsABoxStock)
{
    // Has to come before the stock is built, since the line looked for is written during
    // initialisation.
    ShowDebugMessages();
    const auto stock = Stock(qnvInitStockMesh(mesh_test::BoxMesh(P(0, 0, 0), P(4, 5, 6))), 0.5f);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Box assumed !!"));
    EXPECT_TRUE(stock->IsBoxStock());
}

TEST(ExtFieldWorkpiece, OtherMeshesFillEveryDirection)
{
    // A box mesh with one triangle doubled is no box, but the same solid.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh(
        new cadcam::qnTMesh<float>(*mesh_test::BoxMesh(P(0, 0, 0), P(4, 5, 6))));
    mesh->GetTriangles().push_back(mesh->GetTriangles()[2]);
    const auto stock = Stock(qnvInitStockMesh(mesh), 0.5f);
    EXPECT_FALSE(stock->IsBoxStock());
    const auto box = Stock(qnvInitStockCube(P(0, 0, 0), P(4, 5, 6)), 0.5f);
    EXPECT_NEAR(box->GetVolume(), stock->GetVolume(), 1e-3f);
}

TEST(ExtFieldWorkpiece, RoundToDecimals)
{
    EXPECT_DOUBLE_EQ(2.4, qnvExtFieldWorkpiece::RoundToDecimals(2.35, 1));
    EXPECT_DOUBLE_EQ(38.0, qnvExtFieldWorkpiece::RoundToDecimals(37.5, 0));
    // This case tells the rounding rule apart: halves go away from zero, so -2.5 becomes -3, where
    // rounding to even or rounding halves upwards would both give -2.
    EXPECT_DOUBLE_EQ(-3.0, qnvExtFieldWorkpiece::RoundToDecimals(-2.5, 0));
    EXPECT_DOUBLE_EQ(37.0, qnvExtFieldWorkpiece::RoundToDecimals(37.4, 0));
}

namespace
{
misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> OffsettedBox(const P& lo, const P& hi, float offset)
{
    misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> mesh(new cadcam::qnTFractedMesh<float>());
    mesh->AddMesh(mesh_test::BoxMesh(lo, hi), offset, 0);
    return mesh;
}

// Aborts once the rows reported reach the threshold.
class AbortAtRow final : public qnIProgressHandlerBase
{
public:
    explicit AbortAtRow(std::uint32_t row) : m_row(row) {}
    // The threshold itself counts, so a handler made with 374 aborts as soon as the position is
    // 374. An explicit SetAborted stops the work as well, and Reset rewinds the position without
    // clearing that flag. The counters are plain integers, so use this handler with a single
    // OpenMP thread.
    bool IsAborted() override { return m_aborted || m_pos >= m_row; }
    void SetAborted(bool aborted) override { m_aborted = aborted; }
    void SetStepCount(std::uint32_t count) override { steps = count; }
    std::uint32_t SetPos(std::uint32_t position) override { return m_pos = position; }
    std::uint32_t Step(std::uint32_t count) override { return m_pos += count; }
    void Reset() override { m_pos = 0; }
    std::uint32_t steps = 0;

private:
    std::uint32_t m_row;
    std::uint32_t m_pos = 0;
    bool m_aborted = false;
};

// Copies the heights of every cell, field by field, with an empty list for an empty nail.
// Comparing two results thus checks the number of cells, their order and every height exactly.
// Heights are relative to the base offset, so only stocks with the same layout compare
// meaningfully.
std::vector<std::vector<float>> Heights(const qnvExtFieldWorkpiece& stock)
{
    std::vector<std::vector<float>> all;
    for (int d = 0; d < 3; ++d)
    {
        for (const qnvListSurface::Cell cell : stock.GetSurface(d).GetCells())
        {
            all.emplace_back();
            for (const Ardeval::qnvSurfaceElement& e : *cell)
                all.back().push_back(e.height);
        }
    }
    return all;
}
} // namespace

TEST(ExtFieldWorkpiece, OffsettedMeshSectionsAgreeOnAnyThreadCount)
{
    const Ardeval::qnvInitStockOffsettedMesh geometry(OffsettedBox(P(1, 1, 1), P(4, 3, 2), 0.5f));
    const int before = omp_get_max_threads();
    // The limit is process-wide, hence the saved value that is put back after the second stock is
    // built. Three threads divide the rows unevenly, and the heights must still be equal to the
    // last bit.
    omp_set_num_threads(1);
    const auto one = Stock(geometry, 0.25f);
    omp_set_num_threads(3);
    const auto three = Stock(geometry, 0.25f);
    omp_set_num_threads(before);
    EXPECT_EQ(Heights(*one), Heights(*three));
    // The 3 x 2 x 1 box grown by a ball of 0.5: abc + 2r(ab + bc + ca) + pi r^2 (a + b + c) + 4/3 pi r^3,
    // sampled by nails a quarter apart.
    const double pi = 3.14159265358979;
    // The sides are 3, 2 and 1 and 2r is 1, so the terms are 6, 11, about 4.71 and about 0.52,
    // together about 22.24. The 12 % allowance is about 2.7.
    const double exact = 6.0 + 11.0 + pi * 0.25 * 6.0 + 4.0 / 3.0 * pi * 0.125;
    EXPECT_NEAR(exact, one->GetVolume(), 0.12 * exact);
    EXPECT_EQ(one->GetVolume(), three->GetVolume());
}

TEST(ExtFieldWorkpiece, OffsettedMeshAbortReportsThePercentage)
{
    const int before = omp_get_max_threads();
    // With one thread, rows are reported one after another, so the position at which the abort is
    // noticed, and with it the percentage in the message, is fixed.
    omp_set_num_threads(1);
    // About 1000 rows of Z nails along X.
    const Ardeval::qnvInitStockOffsettedMesh geometry(OffsettedBox(P(0, 0, 0), P(100, 0.4f, 0.4f), 0.05f));
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.Initialize(Box(P(-0.1f, -0.1f, -0.1f), P(100.1f, 0.5f, 0.5f)), 0.1f, false);
    // 374 of about 1000 rows is a little over 37 %, which the message gives rounded to a whole
    // number as 37.000000. The handler is passed by address and has to live until AddVolume is
    // done.
    AbortAtRow handler(374);
    stock.SetProgressHandler(&handler);
    try
    {
        stock.AddVolume(geometry, 0.0f);
        ADD_FAILURE() << "no abort";
    }
    catch (const misc::qnException& e)
    {
        const std::wstring text = e.GetMessage();
        const std::wstring tail = L"37.000000 %.";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << std::string(text.begin(), text.end());
        // A position of 0 means that the text begins with this prefix. The end is checked
        // separately, so a failure shows which half of the message differs.
        EXPECT_EQ(0u,
                  text.find(L"Ardeval::qnvExtFieldWorkpiece::GeoDispatcher::Visit - Mesh offsetting has been "
                            L"canceled at "));
    }
    omp_set_num_threads(before);
    // An abort does not roll back: rows finished before it keep their nails and the rest stay
    // empty. Some nails must be filled, but fewer than half, in line with the 37 % reported.
    std::size_t filled = 0;
    for (const qnvListSurface::Cell cell : stock.GetSurface(2).GetCells())
        filled += !cell->empty();
    EXPECT_GT(filled, 0u);
    EXPECT_LT(filled, stock.GetSurface(2).GetCells().size() / 2);
}

// ---------------------------------------------------------------- queries

TEST(ExtFieldWorkpiece, RegionQueriesAgreeWithABruteForceScan)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    std::mt19937 random(7);
    // The ranges reach one unit past the stock on every side, so the boxes fall inside, across the
    // faces and wholly outside.
    std::uniform_real_distribution<float> x(-1.0f, 11.0f), y(-1.0f, 9.0f), z(-1.0f, 7.0f), size(0.3f, 3.0f);
    for (int k = 0; k < 25; ++k)
    {
        const P lo(x(random), y(random), z(random));
        CutBox(*stock, lo, lo + P(size(random), size(random), size(random)));
    }
    int full = 0, empty = 0;
    for (int k = 0; k < 300; ++k)
    {
        const V lo(x(random), y(random), z(random));
        const qnvAlignedBox3 box(lo, lo + V(size(random), size(random), size(random)));
        const oracle::MaterialInBox truth = ScanAll(*stock, box);
        // The check is one-sided. A box with material must never be called empty, as that would
        // hide a collision, but a free box may be reported as occupied. Free boxes are therefore
        // only counted, and the bounds need only contain the true ones.
        const bool free = stock->IsBoxEmpty(box, kSingle);
        if (truth.Any())
        {
            ++full;
            EXPECT_FALSE(free) << k;
            const qnvAlignedBox3 bounds = stock->GetMaterialBoxInBox(box, kSingle);
            EXPECT_TRUE(oracle::Contains(bounds, truth.bounds, 1e-4f)) << k;
        }
        else
            empty += free;
    }
    EXPECT_GT(full, 100);
    EXPECT_GT(empty, 10) << "free boxes are recognised too";
}

TEST(ExtFieldWorkpiece, QueriesOutsideTheStockAnswerTheSentinels)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    const qnvAlignedBox3 far(V(20, 20, 20), V(21, 21, 21));
    EXPECT_TRUE(stock->IsBoxEmpty(far, kSingle));
    const qnvAlignedBox3 none = stock->GetMaterialBoxInBox(far, kSingle);
    // The answer for no material is an inverted box, with the largest float as minimum and its
    // negative as maximum. Merging any real box into it yields that box, but its corners must not
    // be used as coordinates; test IsEmpty first.
    EXPECT_EQ(3.4028235e38f, none.min.x);
    EXPECT_EQ(-3.4028235e38f, none.max.z);
    const qnvBox3 oriented(far, Ardeval::math::TMatrix3<float>::Identity());
    EXPECT_TRUE(stock->IsOrientedBoxEmpty(oriented, kSingle));
    EXPECT_TRUE(stock->GetMaterialBoxInOrientedBox(oriented, kSingle).IsEmpty());
    EXPECT_TRUE(stock->GetMaterialBoxes(far, oriented, kSingle).first.IsEmpty());

    const qnvAlignedBox3 inside(V(2, 2, 2), V(3, 3, 3));
    EXPECT_FALSE(stock->IsBoxEmpty(inside, kSingle));
    // With the identity as rotation, the oriented box covers the same space as the aligned one, so
    // all the query variants must agree.
    const qnvBox3 orientedInside(inside, Ardeval::math::TMatrix3<float>::Identity());
    EXPECT_FALSE(stock->IsShapeEmpty(inside, orientedInside, kSingle));
    EXPECT_FALSE(stock->IsOrientedBoxEmpty(orientedInside, kSingle));
    const qnvAlignedBox3 bounds = stock->GetMaterialBox(inside, orientedInside, kSingle);
    EXPECT_TRUE(oracle::Contains(bounds, inside, 1e-4f));
}

// The overlap bounds of the pair come back from every field's frame: an
// oriented box sunk into a corner of a block overlaps it in the same world
// box whichever field answers, and the block's own box gives its extents.
TEST(ExtFieldWorkpiece, OverlapBoundsOfThePairAreWorldBoxes)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f, true);
    const qnvAlignedBox3 corner(V(8, 6, 4), V(12, 10, 8));
    const qnvBox3 sunk(corner, Ardeval::math::TMatrix3<float>::Identity());
    // The box from (8, 6, 4) to (12, 10, 8) cut off at the stock's far corner (10, 8, 6). Three
    // different extents in the stock would expose bounds returned with their axes mixed up.
    const qnvAlignedBox3 overlap(V(8, 6, 4), V(10, 8, 6));
    for (const auto& boxes : {stock->GetMaterialBoxesInOrientedBox(sunk, kSingle),
                              stock->GetMaterialBoxes(corner, sunk, kSingle)})
    {
        ASSERT_FALSE(boxes.second.IsEmpty());
        EXPECT_TRUE(oracle::Contains(boxes.second, overlap, 1e-3f));
        EXPECT_TRUE(oracle::Contains(corner, boxes.second, 1e-3f)) << "within the oriented box";
    }
    const qnvAlignedBox3 block(V(0, 0, 0), V(10, 8, 6));
    const qnvBox3 whole(block, Ardeval::math::TMatrix3<float>::Identity());
    const auto boxes = stock->GetMaterialBoxesInOrientedBox(whole, kSingle);
    const auto extent = boxes.second.GetExtent();
    // GetExtent returns half the size, so the 10 x 8 x 6 block gives 5, 4 and 3.
    EXPECT_NEAR(5.0f, extent.x, 1e-3f);
    EXPECT_NEAR(4.0f, extent.y, 1e-3f);
    EXPECT_NEAR(3.0f, extent.z, 1e-3f);
}

TEST(ExtFieldWorkpiece, ZOnlyQueriesReadTheZField)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f, false);
    CutBox(*stock, P(-1, -1, 3), P(11, 9, 7));
    // The box is 0.8 wide, more than the nominal spacing of 0.5, so at least one Z nail passes
    // through it. Starting at z = 4 it lies in the removed part above 3; the next box starts at 2
    // and reaches the material left.
    EXPECT_TRUE(stock->IsBoxEmpty(qnvAlignedBox3(V(2.6f, 2.6f, 4), V(3.4f, 3.4f, 5)), kSingle));
    EXPECT_FALSE(stock->IsBoxEmpty(qnvAlignedBox3(V(2.6f, 2.6f, 2), V(3.4f, 3.4f, 5)), kSingle));
    // Z nails alone: the sides are where the nails end, the top is exact.
    EXPECT_NEAR(oracle::FullVolume(stock->GetSurface(2)), stock->GetVolume(), 1e-2);
    EXPECT_NEAR(10 * 8 * 3, stock->GetVolume(), 0.15f * 240);
}

TEST(ExtFieldWorkpiece, HeightsAndStockBox)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    EXPECT_FLOAT_EQ(6.0f, stock->GetHeightAt(5, 4));
    // -100 is the answer where there is no material, both for a place off the grid and for a nail
    // that exists but is empty. Callers cannot tell the two apart by the value.
    EXPECT_EQ(-100.0f, stock->GetHeightAt(-5, 4));
    EXPECT_EQ(-100.0f, stock->GetHeightAt(5, 40));
    EXPECT_EQ(-100.0f, stock->GetHeightAt(10.5f, 4)) << "the nail beyond the box is empty";
    P lo, hi;
    stock->GetStockBoundingBox(lo, hi);
    EXPECT_FLOAT_EQ(0.0f, lo.z);
    EXPECT_FLOAT_EQ(6.0f, hi.z);
    EXPECT_FLOAT_EQ(0.0f, lo.x);
    EXPECT_FLOAT_EQ(10.0f, hi.x);
    const Box full = stock->GetFullRangeBox();
    EXPECT_FLOAT_EQ(10.0f, full.max.x);
    EXPECT_FLOAT_EQ(8.0f, full.max.y);
    EXPECT_FLOAT_EQ(6.0f, full.max.z);
    // Both start at 1 so that the zeros checked below must have been written by the call.
    float dmin = 1, dmax = 1;
    stock->GetDeviationExtent(dmin, dmax);
    EXPECT_EQ(0.0f, dmin);
    EXPECT_EQ(0.0f, dmax);
}

TEST(ExtFieldWorkpiece, VolumesMatchTheAnalyticOnes)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<qnvExtFieldWorkpiece> stock;
        double exact;
        // The surface area sets the tolerance, as the sampling error grows with the surface and
        // with the spacing of 0.2. For the plain box that allows 0.2 x 376 = 75.2, which is why
        // the flag below adds the much tighter bound of 1e-4 x 480 = 0.048.
        double area;
        // Faces only where a box has them, no pocket: exact.
        bool boxes;
    };
    const double pi = 3.14159265358979;
    Case cases[] = {
        {"box", Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.2f), 480.0, 2 * (80 + 60 + 48), true},
        {"cylinder", Stock(qnvInitStockCylinder(3.0f, 8.0f, P(0, 0, 1), P(0, 0, 0)), 0.2f), pi * 9 * 8,
         2 * pi * 9 + 2 * pi * 3 * 8, false},
        {"cut box", Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.2f), 480.0 - 3 * 2 * 4,
         2 * (80 + 60 + 48) + 2 * (3 * 2 + 2 * 4 + 3 * 4), false},
    };
    CutBox(*cases[2].stock, P(2, 2, 3), P(5, 4, 7));
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float v = c.stock->GetVolume();
        if (c.boxes)
        {
            EXPECT_NEAR(c.exact, v, 1e-4 * c.exact) << "faces between nails count to the face";
        }
        // Within one spacing of the surface.
        EXPECT_NEAR(c.exact, v, 0.2 * c.area);
    }
}

TEST(ExtFieldWorkpiece, WholeFieldUpdates)
{
    const auto stock = Stock(qnvInitStockCylinder(3.0f, 8.0f, P(0, 0, 1), P(0, 0, 0)), 0.5f);
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock->GetSurface(d).GetCells())
            for (Ardeval::qnvSurfaceElement& e : *cell)
                e.vertexData.stamp = 4 * 17 + 2;
    stock->ResetSurfaceMoves();
    stock->SetDeviation(1.5f);
    for (int d = 0; d < 3; ++d)
        for (const qnvListSurface::Cell cell : stock->GetSurface(d).GetCells())
            for (const Ardeval::qnvSurfaceElement& e : *cell)
            {
                EXPECT_EQ(2, e.vertexData.stamp);
                // The deviation is stored as the bit pattern of a float in an integer. 1.5 is 1.1
                // in binary with exponent 0, which gives 0x3FC00000; comparing the field with the
                // number 1.5 would fail.
                EXPECT_EQ(0x3FC00000, e.vertexData.deviation);
            }
    stock->ResetDeviation();
    // The reset value is the integer -1, not the bits of 0.0, so an untouched point differs from
    // one with a deviation of zero. The arguments are grid indices: nail (6, 6) crosses the
    // cylinder, while a position of (6, 6) would lie outside its radius of 3.
    EXPECT_EQ(-1, (*stock->GetZNailAt(6, 6))[0].vertexData.deviation);
    EXPECT_EQ(nullptr, stock->GetZNailAt(-1, 0));
    stock->FreeMemory();
    EXPECT_TRUE(stock->GetSurface(0).GetCells().empty());
}

// ---------------------------------------------------------------- triangulation hooks and views

namespace
{
// A stub that records the ranges it is asked for and returns a mesh of two points without
// triangles. That is enough to see how the workpiece scales points and normals.
class OneTriangle final : public Ardeval::qnvTriangulator
{
public:
    misc::qnAutoPointer<Mesh> GetMesh(Ardeval::qnvWorkpiece&) override { return Make(); }
    misc::qnAutoPointer<Mesh> GetSubMesh(Ardeval::qnvWorkpiece&, int a, int b, int c, int d) override
    {
        ranges.push_back({a, b, c, d});
        return Make();
    }
    std::vector<std::array<int, 4>> ranges;

private:
    static misc::qnAutoPointer<Mesh> Make()
    {
        // Each call builds a new mesh, so scaling applied to one result cannot add up in the next.
        misc::qnAutoPointer<Mesh> mesh(new Mesh(measures::qnUnitsFactory::Units(1), 1e-6f));
        cadcam::qnTPointData<float, Ardeval::qnvVertexData> p;
        p.point = P(2, 3, 4);
        p.data.normal[0] = 1.0f;
        p.data.normal[1] = 1.0f;
        p.data.normal[2] = 0.0f;
        mesh->GetPoints().push_back(p);
        // The second point keeps the position but has a zero normal, the case where rescaling has
        // no direction to work with.
        p.data.normal[0] = p.data.normal[1] = 0.0f;
        mesh->GetPoints().push_back(p);
        return mesh;
    }
};
} // namespace

TEST(ExtFieldWorkpiece, TriangulationIsScaledToTheField)
{
    qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    Box world;
    // X spacing 0.5, Y spacing 2.
    stock.InitializeWorldFromScaling(Scaling(21, 0.5f, 10.0f, 0.0f), Scaling(6, 2.0f, 10.0f, 0.0f),
                                     Scaling(11, 1.0f, 10.0f, 0.0f), world, 1.0f);
    // Index -1 asks for the whole volume. Without a triangulator this call returns a null mesh,
    // whereas TriangulateSubVolume throws, so callers of the first must test the result.
    EXPECT_TRUE(stock.GetTriangulation(-1).IsNull()) << "no triangulator";
    ExpectRootMessage([&] { stock.TriangulateSubVolume(nullptr, P(0, 0, 0), 0); }, L"No triangulator");
    // The stock's auto pointer takes over the stub; the raw pointer is kept only to read its
    // ranges. It must not be used after ResetTriangulator replaces the stub.
    OneTriangle* recorder = new OneTriangle();
    stock.SetTriangulator(misc::qnAutoPointer<Ardeval::qnvTriangulator>(recorder));
    const qnvExtFieldWorkpiece::Triangulation mesh = stock.GetTriangulation(-1);
    ASSERT_FALSE(mesh.IsNull());
    const auto& p = mesh->GetPoints()[0];
    // Points are multiplied by the spacing: x = 2 x 0.5 = 1 and y = 3 x 2 = 6. Normals are divided
    // by it, 1 / 0.5 = 2 and 1 / 2 = 0.5, which keeps them perpendicular to the stretched surface.
    // They are not brought back to unit length.
    EXPECT_FLOAT_EQ(1.0f, p.point.x);
    EXPECT_FLOAT_EQ(6.0f, p.point.y);
    EXPECT_FLOAT_EQ(4.0f, p.point.z);
    EXPECT_FLOAT_EQ(2.0f, p.data.normal[0]);
    EXPECT_FLOAT_EQ(0.5f, p.data.normal[1]);
    EXPECT_FLOAT_EQ(0.0f, p.data.normal[2]);
    EXPECT_FLOAT_EQ(0.0f, mesh->GetPoints()[1].data.normal[0]) << "a zero normal stays";

    const std::size_t count = stock.GetSubVolumes()->size();
    ASSERT_GT(count, 1u);
    EXPECT_FALSE(stock.GetTriangulation(1).IsNull());
    const Ardeval::qnvStockSubVolume& s = (*stock.GetSubVolumes())[1];
    // The subvolume's own index limits must arrive unchanged and in this order. The extra
    // parentheses keep the commas of the braced list from splitting the macro's arguments.
    EXPECT_EQ((std::array<int, 4>{s.minI, s.maxI, s.minJ, s.maxJ}), recorder->ranges.back());
    EXPECT_TRUE(stock.GetTriangulation(-2).IsNull());
    EXPECT_TRUE(stock.GetTriangulation(int(count)).IsNull());
    ExpectRootMessage([&] { stock.TriangulateSubVolume(nullptr, P(0, 0, 0), int(count)); },
                      L"Invalid subvolume");
    // The two entry points treat bad indices differently: GetTriangulation returns null on both
    // sides of the range, while here too large an index gives the message above and -2 ends in
    // std::out_of_range.
    EXPECT_THROW(stock.TriangulateSubVolume(nullptr, P(0, 0, 0), -2), std::out_of_range);
    stock.ResetTriangulator();
    EXPECT_NE(nullptr, dynamic_cast<Ardeval::qnvExtTriangulatorMarchingSegments*>(stock.GetTriangulator().Get()));
    EXPECT_FALSE(stock.GetTriangulation(-1).IsNull());
}

TEST(ExtFieldWorkpiece, NailPointsFromManyThreads)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    CutBox(*stock, P(2, 2, 2), P(5, 5, 4));
    std::atomic<std::uint64_t> counter{0};
    std::vector<std::vector<Ardeval::qnvNailPoint>> perThread(8);
    const qnvListSurface& z = stock->GetSurface(2);
#pragma omp parallel for num_threads(8) schedule(static, 1)
    for (int t = 0; t < 8; ++t)
    {
        // Thread t takes rows t, t + 8, t + 16 and so on and writes only to its own vector. The
        // atomic counter is the one thing shared, and it hands out the point indices.
        for (int i = t; i < z.GetCountU(); i += 8)
            for (int j = 0; j < z.GetCountV(); ++j)
                stock->CollectNailPoints(2, i, j, 0, 1 << 20, perThread[t], counter);
    }
    std::vector<std::uint64_t> indices;
    std::size_t expected = 0;
    for (const qnvListSurface::Cell cell : z.GetCells())
        expected += cell->size();
    for (const auto& points : perThread)
        for (const Ardeval::qnvNailPoint& p : points)
        {
            indices.push_back(p.index);
            // The lowest two bits of the key carry the nail direction, here 2 for Z.
            EXPECT_EQ(2u, p.key % 4);
        }
    EXPECT_EQ(expected, indices.size());
    EXPECT_EQ(expected, counter.load());
    // Which thread gets which index varies from run to run, so the indices are sorted first. They
    // must then be exactly 0, 1, 2 and so on, without gaps or duplicates.
    std::sort(indices.begin(), indices.end());
    for (std::size_t k = 0; k < indices.size(); ++k)
        ASSERT_EQ(k, indices[k]);

    // Only the cells [c, d) along the nail.
    std::vector<Ardeval::qnvNailPoint> points;
    Scaling sx, sy, sz;
    stock->GetFieldScaling(sx, sy, sz);
    // The first nail past 3.0, which lies within the cut's range of 2 to 5. The same index serves
    // for rows and columns; the material along this nail runs from 0 to 2 and from 4 to 6, giving
    // four points.
    const int i = Scaling::GetFloorIndex(3.0f, sx.spacing, sx.origin) + 1;
    stock->CollectNailPoints(2, i, i, 0, sz.count, points, counter);
    ASSERT_EQ(4u, points.size()) << "the nail through the cut has two intervals";
    EXPECT_TRUE(points[0].entry);
    EXPECT_FALSE(points[1].entry);
    // The call appends to the vector, so it has to be cleared between the checks.
    points.clear();
    stock->CollectNailPoints(2, i, i, Scaling::GetFloorIndex(3.0f, sz.spacing, sz.origin), sz.count, points,
                             counter);
    EXPECT_EQ(2u, points.size()) << "the ends at 4 and 6";
    points.clear();
    // A row outside the grid gives no points and no error.
    stock->CollectNailPoints(2, -1, i, 0, sz.count, points, counter);
    EXPECT_TRUE(points.empty());
}

TEST(ExtFieldWorkpiece, HealingIsForThreeDirections)
{
    const auto zOnly = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f, false);
    const auto before = Heights(*zOnly);
    // Healing compares what the three directions say about the same place. With Z alone there is
    // nothing to compare, so the nails must stay as they are and HealCells still reports success.
    zOnly->HealAll();
    EXPECT_EQ(before, Heights(*zOnly));
    EXPECT_TRUE(zOnly->HealCells({0, 1, 0, 1, 0, 1}));
}

TEST(DexelFieldView, ViewsAndPermutations)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    const Ardeval::qnvDexelFieldViews views = Ardeval::qnvDexelFieldViews::InitFromWorkpiece(*stock);
    EXPECT_EQ(&stock->GetSurface(0), views.x.surface);
    EXPECT_EQ(&stock->GetSurface(1), views.y.surface);
    EXPECT_EQ(&stock->GetSurface(2), views.z.surface);
    EXPECT_EQ(stock->GetSurface(0).GetScalingU(), views.x.first);
    EXPECT_FLOAT_EQ(stock->GetSurface(1).GetBaseOffset(), views.y.baseOffset);

    // The counts 2, 3 and 4 only label the axes, so the result shows where each went. For X the
    // order becomes y, z, x and for Y it becomes z, x, y, matching the row, column and nail order
    // of those fields.
    const Ardeval::qnFieldCoordinateScaling3d s{Scaling(2, 1, 1, 0), Scaling(3, 1, 2, 0),
                                                Scaling(4, 1, 3, 0)};
    const Ardeval::qnFieldCoordinateScaling3d x = Ardeval::PermuteScalingsForX(s);
    EXPECT_EQ(3, x.x.count);
    EXPECT_EQ(4, x.y.count);
    EXPECT_EQ(2, x.z.count);
    const Ardeval::qnFieldCoordinateScaling3d y = Ardeval::PermuteScalingsForY(s);
    EXPECT_EQ(4, y.x.count);
    EXPECT_EQ(2, y.y.count);
    // Each permutation is a rotation by one place, so three of them lead back to the start. The
    // value x has already been through one, and the two calls here make up the rest.
    EXPECT_TRUE(s == Ardeval::PermuteScalingsForX(Ardeval::PermuteScalingsForX(x)));

    Ardeval::qnvFieldWorkpiece field;
    ExpectRootMessage([&] { Ardeval::CreateNailGridViews(field); }, L"Uninitialized bounding box used");
    field.Initialize(Box(P(0, 0, -5), P(10, 10, 15)), 1.0f, false);
    // Three positions at -27, -5 and 17: the first lies well below the box, the second on its
    // bottom and the last beyond its top at 15. A field with Z nails only has no grid along Z, so
    // this coarse axis stands in for it.
    EXPECT_EQ(Scaling(3, 22.0f, 44.0f, -27.0f), Ardeval::ZAxisOf3AxisModel(field));
    const Ardeval::qnvNailGridViews grid = Ardeval::CreateNailGridViews(field);
    // There are no X nails to refer to, so the source is null although the scalings of the view
    // are filled. Users of a view have to test the source before reading nails.
    EXPECT_EQ(nullptr, grid.x.source);
    EXPECT_EQ(&field, grid.z.source);
    EXPECT_EQ(Scaling(3, 22.0f, 44.0f, -27.0f), grid.x.second);
}

TEST(ExtFieldWorkpiece, CachedSubvolumesHoldTheNailPointsOfTheirCells)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    CutBox(*stock, P(2, 2, 2), P(5, 5, 4));
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    const int start[3] = {3, 4, 2};
    // n is the reach beyond the start cell, both ends included: 0 is a single nail per direction
    // and 4 gives 5 x 5.
    for (int n : {0, 4})
    {
        SCOPED_TRACE(n);
        const std::shared_ptr<Ardeval::qnCachedSubvolume> cached =
            stock->CreateCachedSubvolume(start[0], start[1], start[2], n);
        ASSERT_NE(nullptr, cached);
        EXPECT_LE(cached->GetArena().GetUsed(), cached->GetArena().GetCapacity());
        // The blocks are stored in the order Z, X, Y, so a block number is not a direction number.
        const int directions[3] = {2, 0, 1};
        for (int block = 0; block < 3; ++block)
        {
            const int d = directions[block], u = (d + 1) % 3, v = (d + 2) % 3;
            const Ardeval::qnCachedSubvolume::DirectionBlock& b = cached->GetBlock(block);
            EXPECT_EQ(n + 1, b.nailsPerSide);
            EXPECT_EQ(start[u], b.startU);
            EXPECT_EQ(start[v], b.startV);
            EXPECT_EQ(s[d], b.scaling);
            ASSERT_EQ(std::size_t(n + 1) * std::size_t(n + 1), b.nails.size());
            // Every point's height lies in the cube's cells along the nail.
            std::size_t count = 0;
            for (const auto& points : b.nails)
            {
                for (const Ardeval::qnvNailPoint& p : points)
                {
                    EXPECT_GE(p.cell, start[d]);
                    EXPECT_LE(p.cell, start[d] + n);
                    EXPECT_EQ(std::uint64_t(d), p.key % 4);
                    ++count;
                }
            }
            std::size_t expected = 0;
            const qnvListSurface& surface = stock->GetSurface(d);
            for (int a = start[u]; a <= start[u] + n; ++a)
                for (int c = start[v]; c <= start[v] + n; ++c)
                    for (const Ardeval::qnvSurfaceElement& e : *surface.GetNail(a, c))
                    {
                        // The offset is added first to get a world height, and the floor index
                        // then gives the cell along the nail. Counting with the same inclusive
                        // limits as the cache means that points on its edge cells must be neither
                        // lost nor doubled.
                        const int g = Scaling::GetFloorIndex(e.height + surface.GetBaseOffset(), s[d].spacing,
                                                             s[d].origin);
                        expected += g >= start[d] && g <= start[d] + n;
                    }
            EXPECT_EQ(expected, count) << d;
            if (n == 4)
            {
                EXPECT_GT(count, 0u) << "the cut's faces lie in the cube";
            }
        }
    }
}

TEST(ExtFieldWorkpiece, FullRangeBoxAndAdditiveClipping)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    // Material that an additive move put beyond the world box along Z only.
    qnvListSurface& z = stock->GetSurface(2);
    const Ardeval::qnvIntervalContext context;
    Ardeval::qnvVertexData entry, exit;
    entry.normal[2] = -1.0f;
    exit.normal[2] = 1.0f;
    // The full cells of a box share one nail list, so the change goes through GetNailForWrite;
    // altering the shared list would raise every full cell. The new piece from 5 to 9 joins the
    // material from 0 to 6, so this nail now ends at 9.
    z.GetNailForWrite(5, 5)->AddInterval(5.0f - z.GetBaseOffset(), 9.0f - z.GetBaseOffset(), entry, exit,
                                         context);
    stock->ClipForAdditiveMove(Box(P(2, 2, 2), P(4, 4, 4)));
    EXPECT_FLOAT_EQ(9.0f, z.GetBaseOffset() + z.GetNail(5, 5)->back().height) << "a box inside clips nothing";
    // The move now reaches up to 9, beyond the stock's top at 6, so the nail is cut back to 6. The
    // earlier call, whose box ends at 4, had no reason to clip.
    stock->ClipForAdditiveMove(Box(P(2, 2, 2), P(4, 4, 9)));
    EXPECT_FLOAT_EQ(6.0f, z.GetBaseOffset() + z.GetNail(5, 5)->back().height);

    const Box full = stock->GetFullRangeBox();
    EXPECT_FLOAT_EQ(0.0f, full.min.x);
    EXPECT_FLOAT_EQ(10.0f, full.max.x);
    // A full nail of two intervals makes the whole answer the zero box.
    qnvListSurface& x = stock->GetSurface(0);
    // The shared full nail is changed directly, so that every full X cell at once holds 0 to 10
    // and 11 to 12. A range can be read only from a full nail with a single interval.
    const_cast<Ardeval::qnvSurfaceElementList*>(x.GetDefaultNail())
        ->AddInterval(11.0f - x.GetBaseOffset(), 12.0f - x.GetBaseOffset(), entry, exit, context);
    const Box zero = stock->GetFullRangeBox();
    EXPECT_EQ(P(0, 0, 0), zero.min);
    EXPECT_EQ(P(0, 0, 0), zero.max);
}

TEST_F(ExtFieldLog, StatisticsCountSharedAndPrivateNails)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(4, 4, 4)), 1.0f);
    CutBox(*stock, P(1, 1, 1), P(2, 2, 5));
    // Switched on only after building and cutting, so messages from those steps cannot add to the
    // thirteen lines counted below: four for each direction and one for the memory.
    ShowDebugMessages();
    stock->PrintNailStatistics();
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(13u, lines.size());
    EXPECT_EQ(0u, lines[0].find("X: "));
    EXPECT_NE(std::string::npos, lines[0].find(" supernails ("));
    EXPECT_EQ(0u, lines[8].find("Z: "));
    EXPECT_EQ(0u, lines[12].find("5x-Model Memory: "));
    EXPECT_EQ(stock->GetNumberOfNailPoints(),
              [&]
              {
                  std::uint64_t n = 0;
                  for (int d = 0; d < 3; ++d)
                      for (const qnvListSurface::Cell cell : stock->GetSurface(d).GetCells())
                          n += cell->size();
                  return n;
              }());
}

TEST(ExtFieldWorkpiece, BorderPointsAreTheRingsOfTheRange)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    CutBox(*stock, P(2, 2, 2), P(5, 5, 4));
    std::vector<Ardeval::qnvNailRun> runs;
    stock->GatherNails(2, 3, 4, 0, 4, 2, 100, false, runs);
    // The calls give a start cell and then a reach along each axis, ends included: reaches of 4
    // and 2 make 5 x 3 nails. With the flag set only the outer ring is gathered, which for this
    // rectangle would be 12.
    EXPECT_EQ(5u * 3u, runs.size());
    runs.clear();
    stock->GatherNails(2, 3, 4, 0, 0, 2, 100, true, runs);
    EXPECT_EQ(1u + 1u + 1u, runs.size()) << "a one-wide rectangle: its column once";
    runs.clear();
    stock->GatherNails(2, -2, 4, 0, 0, 0, 1, true, runs);
    ASSERT_FALSE(runs.empty());
    // Nails outside the grid are not left out; they appear as runs with a null pointer, which must
    // be tested before use.
    EXPECT_EQ(nullptr, runs[0].nail) << "outside the grid";

    // Minimum and maximum in turn for X, Y and Z, all inclusive, as the unpacking into lo and hi
    // below shows.
    const std::array<std::int32_t, 6> cells = {3, 9, 2, 8, 2, 7};
    Ardeval::qnvBorderPointSet points;
    stock->CollectBorderPoints(points, cells);
    Scaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    std::size_t expected = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock->GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const int lo[3] = {cells[0], cells[2], cells[4]}, hi[3] = {cells[1], cells[3], cells[5]};
        for (int a = lo[u]; a <= hi[u]; ++a)
            for (int b = lo[v]; b <= hi[v]; ++b)
            {
                // Keeps only the nails on the edge of the rectangle. Each pair is visited once, so
                // corner nails are not counted twice.
                if (a != lo[u] && a != hi[u] && b != lo[v] && b != hi[v])
                    continue;
                for (const Ardeval::qnvSurfaceElement& e : *surface.GetNail(a, b))
                    expected += e.height >= lo[d] * s[d].spacing && e.height <= hi[d] * s[d].spacing;
            }
    }
    // The set is keyed by the points' own keys. Equal sizes therefore also show that no two border
    // points share a key, as one would have replaced the other.
    EXPECT_EQ(expected, points.size());
    EXPECT_GT(points.size(), 0u);
    for (const auto& entry : points)
        EXPECT_EQ(entry.first, entry.second.key);
}

TEST(ExtFieldWorkpiece, ZeroSpacingTriangulationIsSingular)
{
    qnvExtFieldWorkpiece stock;
    Box world;
    // A spacing of 0 is accepted here and fails only when a mesh is scaled, since a normal cannot
    // be divided by it. A triangulator must be set for that, because without one GetTriangulation
    // returns null before any scaling.
    stock.InitializeWorldFromScaling(Scaling(3, 0.0f, 0.0f, 0.0f), Scaling(3, 1.0f, 2.0f, 0.0f),
                                     Scaling(3, 1.0f, 2.0f, 0.0f), world, 1.0f);
    stock.SetTriangulator(misc::qnAutoPointer<Ardeval::qnvTriangulator>(new OneTriangle()));
    EXPECT_THROW(stock.GetTriangulation(-1), misc::qnMathException);
}

TEST(ExtFieldWorkpiece, RevolvedStockHoldsItsProfileNotItsEnclosingCylinder)
{
    // A stepped profile along the turning axis X: radius 2 for x in [0, 4], radius 3 for x in [4, 10].
    const cadcam::qn2dContour<float> profile =
        geometry_test::LinesThrough<float>({{0, 0}, {0, 2}, {4, 2}, {4, 3}, {10, 3}, {10, 0}});
    const Ardeval::qnvInitStockRevolved revolved(profile, 0.01, 0);
    const auto stock = Stock(revolved, 0.25f);
    // Applies cuts still waiting, so that the volume and the nails read below show the finished
    // shape.
    stock->FlushPendingCuts();
    EXPECT_FALSE(stock->IsBoxStock());
    const auto cylinder = Stock(qnvInitStockCylinder(3.0f, 10.0f, P(1, 0, 0), P(0, 0, 0)), 0.25f);
    EXPECT_NE(Heights(*cylinder), Heights(*stock));
    // Radius squared times length for both steps, 4 x 4 + 9 x 6 = 70, makes about 219.9. The
    // enclosing cylinder has about 282.7, far outside the 5 % allowed, so the steps cannot go
    // missing unnoticed.
    const double volume = 3.14159265 * (4 * 4 + 9 * 6);
    EXPECT_NEAR(volume, stock->GetVolume(), 0.05 * volume);
    // The nail along the axis at radius 2.5 runs through the thick part only.
    const qnvListSurface& x = stock->GetSurface(0);
    // Picks the nail nearest to y = 2.5, z = 0. At a spacing of about a quarter it is at most
    // about 0.13 off in each direction, so its radius stays between 2 and 3 and it meets only the
    // part from x = 4 to 10.
    const int i = int(std::lround((2.5f - x.GetScalingU().origin) / x.GetScalingU().spacing));
    const int j = int(std::lround((0.0f - x.GetScalingV().origin) / x.GetScalingV().spacing));
    const Ardeval::qnvSurfaceElementList& nail = *x.GetNail(i, j);
    ASSERT_EQ(2u, nail.size());
    EXPECT_NEAR(4.0, nail[0].height + x.GetBaseOffset(), 0.25 + stock->GetTolerance());
    EXPECT_NEAR(10.0, nail[1].height + x.GetBaseOffset(), 0.25 + stock->GetTolerance());
}

TEST(ExtFieldWorkpiece, EachDivisionAsksTheRowsOfItsInterleaving)
{
    const auto stock = Stock(qnvInitStockCube(P(0, 0, 0), P(10, 8, 6)), 0.5f);
    stock->SetInterleaving(2, true);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> x(-1.0f, 11.0f), y(-1.0f, 9.0f), z(-1.0f, 7.0f), size(0.3f, 3.0f);
    for (int k = 0; k < 15; ++k)
    {
        const P lo(x(random), y(random), z(random));
        CutBox(*stock, lo, lo + P(size(random), size(random), size(random)));
    }
    const P o = stock->GetFieldOrigin();
    int checked = 0;
    for (int k = 0; k < 200; ++k)
    {
        const V lo(x(random), y(random), z(random));
        const qnvAlignedBox3 box(lo, lo + V(size(random), size(random), size(random)));
        for (int division = 0; division < 2; ++division)
        {
            const FieldInterleaving interleaving(2, division);
            // True when one of the fields has material on the rows of this division alone;
            // material lying on the other division's rows does not count.
            bool any = false;
            for (int d = 0; d < 3; ++d)
                any = any || oracle::ScanBox(oracle::FromListSurface(stock->GetSurface(d), 2, division),
                                             InFrame(box, d, Axis(o, d)))
                                 .Any();
            if (any)
            {
                ++checked;
                // A division answers for its own rows only, so a box is free only when every
                // division says so. As in the brute-force test, the check is one-sided: seeing too
                // much is allowed, missing material is not.
                EXPECT_FALSE(stock->IsBoxEmpty(box, interleaving)) << k << " " << division;
            }
        }
    }
    EXPECT_GT(checked, 100);
    stock->SetSingleThreaded(true);
}
} // namespace ext_field_workpiece_test
