/*
 * Runs the queries on complex shapes: overlap, common point, penetration, closest points, shape
 * cast and ray cast. They walk down the box tree, drop branches whose boxes rule out a result, and
 * hand the remaining parts to the matching query for convex shapes. Margins are added to the boxes
 * when a node is read, so the stored tree serves any margin. The reporting walks stop at the first
 * nonzero result from the reporter, while closest points and ray cast narrow a limit as they go.
 */
#include "collision/complex/ComplexQueries.h"

#include "PlacedConvex.h"

#include "collision/complex/Complex.h"
#include "collision/queries/ConvexQueries.h"
#include "collision/queries/PenetrationDepth.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Node boxes of two complex shapes this far apart along a face axis still overlap.
constexpr double kNodeSlack = 1e-10;

// The index names a part if isPart is set, otherwise a node. The box already includes the margin
// of its view.
struct DT_NodeRef
{
    DT_CenterBox box;
    std::uint32_t index;
    bool isPart;
};

// Adding centres and extents gives the box of all sums of a point from each, so a box widened by a
// margin box covers every point within that margin.
DT_CenterBox Widened(const DT_CenterBox& box, const DT_CenterBox& by)
{
    return {box.center + by.center, box.extent + by.extent};
}

// The box of a world sphere of radius margin seen in coordinates whose
// inverse placement is given.
DT_CenterBox MarginBox(const DT_Xform& inverse, double margin)
{
    DT_CenterBox box;
    // A row of the inverse tells how far a world step of length 1 can reach along that local axis.
    // For a shape scaled by 2 the row has length 0.5, and a margin of 0.1 becomes 0.05.
    for (int i = 0; i < 3; ++i)
        box.extent[i] = margin * Length(inverse.basis.row[i]);
    return box;
}

// One complex operand of a query.
class DT_ComplexView
{
public:
    // The view keeps references to shape and placement, so both must outlive it.
    DT_ComplexView(const DT_Complex& shape, const DT_Xform& xform, double margin)
        : m_shape(shape), m_xform(xform), m_inverse(InverseOf(xform)), m_margin(margin),
          m_marginBox(MarginBox(m_inverse, margin))
    {
    }

    bool IsEmpty() const { return m_shape.GetCount() == 0; }
    const DT_Xform& Xform() const { return m_xform; }
    const DT_Xform& Inverse() const { return m_inverse; }
    double Margin() const { return m_margin; }
    const DT_Convex& Part(std::uint32_t i) const { return m_shape.GetPart(i); }

    // Index 0 fits both cases, the first node or the single part. An empty shape has neither, so
    // callers test IsEmpty first.
    DT_NodeRef Root() const { return {Widened(m_shape.GetRootBox(), m_marginBox), 0, m_shape.RootIsPart()}; }
    // The reference must be a node; the index of a part would be looked up in the wrong array.
    void Expand(const DT_NodeRef& ref, DT_NodeRef& left, DT_NodeRef& right) const
    {
        const DT_ComplexNode& node = m_shape.GetNodes()[ref.index];
        left = {Widened(node.leftBox, m_marginBox), node.leftIndex, (node.flags & DT_LeftIsPart) != 0};
        right = {Widened(node.rightBox, m_marginBox), node.rightIndex, (node.flags & DT_RightIsPart) != 0};
    }
    // A convex operand's world box in these coordinates, as the walks compare it.
    DT_CenterBox BoxOf(const DT_Convex& convex, double extraMargin) const
    {
        // Placing the convex shape by the inverse brings its world box into the coordinates of the
        // tree, so the walk compares plain axis-aligned boxes.
        return Widened(DT_CenterBox::FromBBox(convex.GetBBox(m_inverse, 0.0)),
                       MarginBox(m_inverse, extraMargin));
    }

private:
    const DT_Complex& m_shape;
    const DT_Xform& m_xform;
    DT_Xform m_inverse;
    double m_margin;
    DT_CenterBox m_marginBox;
};

// Both boxes must be in the same coordinates. Touching boxes count as overlapping.
bool Overlaps(const DT_CenterBox& a, const DT_CenterBox& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.center[i] - b.center[i]) > a.extent[i] + b.extent[i])
            return false;
    return true;
}

// Which reference of a pair to expand: the one that is not a part, else the
// one with the larger box (the first on a tie).
bool ExpandSecond(const DT_NodeRef& a, const DT_NodeRef& b)
{
    // Not meant for two parts, as neither could be expanded; the walks handle that case before
    // they ask.
    if (a.isPart)
        return true;
    if (b.isPart)
        return false;
    return b.box.MaxExtent() > a.box.MaxExtent();
}

// Holds the placement of each shape relative to the other, computed once, so a box test needs no
// world coordinates.
class DT_ComplexPair
{
public:
    DT_ComplexPair(const DT_ComplexView& a, const DT_ComplexView& b)
        : m_a(a), m_b(b), m_bToA(Compose(a.Inverse(), b.Xform())), m_aToB(Compose(b.Inverse(), a.Xform())),
          m_absBToA(Absolute(m_bToA.basis)), m_absAToB(Absolute(m_aToB.basis))
    {
    }

    const DT_ComplexView& A() const { return m_a; }
    const DT_ComplexView& B() const { return m_b; }

    // The six face axes; the edge-edge axes are left out.
    bool Overlap(const DT_NodeRef& ra, const DT_NodeRef& rb) const
    {
        // Without the edge axes a separated pair can pass, which costs further tests down to the
        // parts but loses no overlapping pair.
        return FaceAxesOverlap(m_bToA, m_absBToA, rb.box, ra.box) &&
               FaceAxesOverlap(m_aToB, m_absAToB, ra.box, rb.box);
    }

    // Visit(a, b) of the reporting walks: depth first, left child first.
    template <typename Leaf> int Visit(const DT_NodeRef& ra, const DT_NodeRef& rb, Leaf& leaf) const
    {
        if (!Overlap(ra, rb))
            return 0;
        if (ra.isPart && rb.isPart)
            return leaf(ra.index, rb.index);
        DT_NodeRef left;
        DT_NodeRef right;
        if (ExpandSecond(ra, rb))
        {
            m_b.Expand(rb, left, right);
            const int result = Visit(ra, left, leaf);
            // A nonzero result from the left child skips the right one and travels up unchanged,
            // ending the whole walk.
            return result != 0 ? result : Visit(ra, right, leaf);
        }
        m_a.Expand(ra, left, right);
        const int result = Visit(left, rb, leaf);
        return result != 0 ? result : Visit(right, rb, leaf);
    }

private:
    static bool FaceAxesOverlap(const DT_Xform& toOwn, const DT_Basis& absToOwn, const DT_CenterBox& other,
                                const DT_CenterBox& own)
    {
        // Brings the other box into the own coordinates, where the absolute matrix turns its
        // extent into a half size along each own axis.
        const DT_Vec3 c = toOwn(other.center);
        const DT_Vec3 e = absToOwn * other.extent;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(c[i] - own.center[i]) > e[i] + own.extent[i] + kNodeSlack)
                return false;
        return true;
    }

    const DT_ComplexView& m_a;
    const DT_ComplexView& m_b;
    DT_Xform m_bToA;
    DT_Xform m_aToB;
    DT_Basis m_absBToA;
    DT_Basis m_absAToB;
};

// Visit(r) of the reporting walks against a convex operand's box.
template <typename Leaf>
int VisitConvex(const DT_ComplexView& view, const DT_NodeRef& ref, const DT_CenterBox& box, Leaf& leaf)
{
    // The convex operand has no tree, so just the reference is ever expanded, and the leaf gets 0
    // as the second part.
    if (!Overlaps(ref.box, box))
        return 0;
    if (ref.isPart)
        return leaf(ref.index, 0);
    DT_NodeRef left;
    DT_NodeRef right;
    view.Expand(ref, left, right);
    const int result = VisitConvex(view, left, box, leaf);
    return result != 0 ? result : VisitConvex(view, right, box, leaf);
}

template <typename Leaf>
int WalkPair(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
             const DT_Xform& xformB, double marginB, Leaf&& leaf)
{
    const DT_ComplexView viewA(a, xformA, marginA);
    const DT_ComplexView viewB(b, xformB, marginB);
    // An empty shape has no root to start from, so nothing is reported.
    if (viewA.IsEmpty() || viewB.IsEmpty())
        return 0;
    const DT_ComplexPair pair(viewA, viewB);
    return pair.Visit(viewA.Root(), viewB.Root(), leaf);
}

// The boxMargin widens the box of b and nothing else; the leaf decides which margins the exact
// test uses.
template <typename Leaf>
int WalkConvex(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b,
               double boxMargin, Leaf&& leaf)
{
    const DT_ComplexView view(a, xformA, marginA);
    if (view.IsEmpty())
        return 0;
    return VisitConvex(view, view.Root(), view.BoxOf(b, boxMargin), leaf);
}

// Passed for both points by the plain intersection tests, which compute none.
const DT_Vec3 kZero;

// The lower bound of the squared distance of two boxes, each in the
// coordinates of its placement: the squared gap between their supporting
// planes across the line of centres.
double LowerBound(const DT_CenterBox& a, const DT_Xform& xformA, const DT_CenterBox& b,
                  const DT_Xform& xformB)
{
    // Boxes of half size 1 with centres 5 apart give d = 5 and nearest corners at 1 and 4, so g =
    // 15 and the bound is 225 / 25 = 9, the square of the gap 3.
    const DT_Vec3 d = xformB(b.center) - xformA(a.center);
    const double d2 = Length2(d);
    // With equal centres there is no direction to measure along, and 0 is a bound that holds in
    // any case.
    if (d2 == 0.0)
        return 0.0;
    DT_Vec3 cornerA = a.center;
    DT_Vec3 cornerB = b.center;
    for (int i = 0; i < 3; ++i)
    {
        // Picks the corner of a farthest along d and the corner of b farthest against it. The
        // column is the world direction of local axis i, so its sign against d settles the side.
        cornerA[i] += Dot(xformA.basis.Column(i), d) < 0.0 ? -a.extent[i] : a.extent[i];
        cornerB[i] += Dot(xformB.basis.Column(i), -d) < 0.0 ? -b.extent[i] : b.extent[i];
    }
    const double g = Dot(d, xformB(cornerB) - xformA(cornerA));
    // A gap of zero or less says nothing about the distance, so the bound falls to 0.
    return g > 0.0 ? g * g / d2 : 0.0;
}

// The closest-points branch and bound. The second operand is a complex view,
// or a convex shape whose box lives in the first view's coordinates.
class ClosestWalk
{
public:
    ClosestWalk(const DT_ComplexView& a, const DT_ComplexView* b, const DT_Convex* convex, DT_Vec3& pa,
                DT_Vec3& pb)
        : m_a(a), m_b(b), m_convex(convex), m_xformB(b != nullptr ? b->Xform() : a.Xform()), m_pa(pa),
          m_pb(pb)
    {
    }

    // Returns the smallest squared distance the visited leaves gave, or DBL_MAX if both branches
    // were pruned. The value best is the squared distance a pair has to beat.
    double Visit(const DT_NodeRef& ra, const DT_NodeRef& rb, double best) const
    {
        if (ra.isPart && rb.isPart)
            return Leaf(ra.index, rb.index, best);
        DT_NodeRef firstA = ra;
        DT_NodeRef firstB = rb;
        DT_NodeRef secondA = ra;
        DT_NodeRef secondB = rb;
        // A convex operand is marked as a part, so the second side is chosen for expansion just
        // when m_b is set.
        if (ExpandSecond(ra, rb))
            m_b->Expand(rb, firstB, secondB);
        else
            m_a.Expand(ra, firstA, secondA);
        double bound1 = Bound(firstA, firstB);
        double bound2 = Bound(secondA, secondB);
        // The nearer pair first; the right one on a tie.
        if (!(bound2 > bound1))
        {
            std::swap(firstA, secondA);
            std::swap(firstB, secondB);
            std::swap(bound1, bound2);
        }
        // Taking the nearer pair first tends to lower best early. With best 100 and bounds 9 and
        // 25, a result of 16 from the first pair makes the second one unnecessary.
        const double r1 = best > bound1 ? Visit(firstA, firstB, best) : DBL_MAX;
        best = std::min(best, r1);
        if (!(best > bound2))
            return r1;
        // Reached just if the second bound is still below best, including what the first pair
        // found.
        const double r2 = Visit(secondA, secondB, best);
        return r2 < r1 ? r2 : r1;
    }

private:
    double Bound(const DT_NodeRef& ra, const DT_NodeRef& rb) const
    {
        return LowerBound(ra.box, m_a.Xform(), rb.box, m_xformB);
    }

    double Leaf(std::uint32_t ia, std::uint32_t ib, double best) const
    {
        const DT_PlacedConvex a(m_a.Xform(), m_a.Part(ia), m_a.Margin());
        // Without a second tree the convex operand is used as it is, and ib has no meaning.
        if (m_b == nullptr)
            return closest_points(a.Get(), *m_convex, best, m_pa, m_pb);
        const DT_PlacedConvex b(m_b->Xform(), m_b->Part(ib), m_b->Margin());
        return closest_points(a.Get(), b.Get(), best, m_pa, m_pb);
    }

    const DT_ComplexView& m_a;
    const DT_ComplexView* m_b;
    const DT_Convex* m_convex;
    // For a convex operand this is the placement of the first shape, because BoxOf gives the box
    // in that shape's coordinates.
    const DT_Xform& m_xformB;
    DT_Vec3& m_pa;
    DT_Vec3& m_pb;
};
} // namespace

int intersect(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
              const DT_Xform& xformB, double marginB, DT_Vec3& v, DT_PartReporter& reporter)
{
    return WalkPair(a, xformA, marginA, b, xformB, marginB,
                    [&](std::uint32_t ia, std::uint32_t ib)
                    {
                        // The parts are placed with their margins, matching the widened node
                        // boxes. The same v is passed on from pair to pair.
                        const DT_PlacedConvex pa(xformA, a.GetPart(ia), marginA);
                        const DT_PlacedConvex pb(xformB, b.GetPart(ib), marginB);
                        return intersect(pa.Get(), pb.Get(), v) ? reporter.Report(ia, ib, kZero, kZero) : 0;
                    });
}

int intersect(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b, DT_Vec3& v,
              DT_PartReporter& reporter)
{
    // The extra margin is 0, so b counts with the box it reports itself.
    return WalkConvex(a, xformA, marginA, b, 0.0,
                      [&](std::uint32_t ia, std::uint32_t)
                      {
                          const DT_PlacedConvex pa(xformA, a.GetPart(ia), marginA);
                          return intersect(pa.Get(), b, v) ? reporter.Report(ia, 0, kZero, kZero) : 0;
                      });
}

int common_point(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
                 const DT_Xform& xformB, double marginB, DT_Vec3& v, DT_PartReporter& reporter)
{
    return WalkPair(a, xformA, marginA, b, xformB, marginB,
                    [&](std::uint32_t ia, std::uint32_t ib)
                    {
                        const DT_PlacedConvex pa(xformA, a.GetPart(ia), marginA);
                        const DT_PlacedConvex pb(xformB, b.GetPart(ib), marginB);
                        DT_Vec3 pointA;
                        DT_Vec3 pointB;
                        // The reporter gets the points of this pair and is called just if the test
                        // finds one.
                        return common_point(pa.Get(), pb.Get(), v, pointA, pointB)
                                   ? reporter.Report(ia, ib, pointA, pointB)
                                   : 0;
                    });
}

int common_point(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b, DT_Vec3& v,
                 DT_PartReporter& reporter)
{
    return WalkConvex(a, xformA, marginA, b, 0.0,
                      [&](std::uint32_t ia, std::uint32_t)
                      {
                          const DT_PlacedConvex pa(xformA, a.GetPart(ia), marginA);
                          DT_Vec3 pointA;
                          DT_Vec3 pointB;
                          return common_point(pa.Get(), b, v, pointA, pointB)
                                     ? reporter.Report(ia, 0, pointA, pointB)
                                     : 0;
                      });
}

int penetration_depth(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
                      const DT_Xform& xformB, double marginB, DT_Vec3& v, DT_PartReporter& reporter)
{
    return WalkPair(a, xformA, marginA, b, xformB, marginB,
                    [&](std::uint32_t ia, std::uint32_t ib)
                    {
                        // The parts are placed without margins here, since penetration_depth takes
                        // the margins as arguments of its own.
                        const DT_Transform pa(xformA, a.GetPart(ia));
                        const DT_Transform pb(xformB, b.GetPart(ib));
                        DT_Vec3 pointA;
                        DT_Vec3 pointB;
                        return penetration_depth(pa, marginA, pb, marginB, v, pointA, pointB)
                                   ? reporter.Report(ia, ib, pointA, pointB)
                                   : 0;
                    });
}

int penetration_depth(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b,
                      double marginB, DT_Vec3& v, DT_PartReporter& reporter)
{
    // b carries no margin of its own: its box takes it.
    return WalkConvex(a, xformA, marginA, b, marginB,
                      [&](std::uint32_t ia, std::uint32_t)
                      {
                          const DT_Transform pa(xformA, a.GetPart(ia));
                          DT_Vec3 pointA;
                          DT_Vec3 pointB;
                          return penetration_depth(pa, marginA, b, marginB, v, pointA, pointB)
                                     ? reporter.Report(ia, 0, pointA, pointB)
                                     : 0;
                      });
}

// The limit max2 is a squared distance. An empty operand gives DBL_MAX and leaves pa and pb
// untouched.
double closest_points(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Complex& b,
                      const DT_Xform& xformB, double marginB, double max2, DT_Vec3& pa, DT_Vec3& pb)
{
    const DT_ComplexView viewA(a, xformA, marginA);
    const DT_ComplexView viewB(b, xformB, marginB);
    if (viewA.IsEmpty() || viewB.IsEmpty())
        return DBL_MAX;
    return ClosestWalk(viewA, &viewB, nullptr, pa, pb).Visit(viewA.Root(), viewB.Root(), max2);
}

double closest_points(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& b,
                      double max2, DT_Vec3& pa, DT_Vec3& pb)
{
    const DT_ComplexView view(a, xformA, marginA);
    if (view.IsEmpty())
        return DBL_MAX;
    // Marked as a part, the convex shape is never expanded and the walk descends in the tree
    // alone.
    const DT_NodeRef convex{view.BoxOf(b, 0.0), 0, true};
    return ClosestWalk(view, nullptr, &b, pa, pb).Visit(view.Root(), convex, max2);
}

int shape_cast(const DT_Convex& placed, DT_Index part, const DT_Convex& castShape, const DT_Vec3& source,
               const DT_Vec3& target, DT_ShapeCastReporter& reporter)
{
    // Entry on the way there, exit as the entry on the way back.
    double entry;
    double back;
    DT_Vec3 normal;
    // The way back measures from the target: with entry 0.3 and back 0.2 the shape leaves at 0.8.
    // A sum above 1 would put the exit before the entry and counts as a miss.
    if (!placed.CastShape(castShape, source, target, entry, normal) ||
        !placed.CastShape(castShape, target, source, back, normal) || entry + back > 1.0)
        return 0;
    // Hits are counted even without a callback, and 0 then lets the walk go on.
    ++reporter.count;
    return reporter.callback != nullptr
               ? reporter.callback(reporter.clientData, reporter.clientObject, part, entry, 1.0 - back)
               : 0;
}

int shape_cast(const DT_Complex& a, const DT_Xform& xformA, double marginA, const DT_Convex& castShape,
               const DT_Vec3& source, const DT_Vec3& target, DT_ShapeCastReporter& reporter)
{
    const DT_ComplexView view(a, xformA, marginA);
    if (view.IsEmpty())
        return 0;
    DT_CenterBox cast = DT_CenterBox::FromBBox(castShape.GetBBox(view.Inverse(), 0.0));
    // GetBBox has already applied the translation of the inverse, so the source is brought in
    // through the basis alone, as a displacement.
    cast.center += view.Inverse().basis * source;
    // Half the path, so the swept box is centred at cast.center + h and reaches |h| to either side
    // of it.
    const DT_Vec3 h = view.Inverse().basis * (target - source) / 2;
    const DT_Vec3 ah = Absolute(h);

    // The cast box swept along the path against a reference box: three face
    // axes and the three axes across the path.
    const auto rejected = [&](const DT_NodeRef& ref)
    {
        const DT_Vec3 d = ref.box.center - cast.center;
        const DT_Vec3 e = ref.box.extent + cast.extent;
        // With the summed extent 2, a half path of 5 and a centre distance of 12 along one axis, 7
        // is compared with 2 + 5: the cast box just touches at its target and is kept.
        for (int i = 0; i < 3; ++i)
            if (std::fabs(d[i] - h[i]) > e[i] + ah[i])
                return true;
        // These are the components of the cross product of h and d. Measuring d from the start or
        // from the middle of the path makes no difference, since h crossed with itself is zero.
        return std::fabs(h.z * d.y - d.z * h.y) > ah.z * e.y + e.z * ah.y ||
               std::fabs(d.z * h.x - h.z * d.x) > ah.z * e.x + e.z * ah.x ||
               std::fabs(h.y * d.x - d.y * h.x) > ah.y * e.x + e.y * ah.x;
    };
    const auto leaf = [&](std::uint32_t index) {
        // The placed part selects the overload for convex shapes, which does the exact cast and
        // reports under the part's number.
        return shape_cast(DT_Transform(xformA, a.GetPart(index)), index, castShape, source, target, reporter);
    };
    // A lambda cannot call itself by name, so the recursion lives in a local type that borrows the
    // two lambdas.
    struct Walker
    {
        const DT_ComplexView& view;
        const decltype(rejected)& isRejected;
        const decltype(leaf)& atLeaf;
        int Visit(const DT_NodeRef& ref) const
        {
            if (isRejected(ref))
                return 0;
            if (ref.isPart)
                return atLeaf(ref.index);
            DT_NodeRef left;
            DT_NodeRef right;
            view.Expand(ref, left, right);
            const int result = Visit(left);
            return result != 0 ? result : Visit(right);
        }
    };
    return Walker{view, rejected, leaf}.Visit(view.Root());
}

namespace
{
// The nearest hit of a segment on the parts of a complex shape; node boxes
// the segment cannot reach before the nearest hit so far are skipped.
class RayWalk
{
public:
    // The direction is not normalised, so a parameter along the local segment means the same point
    // as along the world segment, and both can be compared with param.
    RayWalk(const DT_ComplexView& view, const DT_Vec3& source, const DT_Vec3& target, double& param,
            DT_Vec3& normal)
        : m_view(view), m_source(source), m_target(target), m_localSource(view.Inverse()(source)),
          m_localDirection(view.Inverse()(target) - m_localSource), m_param(param), m_normal(normal)
    {
    }

    bool Visit(const DT_NodeRef& ref) const
    {
        if (!Reaches(ref.box))
            return false;
        // The part is cast in world coordinates; the local segment serves the box test alone.
        if (ref.isPart)
            return DT_Transform(m_view.Xform(), m_view.Part(ref.index))
                .RayCast(m_source, m_target, m_param, m_normal);
        DT_NodeRef left;
        DT_NodeRef right;
        m_view.Expand(ref, left, right);
        // Both children are visited even after a hit, because the right one may hold a nearer hit.
        // Joining the calls with || would skip it.
        const bool hitLeft = Visit(left);
        const bool hitRight = Visit(right);
        return hitLeft || hitRight;
    }

private:
    // The slab test over [0, param], the box widened by rounding.
    bool Reaches(const DT_CenterBox& box) const
    {
        double lo = 0.0;
        // Read anew for each box, so a hit that lowers the parameter also tightens the tests that
        // follow.
        double hi = m_param;
        for (int i = 0; i < 3; ++i)
        {
            // The slack grows with the numbers involved: for centre 1000 and extent 1 it is about
            // 1e-7.
            const double e = box.extent[i] + kNodeSlack * (std::fabs(box.center[i]) + box.extent[i]);
            const double s = m_localSource[i] - box.center[i];
            const double d = m_localDirection[i];
            // A segment parallel to the slab is either within it for its whole length or misses
            // the box, and the division below would fail.
            if (d == 0.0)
            {
                if (std::fabs(s) > e)
                    return false;
                continue;
            }
            double t1 = (-e - s) / d;
            double t2 = (e - s) / d;
            if (t1 > t2)
                std::swap(t1, t2);
            // With s = -5, e = 1 and d = 10 the slab is crossed from 0.4 to 0.6. If a hit at 0.3
            // is already known, lo exceeds hi and the box is skipped.
            lo = std::max(lo, t1);
            hi = std::min(hi, t2);
            if (lo > hi)
                return false;
        }
        return true;
    }

    const DT_ComplexView& m_view;
    const DT_Vec3& m_source;
    const DT_Vec3& m_target;
    DT_Vec3 m_localSource;
    // Computed from m_localSource, so it must stay declared after it.
    DT_Vec3 m_localDirection;
    double& m_param;
    DT_Vec3& m_normal;
};
} // namespace

// The caller sets param to the farthest parameter of interest, for example 1 for the whole
// segment, as the first box test already reads it. No margin is applied, and an empty shape is
// never hit.
bool ray_cast(const DT_Complex& a, const DT_Xform& xformA, const DT_Vec3& source, const DT_Vec3& target,
              double& param, DT_Vec3& normal)
{
    const DT_ComplexView view(a, xformA, 0.0);
    if (view.IsEmpty())
        return false;
    return RayWalk(view, source, target, param, normal).Visit(view.Root());
}
