/*
 * Tests two functions that read a cutter profile given as a 2D contour of lines and arcs. The
 * first test builds profiles and checks the height that SilhouetteHeight returns for each. The
 * second passes a chamfered profile and a list surface to AddTwoSidedUndercutCriteria, then checks
 * which criteria the checker holds, in what order, and two values taken from the profile.
 */
#include "SolidIntersection/Intersectors/qnvSIUndercutCriteria.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace undercut_criteria_setup_test
{
namespace
{
using namespace Ardeval;
using P2 = cadcam::qnTPoint2d<double>;
using Contour = cadcam::qn2dContour<double>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

void AddLine(Contour& c, P2 a, P2 b)
{
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(a, b)));
}
void AddArc(Contour& c, P2 centre, double r, double start, double sweep)
{
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
        new cadcam::qn2dArc<double>(centre, r, start, sweep)));
}

TEST(UndercutCriteriaSetup, SilhouetteHeightOfCommonProfiles)
{
    Contour flat;
    AddLine(flat, P2(0, 0), P2(3, 0));
    AddLine(flat, P2(3, 0), P2(3, 25));
    AddLine(flat, P2(3, 25), P2(0, 25));
    EXPECT_FLOAT_EQ(25.0f, SI::SilhouetteHeight(flat));

    Contour ball;
    // The half circle runs from (0, 0) through (4, 4) to (0, 8). It is vertical only at the single
    // point (4, 4), so the expected height is 0.
    AddArc(ball, P2(0, 4), 4.0, 270.0, 180.0);
    EXPECT_FLOAT_EQ(0.0f, SI::SilhouetteHeight(ball));

    Contour pointed;
    // The slope and the flat top meet at a corner with no vertical line, so reaching the full
    // radius there adds no height.
    AddLine(pointed, P2(0, 0), P2(5, 5));
    AddLine(pointed, P2(5, 5), P2(0, 5));
    EXPECT_FLOAT_EQ(0.0f, SI::SilhouetteHeight(pointed));

    // Bull nose: corner arc, then the side from the arc's top.
    Contour bull;
    AddLine(bull, P2(0, 0), P2(3, 0));
    AddArc(bull, P2(3, 1), 1.0, 270.0, 90.0);
    AddLine(bull, P2(4, 1), P2(4, 12));
    AddLine(bull, P2(4, 12), P2(0, 12));
    // Only the line at x = 4 counts, from y = 1 to y = 12; the corner arc below it adds nothing.
    EXPECT_NEAR(11.0f, SI::SilhouetteHeight(bull), 1e-5f);

    EXPECT_FLOAT_EQ(0.0f, SI::SilhouetteHeight(Contour()));
}

TEST(UndercutCriteriaSetup, AddsTheFourCriteriaInOrder)
{
    qnvListSurface surface(qnvCoordinateSelector(2u));
    surface.Initialize(Scaling(11, 1.0f, 10.0f, -40.0f), Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f, 20.0f);
    Contour flat;
    AddLine(flat, P2(0, 0), P2(3, 0));
    AddLine(flat, P2(3, 0), P2(4, 1));
    AddLine(flat, P2(4, 1), P2(4, 9));
    AddLine(flat, P2(4, 9), P2(0, 9));
    SI::qnvUndercutChecker<SI::qnvUndercutMoveParams_3Plus2> checker;
    SI::AddTwoSidedUndercutCriteria(checker, flat, surface);
    // A wrong count must end the test here, because the code below indexes four entries.
    ASSERT_EQ(4u, checker.GetCriteria().size());
    const wchar_t* names[] = {L"Same direction on XY", L"Z-Orientation", L"XY-Orientation and Z const",
                              L"Curvature tolerant."};
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(std::wstring(names[k]), checker.GetCriteria()[k]->GetName());
    // The cast is unchecked and relies on the order compared above. The upright side runs from y =
    // 1 to y = 9, hence 8.
    EXPECT_FLOAT_EQ(8.0f, static_cast<SI::ZOrientationCriterion*>(checker.GetCriteria()[1])->maxHeight);
    // Only the chamfer is sloped.
    EXPECT_EQ(1u,
              static_cast<SI::TolerantCurvatureCriterion*>(checker.GetCriteria()[3])->profileLines.size());
}
} // namespace
} // namespace undercut_criteria_setup_test
