// The turning simulation's profile output: the arc fitter on polylines of
// known shape (ellipse, saw tooth, half circle, a measured turning profile)
// and the profile extraction of small rotational fields (a sampled disc,
// a full square).
#include <qnvDebugVisitor.h>

#include <qnArdevalCore/turning/qnvProfileArcFitter.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvRotationalProfileExtraction.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnAutoPointer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <list>

namespace Ardeval
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using Contour = cadcam::qn2dContour<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// A start point read through x(), as the checks name its coordinate.
struct StartPoint : P2
{
    explicit StartPoint(const P2& p) : P2(p) {}
    // The qualifier is needed because this method hides the base's data member of the same name.
    float x() const { return P2::x; }
};

const cadcam::qn2dGeometry<float>& Element(const Contour& contour, std::size_t i)
{
    // The first dereference yields the contour's smart pointer, the second the element itself.
    // There is no bounds check, so callers compare GetCount() first, and the reference is valid
    // only while the contour lives.
    return **std::next(contour.begin(), static_cast<std::ptrdiff_t>(i));
}

// Two 1-D fields of 11 nails at spacing 1 from 0, every nail full over [0, 10].
qnvRotationalField& MakeSquareField(std::unique_ptr<qnvRotationalField>& holder)
{
    // The holder owns the field and the caller gets a plain reference, so the holder must stay in
    // scope as long as the field is used.
    holder.reset(
        new qnvRotationalField(Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f, Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f));
    return *holder;
}

misc::qnAutoPointer<std::list<Contour>> ExtractWholeProfile(qnvRotationalField& field, float deviation)
{
    const auto scalings = field.GetScalings();
    // Each pair is a start index and a count, covering every nail of both fields: {0, 11, 0, 11}
    // for the square field.
    const std::int32_t range[4] = {0, scalings.first.count, 0, scalings.second.count};
    return qnvRotationalProfileExtraction::ExtractProfile(field, range, deviation, 0.0f);
}
} // namespace

TEST(TurningContourTests, Square)
{
    std::unique_ptr<qnvRotationalField> holder;
    qnvRotationalField& field = MakeSquareField(holder);
    const misc::qnAutoPointer<std::list<Contour>> contourPtr = ExtractWholeProfile(field, 1e-5f);
    // Checked before front(), which is undefined on an empty list.
    ASSERT_EQ(1, contourPtr->size());
    const Contour contour = contourPtr->front();
    // Each side is sampled by many nails, yet has to come out as one element: four sides of length
    // 10 give the total of 40.
    ASSERT_EQ(4, contour.GetCount());
    ASSERT_NEAR(40, contour.GetLength(), 1e-5);
}

// GoogleTest skips tests with this prefix unless told to run them, but the code still has to
// compile.
TEST(TurningContourTests, DISABLED_ArcFitterHalfcircleTest)
{
    cadcam::qn2dPolyLine<float> polyLine;
    for (int i = 0; i <= 10; ++i)
    {
        // x runs from -1 to 1 in steps of 0.2; i = 8 gives the point (0.6, 0.8). At both ends x is
        // exact, so the root is taken of 0 and never of a negative number.
        const float x = static_cast<float>(i) * 2 / 10 - 1;
        polyLine.AddPoint(P2(x, std::sqrt(1 - x * x)));
    }
    // Closing adds the straight edge from (1, 0) back to (-1, 0), which is the line expected as
    // the second element after the arc.
    polyLine.Close();
    qnvProfileArcFitter fitter;
    const misc::qnAutoPointer<Contour> contour = fitter.Fit(polyLine, 0.10001);
    ASSERT_EQ(2, contour->GetCount());
    const auto* iFst = dynamic_cast<const cadcam::qn2dArc<float>*>(&Element(*contour, 0));
    const auto* iSnd = dynamic_cast<const cadcam::qn2dLine<float>*>(&Element(*contour, 1));
    ASSERT_NE(nullptr, iFst);
    ASSERT_NE(nullptr, iSnd);
    const cadcam::qn2dArc<float>* fst = iFst;
    EXPECT_NEAR(1.0, fst->GetRadius(), 1e-5);
    EXPECT_NEAR(0, fst->GetCenter()[0], 1e-5);
    EXPECT_NEAR(0, fst->GetCenter()[1], 1e-5);
}

TEST(TurningContourTests, ArcFitterEllipseTest)
{
    cadcam::qn2dPolyLine<float> polyLine;
    for (int i = 0; i <= 10; ++i)
    {
        const float a = static_cast<float>(i) * 2 / 10 - 1;
        polyLine.AddPoint(P2(1.5f * a, std::sqrt(1 - a * a)));
    }
    // The lower half runs back from right to left, so the polyline goes round the ellipse in one
    // direction. It repeats the point (1.5, 0) and ends on its own start, which is why no Close()
    // is needed.
    for (int i = 10; i >= 0; --i)
    {
        const float a = static_cast<float>(i) * 2 / 10 - 1;
        polyLine.AddPoint(P2(1.5f * a, -std::sqrt(1 - a * a)));
    }
    qnvProfileArcFitter fitter;
    const misc::qnAutoPointer<Contour> contour = fitter.Fit(polyLine, 0.1);
    ASSERT_TRUE(contour->IsClosed());
    ASSERT_EQ(4, contour->GetCount());
    for (const auto& element : *contour)
    {
        const auto* p = dynamic_cast<const cadcam::qn2dArc<float>*>(element.Get());
        ASSERT_NE(0, reinterpret_cast<std::intptr_t>(p));
        // The half axes are 1.5 and 1, so the ellipse's radius of curvature runs from 0.667 at the
        // tips to 2.25 at the flat sides. By symmetry the four arcs share one radius between these
        // values.
        ASSERT_NEAR(1.38506, p->GetRadius(), 1e-5);
    }
}

TEST(TurningContourTests, ArcFitterSawLineTest)
{
    cadcam::qn2dPolyLine<float> polyLine;
    for (int i = 0; i <= 14; ++i)
        polyLine.AddPoint(P2(static_cast<float>(i), static_cast<float>(i % 5)));
    polyLine.Close();
    qnvProfileArcFitter fitter;
    // The contour is copied because the pointer returned by Fit is a temporary that ends with this
    // statement.
    const Contour contour = *fitter.Fit(polyLine, 1.0);
    ASSERT_EQ(6, contour.GetCount());
    const P2 points[6] = {P2(0, 0), P2(4, 4), P2(5, 0), P2(9, 4), P2(10, 0), P2(14, 4)};
    for (std::size_t i = 0; i < 6; ++i)
    {
        const auto* p = dynamic_cast<const cadcam::qn2dLine<float>*>(&Element(contour, i));
        ASSERT_NE(0, reinterpret_cast<std::intptr_t>(p));
        // Exact comparison works because the corners are small whole numbers, which float holds
        // exactly; the fitter has to keep them as they are.
        ASSERT_EQ(p->GetStartPoint(), points[i]);
    }
}

TEST(TurningContourTests, Circle)
{
    std::unique_ptr<qnvRotationalField> holder;
    qnvRotationalField& field = MakeSquareField(holder);
    for (int i = 0; i <= 10; ++i)
    {
        const double a = i - 5;
        // Half the chord of a circle of radius 5 around (5, 5) at nail i. For i = 2, a is -3 and b
        // is 4, so the nail is clipped to [1, 9]; for i = 5 it keeps [0, 10], and at i = 0 and 10
        // the range shrinks to the single value 5.
        const float b = static_cast<float>(std::sqrt(25.0 - a * a));
        const float c = 5.0f - b;
        const float d = 10.0f - c;
        field.radialNails->GetNail(i).ClipToRange(c, d);
        // The circle is symmetric in both axes, so both fields take the same range at the same
        // index.
        field.axialNails->GetNail(i).ClipToRange(c, d);
    }
    // The deviation is wide against a radius of 5, so the whole outline may become a single arc.
    const misc::qnAutoPointer<std::list<Contour>> contourPtr = ExtractWholeProfile(field, 2.0f);
    ASSERT_EQ(1, contourPtr->size());
    const Contour contour = contourPtr->front();
    ASSERT_EQ(1, contour.GetCount());
    const auto* iFst = dynamic_cast<const cadcam::qn2dArc<float>*>(&Element(contour, 0));
    ASSERT_NE(nullptr, iFst);
}

TEST(TurningContourTests, Treskal2)
{
    // The last point repeats the first, so the polyline is closed without a call to Close().
    static const double kPoints[45][2] = {
        {280.07825, 48.444862}, {279.44305, 49.39476},  {279.23117, 49.585529}, {278.28091, 50.257755},
        {278.1304, 50.344662},  {277.33069, 50.606026}, {276.38046, 50.70039},  {251.07964, 50.70039},
        {250.72429, 51.202232}, {250.66403, 51.294559}, {250.50038, 51.591633}, {250.50038, 77.891739},
        {250.47102, 78.841637}, {250.38676, 79.481613}, {250.14896, 79.791534}, {249.77406, 80.208878},
        {249.28157, 80.586777}, {248.82382, 80.647041}, {247.8736, 80.700378},  {210.81467, 80.700378},
        {209.86443, 80.747078}, {208.9142, 80.82695},   {207.96397, 81.054535}, {207.01375, 81.347786},
        {206.06352, 81.749336}, {205.11328, 82.308083}, {204.58165, 82.641235}, {204.16306, 82.994446},
        {203.4823, 83.591133},  {203.21283, 83.864784}, {202.65335, 84.541031}, {202.2626, 85.035645},
        {201.99316, 85.490936}, {201.46123, 86.440834}, {201.08211, 87.390732}, {200.80873, 88.34063},
        {200.60184, 89.290527}, {200.53087, 90.240433}, {200.50038, 91.190331}, {200.50038, 124.87968},
        {200.36214, 125.151},   {200.18987, 125.3867},  {199.96494, 125.61163}, {199.41191, 125.69921},
        {280.07825, 48.444862}};
    cadcam::qn2dPolyLine<float> polyLine;
    for (const auto& p : kPoints)
        polyLine.AddPoint(P2(static_cast<float>(p[0]), static_cast<float>(p[1])));
    qnvProfileArcFitter fitter;
    const Contour contour = *fitter.Fit(polyLine, 0.3);
    // The last four stay uncompared: only the first six start points are fixed.
    const double xs[10] = {280.078, 276.38, 251.08, 250.5, 250.5, 247.874, 210.815, 200.5, 200.5, 199.412};
    ASSERT_EQ(contour.GetCount(), 10);
    ASSERT_TRUE(contour.IsClosed());
    for (std::size_t i = 0; i < 6; ++i)
    {
        const StartPoint p(Element(contour, i).GetStartPoint());
        // The expected values are rounded, hence the margin of 1e-3: 247.8736 is compared with
        // 247.874. The value 250.5 appears twice because two input points share that x, the ends
        // of the long straight run from y = 51.59 to 77.89.
        ASSERT_NEAR(p.x(), xs[i], 1e-3);
    }
}
} // namespace Ardeval
