/*
 * Measures the silhouette of a tool profile and uses it to set up the criteria of an undercut
 * checker.
 */
#include "SolidIntersection/Intersectors/qnvSIUndercutCriteria.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dContourSilhouetteExtractor.h>

#include <memory>

namespace Ardeval
{
namespace SI
{
float SilhouetteHeight(const cadcam::qn2dContour<double>& profile)
{
    using Extractor = cadcam::qn2dContourSilhouetteExtractor<double>;
    // The extractor fills this through the pointer it is given, so it is read only after the
    // visit.
    std::vector<Extractor::Interval> intervals;
    double maxX = Extractor::kNoX;
    Extractor extractor(&intervals, &maxX, 1e-12);
    profile.AcceptVisitor(extractor);
    return float(cadcam::SilhouetteWidth(std::move(intervals)));
}

void AddTwoSidedUndercutCriteria(qnvUndercutChecker<qnvUndercutMoveParams_3Plus2>& checker,
                                 const cadcam::qn2dContour<double>& profile, const qnvListSurface& surface)
{
    const float width = SilhouetteHeight(profile);
    // All criteria are built before the first is added, so a failed construction leaves the
    // checker unchanged. The curvature tolerance scales with the surface: extent 200 gives 0.002.
    std::unique_ptr<UndercutCriterion<Params3Plus2>> criteria[] = {
        std::make_unique<SameDirectionUndercutCriterion>(),
        std::make_unique<ZOrientationCriterion>(width),
        std::make_unique<XYOrientationZConstCriterion>(),
        std::make_unique<TolerantCurvatureCriterion>(profile, 1e-5 * double(surface.GetExtent())),
    };
    for (auto& c : criteria)
        checker.Add(c.release());
}
} // namespace SI
} // namespace Ardeval
