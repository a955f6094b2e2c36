// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: g++ reports it once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ClosedToolMeshes.h"
#include "Oracles/MeshRayOracle.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnvMeshVolumeSubtractor.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mesh_volume_subtraction_test
{
using namespace Ardeval;
using namespace Ardeval::MeshVolumeSubtraction;
using ArdevalUtil::qnFieldCoordinateScaling;
using P = cadcam::qnTPoint3d<float>;
using Box = cadcam::qn3dBoundingBox<float>;

namespace
{
// 10 x 10 x 10 at 0.25 from the origin.
const qnFieldCoordinateScaling kAxis(41, 0.25f, 10.0f, 0.0f);

// Builds a raw nail element whose normal lies along the nail. In the interval tests a negative nz
// marks an entry into the solid, and zero or positive an exit, so the sign alone decides how the
// element is paired.
qnvSurfaceElement Element(float height, float nz)
{
    qnvVertexData data;
    data.normal[0] = 0.0f;
    data.normal[1] = 0.0f;
    data.normal[2] = nz;
    return qnvSurfaceElement(height, data);
}

// Reduces a nail to (height, nail component) pairs, which lets a whole nail be compared with a
// table row by one vector comparison.
std::vector<std::pair<float, float>> Heights(const qnvSurfaceElementList& nail)
{
    std::vector<std::pair<float, float>> out;
    for (const qnvSurfaceElement& e : nail)
        out.emplace_back(e.height, e.vertexData.normal[2]);
    return out;
}

// Sets two switches of the global debug singleton for one scope and restores them in the
// destructor. An ASSERT that leaves the test early therefore doesn't leak the settings into the
// tests that run after it.
class ShowMessages
{
public:
    ShowMessages(bool show, int meshTools)
        : m_show(qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value),
          m_tools(qnvEngineDebug::GetInstance()->m_DebugMeshTools.value)
    {
        // The old values are already saved by the initialiser list at this point, so the order of
        // reading and then overwriting must stay.
        qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = show;
        qnvEngineDebug::GetInstance()->m_DebugMeshTools.value = meshTools;
    }
    ~ShowMessages()
    {
        qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value = m_show;
        qnvEngineDebug::GetInstance()->m_DebugMeshTools.value = m_tools;
    }

private:
    bool m_show;
    int m_tools;
};

// Turns the mesh into world triangles for the ray cast: each corner is rotated about the mesh
// origin first and then shifted. The rasteriser gets the untouched mesh plus the same frame, so
// both sides must apply the frame in this order.
std::vector<oracle::Triangle3> Placed(const qnvOpenMesh& mesh, const MATH::Frame<float>& frame)
{
    std::vector<oracle::Triangle3> out;
    for (const auto face : mesh.faces())
    {
        oracle::Triangle3 t;
        // Counts the corners of the face; a triangle takes exactly three, so the faces must be
        // triangles.
        int k = 0;
        for (auto h = mesh.cfh_iter(face); h.is_valid(); ++h, ++k)
        {
            const auto& p = mesh.point(mesh.to_vertex_handle(*h));
            const P w = MATH::Quaternion<float>::Rotate(frame.orientation, P(p[0], p[1], p[2])) + frame.position;
            t[k] = {w.x, w.y, w.z};
        }
        out.push_back(t);
    }
    return out;
}

Box WorldBox(const std::vector<oracle::Triangle3>& triangles)
{
    Box box;
    // Starts inverted, with min above max, so the first point replaces both ends. An empty
    // triangle list returns this inverted box.
    box.min = P(1e30f, 1e30f, 1e30f);
    box.max = P(-1e30f, -1e30f, -1e30f);
    for (const auto& t : triangles)
        for (const auto& p : t)
        {
            box.min = P(std::min(box.min.x, float(p[0])), std::min(box.min.y, float(p[1])), std::min(box.min.z, float(p[2])));
            box.max = P(std::max(box.max.x, float(p[0])), std::max(box.max.y, float(p[1])), std::max(box.max.z, float(p[2])));
        }
    return box;
}

// Every nail of the three segments against the ray cast; the number of crossed nails.
int CompareWithRayCast(const qnvExtFieldSegment& segment, const std::vector<oracle::Triangle3>& triangles)
{
    // Counts nails that the oracle expects to be filled, not nails that merely agree on being
    // empty. Callers check it against a minimum, which keeps a comparison of nothing from passing.
    int crossed = 0;
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE("direction " + std::to_string(d));
        const qnvListSurfaceSegment& s = segment.GetSegment(d);
        // Nail heights are measured from this offset, while the ray cast gives world coordinates,
        // so it is subtracted from the expected intervals below.
        const float base = s.GetBaseOffset();
        // A segment's index range may reach past the field, so both loops are clipped to
        // 0..count-1, here 0..40. Cells outside the field are not compared.
        for (std::int32_t j = std::max(0, s.GetJOffset()); j < std::min(kAxis.count, s.GetJOffset() + s.GetCountV()); ++j)
            for (std::int32_t i = std::max(0, s.GetIOffset()); i < std::min(kAxis.count, s.GetIOffset() + s.GetCountU());
                 ++i)
            {
                const oracle::Intervals expected = oracle::RayIntervals(
                    triangles, d, s.GetFieldScalingU().GetCoordinate(i), s.GetFieldScalingV().GetCoordinate(j), 1e-5);
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                // Intervals shorter than the tolerance (grazing nails) count as none on both sides.
                // Touching shells meet at heights that two triangles give within rounding.
                std::vector<std::pair<double, double>> got, want;
                // Elements are read as (entry, exit) pairs. The bound k + 1 keeps an unpaired last
                // element from being read past the end; the parity check further down reports it.
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                {
                    // Joins an interval to the one before when the gap is at most 1e-5. For
                    // example (1, 2) and (2.000001, 3) become (1, 3), which is how two shells
                    // sharing a face should look.
                    if (!got.empty() && nail[k].height - got.back().second <= 1e-5)
                        got.back().second = nail[k + 1].height;
                    else
                        got.emplace_back(nail[k].height, nail[k + 1].height);
                }
                // Runs after the joining, so a thin sliver next to a neighbour is absorbed by it
                // and only slivers that stand alone are dropped.
                got.erase(std::remove_if(got.begin(), got.end(),
                                         [](const std::pair<double, double>& g) { return g.second - g.first <= 1e-5; }),
                          got.end());
                for (const auto& e : expected)
                {
                    // Moves the expected interval to nail heights and clips it to what the segment
                    // can hold. With a base of 2 and a range of 4, the world interval (1.5, 5)
                    // becomes (0, 3). Intervals wholly outside end with hi below lo and fall to
                    // the next test.
                    const double lo = std::max(0.0, e.first - base), hi = std::min<double>(s.GetRange(), e.second - base);
                    if (hi - lo > 1e-5)
                        want.emplace_back(lo, hi);
                }
                EXPECT_EQ(nail.size() % 2, 0u) << i << "," << j;
                if (want.size() != got.size())
                {
                    // Stops at the first nail with a wrong interval count: pairing the two lists
                    // by index would run past the shorter one, and one wrong mesh would flood the
                    // log with failures.
                    ADD_FAILURE() << "nail " << i << "," << j << ": " << want.size() << " intervals expected, "
                                  << got.size() << " found";
                    return crossed;
                }
                for (std::size_t k = 0; k < want.size(); ++k)
                {
                    EXPECT_NEAR(want[k].first, got[k].first, 1e-5) << "nail " << i << "," << j;
                    EXPECT_NEAR(want[k].second, got[k].second, 1e-5) << "nail " << i << "," << j;
                }
                // Uses the expected list, so the count doesn't depend on the code under test.
                crossed += want.empty() ? 0 : 1;
            }
    }
    return crossed;
}

// Gives a random pose near the middle of the field. The centre range 4.6..5.4 leaves room for
// turning: the corner (2, 2, 2) of the cube with a cavity is 3.46 from its origin, so it stays
// between about 1.1 and 8.9 on an axis of 0..10.
MATH::Frame<float> RandomFrame(std::mt19937& random)
{
    std::normal_distribution<float> g(0.0f, 1.0f);
    std::uniform_real_distribution<float> c(4.6f, 5.4f);
    float q[4] = {g(random), g(random), g(random), g(random)};
    // Four normally distributed values scaled to length 1 form a unit quaternion whose rotations
    // are spread evenly, with no preferred axis.
    const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return MATH::Frame<float>(P(c(random), c(random), c(random)),
                              MATH::Quaternion<float>(q[0] / l, q[1] / l, q[2] / l, q[3] / l));
}
} // namespace

// Runs six shapes with 1 and 8 divisions and two placements, 24 comparisons. Curved, concave,
// hollow and multi-shell bodies are covered, since each leads to another pattern of entries and
// exits on a nail.
TEST(MeshVolumeSubtraction, ClosedMeshesGiveTheIntervalsOfTheRayCast)
{
    struct Case
    {
        const char* name;
        std::function<void(qnvOpenMesh&)> build;
    };
    const Case cases[] = {
        {"torus", [](qnvOpenMesh& m) { closedmeshes::AddTorus(m, 2.5, 1.0, 40, 16); }},
        {"coarse torus", [](qnvOpenMesh& m) { closedmeshes::AddTorus(m, 2.5, 1.2, 12, 6); }},
        {"cube", [](qnvOpenMesh& m) { closedmeshes::AddBox(m, {-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}); }},
        {"sphere-capped cylinder", [](qnvOpenMesh& m) { closedmeshes::AddCapsule(m, 1.0, 3.0, 24, 6, false, {0, 0, -1.5}); }},
        {"cube with a cavity",
         [](qnvOpenMesh& m) {
             // The capsule shell lies inside the box shell. A nail through both crosses four faces
             // and must come out as two intervals, the wall before the cavity and the wall behind
             // it.
             closedmeshes::AddBox(m, {-2, -2, -2}, {2, 2, 2});
             closedmeshes::AddCapsule(m, 0.8, 1.0, 16, 4, true, {0, 0, -0.5});
         }},
        {"two touching shells",
         [](qnvOpenMesh& m) {
             // The boxes meet in the plane x = 0, and the second one is smaller. A nail running
             // through both along that axis has an exit and an entry at nearly the same height,
             // which must not appear as a gap.
             closedmeshes::AddBox(m, {-2, -1.5, -1.5}, {0, 1.5, 1.5});
             closedmeshes::AddBox(m, {0, -1, -1}, {2, 1, 1});
         }},
    };
    // One fixed seed for the whole test makes runs repeatable. The generator is shared by the
    // loops, so each combination gets its own pose, and adding or moving a case changes the poses
    // of the cases after it.
    std::mt19937 random(23);
    for (const Case& c : cases)
    {
        qnvOpenMesh mesh;
        c.build(mesh);
        // Called once the last face has been added or removed, and before the mesh is placed or
        // rasterised; the other mesh tests keep the same order.
        closedmeshes::Finish(mesh);
        for (const int divisions : {1, 8})
            for (int placement = 0; placement < 2; ++placement)
            {
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(divisions) + " divisions, placement " +
                             std::to_string(placement));
                const MATH::Frame<float> frame = RandomFrame(random);
                const auto triangles = Placed(mesh, frame);
                // The box comes from the same placed triangles the oracle uses, so the segment
                // spans the whole turned body.
                qnvExtFieldSegment segment(kAxis, kAxis, kAxis, WorldBox(triangles));
                MoveInfo move;
                move.moveIndex = 7;
                RasterizeMeshToExtFieldSegmentInParallel(mesh, frame, segment, divisions, move);
                // The minimum of 300 crossed nails over the three directions shows that the body
                // really lay on the grid.
                EXPECT_GT(CompareWithRayCast(segment, triangles), 300);
            }
    }
}

// Demands bit-equal results from 8 parallel divisions and one serial fill. Heights and normals are
// compared with EXPECT_EQ, not with a tolerance, so neither the split into divisions nor the
// thread order may influence the arithmetic.
TEST(MeshVolumeSubtraction, DivisionsFilledInParallelEqualOneSerialFill)
{
    qnvOpenMesh mesh;
    closedmeshes::AddTorus(mesh, 2.5, 1.0, 40, 16);
    closedmeshes::Finish(mesh);
    std::mt19937 random(5);
    const MATH::Frame<float> frame = RandomFrame(random);
    const Box box = WorldBox(Placed(mesh, frame));
    qnvExtFieldSegment serial(kAxis, kAxis, kAxis, box), parallel(kAxis, kAxis, kAxis, box);
    // A default FieldInterleaving covers every row, so this single call fills the complete
    // segment.
    RasterizeMeshToExtFieldSegment(mesh, frame, serial, FieldInterleaving(), MoveInfo());
    RasterizeMeshToExtFieldSegmentInParallel(mesh, frame, parallel, 8, MoveInfo());
    std::size_t elements = 0;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurfaceSegment& a = serial.GetSegment(d);
        const qnvListSurfaceSegment& b = parallel.GetSegment(d);
        // Visits every cell of the segment, also any outside the field, unlike the ray cast
        // comparison, which clips to the field.
        for (std::int32_t j = a.GetJOffset(); j < a.GetJOffset() + a.GetCountV(); ++j)
            for (std::int32_t i = a.GetIOffset(); i < a.GetIOffset() + a.GetCountU(); ++i)
            {
                const qnvSurfaceElementList& x = *a.GetNail(i, j);
                const qnvSurfaceElementList& y = *b.GetNail(i, j);
                // Must be fatal, because the loop below indexes both nails by the size of the
                // first.
                ASSERT_EQ(x.size(), y.size()) << d << ": " << i << "," << j;
                for (std::size_t k = 0; k < x.size(); ++k)
                {
                    EXPECT_EQ(x[k].height, y[k].height);
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(x[k].vertexData.normal[c], y[k].vertexData.normal[c]);
                }
                elements += x.size();
            }
    }
    // Two empty segments would be equal as well; this rules that out.
    EXPECT_GT(elements, 1000u);
}

TEST(MeshVolumeSubtraction, AConvexMeshGivesOneStampedIntervalPerCrossedNail)
{
    qnvOpenMesh mesh;
    closedmeshes::AddBox(mesh, {3.1, 3.1, 3.1}, {6.9, 6.9, 6.9});
    closedmeshes::Finish(mesh);
    qnvExtFieldSegment segment(kAxis, kAxis, kAxis, Box(P(3.1f, 3.1f, 3.1f), P(6.9f, 6.9f, 6.9f)));
    MoveInfo move;
    move.moveIndex = 41;
    move.stampCode = 2;
    move.flag = 5;
    RasterizeMeshToExtFieldSegment(mesh, MATH::Frame<float>(), segment, FieldInterleaving(), move);
    for (int d = 0; d < 3; ++d)
    {
        // Nail 20 stands at 20 * 0.25 = 5, the middle of the box from 3.1 to 6.9, in both grid
        // axes of each direction.
        const qnvSurfaceElementList& nail = *segment.GetSegment(d).GetNail(20, 20);
        ASSERT_EQ(2u, nail.size()) << d;
        EXPECT_NEAR(3.1f, nail[0].height, 1e-5);
        EXPECT_NEAR(6.9f, nail[1].height, 1e-5);
        // Component 2 of the stored normal is the one along the nail in all three directions, not
        // world z. For the x and y segments the normal is therefore stored in the segment's own
        // axes.
        EXPECT_LT(nail[0].vertexData.normal[2], 0.0f);
        EXPECT_GE(nail[1].vertexData.normal[2], 0.0f);
        for (const qnvSurfaceElement& e : nail)
        {
            // Both ends of the interval carry the stamp of the move: 41, 2 and 5 come from
            // moveIndex, stampCode and flag. The fields that MoveInfo was given no value for here
            // are expected at -1, and the user value at 0.
            EXPECT_EQ(41, e.vertexData.GetMoveIndex());
            EXPECT_EQ(2, e.vertexData.GetToolElementKind());
            EXPECT_EQ(5, e.vertexData.flag0);
            EXPECT_EQ(-1, e.vertexData.deviation);
            EXPECT_EQ(-1, e.vertexData.chunkId);
            EXPECT_EQ(-1, e.vertexData.auxId);
            EXPECT_EQ(0u, e.GetUserValue());
        }
    }
}

// Table test of the function that turns unordered crossings into disjoint (entry, exit) pairs in
// place. Nested entries count as one interval: entries at 1 and 2 with exits at 3 and 4 give (1,
// 4).
TEST(MeshVolumeSubtraction, RebuildingANail)
{
    struct Case
    {
        const char* name;
        // Gaps up to this width are closed. It also decides whether a later thin interval is
        // dropped, while a thin first one stays, as the row with heights 1 and 1.00001 shows.
        float merge;
        std::vector<std::pair<float, float>> in;  // height, nail component
        std::vector<std::pair<float, float>> out;
        // Expected return value: true if the crossings paired up by themselves, false if an entry
        // or exit had no partner and the nail had to be repaired. Dropping or merging thin parts
        // doesn't count as a repair.
        bool whole;
    };
    const Case cases[] = {
        {"unsorted pair", 0.0f, {{5, 1}, {2, -1}}, {{2, -1}, {5, 1}}, true},
        {"nested shells give the outer", 0.0f, {{1, -1}, {2, -1}, {3, 1}, {4, 1}}, {{1, -1}, {4, 1}}, true},
        {"shells touching at one height merge", 0.0f, {{3, 1}, {1, -1}, {3, -1}, {5, 1}}, {{1, -1}, {5, 1}}, true},
        {"a gap of 1e-5 closes", 2e-5f, {{1, -1}, {2, 1}, {2.00001f, -1}, {3, 1}}, {{1, -1}, {3, 1}}, true},
        {"a thin first interval survives, a later one vanishes", 2e-5f,
         {{1, -1}, {1.00001f, 1}, {2, -1}, {3, 1}, {4, -1}, {4.00001f, 1}},
         {{1, -1}, {1.00001f, 1}, {2, -1}, {3, 1}},
         true},
        {"a zero component is an exit", 0.0f, {{1, -1}, {2, 0}}, {{1, -1}, {2, 0}}, true},
        {"a lone exit ends empty", 0.0f, {{2, 1}}, {}, false},
        {"a lone entry is closed at its height", 0.0f, {{2, -1}}, {{2, -1}, {2, 1}}, false},
        {"an open nesting is closed once", 0.0f, {{2, -1}, {3, -1}}, {{2, -1}, {2, 1}}, false},
        {"an exit with nothing open extends the interval before", 0.0f, {{1, -1}, {2, 1}, {3, 1}}, {{1, -1}, {3, 1}},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail;
        for (const auto& e : c.in)
            nail.push_back(Element(e.first, e.second));
        EXPECT_EQ(c.whole, RebuildNailIntervals(nail, c.merge));
        // Compared exactly, so surviving elements must keep their input heights, and an added exit
        // takes the height of the entry it closes, with the opposite sign of the nail component.
        EXPECT_EQ(c.out, Heights(nail));
    }
}

// Smooth vertex normals can point to the other side than the face near a silhouette. Pairing goes
// by the sign of the nail component, so a sample that disagrees with its face would turn an entry
// into an exit; the table fixes what is stored instead.
TEST(MeshVolumeSubtraction, SamplesTurnedAgainstTheirFaceKeepTheFaceOrientation)
{
    struct Case
    {
        const char* name;
        // Nail component of the face normal: negative for an entry face, positive for an exit
        // face.
        float face;
        P vertexNormal;
        float expected;
    };
    // An exit face clamps a contrary sample to 0, which still counts as an exit. An entry face
    // can't use 0 for that reason and stores its own component, -0.5. This also holds for a sample
    // lying flat, whose 0 would read as an exit.
    const Case cases[] = {
        {"exit face, sample against it", 0.5f, P(0.6f, 0.0f, -0.8f), 0.0f},
        {"entry face, sample against it", -0.5f, P(0.6f, 0.0f, 0.8f), -0.5f},
        {"entry face, sample lying flat", -0.5f, P(1.0f, 0.0f, 0.0f), -0.5f},
        {"entry face, sample along it", -0.5f, P(0.6f, 0.0f, -0.8f), -0.8f},
        {"exit face, sample along it", 0.5f, P(0.6f, 0.0f, 0.8f), 0.8f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvExtFieldSegment segment(kAxis, kAxis, kAxis, Box(P(1, 1, 1), P(4, 4, 4)));
        qnvListSurfaceSegment& z = segment.GetSegment(2);
        const FieldInterleaving whole;
        TriangleScanner scanner(z, whole, MakeElementTemplate(MoveInfo()));
        const float face[3] = {0.0f, 0.0f, c.face};
        // The face normal is scanner state and has to be set before the triangle is rasterised.
        scanner.SetFaceNormal(face);
        // The three corners share one normal, so interpolation gives the same normal on every nail
        // and the result doesn't depend on which nail is read.
        scanner.RasterizeTriangle(P(1, 1, 2), P(3, 1, 2), P(1, 3, 2), c.vertexNormal, c.vertexNormal, c.vertexNormal);
        // Nail (5, 5) stands at (1.25, 1.25), inside the triangle. The scanner leaves a single raw
        // crossing here, with no pairing into intervals.
        const qnvSurfaceElementList& nail = *z.GetNail(5, 5);
        ASSERT_EQ(1u, nail.size());
        EXPECT_FLOAT_EQ(c.expected, nail[0].vertexData.normal[2]);
        // Just the nail component is corrected; the sideways part of the normal stays as
        // interpolated, so the stored normal need not have length 1.
        EXPECT_FLOAT_EQ(c.vertexNormal.x, nail[0].vertexData.normal[0]);
    }
    // Flat-shaded triangles take their stored normal.
    qnvExtFieldSegment segment(kAxis, kAxis, kAxis, Box(P(1, 1, 1), P(4, 4, 4)));
    std::vector<qnvMeshToolTriangle> triangles{qnvMeshToolTriangle(P(1, 1, 2), P(3, 1, 2), P(1, 3, 2))};
    triangles[0].FlipNormal();
    RasterizeTrianglesToExtFieldSegment(segment, FieldInterleaving(), triangles, MoveInfo());
    const qnvSurfaceElementList& nail = *segment.GetSegment(2).GetNail(5, 5);
    ASSERT_EQ(1u, nail.size());
    // The stored normal isn't normalised: the edges (2, 0, 0) and (0, 2, 0) have the cross product
    // (0, 0, 4), and the flip makes it -4.
    EXPECT_FLOAT_EQ(-4.0f, nail[0].vertexData.normal[2]);
}

TEST(MeshVolumeSubtraction, MoveIndicesAndStamps)
{
    MoveInfo move;
    move.stampCode = 3;
    move.moveIndex = -1;
    // With a move index of -1 the stamp doesn't carry stampCode 3 through unchanged but holds 2.
    EXPECT_EQ(2, MakeElementTemplate(move).stamp);
    // The largest index accepted, 2^30 - 2, has to survive packing and unpacking; one more is
    // refused below.
    move.moveIndex = 1073741822;
    EXPECT_EQ(1073741822, MakeElementTemplate(move).GetMoveIndex());
    move.moveIndex = 1073741823;
    qnvExtFieldSegment segment(kAxis, kAxis, kAxis, Box(P(1, 1, 1), P(4, 4, 4)));
    const std::vector<qnvMeshToolTriangle> triangles{qnvMeshToolTriangle(P(1, 1, 2), P(3, 1, 2), P(1, 3, 2))};
    // A try block in place of a throw assertion, because the message is checked too. Reaching the
    // line after the call means that nothing was thrown.
    try
    {
        RasterizeTrianglesToExtFieldSegment(segment, FieldInterleaving(), triangles, move);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_NE(std::wstring::npos, e.GetMessage().find(L"Cannot handle more than 1073741822 moves!"));
    }
    // The triangle covers nail (5, 5), so an empty nail shows that the index is checked before the
    // first write and the segment is unchanged after the exception.
    EXPECT_TRUE(segment.GetSegment(2).GetNail(5, 5)->empty()) << "nothing is written";
}

TEST(MeshVolumeSubtraction, OnlyTheDivisionsRowsInsideTheSegmentAreStored)
{
    qnvExtFieldSegment segment(kAxis, kAxis, kAxis, Box(P(2, 2, 2), P(3, 3, 3)));
    const qnvListSurfaceSegment& z = segment.GetSegment(2);
    // Far larger than the segment.
    const std::vector<qnvMeshToolTriangle> triangles{qnvMeshToolTriangle(P(-1, -1, 2.5f), P(11, -1, 2.5f), P(-1, 11, 2.5f))};
    // Division 1 of 3 may write only the rows with j % 3 == 1. That keeps parallel divisions from
    // touching the same nail.
    RasterizeTrianglesToExtFieldSegment(segment, FieldInterleaving(3, 1), triangles, MoveInfo());
    int stored = 0;
    for (std::int32_t j = z.GetJOffset(); j < z.GetJOffset() + z.GetCountV(); ++j)
        for (std::int32_t i = z.GetIOffset(); i < z.GetIOffset() + z.GetCountU(); ++i)
        {
            // Row 10, at 2.5, receives one crossing on each nail, while rows 9 and 11 stay empty.
            // Cells with a negative index lie outside the field and stay empty even though the
            // triangle reaches over them to -1.
            const std::size_t expected = j % 3 == 1 && j >= 0 && i >= 0 ? 1u : 0u;
            EXPECT_EQ(expected, z.GetNail(i, j)->size()) << i << "," << j;
            stored += int(z.GetNail(i, j)->size());
        }
    // Guards against a segment in which no row belongs to the division.
    EXPECT_GT(stored, 10);
}

TEST(MeshVolumeSubtraction, BrokenIntervalsAreRepairedAndLogged)
{
    // A box without its top: nails through it hold a lone entry.
    qnvOpenMesh mesh;
    closedmeshes::AddBox(mesh, {3.1, 3.1, 3.1}, {6.9, 6.9, 6.9});
    // Has to come before Finish, so that the mesh is completed in its open form.
    closedmeshes::RemoveTopFaces(mesh);
    closedmeshes::Finish(mesh);
    struct Case
    {
        bool show;
        int meshTools;
        bool error;
        bool warning;
    };
    // The error text depends on the general message switch alone; the broken-interval warning
    // needs the mesh tool switch as well. With messages off, both must be missing.
    for (const Case& c : {Case{true, 1, true, true}, Case{true, 0, true, false}, Case{false, 1, false, false}})
    {
        SCOPED_TRACE(std::to_string(c.show) + " " + std::to_string(c.meshTools));
        // Must stay alive until the rasterising below is done, since the switches are put back
        // when it goes out of scope.
        const ShowMessages settings(c.show, c.meshTools);
        settingstest::DebugCapture capture;
        qnvExtFieldSegment segment(kAxis, kAxis, kAxis, Box(P(3.1f, 3.1f, 3.1f), P(6.9f, 6.9f, 6.9f)));
        RasterizeMeshToExtFieldSegment(mesh, MATH::Frame<float>(), segment, FieldInterleaving(), MoveInfo());
        const std::string text = capture.Text();
        EXPECT_EQ(c.error, text.find("RasterizeMeshToExtFieldSegment: error when determining volume intervals") !=
                               std::string::npos);
        EXPECT_EQ(c.warning, text.find("WARNING: intervals are broken") != std::string::npos);
        // The bottom's entry closed at its own height.
        const qnvSurfaceElementList& nail = *segment.GetSegment(2).GetNail(20, 20);
        // Checked in each of the three settings: the repair of the nail doesn't depend on whether
        // it is logged.
        ASSERT_EQ(2u, nail.size());
        EXPECT_EQ(nail[0].height, nail[1].height);
        EXPECT_GT(nail[1].vertexData.normal[2], 0.0f);
    }
}
} // namespace mesh_volume_subtraction_test
