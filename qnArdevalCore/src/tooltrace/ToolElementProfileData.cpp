/*
 * Derives the measures of one tool part from its rotational profile: diameter, height, bottom, the
 * height where the full radius is reached, holes, and overlap with the parts next to it. Both
 * constructors set the profile and then run the same computation, but only the one taking a whole
 * tool can supply neighbours. Radius queries split the profile so that extreme radii fall on piece
 * ends, and keep their answers per height. The type helpers define the stacking order that decides
 * which parts are neighbours.
 */
#include "qnArdevalCore/tooltrace/ToolElementProfileData.h"

#include "cadcam/qn2dGeometryYMonotoneSplitter.h"
#include "cadcam/qnContourTransformation.h"
#include "cadcam/qnGeometryCopy.h"
#include "qnArdevalCore/tooltrace/qnvToolElementType.h"

#include <toolapprox/qnToolProfileContourExtractor.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
misc::qnstring qnvToolElementType::ToString(int type)
{
    switch (type)
    {
    case None:
        return misc::qnstring(L"None");
    case Cutting:
        return misc::qnstring(L"Cutting");
    case Shaft:
        return misc::qnstring(L"Shaft");
    case Arbor:
        return misc::qnstring(L"Arbor");
    case Holder:
        return misc::qnstring(L"Holder");
    default:
        return misc::qnstring(L"Invalid");
    }
}

int qnvToolElementType::GetElementBelow(int type)
{
    // From the tip upwards the order is Cutting, Shaft, Arbor, Holder. None ends the chain and is
    // itself rejected with an exception, so a walk along the parts must stop on it.
    switch (type)
    {
    case Cutting:
        return None;
    case Shaft:
        return Cutting;
    case Arbor:
        return Shaft;
    case Holder:
        return Arbor;
    default:
        throw misc::qnException(
            0, misc::qnstring(L"Unknown element type in qnvToolElementType::GetElementBelow!"));
    }
}

int qnvToolElementType::FromIndex(unsigned index)
{
    // Maps 0 to 3 onto 1 to 4. A negative value converted to unsigned becomes huge and is caught
    // here as well.
    if (index > 3)
        throw misc::qnException(0, misc::qnstring(L"Index out of range in qnvToolElementType::FromIndex!"));
    return static_cast<int>(index) + 1;
}

int qnvToolElementType::GetElementAbove(int type)
{
    switch (type)
    {
    case Cutting:
        return Shaft;
    case Shaft:
        return Arbor;
    case Arbor:
        return Holder;
    case Holder:
        return None;
    default:
        throw misc::qnException(
            0, misc::qnstring(L"Unknown element type in qnvToolElementType::GetElementAbove!"));
    }
}
} // namespace Ardeval

namespace cadcam
{
namespace
{
// Exchanges x and y, so (3, 7) becomes (7, 3). The matrix is its own inverse and therefore serves
// for both directions.
const qnTMatrix3x3<double> kSwapXY{{0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};

// A neighbour overlaps when it reaches into the height range by more than the tolerance.
bool Overlaps(const qn2dContour<double>& neighbour, double lo, double hi)
{
    if (neighbour.empty())
        return false;
    const qn2dBoundingBox<double>& box = neighbour.GetBoundingBox();
    return box.IsInitialized() && box.max.y > lo && box.min.y < hi;
}
} // namespace

// The splitter only knows y, so the contour is mirrored, split and mirrored back. In an x-monotone
// piece the largest and smallest x lie at its ends, which lets callers find the widest point of an
// arc by looking at end points alone.
qn2dContour<double> SplitIntoXMonotonePieces(const qn2dContour<double>& contour)
{
    const qn2dContour<double> swapped = TransformContour(contour, kSwapXY);
    qn2dGeometryYMonotoneSplitter<double> splitter;
    const auto pieces = splitter.Split(swapped);
    return TransformContour(*pieces, kSwapXY);
}

ToolElementProfileData::ToolElementProfileData(const qn2dContour<double>& profile, int elementType,
                                               double shift)
    : m_elementType(elementType),
      m_profile(
          TransformContour(profile, qnTMatrix3x3<double>{{1.0, 0.0, 0.0, 0.0, 1.0, shift, 0.0, 0.0, 1.0}}))
{
    // No neighbours are known here, so the overlap flag ends up false.
    ComputeMeasures(qn2dContour<double>(), qn2dContour<double>());
}

namespace
{
qn2dContour<double> PartProfile(const qnToolProfileContourExtractor& extractor, int elementType)
{
    // None stands for a missing neighbour, below Cutting or above Holder, and yields an empty
    // contour that counts as no overlap.
    if (elementType == Ardeval::qnvToolElementType::None)
        return qn2dContour<double>();
    qnToolElementFlags flags;
    flags.flute = elementType == Ardeval::qnvToolElementType::Cutting;
    flags.shaft = elementType == Ardeval::qnvToolElementType::Shaft;
    flags.arbor = elementType == Ardeval::qnvToolElementType::Arbor;
    flags.holder = elementType == Ardeval::qnvToolElementType::Holder;
    const misc::qnAutoPointer<qn2dContour<double>> contour = extractor.GetProfileContour(flags, false);
    return contour.IsNull() ? qn2dContour<double>() : *contour;
}
} // namespace

ToolElementProfileData::ToolElementProfileData(const qnTool& tool, int elementType)
    : m_elementType(elementType)
{
    // The range test relies on the type values being consecutive from Cutting to Holder.
    if (elementType < Ardeval::qnvToolElementType::Cutting ||
        elementType > Ardeval::qnvToolElementType::Holder)
        throw misc::qnException(0, misc::qnstring(L"elementType is of unknown type!"));
    const qnToolProfileContourExtractor extractor(tool);
    m_profile = PartProfile(extractor, elementType);
    ComputeMeasures(PartProfile(extractor, Ardeval::qnvToolElementType::GetElementBelow(elementType)),
                    PartProfile(extractor, Ardeval::qnvToolElementType::GetElementAbove(elementType)));
}

void ToolElementProfileData::ComputeMeasures(const qn2dContour<double>& below,
                                             const qn2dContour<double>& above)
{
    // Cached radii belong to the previous profile. The measures are reset as well, so an empty
    // profile reports zeros.
    m_radiusCache.clear();
    m_diameter = 0.0f;
    m_height = 0.0f;
    m_bottom = 0.0f;
    m_overlapsNeighbour = false;
    const qn2dBoundingBox<double>& box = m_profile.GetBoundingBox();
    if (!m_profile.empty() && box.IsInitialized())
    {
        m_diameter = static_cast<float>(2.0 * std::max(std::fabs(box.min.x), std::fabs(box.max.x)));
        box.CheckInitialized();
        m_height = static_cast<float>(box.max.y - box.min.y);
        m_bottom = static_cast<float>(box.min.y);
        // Shrinking the range lets parts touch without overlapping: a shaft from 20 to 50 on a
        // flute ending at 20 fails the test 20 > 20 + 1e-12.
        const double lo = box.min.y + 1e-12;
        const double hi = box.max.y - 1e-12;
        m_overlapsNeighbour = Overlaps(below, lo, hi) || Overlaps(above, lo, hi);
    }

    // The first height at which a piece end reaches the full radius.
    float f = m_bottom;
    // g holds the widest end so far. For ends (2, 0), (5, 3), (5, 20) and diameter 10, f becomes
    // 0, then 3, and the loop stops there. If no end comes within the tolerance, f is the height
    // of the widest end.
    double g = 0.0;
    const qn2dContour<double> pieces = SplitIntoXMonotonePieces(m_profile);
    for (const auto& piece : pieces)
    {
        const qnTPoint2d<double>& e = piece->GetEndPoint();
        const double ex = std::fabs(e.x);
        if (ex > std::fabs(g))
            f = static_cast<float>(e.y);
        if (std::fabs(static_cast<float>(ex) - m_diameter / 2.0f) <= 1e-6f)
            break;
        if (ex > std::fabs(g))
            g = e.x;
    }
    m_fullRadiusHeight = f;

    qn2dContourHoleFinder<double> holeFinder(m_profile);
    holeFinder.Find();
    m_hasHole = holeFinder.IsHoleFound();
}

void ToolElementProfileData::GetContour(qn2dContour<double>& contour) const
{
    // Hands out a copy, so callers can cut or reverse the pieces while the measures keep matching
    // m_profile.
    contour = qnGeometryCopy::CopyContour(m_profile);
}

float ToolElementProfileData::GetMaxRadiusBelow(float height)
{
    const auto cached = m_radiusCache.find(height);
    if (cached != m_radiusCache.end())
        return cached->second;

    float radius = 0.0f;
    const qn2dContour<double> pieces = SplitIntoXMonotonePieces(m_profile);
    for (const auto& piece : pieces)
    {
        const qnTPoint2d<double>& e = piece->GetEndPoint();
        // Only piece ends strictly below the height count, without interpolation. With ends (2, 0)
        // and (5, 3), height 3 gives 2 and height 3.5 gives 5; with no end below, the result is 0.
        if (static_cast<float>(e.y) < height)
            radius = std::max(radius, static_cast<float>(std::fabs(e.x)));
    }
    m_radiusCache.emplace(height, radius);
    return radius;
}
} // namespace cadcam
