/*
 * Turns a tool solid into a set of 3-axis intersectors. The solid is converted to collision
 * primitives; for each one the offset is clamped, a diameter and tip distance are derived, and an
 * intersector of the matching kind is built and offered to the collection. An offer is taken only
 * if its diameter exceeds the largest accepted so far, so the order of the primitives decides what
 * is kept. Unknown or unsupported shapes throw, while an empty solid adds nothing.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorFactory.h"

#include "SolidIntersection/Intersectors/qnvSolidBallIntersector.h"
#include "SolidIntersection/Intersectors/qnvSolidCylinderIntersector.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Intersectors/qnvSolidTorusIntersector.h"
#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <collobjects/objects/qnCollObject.h>

#include <collprim/build/Solid2PrimitiveConverter.h>
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollSphere.h>
#include <collprim/kinds/qnCollTorus.h>
#include <collprim/kinds/qnCollTruncated.h>
#include <collprim/model/qnPrimitiveTypeInfo.h>

#include <misc/qnException.h>

#include <memory>

namespace Ardeval
{
namespace
{
// The single-precision factors of the offset clamps.
constexpr float kKeep = 0.99f;
// Already negative (-0.495), unlike kKeep, which is negated where it is used. An offset applies to
// both ends of a height, so this bound leaves 1 percent of it.
constexpr float kKeepHalf = kKeep * -0.5f;

bool Logs()
{
    return qnvEngineDebug::GetInstance()->m_DebugIntersectors.value;
}

// f when it is greater than the bound, else the bound: NaN gives the bound.
float Clamped(float f, float bound)
{
    return f > bound ? f : bound;
}

float Max(float a, float b)
{
    return a > b ? a : b;
}

[[noreturn]] void Unsupported()
{
    throw misc::qnException(
        0, L"Unsupported solid in qnvSolidIntersectorFactory::ConvertTo_3axis_Intersectors!");
}

// Filters intersectors by diameter. Offered 10, 6, 10 and 12 in that order, it keeps the first 10
// and the 12. The 1e-6 margin drops near duplicates and, as the start value is 0, parts without a
// real diameter. It holds a reference, so the collection must outlive it.
class Acceptance
{
public:
    Acceptance(qnvSolidIntersectorCollection& target) : collection(target) {}

    void Offer(std::unique_ptr<qnvSolidIntersectorInterface> intersector, float u)
    {
        if (u > largest + 1e-6f)
        {
            // Read before release() empties the pointer, as the log line below still needs the
            // address.
            const void* address = intersector.get();
            collection.AppendIntersector(
                misc::qnAutoPointer<qnvSolidIntersectorInterface>(intersector.release()));
            // Raised only after the append succeeded; if that throws, the old limit stays.
            largest = u;
            if (Logs())
                QNV_DEBUG_LINE(L"Created 3x intersector " << address);
        }
        else if (Logs())
        {
            QNV_DEBUG_LINE(L"Solid-part (diameter " << u << L" <= " << largest
                                                    << L") of tool-element skipped in 3-axis-intersection.");
        }
    }

private:
    qnvSolidIntersectorCollection& collection;
    float largest = 0.0f;
};
} // namespace

misc::qnAutoPointer<qnvSolidIntersectorInterface>
qnvSolidIntersectorFactory::CreateThreeAxisCollection(const qnvSolidIntersectorStaticOptions& options,
                                                      const cadcam::qnSolidDefinition<double>& solid,
                                                      double zShift, qnvFieldWorkpiece& stock)
{
    auto* collection = new qnvSolidIntersectorCollection(options);
    // Takes the new collection before the conversion, which can throw.
    misc::qnAutoPointer<qnvSolidIntersectorInterface> result(collection);
    ConvertTo_3axis_Intersectors(solid, zShift, options, stock, *collection);
    return result;
}

void qnvSolidIntersectorFactory::ConvertTo_3axis_Intersectors(const cadcam::qnSolidDefinition<double>& solid,
                                                              double zShift,
                                                              const qnvSolidIntersectorStaticOptions& options,
                                                              qnvFieldWorkpiece& stock,
                                                              qnvSolidIntersectorCollection& collection)
{
    const cc::qnTolerance tolerance(measures::qnUnitsFactory::Millimeters, double(0.01f));
    misc::qnAutoPointer<collision::qnCollObject<double>> partner;
    cc::Solid2PrimitiveConverter converter(tolerance, zShift, partner);
    solid.AcceptVisitor(converter);
    const misc::qnAutoPointer<cc::qnCollPrimitiveList> primitives = converter.GetPrimitiveList();
    if (primitives->GetCount() == 0)
    {
        if (Logs())
            QNV_DEBUG_LINE(L"Element is emtpy ");
        return;
    }
    AppendPrimitiveIntersectors(*primitives, options, stock, collection);
}

// Handles the primitives in list order. In each branch v is the offset after clamping, u the
// resulting diameter and d the tip distance, which shrinks by v because a grown shape reaches v
// further down. An exception leaves the intersectors accepted before it in the collection.
void qnvSolidIntersectorFactory::AppendPrimitiveIntersectors(const cc::qnCollPrimitiveList& primitives,
                                                             const qnvSolidIntersectorStaticOptions& options,
                                                             qnvFieldWorkpiece& stock,
                                                             qnvSolidIntersectorCollection& collection)
{
    Acceptance acceptance(collection);
    const float f = options.offset;
    for (int k = 0; k < primitives.GetCount(); ++k)
    {
        cc::qnCollPrimitiveGeo& primitive = *primitives.GetPrimitive(k);
        const cc::qnPrimitiveTypeInfo type(primitive);
        const float offset = float(primitive.GetOffset());
        if (type.IsSphere() || type.IsTruncatedSphere())
        {
            float r;
            if (type.IsSphere())
            {
                r = float(static_cast<const cc::qnCollSphere&>(primitive).GetParams().GetRadius());
            }
            else
            {
                const auto& t = static_cast<const cc::qnCollTruncatedSphere&>(primitive);
                // Only a cut from height 0 to exactly the radius passes; it is then treated like a
                // full sphere of that radius.
                if (!(t.GetLowerHeight() == 0.0 && t.GetUpperHeight() == t.GetRadius()))
                    Unsupported();
                r = float(t.GetRadius());
            }
            // A negative offset may take away at most 99 percent of the radius. With r = 5, an
            // offset of 1 gives u = 12, while -8 is clamped to -4.95 and gives u = 0.1.
            const float v = Clamped(f, -kKeep * r);
            const float u = Max(0.0f, 2.0f * v + 2.0f * r);
            const float d = offset - v;
            if (Logs())
                QNV_DEBUG_LINE((type.IsSphere() ? L"Sphere  diameter :" : L"Sphere (truncated)  diameter :")
                               << u << L" DistToTip:" << d);
            acceptance.Offer(std::make_unique<qnvSolidBallIntersector>(stock, options, u, 0.0f, 0.0f, d), u);
        }
        else if (type.IsCylinder())
        {
            const auto& params = static_cast<const cc::qnCollCylinder&>(primitive).GetParams();
            const float r = float(params.GetRadius()), h = float(params.GetHeight());
            // The larger, and so stricter, of the radius and height bounds wins. For r = 5 and h =
            // 4 they are -4.95 and -1.98; an offset of -3 becomes -1.98, leaving H = 0.04 and u =
            // 6.04.
            const float v = Clamped(f, Max(-kKeep * r, kKeepHalf * h));
            const float H = h + 2.0f * v;
            const float u = Max(0.0f, 2.0f * v + 2.0f * r);
            const float d = offset - v;
            // The clamp keeps a share of the height, so a part that is flat from the start can
            // still end up here. The negated test drops NaN as well.
            if (!(H > 1e-6f))
            {
                if (Logs())
                    QNV_DEBUG_LINE(L"Cylinder with height " << H << L" dropped!");
                continue;
            }
            if (Logs())
                QNV_DEBUG_LINE(L"Cylinder  diameter :" << u << L" DistToTip:" << d << L" Height:" << H);
            acceptance.Offer(std::make_unique<qnvSolidCylinderIntersector>(stock, options, u, 0.0f, H, d), u);
        }
        else if (type.IsTorus() || type.IsTruncatedTorus())
        {
            double R, c;
            if (type.IsTorus())
            {
                const auto& params = static_cast<const cc::qnCollTorus&>(primitive).GetParams();
                R = params.GetMajorRadius();
                c = params.GetTubeRadius();
            }
            else
            {
                const auto& t = static_cast<const cc::qnCollTruncatedTorus&>(primitive);
                R = t.GetParams().GetCentreRadius();
                c = t.GetParams().GetTubeRadius();
                // As with the sphere, only the section from height 0 up to the tube radius is
                // accepted, compared exactly.
                if (!(t.GetLowerHeight() == 0.0 && t.GetUpperHeight() == c))
                    Unsupported();
            }
            const float outer = float(R + c);
            const float cf = float(c);
            // Bounded by the outer radius, not the tube, so v may exceed the tube radius in size.
            // The corner then stops at zero: R = 8, c = 2 and an offset of -3 give u = 14 and a
            // corner radius of 0.
            const float v = Clamped(f, -kKeep * outer);
            const float u = Max(0.0f, 2.0f * v + 2.0f * outer);
            const float corner = Max(0.0f, cf + v);
            const float d = offset - v;
            if (Logs())
                QNV_DEBUG_LINE((type.IsTorus() ? L"Torus  diameter :" : L"Torus (truncated) diameter :")
                               << u << L" CornerRadius:" << corner << L" DistToTip:" << d);
            acceptance.Offer(std::make_unique<qnvSolidTorusIntersector>(stock, options, u, corner, 0.0f, d),
                             u);
        }
        else if (type.IsCone())
        {
            const auto& params = static_cast<const cc::qnCollCone&>(primitive).GetParams();
            const float a = float(params.GetBottomRadius()), b = float(params.GetTopRadius());
            const float h = float(params.GetConeHeight());
            // Both radii and the height set a bound. For a = 2, b = 5 and h = 10 an offset of -3
            // becomes -1.98, giving radii 0.02 and 3.02 and H = 6.04. If one radius is 0, its
            // bound is 0 too, so a pointed cone is not shrunk at all.
            const float v = Clamped(f, Max(Max(-kKeep * a, -kKeep * b), kKeepHalf * h));
            const float a2 = Max(0.0f, a + v), b2 = Max(0.0f, b + v);
            const float H = h + 2.0f * v;
            const float u = 2.0f * Max(a2, b2);
            const float d = offset - v;
            // Skipped before the offer, so the diameter limit for later primitives is unchanged.
            if (!(H > 1e-6f && u > 1e-6f))
            {
                if (Logs())
                    QNV_DEBUG_LINE(L"Cone with zero height or diameter -> skipped.");
                continue;
            }
            if (Logs())
                QNV_DEBUG_LINE(L"Cone TopDiameter :" << 2.0f * b2 << L" BottomDiameter" << 2.0f * a2
                                                     << L" ConeHeight:" << H << L" DistToTip:" << d);
            // Built first because the sweeper is created against it. The caps are switched on
            // before the sweeper is moved in, since the local pointer must not be used after that.
            auto oneSide = std::make_unique<qnvSolidIntersectorOneSide>(stock, options);
            const SI::Solid::qnvSIConeParams cone{Max(a2, b2), d, H, a2, b2};
            qnvSISweepersFactory::SweeperPointer sweeper =
                qnvSISweepersFactory::CreateConeOrRingSweeper(cone, *oneSide, 0);
            sweeper->SetBottomCapEnabled(true);
            sweeper->SetTopCapEnabled(true);
            oneSide->AddSweeper(std::move(sweeper));
            acceptance.Offer(std::move(oneSide), u);
        }
        else
        {
            // Reached by a primitive that matches none of the kinds above; the conversion stops
            // instead of leaving out part of the tool.
            throw misc::qnException(
                0, L"Unknown solid in qnvSolidIntersectorFactory::ConvertTo_3axis_Intersectors!");
        }
    }
}
} // namespace Ardeval
