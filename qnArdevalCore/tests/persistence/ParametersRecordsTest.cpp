// The visual parameters' record against a layout built field by field from
// the members (every class version the reader knows), the visualiser behind
// its present byte, and the draw-mode state a load re-evaluates.
#include "persistence/RecordsTestSupport.h"

#include <qnArdevalCore/persistence/qnParametersRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ParametersRecordsTest
{
using namespace persistencetest;
using namespace recordstest;
using Behavior = ArdevalUtil::qnvToolBehavior;
using Builder = testsupport::ByteBuilder;

// Nine fixed bytes stand before the record. The byte-for-byte comparison with a saved value needs
// them, and the hand-built records given to LoadValue start with them too.
Builder Header()
{
    Builder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    return b;
}

// Class information: the tracking byte and the class version, written the
// first time a class appears in an archive.
void Info(Builder& b, std::uint32_t version)
{
    // Later objects of a class already seen go without it: the six colours share one Info, and so
    // do the four element blocks. A second one would shift all the bytes that follow.
    b.Byte(0).UInt32(version);
}

void Color(Builder& b, const qnvColorData& c)
{
    b.Byte(c.red).Byte(c.green).Byte(c.blue).Byte(c.alpha);
}

// Five flags, and a sixth from class version 2 on. AddsMaterial has no place in either form, so a
// load leaves it as it was.
void Block(Builder& b, const ArdevalUtil::qnvToolElementBehavior& e, std::uint32_t version)
{
    b.Bool(e.RemovesMaterial).Bool(e.IsCollisionChecked).Bool(e.RapidCollisionReportSuppressed);
    b.Bool(e.SimulateHoles).Bool(e.SimulateThicknessInTurning);
    if (version >= 2)
        b.Bool(e.IsSafetyDistanceChecked);
}

void Experimental(Builder& b, const ArdevalUtil::qnvExperimentalSettings& e, std::uint32_t version)
{
    Info(b, version);
    b.Int32(e.m_subVolumeSize).Bool(e.m_eliminateTVertices).Float(e.m_solidStampingMaxAngle5x);
    b.Float(e.m_solidStampingMaxError).Bool(e.m_disable2dHoleOptimization).Float(e.m_decimationQuality);
    b.Bool(e.m_targetsFinal).Bool(e.m_fastMeshDecimation).Int32(e.m_refineFactorParallelNails);
    b.Bool(e.m_suppressRedrawOnWorkpieceDrawModeChange).Bool(e.m_useSweepDist).Int32(e.m_sweepDistMoveRange);
    b.Bool(e.m_correctStampingRotation).Bool(e.m_contourPointsMustLieOnWorkpieceGrid);
    b.Bool(e.m_disableParallelTriangulation).Bool(e.m_enableSharpEdges);
    if (version >= 1)
        b.Bool(e.m_useTurningToolOctree);
}

// The defaults describe the current record. The version cases fill this struct by position, so {2,
// 1, 1} means record version 2, experimental settings 1 and element blocks 1; reordering the
// members would change the cases without a compile error.
struct Layout
{
    std::uint32_t version = 4;
    std::uint32_t experimentalVersion = 1;
    std::uint32_t elementVersion = 2;
};

// The record of `p` without visualiser and display tool, row by row.
Bytes ParametersBytes(const qnvParameters& p, const Layout& layout)
{
    const std::uint32_t v = layout.version;
    Builder b = Header();
    Info(b, v);
    // Before version 2 the collision flags are two bare bytes; from then on they form an object,
    // with class information and collisionColoring in front.
    if (v >= 2)
    {
        Info(b, 0);
        b.Bool(p.collisionColorMode.collisionColoring);
    }
    b.Bool(p.collisionColorMode.projectedCollisionColor).Bool(p.collisionColorMode.markCollidingElementsOnly);
    b.Byte(p.geometryOption);
    // Versions below 4 have one more byte here, which belongs to no member. The reader has to step
    // over it, or everything after it would be read one byte off.
    if (v < 4)
        b.Byte(0);
    b.Bool(p.checkStock);
    // From version 3 on the four blocks belong to a behaviour object, which puts its class
    // information and the tolerance mode in front. The blocks themselves are present in all
    // versions.
    if (v >= 3)
    {
        Info(b, 0);
        b.Int32(p.toolBehavior.FiveAxisToleranceMode);
    }
    for (int type = 1; type <= 4; ++type)
    {
        if (type == 1)
            Info(b, layout.elementVersion);
        Block(b, *Behavior::GetToolElementBehavior(p.toolBehavior, type), layout.elementVersion);
    }
    b.Int32(p.turningRotaryAxis).Int32(p.turningSpindleMode).Float(p.precision);
    for (const qnvRelaxedFloat* f :
         {&p.collisionTolerance, &p.fluteCollisionTolerance, &p.shaftCollisionTolerance, &p.arborCollisionTolerance,
          &p.holderCollisionTolerance, &p.rapidCollisionTolerance, &p.rapidAccelerationTolerance,
          &p.cuttingTolerance, &p.initialStockTolerance})
        b.Float(f->Get());
    b.Bool(p.targetsShown).Bool(p.toolShown).Bool(p.workpieceShown).Bool(p.meshDisplayOption);
    Info(b, 0);
    for (const qnvColorData* c : {&p.targetColor, &p.secondColor, &p.cuttingEdgeColor, &p.nonCuttingEdgeColor,
                                  &p.arborColor, &p.holderColor})
        Color(b, *c);
    b.Byte(p.drawOption);
    // The frame: its point, then its quaternion.
    Info(b, 0);
    // The frame's information is followed directly by that of its point, the first member; the
    // quaternion's comes after the three floats of the point, and its w goes before x, y and z.
    Info(b, 0);
    const Frame& f = p.toolDisplayFrame;
    b.Float(f.position.x).Float(f.position.y).Float(f.position.z);
    Info(b, 0);
    b.Float(f.orientation.w).Float(f.orientation.x).Float(f.orientation.y).Float(f.orientation.z);
    // An empty auto pointer: its class information, then the null class id.
    Info(b, 1);
    b.Int16(-1);
    b.Bool(false);
    b.Int32(p.dataModel).Bool(false).Bool(p.floatingPointExceptionsRequested);
    // One byte and one 64-bit number, both zero here, exist from version 1 on; a record of version
    // 0 ends with the flag before them.
    if (v >= 1)
        b.Byte(0).UInt64(0);
    if (v >= 4)
        Experimental(b, p.experimentalSettings, layout.experimentalVersion);
    return b.Get();
}

// Every member the record holds set away from its default.
void Mark(qnvParameters& p)
{
    // The values have to differ from the defaults, or a member that the load skipped would pass
    // unnoticed.
    p.collisionColorMode.collisionColoring = false;
    p.collisionColorMode.projectedCollisionColor = true;
    p.collisionColorMode.markCollidingElementsOnly = true;
    p.geometryOption = 3;
    p.checkStock = true;
    p.toolBehavior.FiveAxisToleranceMode = 5;
    // One flag in each of the four blocks, and a different one each time, so that blocks or flags
    // read in the wrong order show up.
    p.toolBehavior.Flute.RemovesMaterial = false;
    p.toolBehavior.Shaft.SimulateHoles = true;
    p.toolBehavior.Arbor.IsSafetyDistanceChecked = true;
    p.toolBehavior.Holder.SimulateThicknessInTurning = true;
    p.turningRotaryAxis = 1;
    p.turningSpindleMode = 0;
    p.precision = 0.125f;
    // Runs from 0.75 for the first tolerance to 0.5 + 9 * 0.25 = 2.75 for the ninth. The values
    // are distinct and exact in binary, so a swapped pair cannot hide.
    float tolerance = 0.5f;
    for (qnvRelaxedFloat* f :
         {&p.collisionTolerance, &p.fluteCollisionTolerance, &p.shaftCollisionTolerance, &p.arborCollisionTolerance,
          &p.holderCollisionTolerance, &p.rapidCollisionTolerance, &p.rapidAccelerationTolerance,
          &p.cuttingTolerance, &p.initialStockTolerance})
        f->Set(tolerance += 0.25f);
    p.targetsShown = true;
    p.toolShown = true;
    p.workpieceShown = false;
    p.meshDisplayOption = false;
    // The colours get 10 to 13, 30 to 33 and so on up to 110 to 113. No two channels share a
    // value, and none passes 255 and wraps.
    std::uint8_t shade = 10;
    for (qnvColorData* c : {&p.targetColor, &p.secondColor, &p.cuttingEdgeColor, &p.nonCuttingEdgeColor,
                            &p.arborColor, &p.holderColor})
    {
        *c = qnvColorData(shade, std::uint8_t(shade + 1), std::uint8_t(shade + 2), std::uint8_t(shade + 3));
        shade = std::uint8_t(shade + 20);
    }
    p.drawOption = 2;
    p.toolDisplayFrame.position = Point(1, -2, 3.5f);
    p.toolDisplayFrame.orientation = Quat(0.5f, 0.5f, -0.5f, 0.5f);
    p.dataModel = 3;
    p.floatingPointExceptionsRequested = true;
    auto& e = p.experimentalSettings;
    e.m_subVolumeSize = 16;
    e.m_eliminateTVertices = true;
    e.m_solidStampingMaxAngle5x = 2.5f;
    e.m_solidStampingMaxError = 0.01f;
    e.m_disable2dHoleOptimization = true;
    e.m_decimationQuality = 0.75f;
    e.m_targetsFinal = true;
    e.m_fastMeshDecimation = false;
    e.m_refineFactorParallelNails = 4;
    e.m_useSweepDist = false;
    e.m_sweepDistMoveRange = 9;
    e.m_correctStampingRotation = true;
    e.m_contourPointsMustLieOnWorkpieceGrid = true;
    e.m_disableParallelTriangulation = true;
    e.m_enableSharpEdges = false;
    e.m_useTurningToolOctree = true;
}

bool SameColor(const qnvColorData& a, const qnvColorData& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The members rows 2 to 27 hold, which every version carries.
void ExpectSameCommonRows(const qnvParameters& a, const qnvParameters& b)
{
    // A sample of the common rows: four of the nine tolerances and three of the six colours, for
    // example. The round trip test covers the rest by saving the loaded parameters again and
    // comparing the two records.
    EXPECT_EQ(a.collisionColorMode.projectedCollisionColor, b.collisionColorMode.projectedCollisionColor);
    EXPECT_EQ(a.collisionColorMode.markCollidingElementsOnly, b.collisionColorMode.markCollidingElementsOnly);
    EXPECT_EQ(a.geometryOption, b.geometryOption);
    EXPECT_EQ(a.checkStock, b.checkStock);
    EXPECT_EQ(a.turningRotaryAxis, b.turningRotaryAxis);
    EXPECT_EQ(a.turningSpindleMode, b.turningSpindleMode);
    EXPECT_EQ(Bits(a.precision), Bits(b.precision));
    EXPECT_EQ(Bits(a.collisionTolerance.Get()), Bits(b.collisionTolerance.Get()));
    EXPECT_EQ(Bits(a.holderCollisionTolerance.Get()), Bits(b.holderCollisionTolerance.Get()));
    EXPECT_EQ(Bits(a.cuttingTolerance.Get()), Bits(b.cuttingTolerance.Get()));
    EXPECT_EQ(Bits(a.initialStockTolerance.Get()), Bits(b.initialStockTolerance.Get()));
    EXPECT_EQ(a.targetsShown, b.targetsShown);
    EXPECT_EQ(a.workpieceShown, b.workpieceShown);
    EXPECT_EQ(a.meshDisplayOption, b.meshDisplayOption);
    EXPECT_TRUE(SameColor(a.targetColor, b.targetColor));
    EXPECT_TRUE(SameColor(a.nonCuttingEdgeColor, b.nonCuttingEdgeColor));
    EXPECT_TRUE(SameColor(a.holderColor, b.holderColor));
    EXPECT_EQ(a.drawOption, b.drawOption);
    ExpectSameBits(a.toolDisplayFrame, b.toolDisplayFrame);
    EXPECT_EQ(a.dataModel, b.dataModel);
    EXPECT_EQ(a.floatingPointExceptionsRequested, b.floatingPointExceptionsRequested);
}

// `bytes` says how many leading flags to compare, in the order in which Block writes them: 5 for
// element version 1, 6 for version 2. The seventh, AddsMaterial, is in no record. The value must
// not exceed 7, the size of the two arrays.
void ExpectSameBlocks(const Behavior& a, const Behavior& b, int bytes)
{
    for (int type = 1; type <= 4; ++type)
    {
        const auto* x = Behavior::GetToolElementBehavior(a, type);
        const auto* y = Behavior::GetToolElementBehavior(b, type);
        const bool ax[7] = {x->RemovesMaterial, x->IsCollisionChecked, x->RapidCollisionReportSuppressed,
                            x->SimulateHoles, x->SimulateThicknessInTurning, x->IsSafetyDistanceChecked,
                            x->AddsMaterial};
        const bool by[7] = {y->RemovesMaterial, y->IsCollisionChecked, y->RapidCollisionReportSuppressed,
                            y->SimulateHoles, y->SimulateThicknessInTurning, y->IsSafetyDistanceChecked,
                            y->AddsMaterial};
        for (int k = 0; k < bytes; ++k)
            EXPECT_EQ(ax[k], by[k]) << "element type " << type << ", byte " << k + 1;
    }
}

// Gives the index of the first byte that differs, or the length of the shorter input when there is
// none. A failing comparison thus prints the offset from which the row can be looked up.
std::size_t FirstDifference(const Bytes& a, const Bytes& b)
{
    std::size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k])
        ++k;
    return k;
}

TEST(SimulationRecordsParameters, CurrentRecordIsTheTableRowByRowAndRoundTrips)
{
    qnvParameters p;
    Mark(p);
    // New parameters come with a visualiser, while the expected record is built without one.
    p.SetVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    const Bytes expected = ParametersBytes(p, Layout());
    const Bytes saved = SavedValue(p);
    EXPECT_EQ(expected.size(), saved.size());
    // Equal sizes and no difference before the end together mean equal records.
    EXPECT_EQ(expected.size(), FirstDifference(expected, saved));

    // Row 23 at 0: the loaded parameters keep the visualiser they have.
    qnvParameters back;
    const qnvVertexDataVisualizer* own = back.visualizer.Get();
    LoadValue(saved, back);
    EXPECT_EQ(own, back.visualizer.Get());
    ExpectSameCommonRows(p, back);
    EXPECT_EQ(p.collisionColorMode.collisionColoring, back.collisionColorMode.collisionColoring);
    EXPECT_EQ(p.toolBehavior.FiveAxisToleranceMode, back.toolBehavior.FiveAxisToleranceMode);
    ExpectSameBlocks(p.toolBehavior, back.toolBehavior, 6);
    EXPECT_EQ(p.experimentalSettings.m_sweepDistMoveRange, back.experimentalSettings.m_sweepDistMoveRange);
    EXPECT_EQ(p.experimentalSettings.m_useTurningToolOctree, back.experimentalSettings.m_useTurningToolOctree);
    // Without this the visualiser that `back` kept would be saved as well, and the record could
    // not match the first one.
    back.SetVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    EXPECT_EQ(saved, SavedValue(back));
}

TEST(SimulationRecordsParameters, OlderVersionsReadTheirOwnRows)
{
    struct Case
    {
        const char* what;
        Layout layout;
    };
    // Each record version appears once. In the first four cases the experimental version has no
    // effect, because the settings are written from version 4 on.
    const Case cases[] = {
        {"version 0: no dropped byte and size", {0, 1, 2}},
        {"version 1: two collision bytes, four element blocks", {1, 1, 2}},
        {"version 2: the collision object, four element blocks of version 1", {2, 1, 1}},
        {"version 3: the behaviour object, a dropped byte", {3, 1, 2}},
        {"version 4 with experimental settings of version 0", {4, 0, 2}},
    };
    qnvParameters p;
    Mark(p);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Layout& l = c.layout;
        qnvParameters back;
        // Members an older record lacks keep these values.
        back.collisionColorMode.collisionColoring = true;
        // Differs from the 5 that Mark gives `p`, so a kept value and a loaded one can be told
        // apart; the 64 below stands against 16 in the same way.
        back.toolBehavior.FiveAxisToleranceMode = -3;
        back.toolBehavior.Arbor.IsSafetyDistanceChecked = false;
        back.toolBehavior.Holder.AddsMaterial = true;
        back.experimentalSettings.m_useTurningToolOctree = false;
        back.experimentalSettings.m_subVolumeSize = 64;
        LoadValue(ParametersBytes(p, l), back);
        ExpectSameCommonRows(p, back);
        EXPECT_EQ(l.version >= 2 ? p.collisionColorMode.collisionColoring : true,
                  back.collisionColorMode.collisionColoring);
        EXPECT_EQ(l.version >= 3 ? p.toolBehavior.FiveAxisToleranceMode : -3, back.toolBehavior.FiveAxisToleranceMode);
        ExpectSameBlocks(p.toolBehavior, back.toolBehavior, l.elementVersion >= 2 ? 6 : 5);
        // `p` has this flag set and `back` had it cleared, so it is true exactly when the sixth
        // byte was in the record. Of the cases, version 2 with element version 1 leaves it false.
        EXPECT_EQ(l.elementVersion >= 2, back.toolBehavior.Arbor.IsSafetyDistanceChecked);
        EXPECT_TRUE(back.toolBehavior.Holder.AddsMaterial); // byte 7 is never stored
        EXPECT_EQ(l.version >= 4 ? 16 : 64, back.experimentalSettings.m_subVolumeSize);
        // The flag needs both conditions. The one record of version 4 among the cases has settings
        // of version 0, so the expected value is false throughout; the round trip test above
        // covers the flag when it is loaded.
        EXPECT_EQ(l.version >= 4 && l.experimentalVersion >= 1, back.experimentalSettings.m_useTurningToolOctree);
    }
}

TEST(SimulationRecordsParameters, VisualiserRecordFillsTheOneTheParametersHave)
{
    qnvParameters p;
    Mark(p);
    qnvVertexDataVisualizer& v = *p.visualizer;
    v.SetDefaultColor(qnvColorData(1, 2, 3, 4));
    v.SetSharpEdgeColor(qnvColorData(9, 8, 7, 6));
    v.SetMeshQuality(3);
    v.SetColoringMode(2);
    const Bytes saved = SavedValue(p);
    qnvParameters back;
    const qnvVertexDataVisualizer* own = back.visualizer.Get();
    LoadValue(saved, back);
    ASSERT_EQ(own, back.visualizer.Get());
    EXPECT_TRUE(SameColor(qnvColorData(1, 2, 3, 4), back.visualizer->GetDefaultColor()));
    EXPECT_TRUE(SameColor(qnvColorData(9, 8, 7, 6), back.visualizer->GetSharpEdgeColor()));
    // Covers the mesh quality and the colouring mode too, which have no check of their own here.
    EXPECT_EQ(saved, SavedValue(back));
    // A present visualiser record needs a visualiser to fill.
    qnvParameters without;
    without.SetVertexDataVisualizer(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    // The load does not make up for the missing object by creating one; it throws.
    EXPECT_EQ(L"Accessing QN_NULL pointer", MessageOf([&] { LoadValue(saved, without); }));
}

TEST(SimulationRecordsParameters, LoadReevaluatesTheDrawModeState)
{
    for (const bool suppressed : {false, true})
    {
        SCOPED_TRACE(suppressed);
        qnvParameters p;
        p.experimentalSettings.m_suppressRedrawOnWorkpieceDrawModeChange = suppressed;
        const Bytes saved = SavedValue(p);
        qnvParameters back;
        // Brings the state to 1, the starting point for both cases, so that a later 1 means that
        // the load did not move it.
        back.GetDrawModeState(0);
        ASSERT_EQ(1u, back.drawModeState.Get());
        // The settings just read decide whether the state moves.
        back.experimentalSettings.m_suppressRedrawOnWorkpieceDrawModeChange = !suppressed;
        LoadValue(saved, back);
        // `back` held the opposite setting before the load, so evaluating the state before the
        // record is read would swap the two results: 1 stays 1 when the redraw is suppressed and
        // becomes 3 when it is not.
        EXPECT_EQ(suppressed ? 1u : 3u, back.drawModeState.Get());
    }
    // The copy the engine makes of staged parameters is no load of its own.
    qnvParameters p;
    qnvParameters copy;
    CopyPersistedParameters(p, copy);
    EXPECT_EQ(0u, copy.drawModeState.Get());
}
} // namespace ParametersRecordsTest
