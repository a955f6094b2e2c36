/*
 * Builds the mesh of a diamond tool with a rounded nose and adds its holder and arbor. For the
 * diamond, ten face planes are cut three at a time into 14 corners, lines along the nose are cut
 * with the rake and back planes, and triangles are laid over these points by index. Holder and
 * arbor are meshed separately and shifted into place by one common matrix. The tolerance and the
 * offset reach only these two parts; the diamond is built without them.
 */
#include "toolapprox/qnOpticDiamondToolMeshCreator.h"

#include "toolapprox/qnOpticTipGeometry.h"
#include "toolapprox/qnPlaneIntersector.h"
#include "toolapprox/qnSolidDefMeshVisitorGetter.h"
#include "toolapprox/qnToolPartMeshCreator.h"

#include <tools/qnHomogeneousMatrix.h>
#include <tools/qnToolMeshHelpers.h>

#include <misc/qnConstants.h>

#include <array>
#include <cmath>

namespace cadcam
{
namespace
{
using Point3 = qnTPoint3d<double>;
using Triangle = qnTMesh<double>::triangle_type;
using Intersector = intersect::qnPlaneIntersector<double>;

// The nose is divided into steps of at most this many degrees.
constexpr double kNoseStepDegrees = 3.0;

// Positions in the array that ComputeOpticFacePlanes fills, so the order of the names has to match
// the order it writes.
enum Plane
{
    Rake,
    Front,
    Back,
    SideMinus,
    SidePlus,
    Top,
    TipHeight,
    FlankMinus,
    Chord,
    FlankPlus
};

// Keeps a reference to the points, so the vector must outlive the list and hold a point before a
// triangle names its index.
class TriangleList
{
public:
    explicit TriangleList(const std::vector<Point3>& points) : m_points(points) {}

    // The unit right-hand normal of the corner order; qncadcamException 2189 for a null cross product.
    void Add(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        Point3 normal = (m_points[b] - m_points[a]).Cross(m_points[c] - m_points[a]);
        normal.Normalize();
        m_triangles.emplace_back(a, b, c, normal);
    }

    // Triangles from the centre to consecutive boundary points, the boundary
    // closed; those that would use the centre twice are left out.
    void Fan(std::uint32_t centre, const std::vector<std::uint32_t>& boundary)
    {
        // A centre that lies on the boundary takes part in two of the pairs, so k boundary points
        // give k - 2 triangles: centre 7 in {7, 11, 12, 13, 9, 8} gives four.
        for (std::size_t i = 0; i < boundary.size(); ++i)
        {
            const std::uint32_t a = boundary[i];
            const std::uint32_t b = boundary[(i + 1) % boundary.size()];
            if (a != centre && b != centre)
                Add(centre, a, b);
        }
    }

    const qnTMesh<double>::TriangleVector& Get() const { return m_triangles; }

private:
    const std::vector<Point3>& m_points;
    qnTMesh<double>::TriangleVector m_triangles;
};
} // namespace

qnOpticDiamondToolMeshCreator<double>::qnOpticDiamondToolMeshCreator(const qnOpticDiamondTool& tool,
                                                                     double tolerance, double offset,
                                                                     int elementMask)
    : m_tool(tool), m_tolerance(tolerance), m_offset(offset), m_elementMask(elementMask)
{
}

qnOpticDiamondToolMeshCreator<double>::~qnOpticDiamondToolMeshCreator() = default;

std::vector<double> qnOpticDiamondToolMeshCreator<double>::GetNoseAngles(double noseHalfAngleDegrees)
{
    int n = static_cast<int>(std::ceil(2.0 * noseHalfAngleDegrees / kNoseStepDegrees));
    // A half angle of 30 degrees gives 60 / 3 = 20, raised to 21 angles from -30 to 30 in steps of
    // 3. The odd count puts one angle in the middle, at 0, where the fans of the rake and back
    // faces have their centre.
    if (n % 2 == 0)
        ++n;
    // Three angles leave one inner nose line, which the middle index in CreateDiamondMesh needs;
    // it also keeps n - 1 from being zero below.
    n = std::max(n, 3);
    const double a = noseHalfAngleDegrees * misc::kDegToRad;
    std::vector<double> angles;
    angles.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        angles.push_back(i * 2.0 * a / (n - 1) - a);
    return angles;
}

// Computes the points whatever the element mask says, so the indices stay the same; the mask only
// decides which triangles are added.
qnOpticDiamondToolMeshCreator<double>::MeshPointer
qnOpticDiamondToolMeshCreator<double>::CreateDiamondMesh() const
{
    const double a = m_tool.GetNoseHalfAngle() * misc::kDegToRad;
    qnOpticTipFrame frame;
    Point3 tip;
    ComputeOpticTipFrame(m_tool.GetNoseRadius(), m_tool.GetFrameMode() == 0,
                         m_tool.GetClearanceAngle() * misc::kDegToRad,
                         m_tool.GetRakeAngle() * misc::kDegToRad, frame, tip);
    std::array<qnPlane, 10> planes;
    ComputeOpticFacePlanes(a, m_tool.GetHeight(), m_tool.GetWidth(), m_tool.GetDepth(),
                           m_tool.GetRakeAngle() * misc::kDegToRad, frame, tip, planes);

    std::vector<Point3> points;
    // Each call's place in the list is the index used by the literal numbers below, so moving or
    // inserting one would shift those after it. IntersectThreePlanes throws when the planes don't
    // meet in a single point.
    const auto corner = [&points, &planes](Plane p, Plane q, Plane r)
    { points.push_back(Intersector::IntersectThreePlanes(planes[p], planes[q], planes[r])); };
    corner(Back, Chord, FlankMinus);      // V0
    corner(Back, SideMinus, FlankMinus);  // V1
    corner(Back, SideMinus, Top);         // V2
    corner(Back, Chord, FlankPlus);       // V3
    corner(Back, SidePlus, FlankPlus);    // V4
    corner(Back, SidePlus, Top);          // V5
    corner(Rake, FlankMinus, Chord);      // V6
    corner(Rake, FlankMinus, TipHeight);  // V7
    corner(Front, SideMinus, FlankMinus); // V8
    corner(Front, SideMinus, Top);        // V9
    corner(Rake, FlankPlus, Chord);       // V10
    corner(Rake, FlankPlus, TipHeight);   // V11
    corner(Front, SidePlus, FlankPlus);   // V12
    corner(Front, SidePlus, Top);         // V13

    // Each inner nose generator cut with the rake plane (A_i) and the back plane (B_i).
    const std::vector<double> angles = GetNoseAngles(m_tool.GetNoseHalfAngle());
    const std::size_t n = angles.size();
    const Point3 normalAxis = frame.u.Cross(frame.v);
    // The first and last angles are left out because their edges already exist as corners: V6 and
    // V0 at -a, V10 and V3 at +a.
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        const Point3 w = frame.v * std::cos(angles[i]) + normalAxis * std::sin(angles[i]);
        const Point3 nose = frame.p + w * frame.s;
        const Point3 generator = frame.u + w * frame.k;
        points.push_back(Intersector::IntersectLineWithPlane(nose, generator, planes[Rake]));
        points.push_back(Intersector::IntersectLineWithPlane(nose, generator, planes[Back]));
    }
    // The inner points follow the 14 corners in pairs, rake before back: i = 1 gives 14 and 15, i
    // = 2 gives 16 and 17.
    const auto rakePoint = [](std::size_t i) { return static_cast<std::uint32_t>(14 + 2 * (i - 1)); };
    const auto backPoint = [](std::size_t i) { return static_cast<std::uint32_t>(15 + 2 * (i - 1)); };
    const std::size_t middle = (n - 1) / 2;

    TriangleList triangles(points);
    if ((m_elementMask & qnMeshCuttingPart) != 0)
    {
        // Runs from the +a end of the nose round the straight edges to the -a end, then along the
        // nose towards +a again; Fan closes the loop.
        std::vector<std::uint32_t> boundary{10, 11, 7, 6};
        for (std::size_t i = 1; i + 1 < n; ++i)
            boundary.push_back(rakePoint(i));
        triangles.Fan(rakePoint(middle), boundary);
    }
    if ((m_elementMask & qnMeshShaft) != 0)
    {
        triangles.Add(7, 8, 1);
        triangles.Add(7, 1, 0);
        triangles.Add(7, 0, 6);
        triangles.Add(3, 4, 12);
        triangles.Add(3, 12, 11);
        triangles.Add(3, 11, 10);
        triangles.Add(8, 9, 2);
        triangles.Add(8, 2, 1);
        triangles.Add(12, 4, 5);
        triangles.Add(12, 5, 13);
        triangles.Add(9, 13, 5);
        triangles.Add(9, 5, 2);
        triangles.Fan(7, {7, 11, 12, 13, 9, 8});
        // Walked in the opposite sense to the rake face: the corners end at V3 on the +a side, so
        // the nose points have to follow in falling order.
        std::vector<std::uint32_t> back{0, 1, 2, 5, 4, 3};
        for (std::size_t i = n - 2; i >= 1; --i)
            back.push_back(backPoint(i));
        triangles.Fan(backPoint(middle), back);

        // Generator pairs from -a to +a; each quadrilateral of neighbours in two triangles.
        std::vector<std::array<std::uint32_t, 2>> generators{{6, 0}};
        for (std::size_t i = 1; i + 1 < n; ++i)
            generators.push_back({rakePoint(i), backPoint(i)});
        generators.push_back({10, 3});
        const auto quad = [&triangles, &generators](std::size_t i)
        {
            const std::array<std::uint32_t, 2>& g0 = generators[i];
            const std::array<std::uint32_t, 2>& g1 = generators[i + 1];
            triangles.Add(g0[0], g0[1], g1[1]);
            triangles.Add(g0[0], g1[1], g1[0]);
        };
        // Works from both ends of the nose towards the middle: for n = 5 the quadrilaterals come
        // in the order 0, 3, 1, 2.
        for (std::size_t low = 0, high = n - 2; low <= high; ++low, --high)
        {
            quad(low);
            if (high != low)
                quad(high);
            if (high == 0)
                break;
        }
    }
    return MeshPointer(new qnTMesh<double>(points, triangles.Get(), measures::qnUnitsFactory::Millimeters));
}

qnOpticDiamondToolMeshCreator<double>::MeshPointer qnOpticDiamondToolMeshCreator<double>::CreateMesh(bool)
{
    const bool diamond = (m_elementMask & (qnMeshCuttingPart | qnMeshShaft)) != 0;
    MeshPointer result = diamond ? CreateDiamondMesh() : MeshPointer(new qnTMesh<double>(m_tool.GetUnits()));

    // The tip is needed again for the placement, and CreateDiamondMesh returns only the mesh.
    qnOpticTipFrame frame;
    Point3 tip;
    ComputeOpticTipFrame(m_tool.GetNoseRadius(), m_tool.GetFrameMode() == 0,
                         m_tool.GetClearanceAngle() * misc::kDegToRad,
                         m_tool.GetRakeAngle() * misc::kDegToRad, frame, tip);
    // The rotation angle is 0, so the placement is a pure shift: the tip's x less the depth along
    // x, and the height along z.
    qnHomogeneousMatrix<double> placement = qnHomogeneousMatrix<double>::Identity();
    MultiplyMatrices(TranslationMatrix(Point3(tip.x - m_tool.GetDepth(), 0.0, m_tool.GetHeight())),
                     AxisAngleRotation(Point3(1.0, 0.0, 0.0), 0.0), placement);

    if ((m_elementMask & qnMeshHolder) != 0)
        PlacePart(m_tool.GetHolder(), placement, *result);
    if ((m_elementMask & qnMeshArbor) != 0)
        PlacePart(m_tool.GetArbor(), placement, *result);
    return result;
}

void qnOpticDiamondToolMeshCreator<double>::PlacePart(const qnToolPartDefinition<double>& part,
                                                      const qnHomogeneousMatrix<double>& placement,
                                                      qnTMesh<double>& result) const
{
    const qnSolidDefinition<double>& solid = part.GetSolidDefinition();
    qnSolidDefMeshVisitorGetter<double> meshGetter;
    solid.AcceptVisitor(meshGetter);
    // A part whose solid isn't a mesh is passed over and leaves the result as it was.
    if (!meshGetter.IsMesh())
        return;
    bool offsetApplied = false;
    const MeshPointer mesh =
        MeshToolPartSolid(solid, m_offset, m_tolerance, qnToolMeshAuxiliaryPointer(), offsetApplied);
    TransformMesh(*mesh, placement);
    result.Merge(*mesh);
}
} // namespace cadcam
