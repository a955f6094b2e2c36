#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnGeometryCopy.h>

#include <boost/shared_ptr.hpp>

#include <vector>

namespace geometry_copy_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dClosedContour;
using cadcam::qn2dContour;
using cadcam::qn2dGeometry;
using cadcam::qn2dLine;
using cadcam::qn2dPoint;
using cadcam::qn2dPolyLine;
namespace copy = cadcam::qnGeometryCopy;

using Auto = misc::qnAutoPointer<qn2dGeometry<double>>;

// A contour of a line, an arc and a nested contour with one polyline.
qn2dContour<double> MakeNested()
{
    qn2dContour<double> inner;
    auto* polyLine = new qn2dPolyLine<double>();
    polyLine->AddPoint(P<double>(1, 1));
    polyLine->AddPoint(P<double>(2, 1));
    inner.AddGeometry(Auto(polyLine));

    qn2dContour<double> outer;
    outer.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    outer.AddGeometry(Auto(new qn2dArc<double>(P<double>(1, 0.5), 0.5, 270.0, 180.0)));
    outer.AddGeometry(Auto(new qn2dContour<double>(inner)));
    return outer;
}

void ExpectNothingShared(const qn2dContour<double>& a, const qn2dContour<double>& b)
{
    ASSERT_EQ(a.size(), b.size());
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
    {
        EXPECT_NE(ia->Get(), ib->Get());
        EXPECT_EQ(ia->GetRefCount(), 1);
        EXPECT_EQ(ConstSlotOf<double>(**ia), ConstSlotOf<double>(**ib));
        if (const auto* nested = dynamic_cast<const qn2dContour<double>*>(ia->Get()))
            ExpectNothingShared(*nested, dynamic_cast<const qn2dContour<double>&>(**ib));
    }
}

TEST(GeometryCopyTest, EveryKindCopiesToItsOwnKind)
{
    const qn2dPoint<double> point(P<double>(1, 2));
    const qn2dLine<double> line(P<double>(0, 0), P<double>(1, 1));
    const qn2dArc<double> arc(P<double>(0, 0), 1.0, 0.0, 45.0);
    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P<double>(0, 0));
    const qn2dContour<double> contour = MakeNested();
    const qn2dClosedContour<double> closed(contour);

    for (const qn2dGeometry<double>* g :
         std::vector<const qn2dGeometry<double>*>{&point, &line, &arc, &polyLine, &contour, &closed})
    {
        const Auto a = copy::Copy(*g);
        ASSERT_FALSE(a.IsNull());
        EXPECT_NE(a.Get(), g);
        EXPECT_EQ(a.GetRefCount(), 1);
        EXPECT_EQ(ConstSlotOf<double>(*a), ConstSlotOf<double>(*g));

        const boost::shared_ptr<qn2dGeometry<double>> s = copy::Copy<copy::SharedGeometry>(*g);
        ASSERT_TRUE(s);
        EXPECT_NE(s.get(), g);
        EXPECT_EQ(s.use_count(), 1);
        EXPECT_EQ(ConstSlotOf<double>(*s), ConstSlotOf<double>(*g));
    }
}

TEST(GeometryCopyTest, ContourCopiesShareNothing)
{
    const qn2dContour<double> source = MakeNested();
    const Auto result = copy::Copy(source);
    const auto& copied = dynamic_cast<const qn2dContour<double>&>(*result);
    ExpectNothingShared(copied, source);

    // Reversing the copy leaves the source's members alone.
    const cadcam::qnTPoint2d<double> sourceStart = source.GetStartPoint();
    result->Reverse();
    EXPECT_EQ(source.GetStartPoint(), sourceStart);
    EXPECT_EQ((*source.begin())->GetStartPoint(), P<double>(0, 0));

    const qn2dClosedContour<double> closed(source);
    const Auto closedCopy = copy::Copy(closed);
    EXPECT_EQ(ConstSlotOf<double>(*closedCopy), Slot::ClosedContour);
    ExpectNothingShared(dynamic_cast<const qn2dContour<double>&>(*closedCopy), closed);
}

TEST(GeometryCopyTest, CopiesStartDirtyAndAgreeOnceQueried)
{
    const qn2dContour<double> source = MakeNested();
    const double length = source.GetLength();
    const cadcam::qn2dBoundingBox<double> box = source.GetBoundingBox();

    const qn2dContour<double> copied = copy::CopyContour(source);
    EXPECT_TRUE(copied.IsLengthDirty());
    EXPECT_TRUE(copied.IsBoxDirty());
    EXPECT_EQ(copied.GetLength(), length);
    EXPECT_EQ(copied.GetBoundingBox(), box);

    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P<double>(-1, 3));
    polyLine.AddPoint(P<double>(2, -4));
    (void)polyLine.GetBoundingBox();
    const Auto polyCopy = copy::Copy(polyLine);
    EXPECT_EQ(polyCopy->GetBoundingBox(), polyLine.GetBoundingBox());
    const Auto pointCopy = copy::Copy(qn2dPoint<double>(P<double>(7, 8)));
    EXPECT_EQ(pointCopy->GetBoundingBox().min, P<double>(7, 8));
}

TEST(GeometryCopyTest, ArcCopyKeepsTheReversedView)
{
    qn2dArc<double> arc(P<double>(0, 0), 2.0, 30.0, 60.0);
    arc.Reverse();
    const Auto result = copy::Copy(arc);
    const auto& copied = dynamic_cast<const qn2dArc<double>&>(*result);
    EXPECT_TRUE(copied.IsReversed());
    EXPECT_EQ(copied.GetStartAngle(), 90.0);
    EXPECT_EQ(copied.GetSweepAngle(), -60.0);
    EXPECT_EQ(copied.GetStartPoint(), arc.GetStartPoint());
}

TEST(GeometryCopyTest, ContourVectorsAndFailures)
{
    const std::vector<qn2dContour<double>> sources{MakeNested(), qn2dContour<double>()};
    const std::vector<qn2dContour<double>> copies = copy::CopyContours(sources);
    ASSERT_EQ(copies.size(), 2u);
    ExpectNothingShared(copies[0], sources[0]);
    EXPECT_TRUE(copies[1].empty());

    qn2dContour<double> withNull;
    withNull.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    withNull.AddGeometry(Auto());
    ExpectRootMessage([&] { copy::CopyContour(withNull); }, L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace geometry_copy_tests
