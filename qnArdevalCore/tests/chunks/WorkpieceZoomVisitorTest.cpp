// The zoom box fitted to the stock: clamped to the world box, widened to
// the precision, moved onto a picked point, refused without a world box.
#include "RecordingWorkpiece.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvWorkpieceZoomVisitor.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

namespace WorkpieceZoomVisitorTest
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

TEST(WorkpieceZoomVisitor, ConstraintsOnOneAxis)
{
    stocktest::RecordingWorkpiece stock;
    // The world box spans -5 to 5 in x and y but only 0.5 in z, less than the precision of 1.
    stock.Initialize(Box(P(-5, -5, 0), P(5, 5, 0.5f)), 1.0f, false);
    struct Case
    {
        float lo, hi;
        float expectedLo, expectedHi;
    };
    // Traced with precision 1: 0 to 0.2 has its middle at 0.1 and becomes -0.4 to 0.6. For 4.9 to
    // 5 the middle 4.95 gives 4.45 to 5.45, which passes the world's face by 0.45 and is shifted,
    // not cut, to 4 to 5.
    const Case cases[] = {
        {0.0f, 0.2f, -0.4f, 0.6f},  // widened around the middle
        {4.9f, 5.0f, 4.0f, 5.0f},   // pushed back from the upper face
        {-9.0f, 9.0f, -5.0f, 5.0f}, // clamped
        {1.0f, 3.0f, 1.0f, 3.0f},   // wide enough
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lo) + " " + std::to_string(c.hi));
        qnvMeasurementZoomBox box;
        // The same limits go into x and y, while z stays at 0 to 0.1 in each case.
        box.leftBottom = P(c.lo, c.lo, 0.0f);
        box.rightTop = P(c.hi, c.hi, 0.1f);
        ConstrainZoomBox(stock, box);
        EXPECT_FLOAT_EQ(c.expectedLo, box.leftBottom.x);
        EXPECT_FLOAT_EQ(c.expectedHi, box.rightTop.x);
        EXPECT_FLOAT_EQ(c.expectedLo, box.leftBottom.y);
        // The world box is thinner than the precision along z.
        EXPECT_FLOAT_EQ(0.0f, box.leftBottom.z);
        EXPECT_FLOAT_EQ(0.5f, box.rightTop.z);
    }
}

TEST(WorkpieceZoomVisitor, RecordsAndPointSnap)
{
    const qnvMeasurementZoomBox fresh;
    EXPECT_EQ(P(0, 0, 1), fresh.labelDirection);
    EXPECT_EQ(0.0f, fresh.labelDistance);
    EXPECT_EQ(P(-3e38f, -3e38f, -3e38f), fresh.leftBottom);
    EXPECT_EQ(P(-3e38f, -3e38f, -3e38f), fresh.rightTop);
    EXPECT_EQ(-3e38f, fresh.precision);

    qnvMeasurementZoomBox box;
    box.leftBottom = P(0, 0, 0);
    box.rightTop = P(10, 10, 10);
    // On each axis the face nearer to the point moves onto it. For z = 9 the distances are 9 and
    // 1, so the upper face drops to 9.
    SnapBoxToPoint(P(3, 5, 9), box);
    EXPECT_EQ(P(3, 0, 0), box.leftBottom) << "x: the lower face is nearer";
    EXPECT_EQ(P(10, 5, 9), box.rightTop) << "y: a tie moves the upper face";
}

TEST(WorkpieceZoomVisitor, BothStockKinds)
{
    using nailneighbourtest::CutScene;
    // Thin in x (0.1 around 1.05), so it must be widened to the precision; 5 wide in y, so those
    // limits must come back exactly.
    const Box source(P(1.0f, 1.0f, 0.5f), P(1.1f, 6.0f, 0.6f));
    const P pick(2.0f, 2.0f, 2.0f);
    // Each kind with its own precision (the field's spacing).
    qnvMeasurementZoomBox fromBox[2], fromPoint[2];
    int k = 0;
    for (int model : {1, 3})
    {
        SCOPED_TRACE(model);
        CutScene scene(model, P(0, 0, 0), P(8, 8, 4), 0.5f);
        qnvWorkpiece& stock = *scene.engine->GetWorkpiece();
        ASSERT_TRUE(stock.HasWorldBox());
        // The visitor writes its result through the second pointer, so the record has to outlive
        // the Accept call.
        WorkpieceZoomVisitor<Box> boxVisitor(&source, &fromBox[k]);
        stock.Accept(boxVisitor);
        EXPECT_NEAR(stock.GetPrecision(), fromBox[k].rightTop.x - fromBox[k].leftBottom.x, 1e-5f);
        EXPECT_NEAR(1.05f, 0.5f * (fromBox[k].leftBottom.x + fromBox[k].rightTop.x), 1e-5f) << "around the middle";
        EXPECT_EQ(source.min.y, fromBox[k].leftBottom.y);
        EXPECT_EQ(source.max.y, fromBox[k].rightTop.y);
        // The point visitor adjusts the box already in the record, so the corners are set first.
        // The pick lies 2 from either face on each axis, a tie throughout.
        fromPoint[k].leftBottom = P(0, 0, 0);
        fromPoint[k].rightTop = P(4, 4, 4);
        WorkpieceZoomVisitor<P> pointVisitor(&pick, &fromPoint[k]);
        stock.Accept(pointVisitor);
        EXPECT_EQ(P(0, 0, 0), fromPoint[k].leftBottom);
        EXPECT_EQ(pick, fromPoint[k].rightTop) << "ties move the upper corner";
        ++k;
    }

    // A stock never set up has no world box.
    qnvFieldWorkpiece unset;
    ASSERT_FALSE(unset.HasWorldBox());
    qnvMeasurementZoomBox kept;
    kept.leftBottom = P(1, 2, 3);
    kept.rightTop = P(4, 5, 6);
    for (int instance = 0; instance < 2; ++instance)
    {
        // Declared inside the loop, so a pass that throws nothing cannot succeed on the message of
        // the pass before.
        std::string message;
        try
        {
            // Both visitors are built in each pass but only one is used; they share one record,
            // which must stay untouched.
            WorkpieceZoomVisitor<Box> boxVisitor(&source, &kept);
            WorkpieceZoomVisitor<P> pointVisitor(&pick, &kept);
            if (instance == 0)
                unset.Accept(boxVisitor);
            else
                unset.Accept(pointVisitor);
        }
        catch (const misc::qnException& e)
        {
            message = misc::qnstring(e.GetMessage()).ToStdString();
        }
        EXPECT_EQ("Undefined workpiece constraints", message);
        // The refusal has to come before the first write to the record.
        EXPECT_EQ(P(1, 2, 3), kept.leftBottom);
        EXPECT_EQ(P(4, 5, 6), kept.rightTop);
    }
}
} // namespace WorkpieceZoomVisitorTest
