/*
 * Builds and owns a stack of collision primitives that share one tolerance. The Add methods append
 * at the end, and where dimensions degenerate they switch to a simpler kind: a cone to a cylinder,
 * a torus to a sphere or a barrel. Interiors are not entries of their own: they are cut into the
 * primitives already present, from the end of the list downwards. So the outer shape must be added
 * before its interior.
 */
#include "collprim/build/qnCollPrimitiveList.h"

#include "collprim/core/qnCollCoreException.h"
#include "collprim/hollow/CollisionHollowGeometry.h"
#include "collprim/hollow/qnCollSplitters.h"
#include "collprim/kinds/qnCollBarrel.h"
#include "collprim/kinds/qnCollCone.h"
#include "collprim/kinds/qnCollCylinder.h"
#include "collprim/kinds/qnCollLens.h"
#include "collprim/kinds/qnCollSphere.h"
#include "collprim/kinds/qnCollTorus.h"
#include "collprim/kinds/qnCollTruncated.h"

#include <misc/qnException.h>

#include <cmath>

namespace cc
{
namespace
{
// Radii closer than this count as equal. The truncated torus also compares squared lengths with
// it.
constexpr double kRadiusMatch = 1e-6;
constexpr double kHeightMatch = 1e-12;

[[noreturn]] void ThrowMajorRadius()
{
    throw CollCoreException(7003, L"torus majorRad == 0");
}

// End radius of a barrel that closes on the axis, kept just above the 1e-9 below which the
// swept-profile shapes refuse a dimension.
constexpr double kAcross = 1.001e-9;
} // namespace

qnCollPrimitiveList::qnCollPrimitiveList(const qnTolerance& tolerance) : m_tolerance(tolerance) {}

qnCollPrimitiveList::qnCollPrimitiveList(const qnCollPrimitiveList& other) : m_tolerance(other.m_tolerance)
{
    m_primitives.reserve(other.m_primitives.size());
    for (const auto& p : other.m_primitives)
        m_primitives.push_back(p->Clone());
}

qnCollPrimitiveList::~qnCollPrimitiveList() = default;

void qnCollPrimitiveList::AddPrimitive(std::unique_ptr<qnCollPrimitiveGeo> primitive)
{
    m_primitives.push_back(std::move(primitive));
}

void qnCollPrimitiveList::AddCylinder(double radius, double height, double offset, int mode)
{
    AddPrimitive(std::make_unique<qnCollCylinder>(offset, radius, height, mode, m_tolerance));
}

void qnCollPrimitiveList::AddCone(double R1, double R2, double H, double offset, int mode)
{
    // With R1 = 5 and R2 = 5.0000005 the difference of 5e-7 gives a cylinder of radius 5, the
    // bottom one.
    if (std::fabs(R2 - R1) < kRadiusMatch)
        AddCylinder(R1, H, offset, mode);
    else
        AddPrimitive(std::make_unique<qnCollCone>(offset, R1, R2, H, m_tolerance, mode));
}

void qnCollPrimitiveList::AddSphere(double radius, double offset)
{
    AddPrimitive(std::make_unique<qnCollSphere>(offset, radius, m_tolerance));
}

void qnCollPrimitiveList::AddTorus(double A, double B, double C)
{
    // Distance of the tube's centre from the axis, A being the outer radius and B the tube's. A =
    // 10, B = 3 gives 7, a torus; A = B = 3 gives 0, a sphere of radius 3; A = 2, B = 3 gives -1
    // and throws 7003.
    const double M = A - B;
    if (M >= kRadiusMatch)
        AddPrimitive(std::make_unique<qnCollTorus>(C, A, B, m_tolerance));
    else if (M > -kRadiusMatch)
        AddSphere(B, C);
    else
        ThrowMajorRadius();
}

void qnCollPrimitiveList::AddBarrel(double rTop, double RMax, double H, double rho, double offset)
{
    AddPrimitive(std::make_unique<qnCollBarrel>(H, rTop, RMax, rho, offset, m_tolerance));
}

void qnCollPrimitiveList::AddBarrelAdvanced(double rTop, double RMax, double H, double cr, double cz,
                                            double offset)
{
    AddPrimitive(std::make_unique<qnCollBarrelAdvanced>(H, rTop, RMax, cr, cz, offset, m_tolerance));
}

void qnCollPrimitiveList::AddLens(double D, double R, double offset, int mode, double rFlat, double extra1,
                                  double extra2)
{
    // The constructor takes R before D, the reverse of this method's order; both are doubles, so a
    // swap would compile unnoticed.
    AddPrimitive(std::make_unique<qnCollLens>(R, D, offset, mode, m_tolerance, rFlat, extra1, extra2));
}

void qnCollPrimitiveList::AddTruncatedBarrel(double offset, double H, double rTop, double RMax, double rho,
                                             double lower, double upper, int mode)
{
    AddPrimitive(
        std::make_unique<qnCollTruncatedBarrel>(offset, H, rTop, RMax, rho, lower, upper, mode, m_tolerance));
}

void qnCollPrimitiveList::AddTruncatedBarrelAdvanced(double offset, double H, double rTop, double RMax,
                                                     double cr, double cz, double lower, double upper,
                                                     int mode)
{
    AddPrimitive(std::make_unique<qnCollTruncatedBarrelAdvanced>(offset, H, rTop, RMax, cr, cz, lower, upper,
                                                                 mode, m_tolerance));
}

void qnCollPrimitiveList::AddTruncatedSphere(double radius, double offset, double lower, double upper,
                                             int mode)
{
    AddPrimitive(std::make_unique<qnCollTruncatedSphere>(offset, radius, lower, upper, mode, m_tolerance));
}

void qnCollPrimitiveList::AddTruncatedTorus(double A, double B, double C, double D, double E, int F)
{
    // Same choice as in AddTorus, but a negative distance is allowed here. D and E are the lower
    // and upper cut, measured from the bottom of the tube's circle, whose centre is at height B.
    const double M = A - B;
    if (M >= kRadiusMatch)
    {
        AddPrimitive(std::make_unique<qnCollTruncatedTorus>(C, A, B, D, E, F, m_tolerance));
        return;
    }
    if (M > -kRadiusMatch)
    {
        AddTruncatedSphere(B, C, D, E, F);
        return;
    }
    // The tube's circle reaches across the axis: its centre lies rho beyond
    // the axis at the height B.
    const double rho = B - A;
    if (D < B - kHeightMatch && E > B + kHeightMatch)
    {
        // Radius at the upper cut, by Pythagoras in the tube's circle. A = 4, B = 5, D = 2, E = 8
        // give rho = 1, t = 25 - 9 = 16 and rTop = 4 - 1 = 3, for a barrel of height 6. A t near
        // zero may come out slightly negative, so it skips the root.
        const double t = B * B - (E - B) * (E - B);
        const double rTop = std::fabs(t) <= kRadiusMatch ? -rho : std::sqrt(t) - rho;
        AddBarrel(rTop, A, E - D, rho, C);
        return;
    }
    // The cut lies on one side of the centre's height: a slice of the barrel
    // over the chord of the circle on the axis, slightly shortened.
    const double w = 2 * std::sqrt(B * B - (rho + kAcross) * (rho + kAcross)) - kHeightMatch;
    const double t = B * B - (D - B) * (D - B);
    // Half the circle's width at the lower cut. It is zero when the cut touches the circle's
    // lowest or highest point, as with D = 0, and that is refused with 7003.
    const double s = std::fabs(t) > kRadiusMatch ? std::sqrt(t) : 0.0;
    if (s <= kHeightMatch)
        ThrowMajorRadius();
    const double q = std::sqrt(B * B - s * s);
    // Height of the lower cut above the chord's bottom end; q is its distance from the centre. A =
    // 2, B = 5 give rho = 3 and w = 8, so D = 6, E = 7 has q = 1 and becomes the slice from 5 to
    // 6.
    const double z = B > D ? w / 2 - q : w / 2 + q;
    AddTruncatedBarrel(C, w, kAcross, A, rho, z, z + (E - D), F);
}

void qnCollPrimitiveList::AddInteriorCone(double r1, double r2, double H)
{
    ApplyInterior(std::make_unique<CollisionInteriorCone>(r1, r2, H), H);
}

void qnCollPrimitiveList::AddInteriorCylinder(double r, double H)
{
    ApplyInterior(std::make_unique<CollisionInteriorCylinder>(r, H), H);
}

// Hollows the stack over the height h, measured down from its top. Outer heights 10 and then 4
// with an interior of 6: the upper primitive takes the top 4 of the interior, the remaining 2 go
// on to the lower one, which is split at 8 into a solid piece and a hollow piece of 2. If the
// interior is deeper than the stack it throws, and the primitives hollowed by then stay hollow.
void qnCollPrimitiveList::ApplyInterior(std::unique_ptr<CollisionInteriorGeometry> I, double h)
{
    size_t p = m_primitives.size();
    while (h > kHeightMatch)
    {
        const double a = h;
        if (p == 0)
            throw misc::qnException(0, L"Interior geometry reaches below the primitives");
        --p;
        // Primitives hollowed by an earlier interior are passed over, so a new one lands on the
        // next solid primitive below.
        while (p > 0 && TellPrimitiveType(*m_primitives[p]) == qnCollPrimitiveTypeTeller::Hollow)
            --p;
        // c refers to the object in slot p. The assignments below build the new hollow from it
        // before they destroy it, so c must not be used after them.
        const qnCollPrimitiveGeo& c = *m_primitives[p];
        const double d = c.GetHeight() - c.GetOffset();
        h = a - d;
        if (std::fabs(h) <= kHeightMatch)
        {
            m_primitives[p] = std::make_unique<CollisionHollowGeometry>(c, std::move(I));
        }
        else if (a > d + kHeightMatch)
        {
            CollisionInteriorGeometrySplitter splitter(h);
            I->AcceptVisitor(splitter);
            std::unique_ptr<CollisionInteriorGeometry> lower = splitter.TakeLower();
            m_primitives[p] = std::make_unique<CollisionHollowGeometry>(c, splitter.TakeUpper());
            I = std::move(lower);
        }
        else
        {
            CollisionPrimitiveGeometrySplitter splitter(m_tolerance, d - a);
            c.AcceptVisitor(splitter);
            std::unique_ptr<qnCollPrimitiveGeo> lower = splitter.TakeLower();
            const std::unique_ptr<qnCollPrimitiveGeo> upper = splitter.TakeUpper();
            m_primitives[p] = std::make_unique<CollisionHollowGeometry>(*upper, std::move(I));
            // The solid remainder goes in below its hollow part, which moves up to p + 1. h is
            // negative by now, so the loop ends.
            m_primitives.insert(m_primitives.begin() + static_cast<std::ptrdiff_t>(p), std::move(lower));
        }
    }
}

qnCollPrimitiveGeo* qnCollPrimitiveList::GetHighest() const
{
    // Stays null for an empty list. Among equal heights the first wins, and the list keeps
    // ownership.
    qnCollPrimitiveGeo* best = nullptr;
    double height = -1e12;
    for (const auto& p : m_primitives)
        if (p->GetHeight() > height)
        {
            height = p->GetHeight();
            best = p.get();
        }
    return best;
}
} // namespace cc
