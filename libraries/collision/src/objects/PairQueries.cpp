// The exact queries of two placed objects, chosen from tables indexed by the
// shape kinds [a complex 0 / convex 1][b complex 0 / convex 1]. The tables
// are constants shared by every thread.
#include "collision/objects/PlacedObject.h"

#include "PlacedConvex.h"
#include "collision/complex/Complex.h"
#include "collision/complex/ComplexQueries.h"
#include "collision/queries/ConvexQueries.h"
#include "collision/queries/PenetrationDepth.h"

namespace
{
using ReportingQuery = int (*)(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                               DT_PartReporter& reporter);
using DistanceQuery = double (*)(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2, DT_Vec3& pa,
                                 DT_Vec3& pb);

const DT_Vec3 kZero;

const DT_Complex& ComplexOf(const DT_PlacedObject& o)
{
    return static_cast<const DT_Complex&>(o.GetShape());
}
const DT_Convex& ConvexOf(const DT_PlacedObject& o)
{
    return static_cast<const DT_Convex&>(o.GetShape());
}
int Kind(const DT_PlacedObject& o)
{
    return o.GetShape().GetType() & 1;
}

// Gives a query run with the operands exchanged its reports in the callers' order.
class SwappedReporter final : public DT_PartReporter
{
public:
    explicit SwappedReporter(DT_PartReporter& reporter) : m_reporter(reporter) {}
    int Report(DT_Index indexA, DT_Index indexB, const DT_Vec3& pointA, const DT_Vec3& pointB) override
    {
        return m_reporter.Report(indexB, indexA, pointB, pointA);
    }

private:
    DT_PartReporter& m_reporter;
};

template <ReportingQuery Query>
int Exchanged(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v, DT_PartReporter& reporter)
{
    SwappedReporter swapped(reporter);
    return Query(b, a, v, swapped);
}

int IntersectComplexComplex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                            DT_PartReporter& r)
{
    return intersect(ComplexOf(a), a.GetXform(), a.GetMargin(), ComplexOf(b), b.GetXform(), b.GetMargin(), v,
                     r);
}
int IntersectComplexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v, DT_PartReporter& r)
{
    const DT_PlacedConvex pb(b.GetXform(), ConvexOf(b), b.GetMargin());
    return intersect(ComplexOf(a), a.GetXform(), a.GetMargin(), pb.Get(), v, r);
}
int IntersectConvexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v, DT_PartReporter& r)
{
    const DT_PlacedConvex pa(a.GetXform(), ConvexOf(a), a.GetMargin());
    const DT_PlacedConvex pb(b.GetXform(), ConvexOf(b), b.GetMargin());
    return intersect(pa.Get(), pb.Get(), v) ? r.Report(0, 0, kZero, kZero) : 0;
}

int CommonPointComplexComplex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                              DT_PartReporter& r)
{
    return common_point(ComplexOf(a), a.GetXform(), a.GetMargin(), ComplexOf(b), b.GetXform(), b.GetMargin(),
                        v, r);
}
int CommonPointComplexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                             DT_PartReporter& r)
{
    const DT_PlacedConvex pb(b.GetXform(), ConvexOf(b), b.GetMargin());
    return common_point(ComplexOf(a), a.GetXform(), a.GetMargin(), pb.Get(), v, r);
}
int CommonPointConvexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                            DT_PartReporter& r)
{
    const DT_PlacedConvex pa(a.GetXform(), ConvexOf(a), a.GetMargin());
    const DT_PlacedConvex pb(b.GetXform(), ConvexOf(b), b.GetMargin());
    DT_Vec3 pointA;
    DT_Vec3 pointB;
    return common_point(pa.Get(), pb.Get(), v, pointA, pointB) ? r.Report(0, 0, pointA, pointB) : 0;
}

int DepthComplexComplex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v, DT_PartReporter& r)
{
    return penetration_depth(ComplexOf(a), a.GetXform(), a.GetMargin(), ComplexOf(b), b.GetXform(),
                             b.GetMargin(), v, r);
}
// The convex operand is only placed; its margin goes separately.
int DepthComplexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v, DT_PartReporter& r)
{
    const DT_Transform pb(b.GetXform(), ConvexOf(b));
    return penetration_depth(ComplexOf(a), a.GetXform(), a.GetMargin(), pb, b.GetMargin(), v, r);
}
int DepthConvexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v, DT_PartReporter& r)
{
    const DT_Transform pa(a.GetXform(), ConvexOf(a));
    const DT_Transform pb(b.GetXform(), ConvexOf(b));
    DT_Vec3 pointA;
    DT_Vec3 pointB;
    return penetration_depth(pa, a.GetMargin(), pb, b.GetMargin(), v, pointA, pointB)
               ? r.Report(0, 0, pointA, pointB)
               : 0;
}

double ClosestComplexComplex(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2, DT_Vec3& pa,
                             DT_Vec3& pb)
{
    return closest_points(ComplexOf(a), a.GetXform(), a.GetMargin(), ComplexOf(b), b.GetXform(),
                          b.GetMargin(), max2, pa, pb);
}
double ClosestComplexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2, DT_Vec3& pa,
                            DT_Vec3& pb)
{
    const DT_PlacedConvex placedB(b.GetXform(), ConvexOf(b), b.GetMargin());
    return closest_points(ComplexOf(a), a.GetXform(), a.GetMargin(), placedB.Get(), max2, pa, pb);
}
double ClosestConvexComplex(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2, DT_Vec3& pa,
                            DT_Vec3& pb)
{
    return ClosestComplexConvex(b, a, max2, pb, pa);
}
double ClosestConvexConvex(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2, DT_Vec3& pa,
                           DT_Vec3& pb)
{
    const DT_PlacedConvex placedA(a.GetXform(), ConvexOf(a), a.GetMargin());
    const DT_PlacedConvex placedB(b.GetXform(), ConvexOf(b), b.GetMargin());
    return closest_points(placedA.Get(), placedB.Get(), max2, pa, pb);
}

// A convex first operand meets a complex second one only outside the
// encounters (which put complex objects first); it is answered exchanged.
constexpr ReportingQuery kIntersectTable[2][2] = {{IntersectComplexComplex, IntersectComplexConvex},
                                                  {Exchanged<IntersectComplexConvex>, IntersectConvexConvex}};
constexpr ReportingQuery kCommonPointTable[2][2] = {
    {CommonPointComplexComplex, CommonPointComplexConvex},
    {Exchanged<CommonPointComplexConvex>, CommonPointConvexConvex}};
constexpr ReportingQuery kDepthTable[2][2] = {{DepthComplexComplex, DepthComplexConvex},
                                              {Exchanged<DepthComplexConvex>, DepthConvexConvex}};
constexpr DistanceQuery kClosestTable[2][2] = {{ClosestComplexComplex, ClosestComplexConvex},
                                               {ClosestConvexComplex, ClosestConvexConvex}};
} // namespace

int DT_PlacedObject::Intersect(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                               DT_PartReporter& reporter)
{
    return kIntersectTable[Kind(a)][Kind(b)](a, b, v, reporter);
}

int DT_PlacedObject::CommonPoint(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                                 DT_PartReporter& reporter)
{
    return kCommonPointTable[Kind(a)][Kind(b)](a, b, v, reporter);
}

int DT_PlacedObject::PenetrationDepth(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                                      DT_PartReporter& reporter)
{
    return kDepthTable[Kind(a)][Kind(b)](a, b, v, reporter);
}

double DT_PlacedObject::ClosestPoints(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2,
                                      DT_Vec3& pa, DT_Vec3& pb)
{
    return kClosestTable[Kind(a)][Kind(b)](a, b, max2, pa, pb);
}
