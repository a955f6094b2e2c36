/*
 * Builds the triangle mesh of a chain saw blade and joins it with the holder's mesh. The
 * constructor sends the tool back through Visit, so blade mesh and section values exist before
 * CreateMesh can run. Visit first reduces the blade to a section symmetric about x = 0, stored in
 * m_section, and then lets BladeFaces turn bands of that section into side and rim triangles. A
 * positive offset shrinks the blade on its outline and on both side faces. CreateMesh makes the
 * holder anew on each call and merges the parts the element flags ask for.
 */
#include "toolapprox/qnSawingToolMeshCreator.h"

#include "toolapprox/qnToolPartMeshCreator.h"

#include <mesh/qnTriangleCollector.h>
#include <tools/qnChainSawTool.h>
#include <tools/qnHomogeneousMatrix.h>
#include <tools/qnSawingTool.h>
#include <tools/qnToolMeshHelpers.h>

#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cadcam
{
namespace
{
using Point2 = qnTPoint2d<double>;
using Point3 = qnTPoint3d<double>;

// Serves as the smallest accepted tolerance, as the height below which a band of the section is
// skipped, and as the collector's precision.
constexpr double kEpsilon = 1e-12;

[[noreturn]] void ThrowBladeError(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// Faces of the blade: section points (x, z) become (x, y, z), side faces lie
// at y = -t and y = +t, rim faces span y between them. Each triangle takes
// the corner order whose right-hand normal points outward.
class BladeFaces
{
public:
    explicit BladeFaces(double halfThickness) : m_t(halfThickness), m_collector(kEpsilon) {}

    // The triangle on both side faces, and its mirror image in x when asked.
    void Side(const Point2& a, const Point2& b, const Point2& c, bool mirrored = false)
    {
        // The sign of y doubles as the outward direction, so one triangle yields two faces with
        // opposite windings.
        for (const double y : {-m_t, m_t})
        {
            Add(At(a, y), At(b, y), At(c, y), Point3(0.0, y, 0.0));
            if (mirrored)
                Add(At(Mirror(a), y), At(Mirror(b), y), At(Mirror(c), y), Point3(0.0, y, 0.0));
        }
    }

    // The rim between two outline points; `outward` points away from the blade in the section.
    void Rim(const Point2& a, const Point2& b, const Point2& outward)
    {
        const Point3 hint(outward.x, 0.0, outward.y);
        Add(At(a, -m_t), At(b, -m_t), At(b, m_t), hint);
        Add(At(a, -m_t), At(b, m_t), At(a, m_t), hint);
    }

    // The rim of a segment on the right side and of its mirror image.
    void MirroredRims(const Point2& a, const Point2& b)
    {
        // Segments on the right run upward with the blade to their left.
        const Point2 d = b - a;
        // Turning the direction clockwise by a quarter gives the outward side: an upward segment
        // (0, 1) yields (1, 0), to the right. Passing the points in downward order would turn the
        // rim normals inward.
        const Point2 outward(d.y, -d.x);
        Rim(a, b, outward);
        Rim(Mirror(a), Mirror(b), Point2(-outward.x, outward.y));
    }

    const qnTriangleCollector<double>& GetCollector() const { return m_collector; }

    static Point2 Mirror(const Point2& p) { return Point2(-p.x, p.y); }

private:
    static Point3 At(const Point2& p, double y) { return Point3(p.x, y, p.y); }

    // Callers may pass corners in either order, which is what lets mirrored points be used without
    // reversing them. The hint needs only a positive component along the true normal, not unit
    // length.
    void Add(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& outward)
    {
        if ((p1 - p0).Cross(p2 - p0).Dot(outward) < 0.0)
            m_collector.AddTriangle(p0, p2, p1);
        else
            m_collector.AddTriangle(p0, p1, p2);
    }

    double m_t;
    qnTriangleCollector<double> m_collector;
};

// Number of chords for an arc so that no chord strays from it by more than the tolerance. A chord
// spanning angle s lies radius * (1 - cos(s / 2)) inside the arc; solving for s gives the step.
// Radius 5 and tolerance 0.01 give a step of about 0.1265, so a quarter circle needs 13 chords.
int CornerSegments(double sweep, double radius, double tolerance)
{
    // A tolerance above twice the radius would push the quotient below -1, outside the domain of
    // acos.
    const double cosine = std::max(-1.0, std::min(1.0, (radius - tolerance) / radius));
    const double step = 2.0 * std::acos(cosine);
    // At least one chord per corner keeps the blade closed.
    return std::max(1, static_cast<int>(std::ceil(sweep / step)));
}
} // namespace

qnSawingToolMeshCreator<double>::qnSawingToolMeshCreator(const qnSawingTool& tool, double tolerance,
                                                         double offset, int elementMask, double extension,
                                                         const qnToolMeshAuxiliaryPointer& auxiliary)
    : m_offset(offset), m_tolerance(tolerance), m_tool(tool), m_elementMask(elementMask),
      m_flags(ElementFlagsFromMask(elementMask)), m_units(tool.GetUnits()), m_auxiliary(auxiliary),
      m_extension(extension)
{
    // Must come after the members are set, because Visit reads offset, tolerance, extension and
    // units.
    tool.AcceptVisitor(*this);
}

qnSawingToolMeshCreator<double>::~qnSawingToolMeshCreator() = default;

void qnSawingToolMeshCreator<double>::Default(const qnTool&)
{
    throw misc::qnException(0, misc::qnstring(L"qnSawingToolMeshCreator: Not implemented!"));
}

void qnSawingToolMeshCreator<double>::Visit(const qnChainSawTool& tool)
{
    const double o = m_offset;
    const double tau = m_tolerance;
    const double e = m_extension;
    if (tau <= kEpsilon)
        ThrowBladeError(L" Profile Tolerance must be greater than zero. ");
    m_bladeMesh = MeshPointer(new qnTMesh<double>(m_units));

    const double r = tool.GetCornerRadius();
    const double width = tool.GetBladeWidth();
    const double length = tool.GetBladeLength();
    const double straight = tool.GetStraightBladeLength();
    // With tip mode 1 the half width equals the corner radius, so xB becomes 0 and the two corner
    // arcs meet in the middle without a flat bottom.
    const double h = tool.GetBladeTipMode() == 1 ? r : width * 0.5;
    double g = tool.GetBladeUpperWidth() * 0.5;
    bool taper = tool.GetBladeLengthMode() == 0;
    // A taper of no length leaves a straight side up to the top.
    const bool noTaperLength = taper && r < length && length - straight <= kEpsilon;

    double alpha = 0.0;
    if (r < length && !noTaperLength)
    {
        // Lean of the tapered part from the vertical, positive when the blade narrows upward: h =
        // 5, g = 3 over a height of 20 give atan(0.1), about 5.7 degrees.
        if (taper)
            alpha = std::atan((h - g) / (length - straight));
        else
        {
            // Here the side is the tangent from the upper corner (g, length) to the corner circle
            // about (h - r, r). m and length - r are the legs between these points and n is their
            // distance. If r exceeds n, the upper corner lies inside the circle and no tangent
            // exists. For g = h both angles cancel and the side is vertical.
            const double m = g - h + r;
            const double n = std::sqrt((length - r) * (length - r) + m * m);
            if (std::fabs(r / n) > 1.0)
                ThrowBladeError(
                    L" Tool can not be constructed. The upper tool width is to small for the choosen "
                    L"tool height. ");
            alpha = std::atan2(h - r - g, length - r) + std::asin(r / n);
        }
    }

    qnSawBladeSection& s = m_section;
    s.t = tool.GetBladeThickness() * 0.5 - o;
    if (s.t < 0.0)
        ThrowBladeError(L" Blade thickness is not big enough for the coll det tolernace.");
    const double radius = r - o;
    if (radius <= 0.0)
        ThrowBladeError(L" Corner radius is not big enough for the coll det tolernace.");

    s.r = r;
    s.z0 = o;
    // The arc centre stays put under the offset; only the radius shrinks, which keeps the reduced
    // arc concentric with the nominal one.
    s.xB = h - r;
    double arcAngle = taper ? 0.0 : alpha;
    if (r < length)
    {
        // The upper corner moves to where the inset side meets the inset top. For a vertical side
        // the tangent is 1, so the top drops by exactly the offset.
        s.zU = s.zE = length - std::tan((misc::kHalfPi - alpha) * 0.5) * o;
        s.xU = g - o;
        s.xL = h - o;
        if (taper)
        {
            s.zA = r;
            s.zS = straight - std::tan(alpha) * o;
            s.xA = h - o;
        }
        else
        {
            // The arc runs on past the horizontal by alpha and ends at the tangent point, so the
            // sloping side continues it without a kink and no straight band remains (zS = zA).
            s.zA = r + std::sin(alpha) * radius;
            s.zS = s.zA;
            s.xA = h - r + std::cos(alpha) * radius;
        }
        if (noTaperLength)
        {
            s.zS = s.zU = s.zE = length - o;
            s.xU = s.xA;
        }
    }
    else
    {
        s.zA = s.zS = s.zU = length - o;
        s.zE = length - o + e;
        // The top cuts the arc before it reaches the vertical, and w is half the chord at that
        // height. With r = 10, length = 4 and no offset, w is sqrt(100 - 36) = 8 and the sweep is
        // about 53.1 degrees. The square turns negative once the length falls below twice the
        // offset.
        const double w2 = radius * radius - (r - (length - o)) * (r - (length - o));
        if (w2 < 0.0)
            ThrowBladeError(L" Lower/ upper blade width is not big enough for the coll det tolernace.");
        const double w = std::sqrt(w2);
        s.xU = s.xA = s.xL = w + h - r;
        // The arc ends where it meets the top in either side mode.
        arcAngle = -std::acos(w / radius);
    }

    if (e > 0.0 && r < length)
    {
        const double v = e + length - o;
        // A blade that widens upward keeps its shape and gets a block of its upper width on top.
        // Otherwise the sides run straight at the lower width up to the extended top, so the arc
        // must end at the horizontal again.
        if (h < g)
        {
            s.zU = length;
            s.zE = v;
        }
        else
        {
            s.zA = r;
            s.zS = s.zU = s.zE = v;
            s.xU = s.xA = h - o;
            taper = true;
            arcAngle = 0.0;
        }
    }
    if (s.xU < 0.0 || s.xA < 0.0 || s.xB < 0.0 || s.xL < 0.0)
        ThrowBladeError(L" Lower/ upper blade width is not big enough for the coll det tolernace.");

    BladeFaces faces(s.t);
    const Point2 leftSide(-s.xA, s.zA);
    const Point2 rightSide(s.xA, s.zA);
    const Point2 leftBottom(-s.xB, s.z0);
    const Point2 rightBottom(s.xB, s.z0);

    // Lower body.
    faces.Side(leftSide, leftBottom, rightSide);
    // Without a flat bottom both bottom points coincide, and the first triangle already fills the
    // lower body.
    if (s.xB > kEpsilon)
    {
        faces.Side(leftBottom, rightBottom, rightSide);
        faces.Rim(leftBottom, rightBottom, Point2(0.0, -1.0));
    }

    // Corner arcs about (xB, r) and its mirror image.
    const double sweep = misc::kHalfPi + arcAngle;
    const int k = CornerSegments(sweep, radius, tau);
    std::vector<Point2> arc;
    arc.reserve(static_cast<std::size_t>(k) + 1);
    for (int i = 0; i < k; ++i)
    {
        const double phi = sweep * i / k;
        arc.push_back(Point2(s.xB + std::sin(phi) * radius, r - std::cos(phi) * radius));
    }
    // The end point is copied instead of computed, so that arc and side share exactly the same
    // vertex.
    arc.push_back(rightSide);
    // A fan from the arc's first point fills the area between the arc and its chord, which the
    // lower body leaves open. A single chord needs no fan, only its rim.
    for (std::size_t i = 1; i + 1 < arc.size(); ++i)
        faces.Side(arc[0], arc[i], arc[i + 1], true);
    for (std::size_t i = 0; i + 1 < arc.size(); ++i)
        faces.MirroredRims(arc[i], arc[i + 1]);

    // Bands without height are left out, since they would add only degenerate triangles.
    const bool hasStraight = std::fabs(s.zS - s.zA) > kEpsilon;
    const bool hasTaper = std::fabs(s.zU - s.zS) > kEpsilon;
    const Point2 straightTop(s.xA, s.zS);
    const Point2 taperTop(s.xU, s.zU);
    if (hasStraight)
    {
        faces.Side(leftSide, rightSide, straightTop);
        faces.Side(leftSide, straightTop, BladeFaces::Mirror(straightTop));
    }
    if (hasTaper)
    {
        faces.Side(BladeFaces::Mirror(straightTop), straightTop, taperTop);
        faces.Side(BladeFaces::Mirror(straightTop), taperTop, BladeFaces::Mirror(taperTop));
    }

    // Top.
    const Point2 topRight(s.xU, s.zE);
    faces.Rim(BladeFaces::Mirror(topRight), topRight, Point2(0.0, 1.0));

    if (hasStraight)
        faces.MirroredRims(rightSide, straightTop);
    if (hasTaper)
        faces.MirroredRims(straightTop, taperTop);

    // Extension block.
    if (std::fabs(s.zE - s.zU) > kEpsilon)
    {
        faces.Side(BladeFaces::Mirror(taperTop), taperTop, topRight);
        faces.Side(BladeFaces::Mirror(taperTop), topRight, BladeFaces::Mirror(topRight));
        faces.MirroredRims(taperTop, topRight);
    }

    qnTMesh<double> blade(m_units);
    blade.SetFromCollector(faces.GetCollector());
    m_bladeMesh->Merge(blade);
}

qnSawingToolMeshCreator<double>::MeshPointer qnSawingToolMeshCreator<double>::CreateMesh(bool)
{
    bool offsetApplied = false;
    // The holder is built even when its flag is off; the flag decides only about merging.
    m_holderMesh = MeshToolPartSolid(m_tool.GetHolder().GetSolidDefinition(), m_offset, m_tolerance,
                                     m_auxiliary, offsetApplied);
    MeshPointer result(new qnTMesh<double>(m_units));
    if (m_holderMesh->GetNumberOfTriangles() > 0 && m_flags.holder)
    {
        const qn3dBoundingBox<double>& box = m_bladeMesh->GetBoundingBox();
        const double extent = box.GetMax().z - box.GetMin().z;
        // The shift acts on the mesh just created, so repeated calls do not add up. It equals the
        // height of the blade's bounding box.
        TransformMesh(*m_holderMesh, TranslationMatrix(Point3(0.0, 0.0, extent)));
        result->Merge(*m_holderMesh);
        SetOffsetApplied(offsetApplied);
    }
    if (m_flags.flute)
        result->Merge(*m_bladeMesh);
    return result;
}
} // namespace cadcam
