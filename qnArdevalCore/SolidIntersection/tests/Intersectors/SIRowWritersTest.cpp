// The row writers and their shared pieces on a small flat stock: stamping,
// the lowering step in its variants (orientation, interleaving, report-only,
// group marks), the shapes' heights and normals, the cap buffers and the
// nail range of a sloped capsule side.
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvSICylinderRowWriters.h"
#include "SolidIntersection/Intersectors/qnvSIRowWriters.h"

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace si_row_writers_test
{
using Ardeval::CapsuleSideRecord;
using Ardeval::CylinderSideRecord;
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using Ardeval::MoveStampInfo;
using Ardeval::NailWindow;
using Ardeval::qnvSurfaceElement;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
// A window left at its defaults. The clipping test relies on it cutting nothing off: there the
// range and the grid alone limit the row.
const NailWindow kOpen;
} // namespace

TEST(SIRowWriters, StampSurfaceElement)
{
    struct Case
    {
        int move, code;
        std::int32_t stamp;
    };
    // The stamp is (move + 1) * 4 + (code - 1), with the code in the two lowest bits. Move 5 with
    // code 3 gives 6 * 4 + 2 = 26, and move -1 with code 2 gives 0 * 4 + 1 = 1. The largest move,
    // 1073741822, gives 0xFFFFFFFC and so fills the upper 30 bits, which is why the expected value
    // is written as a cast and is negative as a signed number.
    const Case cases[] = {{0, 1, 4}, {5, 3, 26}, {-1, 2, 1}, {1073741822, 1, std::int32_t(0xFFFFFFFCu)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.move);
        qnvSurfaceElement e;
        MoveStampInfo info;
        info.move = c.move;
        info.code = c.code;
        StampSurfaceElement(e, info);
        EXPECT_EQ(c.stamp, e.vertexData.stamp);
    }
    qnvSurfaceElement e;
    e.vertexData.stamp = 77;
    MoveStampInfo tooMany;
    // One move more would make move + 1 equal to 2^30, and times four that is 2^32, which no
    // longer fits in 32 bits.
    tooMany.move = 1073741823;
    try
    {
        StampSurfaceElement(e, tooMany);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& x)
    {
        EXPECT_EQ(std::wstring(L"Cannot handle more than 1073741822 moves!"), x.GetMessage());
    }
    // The old stamp must survive, so the range check has to come before the first write to the
    // element.
    EXPECT_EQ(77, e.vertexData.stamp);
}

TEST(SIRowWriters, StampFlagByte)
{
    struct Case
    {
        bool flagA, flagB;
        std::uint8_t old, expected;
    };
    // flagA sets the byte whatever it held. flagB alone keeps the old value, so 1 stays 1 and 0
    // stays 0. With neither flag the byte is cleared, as the last case shows by turning 1 into 0.
    const Case cases[] = {
        {true, false, 0, 1}, {false, true, 1, 1}, {false, true, 0, 0}, {false, false, 1, 0}};
    for (const Case& c : cases)
    {
        qnvSurfaceElement e;
        e.vertexData.flag0 = c.old;
        MoveStampInfo info;
        info.flagA = c.flagA;
        info.flagB = c.flagB;
        StampSurfaceElement(e, info);
        // The cast to int matters for the failure text: a std::uint8_t would be printed as a
        // character, not as a number.
        EXPECT_EQ(c.expected, e.vertexData.flag0) << c.flagA << c.flagB << int(c.old);
    }
}

TEST(SIRowWriters, LoweringStepInEveryOrientation)
{
    struct Case
    {
        const char* name;
        bool swapped;
        int interleaving;
        int offset;
    };
    const Case cases[] = {{"unswapped", false, 1, 0},
                          {"swapped", true, 1, 0},
                          {"unswapped, interleave 2 of 3", false, 3, 2},
                          {"swapped, interleave 1 of 3", true, 3, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = SmallStock(c.interleaving);
        const FieldInterleaving interleaving(c.interleaving, c.offset);
        FieldScanner sc = ScannerOf(*stock, c.swapped, interleaving);
        NailCallbackRecorder recorder;
        // The caller adds 100 to the heights it reports, while the stock keeps its own. The new
        // height 7.5 is therefore reported as 107.5 and the old 10 as 110.
        sc.caller = Ardeval::qnvNailCallbackCaller(&recorder, 100.0f);
        // The z component is chosen tiny on purpose: the stored normal is expected to be raised to
        // 1e-5, so that it never points exactly sideways.
        const float n[3] = {0.25f, -0.5f, 1e-7f};
        const int a = 3, k = 4;
        // The orientation is a template argument and cannot be taken from the case at run time,
        // hence the two calls.
        if (c.swapped)
            LowerNail<true, false, false>(sc, a, k, 7.5f, n);
        else
            LowerNail<false, false, false>(sc, a, k, 7.5f, n);
        // Interleaving applies to the stock's second index in both orientations, while swapping
        // decides whether the scan's row or its column becomes that index. With a = 3 and k = 4,
        // the unswapped case with step 3 and offset 2 hits nail (3, 14), and the swapped case with
        // step 3 and offset 1 hits nail (4, 10).
        const int X = c.swapped ? k : a;
        const int Y = c.swapped ? c.interleaving * a + c.offset : c.interleaving * k + c.offset;
        const qnvSurfaceElement& e = stock->GetNail(X, Y);
        EXPECT_EQ(7.5f, e.height);
        EXPECT_EQ(-1, e.vertexData.deviation);
        // By the stamp rule tested above, 29 stands for move 6 with code 2.
        EXPECT_EQ((7 << 2) + 1, e.vertexData.stamp);
        // The normal is handed over in the scan's frame and stored in the stock's, so a swapped
        // scan must exchange x and y; z is not affected.
        EXPECT_EQ(c.swapped ? -0.5f : 0.25f, e.vertexData.normal[0]);
        EXPECT_EQ(c.swapped ? 0.25f : -0.5f, e.vertexData.normal[1]);
        EXPECT_EQ(1e-5f, e.vertexData.normal[2]);
        ASSERT_EQ(1u, recorder.reports.size());
        const NailReport& r = recorder.reports[0];
        EXPECT_EQ(X, r.nailA);
        EXPECT_EQ(Y, r.nailB);
        // (new, old) heights with the caller's offset, the element's attributes, kind 1.
        EXPECT_EQ(107.5f, r.first.from);
        EXPECT_EQ(110.0f, r.first.to);
        // The report points at the element's own attributes, not at a copy.
        EXPECT_EQ(&e.vertexData, r.first.fromAttributes);
        EXPECT_EQ(1, r.first.kind);
        EXPECT_EQ(r.first.from, r.second.from);
        EXPECT_EQ(1, r.second.kind);
        EXPECT_EQ(1, sc.visitedNails);
        EXPECT_EQ(1, sc.changedNails);
        EXPECT_TRUE(sc.changed);
    }
}

TEST(SIRowWriters, EqualOrNaNCandidatesLeaveTheNail)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    NailCallbackRecorder recorder;
    sc.caller = Ardeval::qnvNailCallbackCaller(&recorder);
    const float n[3] = {0, 0, 1};
    // The candidate equals the current height of 10. Only a strictly lower one may cut, otherwise
    // touching the surface would count as a change and restamp the nail.
    LowerNail<false, false, false>(sc, 2, 2, 10.0f, n);
    // Each comparison with NaN is false, so the test must be written as "cut if lower". Its
    // negation, "leave if higher or equal", would let NaN through. Both nails still count as
    // visited.
    LowerNail<false, false, false>(sc, 2, 3, std::nanf(""), n);
    EXPECT_EQ(10.0f, stock->GetNailHeight(2, 2));
    EXPECT_EQ(10.0f, stock->GetNailHeight(2, 3));
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_EQ(2, sc.visitedNails);
    EXPECT_EQ(0, sc.changedNails);
    EXPECT_FALSE(sc.changed);
}

TEST(SIRowWriters, ReportOnlyKeepsHeightsAndStampsButStoresNormals)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, true);
    NailCallbackRecorder recorder;
    sc.caller = Ardeval::qnvNailCallbackCaller(&recorder);
    const float z = 8.0f;
    // The template arguments stand for swapped, block maxima and report-only. The range 1 to 2 at
    // a spacing of 0.5 covers columns 2, 3 and 4, hence three reports; as the scan is swapped, the
    // column is nailA and row 4 is nailB.
    WriteFlatRow<true, true, true>(sc, &z, 4, 2.0f, 1.0f, 2.0f, kOpen);
    ASSERT_EQ(3u, recorder.reports.size());
    for (const NailReport& r : recorder.reports)
    {
        // Kind 4 tells a report-only pass from a real cut, which reports kind 1.
        EXPECT_EQ(4, r.first.kind);
        EXPECT_EQ(8.0f, r.first.from);
        EXPECT_EQ(10.0f, r.first.to);
        const qnvSurfaceElement& e = stock->GetNail(r.nailA, r.nailB);
        EXPECT_EQ(10.0f, e.height);
        EXPECT_EQ(0, e.vertexData.stamp);
        // The normal is written even though height and stamp are left alone, so a report-only pass
        // is not free of side effects on the stock.
        EXPECT_EQ(1.0f, e.vertexData.normal[2]);
    }
    EXPECT_EQ(2, recorder.reports[0].nailA);
    EXPECT_EQ(4, recorder.reports[2].nailA);
    EXPECT_EQ(4, recorder.reports[0].nailB);
}

TEST(SIRowWriters, OnlyCuttingWritersWithBlockMaximaMarkGroups)
{
    struct Case
    {
        const char* name;
        // One function pointer type fits the instantiations in the table, so the template variants
        // can be run as ordinary cases.
        void (*write)(FieldScanner&, const float*, std::int32_t, float, float, float, const NailWindow&);
        bool marks;
    };
    const Case cases[] = {{"cut with block maxima", &WriteFlatRow<false, true, false>, true},
                          {"cut", &WriteFlatRow<false, false, false>, false},
                          {"report-only with block maxima", &WriteFlatRow<false, true, true>, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = SmallStock();
        Ardeval::qnvNailGroupField2d<Ardeval::HeightGroup>& groups =
            stock->GetNailGroups(FieldInterleaving());
        // The group is fetched first and then checked to be unmarked; without that, a mark found
        // after the write would prove nothing.
        groups.GetCurrentGroup(0, 0);
        ASSERT_FALSE(groups.GetGroup(0, 0).changed);
        FieldScanner sc = ScannerOf(*stock, false);
        // Height 9 is below the stock's 10, so both cutting variants really lower nails here. The
        // plain one must still leave the group unmarked, and the report-only one must not mark it
        // because no height changes.
        const float z = 9.0f;
        c.write(sc, &z, 1, 0.5f, 0.0f, 1.0f, kOpen);
        EXPECT_EQ(c.marks, groups.GetGroup(0, 0).changed);
    }
}

TEST(SIRowWriters, RowsAreClippedToTheWindowAndTheGrid)
{
    struct Case
    {
        const char* name;
        float lo, hi;
        NailWindow window;
        int first, last;
    };
    NailWindow narrow;
    narrow.firstNail = 5;
    narrow.lastNail = 6;
    // Nails stand 0.5 apart. From 1.1 to 1.4 the first index is 3 and the last 2, so no nail is
    // hit; the pair 1, 0 stands for this empty range. From 9.2 the first nail is 19, at 9.5, and
    // 30 is cut back to nail 20. Both ends of the window are inclusive.
    const Case cases[] = {{"between two nails", 1.1f, 1.4f, kOpen, 1, 0},
                          {"beyond the grid", -3.0f, 1.0f, kOpen, 0, 2},
                          {"past the last nail", 9.2f, 30.0f, kOpen, 19, 20},
                          {"the window", 0.0f, 10.0f, narrow, 5, 6}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = SmallStock();
        FieldScanner sc = ScannerOf(*stock, false);
        const float z = 9.0f;
        WriteFlatRow<false, false, false>(sc, &z, 7, 3.5f, c.lo, c.hi, c.window);
        // The max turns the empty pair 1, 0 into a count of zero.
        EXPECT_EQ(std::max(0, c.last - c.first + 1), sc.changedNails);
        for (int k = 0; k <= 20; ++k)
            EXPECT_EQ(c.first <= k && k <= c.last ? 9.0f : 10.0f, stock->GetNailHeight(7, k)) << k;
    }
}

TEST(SIRowWriters, SphereRowLowersOnlyWithinTheRadius)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    // The last argument is the squared radius, so the sphere has radius 2 around (5, 5, 9).
    SphereRowRecord sphere(5.0f, 5.0f, 9.0f, 4.0f);
    // Row x = 5.5; a range far wider than the chord.
    WriteSphereRow<false, false, false>(sc, sphere, 11, 5.5f, -100.0f, 100.0f, kOpen);
    // The row lies 0.5 beside the centre, which gives the 0.25 in d2. At y = 3.5, d2 is 2.5 and
    // the height 9 - sqrt(1.5), about 7.78. At y = 3, d2 is 4.25, so the nail stays at 10. Without
    // its own radius check the writer would take the root of a negative number there, as the range
    // passed in is far too wide.
    for (int k = 0; k <= 20; ++k)
    {
        const float y = 0.5f * float(k);
        const float d2 = 0.25f + (y - 5.0f) * (y - 5.0f);
        if (d2 <= 4.0f)
            EXPECT_FLOAT_EQ(9.0f - std::sqrt(4.0f - d2), stock->GetNailHeight(11, k)) << k;
        else
            EXPECT_EQ(10.0f, stock->GetNailHeight(11, k)) << k;
    }
    const qnvSurfaceElement& centre = stock->GetNail(11, 10);
    // The stored normal is centre minus surface point, here 5 - 5.5 = -0.5, and is not scaled to
    // unit length.
    EXPECT_FLOAT_EQ(-0.5f, centre.vertexData.normal[0]);
    EXPECT_FLOAT_EQ(0.0f, centre.vertexData.normal[1]);
}

TEST(SIRowWriters, CapsuleSideIsTheUndersideOfTheSlopedCylinder)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    // Axis through (2, 5, 6) rising along +x at 30 degrees, r = 1.
    const float sinE = 0.5f, cosE = std::sqrt(0.75f);
    // The last three arguments are the up vector, at right angles to the axis. It must match sinE
    // and cosE, as the record is given both.
    CapsuleSideRecord side(2.0f, 5.0f, 6.0f, 1.0f, 0.0f, 1.0f, 1.0f, sinE, cosE, -sinE, 0.0f, cosE);
    WriteCapsuleSideRow<false, false, false>(sc, side, 8, 4.0f, 4.0f, 6.0f, kOpen);
    for (int k = 8; k <= 12; ++k)
    {
        const float p = 0.5f * float(k) - 5.0f;
        // The row lies 2 along the axis direction from its start. At p = 0 the height is 6 + (1 -
        // 1) / cosE = 6; at the edges p = 1 and p = -1 the root vanishes and the height is about
        // 7.155.
        const float expected = 6.0f + (2.0f * sinE - std::sqrt(1.0f - p * p)) / cosE;
        EXPECT_NEAR(expected, stock->GetNailHeight(8, k), 2e-6f) << k;
    }
    // On the axis the normal is r times the up vector.
    const qnvSurfaceElement& axis = stock->GetNail(8, 10);
    EXPECT_FLOAT_EQ(-sinE, axis.vertexData.normal[0]);
    EXPECT_FLOAT_EQ(cosE, axis.vertexData.normal[2]);
    EXPECT_FLOAT_EQ(1.0f, side.pB);
}

TEST(SIRowWriters, FlatShapes)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    // A plane through (0, 0, 8) rising along y with slope 0.1.
    const qnvSIPlane plane =
        MakeUpwardPlane(qnvSIPoint3(0, 0, 8), qnvSIPoint3(1, 0, 0), qnvSIPoint3(0, 1, 0.1f));
    WritePlaneRow<false, false, false>(sc, plane, 2, 1.0f, 0.0f, 2.0f, kOpen);
    for (int k = 0; k <= 4; ++k)
        EXPECT_FLOAT_EQ(8.0f + 0.05f * float(k), stock->GetNailHeight(2, k));
    EXPECT_FLOAT_EQ(-0.1f, stock->GetNail(2, 1).vertexData.normal[1]);
}

TEST(SIRowWriters, SweptSideHeightAndNormal)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, true);
    // Rising along +x (scan frame) with slope 0.5 from (1, 5, 6), r = 2.
    const float sinE = 0.5f / std::sqrt(1.25f), cosE = 1.0f / std::sqrt(1.25f);
    // Here 0.5 is the slope, the rise per unit of travel, so sine and cosine are derived from it
    // by dividing by sqrt(1 + 0.25). The pair 2 and 4 is the radius and its square and must be
    // kept consistent.
    CylinderSideRecord side(1.0f, 5.0f, 6.0f, 1.0f, 0.0f, 2.0f, 4.0f, 0.5f, sinE, cosE);
    WriteSweptSideRow<true, false, false>(sc, side, 8, 4.0f, 4.0f, 6.0f, kOpen);
    // Row x = 4 (scan), nail y: the leading edge reaches it after s - w.
    for (int k = 8; k <= 12; ++k)
    {
        const float p = 0.5f * float(k) - 5.0f;
        const float w = 2.0f * std::sqrt(1.0f - p * p / 4.0f);
        // The row is 3 along the travel, and w is half the circle's chord at p. At p = 0, w is 2
        // and the height 6.5; at p = 1, w is sqrt(3) and the height about 6.63. The column k is
        // the stock's first index because the scan is swapped.
        EXPECT_FLOAT_EQ(6.0f + 0.5f * (3.0f - w), stock->GetNailHeight(k, 8 * 1)) << k;
    }
    // On the axis (b = 0): the up vector; swapped variants store x and y exchanged.
    const qnvSurfaceElement& axis = stock->GetNail(10, 8);
    EXPECT_FLOAT_EQ(0.0f, axis.vertexData.normal[0]);
    EXPECT_FLOAT_EQ(-sinE, axis.vertexData.normal[1]);
    EXPECT_FLOAT_EQ(cosE, axis.vertexData.normal[2]);

    CylinderSideRecord off(1.0f, 5.0f, 6.0f, 1.0f, 0.0f, 2.0f, 4.0f, 0.5f, sinE, cosE);
    off.px = 0.0f;
    off.py = 1.0f;
    // One unit beside the axis of a circle of radius 2, half the chord is sqrt(4 - 1).
    off.halfChord = std::sqrt(3.0f);
    float n[3];
    ComputeSweptSideNormal(off, n);
    // With sinE about 0.447, f is about 1.936 and the normal about (-0.866, -1, 1.732). Its
    // product with the direction of travel (1, 0, 0.5) is zero, as it must be for a swept surface.
    // No swap applies, since the function works in the scan's frame.
    const float f = std::sqrt(3.0f) / (2.0f * sinE);
    EXPECT_FLOAT_EQ(-f * sinE, n[0]);
    EXPECT_FLOAT_EQ(-1.0f, n[1]);
    EXPECT_FLOAT_EQ(f * cosE, n[2]);
}

TEST(SIRowWriters, CapBuffersFromBorders)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    RowBuffer ring[4];
    RowBuffer::CreateRing(ring, 12);
    EXPECT_EQ(12, ring[3].capacity);
    EXPECT_TRUE(ring[0].openBelow && ring[0].openAbove);
    EXPECT_EQ(0, ring[0].count);
    const qnvBordersHalfEllipse cap(qnvSIPoint3(0.8f, 0.0f, 0.6f), qnvSIPoint2(1, 0), 0.75f, 0.6f, 2.0f,
                                    qnvSIPoint2(-0.4f, 5.0f), false);
    RowBuffer::FillFromBorder(ring[0], cap, sc);
    // Rows from -0.4 to -0.4 + 1.2: grid rows 0 to 1 stored, row -0 starts the range.
    EXPECT_EQ(0, ring[0].firstRow);
    EXPECT_EQ(2, ring[0].count);
    EXPECT_FALSE(ring[0].openBelow);
    EXPECT_TRUE(ring[0].openAbove);
    EXPECT_TRUE(ring[0].Holds(1));
    EXPECT_FALSE(ring[0].Holds(2));
    const qnvSIInterval row = ring[0].Row(1);
    // The row's interval must enclose 5, the cap centre's y.
    EXPECT_TRUE(row.low < 5.0f && row.high > 5.0f);
    ring[0].Reset();
    // After Reset no row may be served from the earlier fill.
    EXPECT_FALSE(ring[0].Holds(0));
    RowBuffer::FreeRing(ring);
    EXPECT_EQ(nullptr, ring[0].rows.get());
}

TEST(SIRowWriters, NailRangeOfACapsuleSide)
{
    auto stock = SmallStock();
    FieldScanner sc = ScannerOf(*stock, false);
    struct Case
    {
        const char* name;
        qnvSIPoint3 start, end;
        qnvSIPoint2 v;
        int first, last;
    };
    const float c = 0.6f, s = 0.8f;
    // The direction (0.6, 0.8) is the unit vector of (3, 4). In the level case the side reaches 2
    // * 0.6 = 1.2 beyond both ends in y, from 1.8 to 8.2, which gives nails 4 to 16. When the side
    // is sloped, the higher end gets the full radius instead: 7 + 2 = 9 is nail 18. Swapping start
    // and end must not change the result.
    const Case cases[] = {
        {"level", qnvSIPoint3(2, 3, 5), qnvSIPoint3(5, 7, 5), qnvSIPoint2(c, s), 4, 16},
        {"rising: r beyond the higher end", qnvSIPoint3(2, 3, 5), qnvSIPoint3(5, 7, 6), qnvSIPoint2(c, s), 4,
         18},
        {"falling towards -y", qnvSIPoint3(5, 7, 6), qnvSIPoint3(2, 3, 5), qnvSIPoint2(-c, -s), 4, 18},
        {"clamped to the grid", qnvSIPoint3(2, -3, 5), qnvSIPoint3(5, 17, 6), qnvSIPoint2(0, 1), 0, 20},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        const auto range = ComputeNailRange(sc, 2.0f, k.v, k.start, k.end);
        EXPECT_EQ(k.first, range.first);
        EXPECT_EQ(k.last, range.second);
    }
}
} // namespace si_row_writers_test
