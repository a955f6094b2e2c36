/*
 * Exercises the turning field that a stock keeps beside its nails in three directions: conversion
 * both ways, the pending and up-to-date states, the logged messages and the rendering. A typical
 * test builds a small cylinder stock, takes its instance, cuts a contour out of the turning plane
 * and has the cut written back to the stock's nails. A cut changes the field alone and leaves a
 * pending flag and changed bits behind; the write-back works from these, so tests that set or
 * clear them do so between cut and write-back. Shapes are compared with analytic solids within a
 * slack tied to the grid spacing, and state through the instance's queries. Some tests also change
 * debug settings or a static hook shared by the whole process, and put them back for the tests
 * that follow.
 */
#include "MillTurnFieldSupport.h"
#include "TurnedWriteBackSupport.h"

#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvRotationalFieldRenderer.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RotationalFieldInstanceTest
{
using namespace Ardeval;
using millturn::MessageOf;
using millturn::Primitive;
using millturn::Solid;
using settingstest::ScopedSetting;
using Instance = qnvUpdatedRenderable_RotationalFieldInstance;

// The stock is 10 long on each axis, so this spacing gives 41 grid lines per axis, and index 20 is
// the middle one. The lengths 1.1, 8.9 and 4.3 are no multiples of 0.25, which keeps the faces off
// the grid lines.
constexpr float kSpacing = 0.25f;

// A cylinder of radius 4.3 about X over [1.1, 8.9] in the stock [0, 10] x [-5, 5]^2
// (no face on a grid line), or of the given radius.
std::unique_ptr<qnvExtFieldWorkpiece> CylinderStock(double radius = 4.3)
{
    return millturn::MakeStock({0.0, -5.0, -5.0}, {10.0, 5.0, 5.0}, kSpacing,
                               millturn::AxisCylinder(0, radius, 1.1, 8.9));
}

// Cuts the rectangle [x0, x1] x [r, 20] of the turning plane from the field.
bool TurnGroove(Instance& instance, double x0, double x1, double r, std::int32_t move)
{
    // The rectangle is closed by four lines. Its upper edge at 20 lies far outside the stock,
    // whose corners are about 7.07 from the axis, so the cut is open outwards and leaves no ring
    // of material above the groove.
    cadcam::qn2dContour<double> contour;
    const std::pair<double, double> p[4] = {{x0, r}, {x1, r}, {x1, 20.0}, {x0, 20.0}};
    // The end point index wraps, so the line that starts at corner 3 ends at corner 0 and closes
    // the contour.
    for (int k = 0; k < 4; ++k)
        contour.AddGeometry(cadcam::qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(
            cadcam::qnTPoint2d<double>(p[k].first, p[k].second),
            cadcam::qnTPoint2d<double>(p[(k + 1) % 4].first, p[(k + 1) % 4].second))));
    MoveStampInfo stamp;
    stamp.move = move;
    stamp.code = 2;
    // The field is made here if there is none yet, so a test may cut without calling CreateField
    // first. The two bit vectors are the instance's own: the nails that the cut marks are the ones
    // the write-back later looks at.
    const bool cut = CutRotationalFieldWithContour(contour, stamp, instance.GetOrCreateField(), false,
                                                   qnvIntervalContext(), instance.GetChangedOrthoNails(),
                                                   instance.GetChangedParallelNails());
    // The cut function works on the field and the bits only. Without this flag the write-back
    // would see nothing to do and return false, so it is set as soon as something was really cut.
    if (cut)
        instance.SetRotationalChangesPending();
    return cut;
}

// Nails of all three directions whose intervals differ from the solid's by
// more than the slack at an end, or in number (pieces not longer than the
// slack left out on both sides).
int CountNailsOffTheSolid(const qnvExtFieldWorkpiece& stock, const Solid& solid, double slack)
{
    int bad = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        // The two grid axes follow the direction cyclically: direction 0 has Y and Z, direction 1
        // has Z and X, direction 2 has X and Y. The index i runs along the first and j along the
        // second.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                // The component along the nail stays 0, so the solid's span parameters can be
                // compared directly with the interval ends stored in the nail.
                millturn::V3 q{0.0, 0.0, 0.0};
                q[u] = double(s.GetScalingU().origin) + i * double(s.GetScalingU().spacing);
                q[v] = double(s.GetScalingV().origin) + j * double(s.GetScalingV().spacing);
                // Both lists hold (begin, end) pairs in order along the nail. They are matched by
                // position, so one extra piece on either side makes the whole nail count as bad.
                std::vector<std::pair<double, double>> want, have;
                for (const millturn::Span& span : solid.Along(q, d))
                    if (span.second.t - span.first.t > slack)
                        want.emplace_back(span.first.t, span.second.t);
                for (const auto& iv : turnedwriteback::NailIntervals(s, i, j))
                    if (iv.second - iv.first > slack)
                        have.push_back(iv);
                // The sizes are compared first; the loop below then runs only while the nail still
                // matches, and so never reads past the end of the shorter list.
                bool same = want.size() == have.size();
                for (std::size_t k = 0; same && k < want.size(); ++k)
                    same = std::fabs(want[k].first - have[k].first) <= slack &&
                           std::fabs(want[k].second - have[k].second) <= slack;
                // Only the first six bad nails are printed in detail, to keep a broad mismatch
                // readable. The count goes on for all of them.
                if (!same && bad < 6)
                {
                    std::string w, h;
                    for (const auto& iv : want)
                        w += " [" + std::to_string(iv.first) + "," + std::to_string(iv.second) + "]";
                    for (const auto& iv : have)
                        h += " [" + std::to_string(iv.first) + "," + std::to_string(iv.second) + "]";
                    ADD_FAILURE() << "direction " << d << " at (" << q[0] << ", " << q[1] << ", " << q[2]
                                  << "): want" << w << ", have" << h;
                }
                bad += same ? 0 : 1;
            }
    }
    return bad;
}

// Radial nails of two fields on one grid that differ by more than the slack.
int CountDifferentRadialNails(const qnvRotationalField& a, const qnvRotationalField& b, double slack)
{
    int bad = 0;
    // Nails are paired by index, so both fields must have the same axial scaling; the loop takes
    // its count from the first field alone.
    for (std::int32_t k = 0; k < a.radialNails->GetCount(); ++k)
    {
        const auto x = millturn::Intervals(a.radialNails->GetNail(k), 0.0f);
        const auto y = millturn::Intervals(b.radialNails->GetNail(k), 0.0f);
        // As in the check against the solid, unequal interval counts make the nail differ at once,
        // and the ends are compared only when the counts agree.
        bool same = x.size() == y.size();
        for (std::size_t m = 0; same && m < x.size(); ++m)
            same = std::fabs(x[m].first - y[m].first) <= slack && std::fabs(x[m].second - y[m].second) <= slack;
        bad += same ? 0 : 1;
    }
    return bad;
}

// Builds a stepped shaft about X from entries of {begin, end, radius}. For example, {4.1, 6.1,
// 3.1} is the bottom of a groove of radius 3.1 between x = 4.1 and x = 6.1. The primitive takes
// the radius before the two ends, hence the changed order of the indices.
Solid Cylinders(const std::vector<std::array<double, 3>>& pieces)
{
    Solid s;
    for (const auto& p : pieces)
        s.material.push_back(Primitive::MakeCylinder(0, {0.0, 0.0, 0.0}, p[2], p[0], p[1]));
    return s;
}

// Before a field exists, both getters throw, each with its own name in the message, while the
// queries simply answer false.
TEST(RotationalFieldInstance, WithoutAFieldNothingIsHandedOut)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    EXPECT_FALSE(instance.HasField());
    EXPECT_FALSE(instance.IsUpToDate(0));
    EXPECT_EQ(L"Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetField: Cannot return non-existing "
              L"turning-field!",
              MessageOf([&] { instance.GetField(); }));
    EXPECT_EQ(L"Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::GetFieldUnsafe: Cannot return "
              L"non-existing turning-field!",
              MessageOf([&] { instance.GetFieldUnsafe(); }));
    // The flag can be set without a field. The sync then returns false and does not create a field
    // just to have something to transfer.
    instance.SetRotationalChangesPending();
    EXPECT_FALSE(instance.SyncRotationalChangesTo3d());
    EXPECT_FALSE(instance.HasField());
    // The spindle state lives here, as the stock hands it out.
    EXPECT_EQ(&instance.spindleState, &stock->GetTurningSpindleState());
    EXPECT_EQ(2, instance.spindleState.mode);
    // The default rotary axis is X. Tests that cut without choosing an axis rely on this, since
    // the field made on demand turns about the axis held here.
    EXPECT_EQ(0, instance.spindleState.rotaryAxis);
}

// Creates the field about each axis in turn on the same instance, each one replacing the last, and
// checks that the views, the flag sources and the up-to-date answer follow the new axis.
TEST(RotationalFieldInstance, CreatedFieldIsInStepForItsAxisOnly)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    struct Case
    {
        // The surfaces follow from the axis a: the first ortho view uses (a + 2) % 3, the second
        // (a + 1) % 3 and the parallel one a itself. For axis 1 that gives 0, 2 and 1.
        int axis;
        // Surface directions of the views: first ortho, second ortho, parallel.
        int first, second, parallel;
        // Each source names a surface direction and which of its two grid axes runs along the
        // turning axis. For turning about X, {2, 0} is surface 2, whose first grid axis is X, and
        // {1, 1} is surface 1, whose second one is X.
        Instance::SliceFlagSource firstFlags, secondFlags;
    } cases[] = {{0, 2, 1, 0, {2, 0}, {1, 1}}, {1, 0, 2, 1, {0, 0}, {2, 1}}, {2, 1, 0, 2, {0, 1}, {1, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.axis);
        instance.CreateField(c.axis);
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(a == c.axis, instance.IsUpToDate(a));
        EXPECT_FALSE(instance.NeedsUpdate());
        EXPECT_FALSE(instance.AreRotationalChangesPending());
        // An empty vector is refused on purpose, since a plain search for a false bit would accept
        // it.
        const auto all = [](const std::vector<bool>& bits)
        { return !bits.empty() && std::find(bits.begin(), bits.end(), false) == bits.end(); };
        // A fresh field has all its bits set although nothing is pending. Tests that need to see
        // the effect of single bits therefore clear them first.
        EXPECT_TRUE(all(instance.GetChangedOrthoNails()));
        EXPECT_TRUE(all(instance.GetChangedParallelNails()));
        // Each exchanged view refers to the same surface as its plain counterpart and differs in
        // the order of the two grid axes.
        const qnvRotationalConversionViews& v = *instance.GetViews();
        EXPECT_EQ(&stock->GetSurface(c.first), v.orthoFirstView.surface);
        EXPECT_EQ(&stock->GetSurface(c.second), v.orthoSecondView.surface);
        EXPECT_EQ(&stock->GetSurface(c.parallel), v.parallelView.surface);
        EXPECT_EQ(&stock->GetSurface(c.first), v.orthoFirstSwappedView.surface);
        EXPECT_EQ(&stock->GetSurface(c.second), v.orthoSecondSwappedView.surface);
        EXPECT_EQ(&stock->GetSurface(c.parallel), v.parallelSwappedView.surface);
        // The turning axis is the first grid axis of the first ortho view
        // and of the exchanged second one.
        const ArdevalUtil::qnFieldCoordinateScaling axial = stock->GetFieldScalings()[c.axis];
        EXPECT_EQ(axial.count, v.orthoFirstView.first.count);
        EXPECT_EQ(axial.count, v.orthoSecondSwappedView.first.count);
        EXPECT_EQ(c.firstFlags.direction, instance.GetOrthoFirstSliceFlags().direction);
        EXPECT_EQ(c.firstFlags.gridAxis, instance.GetOrthoFirstSliceFlags().gridAxis);
        EXPECT_EQ(c.secondFlags.direction, instance.GetOrthoSecondSliceFlags().direction);
        EXPECT_EQ(c.secondFlags.gridAxis, instance.GetOrthoSecondSliceFlags().gridAxis);
        // There is one radial nail for each grid position along the turning axis.
        EXPECT_EQ(axial.count, instance.GetField().radialNails->GetCount());
    }
    EXPECT_EQ(L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!",
              MessageOf([&] { instance.CreateField(3); }));

    // Clearing the bits comes first, so that the check after MarkAllChanged shows that call
    // setting them again. It raises the pending flag as well, which clearing or setting the bits
    // through SetAllNailsChanged is not asked to do here.
    instance.SetAllNailsChanged(false);
    EXPECT_EQ(instance.GetChangedOrthoNails(), std::vector<bool>(instance.GetChangedOrthoNails().size(), false));
    instance.MarkAllChanged();
    EXPECT_TRUE(instance.AreRotationalChangesPending());
    EXPECT_EQ(instance.GetChangedParallelNails(),
              std::vector<bool>(instance.GetChangedParallelNails().size(), true));
}

// A stock set up from scalings alone cannot have a turning field. The request throws, leaves the
// instance without a field, and ordinary invalidation and flushing go on working.
TEST(RotationalFieldInstance, ZOnlyStockGetsNoFieldAndMillsAsBefore)
{
    qnvExtFieldWorkpiece stock;
    ArdevalUtil::qnFieldCoordinateScaling s(11, 1.0f, 10.0f, 0.0f);
    qnvExtFieldWorkpiece::Box world;
    stock.InitializeWorldFromScaling(s, s, s, world, 1.0f);
    Instance& instance = stock.GetRotationalFieldInstance();
    EXPECT_EQ(L"Cannot create rotational field for 5x-legacy model in "
              L"qnvUpdatedRenderable_RotationalFieldInstance::CreateField!",
              MessageOf([&] { instance.GetOrCreateField(); }));
    EXPECT_FALSE(instance.HasField());
    // Its flushes and invalidations pass by the missing field.
    stock.InvalidateRegion(qnvExtFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(1, 1, 1),
                                                     cadcam::qnTPoint3d<float>(2, 2, 2)));
    EXPECT_FALSE(stock.FlushPendingCuts());
}

// Releasing the field also drops the views onto the stock's surfaces, so a field made elsewhere
// cannot be transferred in either direction until the instance has created one of its own again.
TEST(RotationalFieldInstance, AdaptersAreNeededBeforeAnyTransfer)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    auto other = millturn::MakeField(*stock, 0, 5.0f, kSpacing);
    instance.ReleaseField();
    // Something must be pending for the write-back to have work to do. The flag is still set after
    // the exception, so a refused transfer does not lose the changes.
    instance.SetRotationalChangesPending();
    EXPECT_EQ(L"Field-adapters not initialized in "
              L"qnvUpdatedRenderable_RotationalFieldInstance::ApplyRotationalChangesTo3d!",
              MessageOf([&] { instance.ApplyRotationalChangesTo3d(*other); }));
    EXPECT_TRUE(instance.AreRotationalChangesPending());
    EXPECT_EQ(L"Field-adapter not initialized in qnvUpdatedRenderable_RotationalFieldInstance::UpdateField!",
              MessageOf([&] { instance.UpdateField(*other, false); }));
}

TEST(RotationalFieldInstance, TransfersLogWhatTheyDo)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    // Switched on for the whole test, because the checks read the text of the debug messages.
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
    struct Case
    {
        // The two inputs choose the kind of update: a rotational stock takes the simple one,
        // another stock the full one, and with the full conversion switched off even that stock
        // takes the simple one.
        bool full;
        bool rotational;
        std::vector<std::string> present, absent;
    } cases[] = {
        // A rotational stock through the central plane.
        {true, true, {"Converting from turning to milling", "Rot-update (simple) needed "}, {"Rot-update-ortho"}},
        // Not rotational: the full update, unless it is switched off; the
        // stock never healed is healed first.
        {true,
         false,
         {"Rot-update-ortho needed ", "Rot-update-parallel needed ",
          "Warning: stock was never drawn, healing whole field to ensure proper mill->turn conversion!"},
         {"(simple)"}},
        {false, false, {"Rot-update (simple) needed "}, {"Rot-update-ortho"}},
    };
    // The check for a rotational stock is a static hook shared by the whole process. It is kept
    // here and put back after the loop, since no scoped helper does so.
    const auto saved = qnvTurningSpindleState::isRotational;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.present.front());
        ScopedSetting<bool> full(&qnvEngineDebug::m_FullRotationalConversion, c.full);
        // In the cases that need a stock that is not rotational, the hook answers false whatever
        // the stock, so the same cylinder serves for all of them.
        qnvTurningSpindleState::isRotational = c.rotational ? saved
                                                            : [](qnvWorkpiece&, std::int32_t) { return false; };
        // Each pass has its own capture, begun just before the field is created, so the text holds
        // the messages of this conversion and none from an earlier case.
        settingstest::DebugCapture capture;
        instance.CreateField(0);
        const std::string text = capture.Text();
        for (const std::string& p : c.present)
            EXPECT_NE(std::string::npos, text.find(p)) << text;
        for (const std::string& p : c.absent)
            EXPECT_EQ(std::string::npos, text.find(p)) << text;
    }
    qnvTurningSpindleState::isRotational = saved;

    // Nothing pending: no line.
    settingstest::DebugCapture capture;
    // This must come before the groove: creating the field left nothing pending, so the call
    // returns false and the capture is still empty when the cut begins.
    EXPECT_FALSE(instance.ApplyRotationalChangesTo3d(instance.GetField()));
    EXPECT_EQ("", capture.Text());
    ASSERT_TRUE(TurnGroove(instance, 4.1, 6.1, 3.1, 7));
    EXPECT_TRUE(instance.SyncRotationalChangesTo3d());
    const std::string text = capture.Text();
    for (const char* p : {"Converting from milling to turning", "ortho nails needed: ", "parallel nails needed: "})
        EXPECT_NE(std::string::npos, text.find(p)) << text;
}

// A central-plane update that does not complete (the field's radial nails
// moved half a spacing off the stock's grid lines) is logged and followed by
// the full update over the whole axis: every slice is rebuilt, though none
// was marked changed, since the failed update had emptied both fields.
TEST(RotationalFieldInstance, ASimpleUpdateThatFailsRebuildsEverySlice)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    qnvRotationalField& field = instance.GetField();
    qnvTDexelField1d& radial = *field.radialNails;
    // The shift of half a spacing puts each radial nail midway between two grid lines of the
    // stock, where the simple update finds no line to read.
    radial.scaling.origin += 0.5f * radial.scaling.spacing;
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    instance.UpdateField(field, false);
    const std::string text = capture.Text();
    for (const char* p : {"Rot-update (simple) failed.", "Rot-update-ortho needed ", "Rot-update-parallel needed "})
        EXPECT_NE(std::string::npos, text.find(p)) << text;
    // The failure has its own message; the usual one for a simple update must not appear as well.
    EXPECT_EQ(std::string::npos, text.find("Rot-update (simple) needed")) << text;
    int inside = 0, rebuilt = 0;
    for (std::int32_t k = 0; k < radial.GetCount(); ++k)
    {
        const float x = radial.scaling.GetCoordinate(k);
        // Positions within one spacing of the cylinder's ends are left out, because the shape
        // changes there. The shifted nails from 1.375 to 8.625 remain, 30 in all, which is why
        // more than 25 are expected below.
        if (x < 1.1f + kSpacing || x > 8.9f - kSpacing)
            continue;
        ++inside;
        const auto iv = millturn::Intervals(radial.GetNail(k), radial.baseOffset);
        // A rebuilt nail has a single interval that reaches the cylinder's radius to within two
        // spacings. An emptied nail has no interval and would not be counted.
        rebuilt += iv.size() == 1 && std::fabs(iv[0].second - 4.3f) < 2.0f * kSpacing ? 1 : 0;
    }
    EXPECT_GT(inside, 25);
    EXPECT_EQ(inside, rebuilt);
}

// Separates the two parts of the write-back: the nails across the turning axis follow the changed
// bits, while those parallel to it are written without regard to them.
TEST(RotationalFieldInstance, ApplyWithoutChangedBitsLeavesTheOrthoNails)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    ASSERT_TRUE(TurnGroove(instance, 4.1, 6.1, 3.1, 1));
    // The groove has set its bits and the pending flag. Clearing the bits alone still lets the
    // write-back run, but with no ortho nail to write.
    instance.SetAllNailsChanged(false);
    // Holds copies of the nails, not pointers, as the write-back may change the originals in
    // place.
    std::vector<qnvSurfaceElementList> before;
    for (int d : {1, 2})
    {
        const qnvListSurface& s = stock->GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
                before.push_back(*s.GetNail(i, j));
    }
    instance.ApplyRotationalChangesTo3d(instance.GetField());
    EXPECT_FALSE(instance.AreRotationalChangesPending());
    // The index k runs over the copies in the order in which they were stored, so both loops must
    // visit directions, rows and columns alike.
    std::size_t k = 0, same = 0;
    for (int d : {1, 2})
    {
        const qnvListSurface& s = stock->GetSurface(d);
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
                same += millturn::SameNails(before[k++], *s.GetNail(i, j)) ? 1 : 0;
    }
    EXPECT_EQ(before.size(), same);
    // The parallel nails are written in full: the groove reached them.
    const double slack = stock->GetTolerance() + kSpacing * std::sqrt(2.0) + 1e-3;
    const qnvListSurface& x = stock->GetSurface(0);
    // With 41 lines from -5 at a spacing of 0.25, index 20 lies at 0 on both axes, so this nail
    // runs along the turning axis itself.
    const int centre = (x.GetCountU() - 1) / 2;
    const auto axis = turnedwriteback::NailIntervals(x, centre, centre);
    ASSERT_EQ(1u, axis.size());
    // The nail on the axis keeps its material: the groove stops at radius 3.1.
    EXPECT_NEAR(1.1, axis[0].first, slack);
    EXPECT_NEAR(8.9, axis[0].second, slack);
}

// The chunk detection hears the revolved box of what was written back, and
// nothing when nothing was pending or no nail was marked changed.
TEST(RotationalFieldInstance, TheWriteBackReportsItsRevolvedBoxToTheChunkDetection)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    // Spindle off: the milling detection, which reads the written nails.
    stock->GetTurningSpindleState().mode = 0;
    qnvChunkDetection& chunks = stock->GetChunkDetection();
    // Brings the detection up to date first, so that each later change of its state comes from the
    // write-back just before it.
    chunks.UpdateChunks(nullptr, false, false);
    ASSERT_TRUE(chunks.IsUpToDate());

    EXPECT_FALSE(instance.ApplyRotationalChangesTo3d(instance.GetField()));
    EXPECT_TRUE(chunks.IsUpToDate()) << "nothing pending";

    ASSERT_TRUE(TurnGroove(instance, 4.1, 6.1, 3.1, 1));
    // With the bits cleared the revolved box is empty. The write-back still takes down the pending
    // flag but does not disturb the detection.
    instance.SetAllNailsChanged(false);
    instance.ApplyRotationalChangesTo3d(instance.GetField());
    EXPECT_FALSE(instance.AreRotationalChangesPending());
    EXPECT_TRUE(chunks.IsUpToDate()) << "no nail marked changed: an empty box";

    // The second groove lies elsewhere and sets bits of its own, so this time there is a box to
    // report.
    ASSERT_TRUE(TurnGroove(instance, 2.1, 3.1, 3.6, 2));
    EXPECT_TRUE(instance.ApplyRotationalChangesTo3d(instance.GetField()));
    EXPECT_FALSE(chunks.IsUpToDate()) << "the groove's revolved box";
    chunks.UpdateChunks(nullptr, false, false);
    EXPECT_TRUE(chunks.IsUpToDate());
}

// A stock whose three-direction flag went off after its field was made
// cannot take the turning back; the changes stay pending.
TEST(RotationalFieldInstance, AStockWithoutAllDirectionsRefusesTheWriteBack)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    ASSERT_TRUE(TurnGroove(instance, 4.1, 6.1, 3.1, 1));
    // This nail runs along Z at x = 5 and y = 4. The cylinder of radius 4.3 gives it material
    // about 1.58 to either side of z = 0, and the groove down to radius 3.1 removes all of it, so
    // a completed write-back must change it.
    const qnvSurfaceElementList before = *stock->GetSurface(2).GetNail(20, 36);
    stock->SetDirectionMode(false);
    EXPECT_EQ(L"Cannot convert turning to non-ortho workpiece in "
              L"qnvUpdatedRenderable_RotationalFieldInstance::ApplyRotationalChangesTo3d!",
              MessageOf([&] { instance.ApplyRotationalChangesTo3d(instance.GetField()); }));
    EXPECT_TRUE(instance.AreRotationalChangesPending());
    EXPECT_TRUE(millturn::SameNails(before, *stock->GetSurface(2).GetNail(20, 36)));
    // With the flag on again, the same call succeeds without a new cut, because both the pending
    // flag and the changed bits outlived the refusal.
    stock->SetDirectionMode(true);
    EXPECT_TRUE(instance.ApplyRotationalChangesTo3d(instance.GetField()));
    EXPECT_FALSE(instance.AreRotationalChangesPending());
    EXPECT_FALSE(millturn::SameNails(before, *stock->GetSurface(2).GetNail(20, 36)));
}

TEST(RotationalFieldInstance, TurningMoveLeavesItsChangesPending)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    qnvMoveSimulation::MoveResult result;
    result.flags = 4u;
    // The box is given in the turning plane: x from 2 to 4 along the axis and a radius from 3 to
    // 4.5.
    result.profileBox.AddPoint(cadcam::qnTPoint2d<float>(2.0f, 3.0f));
    result.profileBox.AddPoint(cadcam::qnTPoint2d<float>(4.0f, 4.5f));
    const std::uint64_t before = stock->GetRenderManager().GetInvalidationCount();
    qnvMoveSimulation::NonParallelPostProcessing(result, *stock, false);
    EXPECT_TRUE(instance.AreRotationalChangesPending());
    // After turning, the field is the newer side and the stock's nails lag behind, so the field
    // itself needs no update. Milling leaves it the other way round.
    EXPECT_FALSE(instance.NeedsUpdate());
    // The revolved box reaches the render manager.
    EXPECT_EQ(before + 1, stock->GetRenderManager().GetInvalidationCount());
    // Revolving turns the largest radius into an extent on both sides of the axis, so 4.5 appears
    // as -4.5 in z, while the axial end at 4 is taken over as it is.
    const auto& box = stock->GetRenderManager().GetInvalidatedBox();
    EXPECT_FLOAT_EQ(-4.5f, box.min.z);
    EXPECT_FLOAT_EQ(4.0f, box.max.x);
}

TEST(RotationalFieldInstance, ChangedProfileBoxAndAxialRanges)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    instance.CreateField(0);
    instance.SetAllNailsChanged(false);
    // With no bit set the box is empty, which shows as a minimum greater than its maximum.
    EXPECT_GT(instance.GetChangedProfileBox().min.x, instance.GetChangedProfileBox().max.x);
    std::vector<bool>& bits = instance.GetChangedOrthoNails();
    // The box spans from the first set bit to one spacing beyond the last, whatever lies between:
    // bits 8 and 12 give x from 2.0 to 3.25.
    bits[8] = bits[12] = true;
    const cadcam::qn2dBoundingBox<float> box = instance.GetChangedProfileBox();
    EXPECT_FLOAT_EQ(8 * kSpacing, box.min.x);
    EXPECT_FLOAT_EQ(13 * kSpacing, box.max.x);
    EXPECT_FLOAT_EQ(instance.GetField().profileBox.max.y, box.max.y);

    // Sub-volumes of 4 nails along X, 41 nails: 11 slabs.
    const ArdevalUtil::qnFieldCoordinateScaling* s = stock->GetFieldScalings();
    struct Case
    {
        // Each run of marked slabs is widened by 1.1 spacings, or 0.275, at both ends. Slab 0
        // covers 0 to 1 and gives -0.275 to 1.275; slabs 1 and 3 give 0.725 to 2.275 and 2.725 to
        // 4.275, which do not meet. When all slabs are marked, the range is the whole span of
        // float instead.
        std::vector<int> slabs;
        std::vector<std::pair<float, float>> expected;
    } cases[] = {
        {{0}, {{-1.1f * kSpacing, 4 * kSpacing + 1.1f * kSpacing}}},
        // One unchanged slab of 4 nails between: two ranges.
        {{1, 3}, {{4 * kSpacing - 1.1f * kSpacing, 8 * kSpacing + 1.1f * kSpacing},
                  {12 * kSpacing - 1.1f * kSpacing, 16 * kSpacing + 1.1f * kSpacing}}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {{-3.4028235e38f, 3.4028235e38f}}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slabs.size());
        qnvSubVolumeMarks marks(s[0], s[1], s[2], 4, 4, 4, std::uint8_t(0));
        // 41 nails in slabs of 4 make ten full slabs and a last one with a single nail.
        ASSERT_EQ(11, marks.GetCountX());
        // One marked sub-volume is enough to mark its slab, wherever it lies across the axis.
        for (int slab : c.slabs)
            marks(slab, 2, 1) = 1;
        std::vector<RangeF> ranges;
        Instance::CollectChangedAxialRanges(marks, 0, ranges);
        ASSERT_EQ(c.expected.size(), ranges.size());
        for (std::size_t k = 0; k < ranges.size(); ++k)
        {
            EXPECT_FLOAT_EQ(c.expected[k].first, ranges[k].begin);
            EXPECT_FLOAT_EQ(c.expected[k].second, ranges[k].end);
        }
    }
    // Slabs of 2 nails: an unchanged one between leaves 2 spacings < 2.2: merged.
    qnvSubVolumeMarks fine(s[0], s[1], s[2], 2, 2, 2, std::uint8_t(0));
    // The marked slabs cover 0.5 to 1.0 and 1.5 to 2.0. Widened, they become 0.225 to 1.275 and
    // 1.225 to 2.275, which overlap and so form one range.
    fine(1, 0, 0) = fine(3, 0, 0) = 1;
    std::vector<RangeF> ranges;
    Instance::CollectChangedAxialRanges(fine, 0, ranges);
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ(L"Unknown turning-axis in qnvTurningTransformations::Transform_To_TurningAxisIsX_System!",
              MessageOf([&] { Instance::CollectChangedAxialRanges(fine, 3, ranges); }));

    std::vector<RangeF> list;
    // A range whose end lies before its beginning is ignored, so an empty box can be passed on
    // without a check.
    Instance::AddAxialRange(list, 2.0f, 1.0f);
    EXPECT_TRUE(list.empty());
    Instance::AddAxialRange(list, 0.0f, 1.0f);
    // This range begins exactly where the previous one ends and extends it to 0 to 2. The next one
    // starts at 3 and stays separate.
    Instance::AddAxialRange(list, 1.0f, 2.0f);
    Instance::AddAxialRange(list, 3.0f, 4.0f);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(0.0f, list[0].begin);
    EXPECT_EQ(2.0f, list[0].end);

    ScopedSetting<bool> view(&qnvEngineDebug::m_RotationalConversionView, true);
    const cadcam::qn3dBoundingBox<float> stockBox(cadcam::qnTPoint3d<float>(0, -5, -5),
                                                  cadcam::qnTPoint3d<float>(10, 5, 5));
    // Ranges about axis 1 are drawn along Y, one line for each range, so the second line runs from
    // y = 3 to y = 4.
    Instance::DrawConversionRanges(list, 1, stockBox);
    const qnvDebugDrawGroup& group = GetDebugDrawGroup(L"Conv", 0);
    ASSERT_EQ(2u, group.Lines().size());
    EXPECT_EQ(3.0f, group.Lines()[1].first.y);
    EXPECT_EQ(4.0f, group.Lines()[1].second.y);
    EXPECT_EQ(0.0f, group.Lines()[1].first.x);
    EXPECT_EQ(1.0f, group.Lines()[1].color[0]);
    EXPECT_EQ(0.0f, group.Lines()[1].color[2]);
    // An unknown axis is told by its error code here, which is why the exception is caught by hand
    // instead of comparing its message.
    try
    {
        Instance::DrawConversionRanges(list, 3, stockBox);
        ADD_FAILURE() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(2250, e.GetCode());
    }
}

// Renders into nothing: every group handed over is dropped.
struct NullTarget final : ArdevalUtil::qnvIndexedAbstractRenderer
{
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override { ++deletions; }
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvTriangleVertex*, std::size_t, bool, const std::uint32_t*,
                      std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        // Counts the calls that hand over triangles, so a count above 0 shows that something was
        // drawn. Line groups are accepted but not counted.
        ++groups;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    int groups = 0;
    int deletions = 0;
};

// Follows one renderer through its life: made by the first Render, kept for a nearly equal edge
// value, replaced for a different one, and released with the field.
TEST(RotationalFieldInstance, RenderKeepsItsRendererWhileTheEdgeValueHolds)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    // The test keeps its own handle to the lists, so it can read what the instance has queued even
    // after the field is gone.
    misc::qnAutoPointer<qnvDeferredRenderOperations> lists(new qnvDeferredRenderOperations());
    instance.SetRenderGroupList(lists);
    NullTarget target;
    instance.Render(nullptr, 0.9f, &target, nullptr);
    ASSERT_TRUE(instance.HasRenderer());
    // Serves to tell whether the renderer was replaced. It is used only up to the Render call with
    // the new edge value, which puts another renderer in its place.
    const qnvRotationalFieldRenderer* first = instance.GetRenderer();
    EXPECT_GT(target.groups, 0);
    // A difference of 5e-7 still counts as the same edge value, so rounding in the caller does not
    // force a complete rebuild.
    instance.Render(nullptr, 0.9f + 5e-7f, &target, nullptr);
    EXPECT_EQ(first, instance.GetRenderer());
    // 41 axial nails, radial nails from 0 beyond the corner: n = radial / 10.
    const std::int32_t radial = instance.GetField().axialNails->GetCount();
    // The 4 equals 41 / 10 in whole numbers, and the radial count gives more only from 50 nails
    // on. Both axes get the same edge length.
    EXPECT_EQ(std::max(4, radial / 10), first->GetSubVolumes().axis1.edge);
    EXPECT_EQ(std::max(4, radial / 10), first->GetSubVolumes().axis2.edge);
    // A new edge value: the old groups go through the target, a new renderer is made.
    instance.Render(nullptr, 0.8f, &target, nullptr);
    EXPECT_GT(target.deletions, 0);
    EXPECT_FLOAT_EQ(0.8f, instance.GetRenderer()->GetEdgeThreshold());
    // With a target at hand the old groups are deleted through it directly, so none of them may be
    // queued as well.
    EXPECT_TRUE(lists->groupDeletions.empty());
    // Both groups of every block with groups.
    std::int32_t withGroups = 0;
    // Counted while the renderer still exists, because releasing the field takes its blocks away.
    // Each block with groups owns two, hence the factor 2 in both checks below.
    for (const qnvOpenGLRenderSubVolume& b : instance.GetRenderer()->GetSubVolumes().records)
        withGroups += b.groupsAbsent == 0 ? 1 : 0;
    instance.SetRenderGroupsVisible(false);
    EXPECT_EQ(std::size_t(2 * withGroups), lists->visibilityChanges.size());
    // Released without a target: its groups wait in the lists.
    instance.ReleaseField();
    EXPECT_FALSE(instance.HasRenderer());
    EXPECT_EQ(std::size_t(2 * withGroups), lists->groupDeletions.size());
}

TEST(RotationalFieldInstance, AChangeRebuildsOnlyTheBlocksOfItsBoxAndANewEdgeValueQueuesTheOldGroups)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    misc::qnAutoPointer<qnvDeferredRenderOperations> lists(new qnvDeferredRenderOperations());
    instance.SetRenderGroupList(lists);
    NullTarget target;
    instance.Render(nullptr, 0.9f, &target, nullptr);
    // Refers into the current renderer. It stays usable through the second Render, since the same
    // edge value keeps that renderer, but not beyond ReleaseRenderer.
    const qnvFieldRenderSubVolumes2d& grid = instance.GetRenderer()->GetSubVolumes();
    // The first Render has to build every block; later ones build only what was marked.
    EXPECT_EQ(static_cast<std::int32_t>(grid.records.size()), instance.GetRenderer()->GetRebuiltCount());
    // The last axial nails over a small radius.
    const float x = instance.GetField().radialNails->scaling.GetCoordinate(instance.GetField().radialNails->GetCount() - 1);
    cadcam::qn2dBoundingBox<float> box;
    box.min.Set(x - 0.1f, 0.0f);
    box.max.Set(x, 0.5f);
    instance.NotifyRendererOfChange(box);
    // The marks are counted before the next Render, so that the number of rebuilt blocks can be
    // held against them. Some but not all blocks must be marked, or the test could not tell a
    // partial rebuild from a full one.
    std::int32_t marked = 0;
    for (const qnvOpenGLRenderSubVolume& r : grid.records)
        marked += r.changed;
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, static_cast<std::int32_t>(grid.records.size()));
    instance.Render(nullptr, 0.9f, &target, nullptr);
    EXPECT_EQ(marked, instance.GetRenderer()->GetRebuiltCount());
    // Without a target the old renderer's groups wait in the deferred list.
    std::int32_t withGroups = 0;
    // Has to be counted before the release, which destroys the blocks being read.
    for (const qnvOpenGLRenderSubVolume& r : grid.records)
        withGroups += r.groupsAbsent == 0 ? 1 : 0;
    ArdevalUtil::qnvAbstractRendererBase* none = nullptr;
    instance.ReleaseRenderer(none);
    EXPECT_EQ(std::size_t(2 * withGroups), lists->groupDeletions.size());
    EXPECT_FALSE(instance.HasRenderer());
}

// The stock is 1 long at a spacing of 0.25 and has five axial nails. A tenth of that is 0 in whole
// numbers, so the edge must be raised to 1.
TEST(RotationalFieldInstance, FewAxialNailsGetSubVolumesOfOneNailAtLeast)
{
    auto stock = millturn::MakeStock({0.0, -0.5, -0.5}, {1.0, 0.5, 0.5}, 0.25f, millturn::AxisCylinder(0, 0.4, 0.1, 0.9));
    NullTarget target;
    stock->GetRotationalFieldInstance().Render(nullptr, 0.9f, &target, nullptr);
    ASSERT_TRUE(stock->GetRotationalFieldInstance().HasRenderer());
    EXPECT_EQ(1, stock->GetRotationalFieldInstance().GetRenderer()->GetSubVolumes().axis1.edge);
}

// Turning, milling, turning again on one stock, each phase checked against
// the exact solid nail by nail; the field at the end against a full
// conversion of the final stock. The stock's radius off the grid and on a
// grid line (its surface along an axial nail).
TEST(RotationalFieldInstance, MillTurnRoundTripAgainstTheExactSolid)
{
    // The radius 4.0 is 16 spacings and falls on a grid line; 4.3 lies between two.
    for (const double R : {4.3, 4.0})
    {
        SCOPED_TRACE(R);
        auto stock = CylinderStock(R);
        Instance& instance = stock->GetRotationalFieldInstance();
        // The allowance is the stock's tolerance plus the diagonal of one grid cell, 0.25 *
        // sqrt(2) or about 0.354, plus a little for rounding.
        const double slack = stock->GetTolerance() + kSpacing * std::sqrt(2.0) + 1e-3;

        // Turning: a groove.
        ASSERT_TRUE(TurnGroove(instance, 4.1, 6.1, 3.1, 1));
        // The flush writes the pending groove back to the stock by itself; no separate sync call
        // is needed.
        EXPECT_TRUE(stock->FlushPendingCuts());
        EXPECT_FALSE(instance.AreRotationalChangesPending());
        Solid turned = Cylinders({{1.1, 4.1, R}, {4.1, 6.1, 3.1}, {6.1, 8.9, R}});
        EXPECT_EQ(0, CountNailsOffTheSolid(*stock, turned, slack));

        // Milling: a flat on top, written as milling writes and invalidated.
        Solid milled = turned;
        // The box spans the full width of the stock and starts at z = 3.6. It cuts the parts of
        // radius R but passes over the groove, which reaches only to 3.1.
        milled.holes.push_back(Primitive::MakeBox({1.9, -6.0, 3.6}, {8.1, 6.0, 6.0}));
        // Writes the nails directly, which the instance cannot notice. The invalidation after it
        // is what marks the field as out of date.
        millturn::FillStock(*stock, milled);
        stock->InvalidateRegion(qnvExtFieldWorkpiece::Box(cadcam::qnTPoint3d<float>(1.9f, -6, 3.6f),
                                                          cadcam::qnTPoint3d<float>(8.1f, 6, 6)));
        EXPECT_TRUE(instance.NeedsUpdate());
        EXPECT_FALSE(instance.IsUpToDate(0));

        // Turning again starts from the milled shape: the flat turns away with the rest.
        qnvRotationalField& field = instance.GetUpdatedField();
        // The field must be brought up to date before the next cut; otherwise the groove would be
        // cut from the shape before milling, and the write-back could bring the milled material
        // back.
        EXPECT_TRUE(instance.IsUpToDate(0));
        ASSERT_TRUE(TurnGroove(instance, 2.1, 3.1, 3.3, 2));
        EXPECT_TRUE(instance.SyncRotationalChangesTo3d());
        Solid final_ = Cylinders({{1.1, 2.1, R}, {2.1, 3.1, 3.3}, {3.1, 4.1, R}, {4.1, 6.1, 3.1}, {6.1, 8.9, R}});
        // Outside the new groove the flat must survive the write-back, so it stays in the expected
        // solid. Within the groove the radius 3.3 already lies below it.
        final_.holes = milled.holes;
        EXPECT_EQ(0, CountNailsOffTheSolid(*stock, final_, slack));

        // The field equals the full conversion of the final stock.
        const qnvRotationalConversionViews views = qnvRotationalConversionViews::Create(*stock, 0);
        qnvRotationalConversionState state = qnvRotationalConversionState::WholeStock(views);
        const auto scalings = field.GetScalings();
        // The comparison field takes over the scalings of the updated one, so that nails with the
        // same index lie at the same place.
        qnvRotationalField fresh(scalings.first, 0.0f, scalings.second, 0.0f);
        fresh.ClearNails();
        qnvConvert3dToRotational::ConvertFully(views, state, fresh);
        fresh.ClipToPositiveRadius();
        // Both fields come from the same stock, one through updates and cuts, the other in one
        // pass, so they may differ by one cell diagonal at most.
        EXPECT_EQ(0, CountDifferentRadialNails(field, fresh, kSpacing * std::sqrt(2.0)));
    }
}

TEST(RotationalFieldInstance, AxisChangeKeepsTheTurningChanges)
{
    auto stock = CylinderStock();
    Instance& instance = stock->GetRotationalFieldInstance();
    // No axis has been chosen yet, so this creates the field about X and leaves the groove pending
    // in it.
    ASSERT_TRUE(TurnGroove(instance, 4.1, 6.1, 3.1, 1));
    instance.spindleState.rotaryAxis = 1;
    // The axis no longer matches, so the field about X is replaced. Its pending groove has to
    // reach the stock's nails first, as the new field is built from them and the groove would
    // otherwise be lost.
    qnvRotationalField& field = instance.GetOrCreateField();
    EXPECT_EQ(1, instance.GetTurningAxis());
    EXPECT_TRUE(instance.IsUpToDate(1));
    EXPECT_EQ(stock->GetFieldScalings()[1].count, field.radialNails->GetCount());
    const double slack = stock->GetTolerance() + kSpacing * std::sqrt(2.0) + 1e-3;
    // The expected solid is still the shaft about X: changing the axis of the field does not turn
    // the stock itself.
    EXPECT_EQ(0, CountNailsOffTheSolid(*stock, Cylinders({{1.1, 4.1, 4.3}, {4.1, 6.1, 3.1}, {6.1, 8.9, 4.3}}),
                                       slack));
}
} // namespace RotationalFieldInstanceTest
