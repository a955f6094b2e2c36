// OpenMesh's property arrays grow by a copy of a default vector that g++
// reports as maybe uninitialised once inlined here; the warning is off up to
// the unit's end, so the file stays out of the test batches.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "ClosedMeshShapes.h"

#include <qnArdevalCore/collision/TBtreeMeshDecomposition.h>
#include <qnArdevalCore/collision/TMeshDecomposition.h>

#include <meshtools/qnvOpenMeshTypes.h>

#include <Wm5ContMinBox3.h>

#include <measures/qnMeasurable.h>
#include <misc/qnFloatException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <random>
#include <set>

namespace mesh_decomposition_test
{
using Decomposition = Ardeval::TMeshDecomposition<float>;
using Worker = Ardeval::TBtreeMeshDecomposition<float>;
using closed_mesh_shapes::Mesh;
using Result = Decomposition::ResultPtr;

std::vector<float> Coordinates(const Mesh& mesh)
{
    std::vector<float> c;
    for (const auto& p : mesh.points)
        c.insert(c.end(), p.begin(), p.end());
    return c;
}

// Points and triangles keep the order they have in the shape, so triangle numbers in the result
// can be used directly as indices into `mesh`. The tests rely on this when they look up corners or
// name a triangle by number. All triangles get the same normal (0, 0, 1), whatever way they face.
Result Decompose(int flags, const Mesh& mesh, float ratio = 0.96f)
{
    cadcam::qnTMesh<float>::PointVector points;
    for (const auto& p : mesh.points)
        points.emplace_back(p[0], p[1], p[2]);
    cadcam::qnTMesh<float>::TriangleVector triangles;
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
        triangles.emplace_back(mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2],
                               cadcam::qnTPoint3d<float>(0, 0, 1));
    const cadcam::qnTMesh<float> m(points, triangles, measures::qnUnitsFactory::Units(1));
    return Decomposition::Decompose(flags, m, ratio);
}

// Vertices are added in point order, so handle v[i] stands for point i, and faces are added in
// triangle order. Both orders matter, because the result is later compared triangle number by
// triangle number with the one from the engine mesh.
Ardeval::qnvOpenMesh ToOpenMesh(const Mesh& mesh)
{
    Ardeval::qnvOpenMesh m;
    std::vector<Ardeval::qnvOpenMesh::VertexHandle> v;
    for (const auto& p : mesh.points)
        v.push_back(m.add_vertex(Ardeval::qnvOpenMesh::Point(p[0], p[1], p[2])));
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
        m.add_face(v[mesh.indices[3 * t]], v[mesh.indices[3 * t + 1]], v[mesh.indices[3 * t + 2]]);
    return m;
}

// The comparison is exact, without a tolerance. Two boxes that fill the same space but list their
// axes in another order, or with one axis reversed, count as different.
bool SameBox(const Ardeval::qnvBox3& a, const Ardeval::qnvBox3& b)
{
    for (int k = 0; k < 3; ++k)
    {
        if (a.centre[k] != b.centre[k] || a.extent[k] != b.extent[k])
            return false;
        for (int m = 0; m < 3; ++m)
            if (a.GetAxis(k)[m] != b.GetAxis(k)[m])
                return false;
    }
    return true;
}

bool SameResult(const Result& a, const Result& b)
{
    // Two null results are equal and a null never equals a real one; this also keeps the lines
    // below from dereferencing null.
    if (!a || !b)
        return !a && !b;
    if (!SameBox(a->box, b->box) || a->triangles != b->triangles || a->boxes.size() != b->boxes.size())
        return false;
    // Box order counts too: the same boxes listed in another sequence give false. The sizes were
    // compared above, so index i is valid in both.
    for (std::size_t i = 0; i < a->boxes.size(); ++i)
        if (!SameBox(a->boxes[i].box, b->boxes[i].box) || a->boxes[i].first != b->boxes[i].first ||
            a->boxes[i].count != b->boxes[i].count)
            return false;
    return true;
}

bool Contains(const Ardeval::qnvBox3& box, const std::array<float, 3>& p, float slack)
{
    for (int k = 0; k < 3; ++k)
    {
        const auto axis = box.GetAxis(k);
        float d = 0.0f;
        for (int m = 0; m < 3; ++m)
            d += (p[std::size_t(m)] - box.centre[m]) * axis[m];
        if (std::fabs(d) > box.extent[k] + slack)
            return false;
    }
    return true;
}

// Extents are half lengths, so each of the three sides contributes a factor of 2: extents 5, 5 and
// 1.5 give 8 * 37.5 = 300 for a 10 x 10 x 3 box.
float Volume(const Ardeval::qnvBox3& b) { return 8.0f * b.extent[0] * b.extent[1] * b.extent[2]; }

// Every triangle is listed, no list is empty, lists ascend, and 50 points of
// every triangle lie in a box that lists it.
void ExpectCovers(const Result& r, const Mesh& mesh)
{
    // A failing ASSERT leaves only this helper, not the test that called it, so a caller that uses
    // the result afterwards has to check it for null itself.
    ASSERT_TRUE(r);
    std::vector<std::vector<std::size_t>> boxesOf(mesh.TriangleCount());
    for (std::size_t b = 0; b < r->boxes.size(); ++b)
    {
        const auto& box = r->boxes[b];
        ASSERT_GT(box.count, 0) << "box " << b;
        // The range is checked before the list is read, so a wrong `first` or `count` ends in a
        // test failure and not in a read past the end.
        ASSERT_LE(std::size_t(box.first + box.count), r->triangles.size());
        for (std::int32_t k = 0; k < box.count; ++k)
        {
            const std::uint32_t t = r->triangles[std::size_t(box.first + k)];
            ASSERT_LT(t, mesh.TriangleCount());
            if (k > 0)
            {
                // Strictly ascending also means that no triangle appears twice in one list, so
                // boxesOf[t] holds each box at most once.
                ASSERT_LT(r->triangles[std::size_t(box.first + k - 1)], t) << "box " << b;
            }
            boxesOf[t].push_back(b);
        }
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
    {
        ASSERT_FALSE(boxesOf[t].empty()) << "triangle " << t;
        for (int s = 0; s < 50; ++s)
        {
            float a = unit(rng), b = unit(rng);
            // The first three samples are the corners themselves: (a, b) = (0, 0), (1, 0) and (0,
            // 1). The others are random, and a pair beyond the diagonal is folded back into the
            // triangle: (0.7, 0.6) becomes (0.3, 0.4).
            if (s < 3)
                a = s == 1 ? 1.0f : 0.0f, b = s == 2 ? 1.0f : 0.0f;
            else if (a + b > 1.0f)
                a = 1.0f - a, b = 1.0f - b;
            std::array<float, 3> p;
            for (int m = 0; m < 3; ++m)
                p[std::size_t(m)] = mesh.Corner(t, 0)[std::size_t(m)] +
                                    a * (mesh.Corner(t, 1)[std::size_t(m)] - mesh.Corner(t, 0)[std::size_t(m)]) +
                                    b * (mesh.Corner(t, 2)[std::size_t(m)] - mesh.Corner(t, 0)[std::size_t(m)]);
            // One box out of those listing the triangle is enough for a sample. A triangle that
            // crosses a split may have one part in one box and the rest in another, so no single
            // box has to hold all 50 samples.
            const bool covered = std::any_of(boxesOf[t].begin(), boxesOf[t].end(), [&](std::size_t b) {
                return Contains(r->boxes[b].box, p, 1e-4f);
            });
            // Used only for the failure text: the amount by which the sample misses the nearest of
            // its boxes. `out` is the largest excess over the three axes, 0 when inside, and
            // `worst` is the smallest `out` over the boxes.
            float worst = 1e30f;
            for (const std::size_t b : boxesOf[t])
            {
                float out = 0.0f;
                for (int k = 0; k < 3; ++k)
                {
                    const auto axis = r->boxes[b].box.GetAxis(k);
                    float d = 0.0f;
                    for (int m = 0; m < 3; ++m)
                        d += (p[std::size_t(m)] - r->boxes[b].box.centre[m]) * axis[m];
                    out = std::max(out, std::fabs(d) - r->boxes[b].box.extent[k]);
                }
                worst = std::min(worst, out);
            }
            ASSERT_TRUE(covered) << "triangle " << t << " sample " << s << " outside by " << worst << " boxes " << r->boxes.size();
        }
    }
}

Mesh Dumbbell()
{
    // Two 4 x 4 x 4 blocks at x 0..4 and 8..12, joined by a bar of 1 x 1 cross-section, since for
    // i = 1 only the middle cell (1.5..2.5 in y and z) is filled.
    return closed_mesh_shapes::CellSolid({0, 4, 8, 12}, {0, 1.5f, 2.5f, 4}, {0, 1.5f, 2.5f, 4},
                                         [](int i, int j, int k) { return i != 1 || (j == 1 && k == 1); });
}

// A plate with a hole (a frame) and a boss on it.
Mesh FrameWithBoss()
{
    return closed_mesh_shapes::CellSolid({0, 2, 8, 10}, {0, 2, 8, 10}, {0, 1, 4},
                                         [](int i, int j, int k) {
                                             // The lower layer, z 0..1, is filled except for the
                                             // middle cell, which leaves a 6 x 6 hole. The upper
                                             // layer, z 1..4, has only the corner cell, a 2 x 2
                                             // boss 3 high.
                                             if (k == 0)
                                                 return i != 1 || j != 1;
                                             return i == 0 && j == 0;
                                         });
}

TEST(MeshDecomposition, FilledAndFlatMeshesGiveNoDecomposition)
{
    // A block fills its own box completely, so there is nothing to gain from splitting it and a
    // null result is expected.
    EXPECT_FALSE(Decompose(3, closed_mesh_shapes::Block(0, 0, 0, 3, 2, 1)));
    EXPECT_FALSE(Decompose(0, closed_mesh_shapes::Block(0, 0, 0, 3, 2, 1)));
    EXPECT_FALSE(Decompose(3, Mesh{}));
    // Two triangles in the plane z = 1: no volume, also with float faults trapping.
    Mesh flat;
    closed_mesh_shapes::MeshBuilder b(flat);
    b.Quad(b.Point(0, 0, 1), b.Point(5, 0, 1), b.Point(5, 3, 1), b.Point(0, 3, 1));
    for (const int flags : {0, 3})
    {
        SCOPED_TRACE(flags);
        EXPECT_FALSE(Decompose(flags, flat));
        // The guard is declared after the first check, so the same mesh is tried once without it
        // and once with it in each pass.
        const qnFloatExceptionGuard traps(true);
        EXPECT_NO_THROW(EXPECT_FALSE(Decompose(flags, flat)));
    }
}

TEST(MeshDecomposition, LShapeGivesBoxesOnBothSidesOfTheSplit)
{
    const Mesh l = closed_mesh_shapes::LShape();
    for (const int flags : {3, 0})
    {
        SCOPED_TRACE(flags);
        const Result r = Decompose(flags, l);
        ASSERT_TRUE(r);
        EXPECT_GE(r->boxes.size(), 2u);
        ExpectCovers(r, l);
        // The cap triangle (0, 0)-(10, 4)-(4, 4) reaches both blocks.
        std::size_t listed = 0;
        // Triangle 1 is named by its number, so this depends on the order in which LShape emits
        // its triangles. A list holds a triangle at most once, so a count of 2 means two different
        // boxes.
        for (const auto& box : r->boxes)
            for (std::int32_t k = 0; k < box.count; ++k)
                listed += r->triangles[std::size_t(box.first + k)] == 1 ? 1 : 0;
        EXPECT_GE(listed, 2u);
        if (flags == 3)
        {
            float total = 0.0f;
            for (const auto& box : r->boxes)
                total += Volume(box.box);
            // 300 is the volume of the single box around the whole L. Space shared by overlapping
            // boxes is counted once per box, so a sum below 300 shows that the split really saves
            // volume.
            EXPECT_LT(total, 10.0f * 10.0f * 3.0f);
        }
    }
}

TEST(MeshDecomposition, ClampsTheRatioAndIgnoresHigherFlagBits)
{
    const Mesh meshes[] = {closed_mesh_shapes::LShape(), Dumbbell(), FrameWithBoss()};
    for (const Mesh& mesh : meshes)
    {
        SCOPED_TRACE(mesh.TriangleCount());
        // 0.7 and 0.5 can only agree on these shapes if both end at the same lower limit; the next
        // line does the same for the upper limit with 0.999 and 1.
        EXPECT_TRUE(SameResult(Decompose(3, mesh, 0.7f), Decompose(3, mesh, 0.5f)));
        EXPECT_TRUE(SameResult(Decompose(3, mesh, 0.999f), Decompose(3, mesh, 1.0f)));
        // Only the two lowest bits may count: 7 is binary 111 and keeps 11 = 3, and 0x7ffffff2
        // ends in 0010 and keeps 10 = 2.
        EXPECT_TRUE(SameResult(Decompose(3, mesh), Decompose(7, mesh)));
        EXPECT_TRUE(SameResult(Decompose(2, mesh), Decompose(0x7ffffff2, mesh)));
    }
}

TEST(MeshDecomposition, BitZeroKeepsTheAlignedMeshBox)
{
    // An L turned 30 degrees: its minimum box is much smaller than the aligned one.
    const Mesh l = closed_mesh_shapes::Placed(closed_mesh_shapes::LShape(), 0.5236f, 3.0f, -1.0f, 2.0f);
    // The start values lie far outside the shape, so the first point replaces all six of them.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const auto& p : l.points)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], p[std::size_t(k)]);
            hi[k] = std::max(hi[k], p[std::size_t(k)]);
        }
    const Result aligned = Decompose(1, l);
    ASSERT_TRUE(aligned);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FLOAT_EQ((lo[k] + hi[k]) / 2, aligned->box.centre[k]);
        EXPECT_FLOAT_EQ((hi[k] - lo[k]) / 2, aligned->box.extent[k]);
        // Component k of axis k must be 1, so the axes come in the order x, y, z and point in the
        // positive direction.
        EXPECT_FLOAT_EQ(1.0f, aligned->box.GetAxis(k)[k]);
    }
    ExpectCovers(aligned, l);
    const Result turned = Decompose(2, l);
    ASSERT_TRUE(turned);
    // The 10 percent margin keeps rounding from deciding the comparison; a box that merely stayed
    // aligned would fail it.
    EXPECT_LT(Volume(turned->box), 0.9f * Volume(aligned->box)) << "the minimum box";
    ExpectCovers(turned, l);
}

TEST(MeshDecomposition, BoxesCoverEveryTriangle)
{
    const Mesh meshes[] = {closed_mesh_shapes::LShape(), Dumbbell(), FrameWithBoss(),
                           closed_mesh_shapes::Placed(Dumbbell(), 0.7f, 1.0f, 2.0f, 3.0f),
                           closed_mesh_shapes::BumpySphere(12, 24, 4.0f)};
    for (const Mesh& mesh : meshes)
        for (const int flags : {0, 1, 2, 3})
        {
            SCOPED_TRACE(testing::Message() << mesh.TriangleCount() << " triangles, flags " << flags);
            const Result r = Decompose(flags, mesh);
            // A null result is accepted here, since not each pairing of shape and flags has to be
            // split. The two checks after the loop make sure that a decomposition does appear
            // where one is required.
            if (r)
                ExpectCovers(r, mesh);
        }
    EXPECT_TRUE(Decompose(3, Dumbbell()));
    EXPECT_TRUE(Decompose(3, FrameWithBoss()));
}

TEST(MeshDecomposition, OpenMeshAndEngineMeshGiveTheSameResult)
{
    const Mesh meshes[] = {closed_mesh_shapes::LShape(), Dumbbell(), FrameWithBoss()};
    for (const Mesh& mesh : meshes)
        for (const int flags : {0, 3})
        {
            SCOPED_TRACE(flags);
            const Result fromEngine = Decompose(flags, mesh);
            // Without this, two null results would count as equal and the comparison would prove
            // nothing.
            ASSERT_TRUE(fromEngine);
            // 0.96 repeats the default ratio of the local Decompose helper. The two have to change
            // together, as the results are compared exactly.
            EXPECT_TRUE(SameResult(fromEngine, Decomposition::Decompose(flags, ToOpenMesh(mesh), 0.96f)));
        }
}

// An L of grid-faced walls: `cells` cells along x and y (10 mm), `layers` along z (3 mm).
Mesh GridBracket(int cells, int layers)
{
    std::vector<float> xs, zs;
    // `cells` cells need cells + 1 grid lines, hence the <=. Multiplying before dividing makes the
    // last line land on 10 exactly: 10 * 60 / 60.
    for (int k = 0; k <= cells; ++k)
        xs.push_back(10.0f * float(k) / float(cells));
    for (int k = 0; k <= layers; ++k)
        zs.push_back(3.0f * float(k) / float(layers));
    // Integer division, so the arm is 4 mm wide only if `cells` is a multiple of 5: 5 cells give 2
    // of 2 mm, 60 give 24 of 1/6 mm. With 7 cells it would be 2 cells, about 2.9 mm.
    const int arm = cells * 2 / 5;
    return closed_mesh_shapes::CellSolid(xs, xs, zs, [arm](int i, int j, int) { return i < arm || j < arm; });
}

std::vector<Worker::Vector> Points(const Mesh& mesh)
{
    std::vector<Worker::Vector> points;
    for (const auto& p : mesh.points)
        points.emplace_back(p[0], p[1], p[2]);
    return points;
}

float Volume(const Worker::Box& b) { return 8.0f * b.Extent[0] * b.Extent[1] * b.Extent[2]; }

bool Encloses(const Worker::Box& b, const Worker::Vector& p, float slack)
{
    for (int k = 0; k < 3; ++k)
        if (std::fabs(b.Axis[k].Dot(p - b.Center)) > b.Extent[k] + slack)
            return false;
    return true;
}

// The minimum box of every distinct point, searched over all of them.
Worker::Box MinimumBoxOfAllPoints(const std::vector<Worker::Vector>& points)
{
    // Comparing each point with all kept ones takes quadratic time, which is fine for the small
    // meshes used here but not for the 60-cell bracket further down.
    std::vector<Worker::Vector> distinct;
    for (const auto& p : points)
        if (std::find(distinct.begin(), distinct.end(), p) == distinct.end())
            distinct.push_back(p);
    const Worker::Box b = Wm5::MinBox3<float>(int(distinct.size()), distinct.data(), 1.1920929e-7f, Wm5::Query::QT_INT64);
    Worker::Vector axes[3] = {b.Axis[0], b.Axis[1], b.Axis[2]};
    // A negative triple product means left-handed axes. Reversing one axis makes them right-handed
    // and leaves the space covered by the box unchanged.
    if (axes[0].Cross(axes[1]).Dot(axes[2]) < 0.0f)
        axes[1] = -axes[1];
    // Only the axes of `b` are used; centre and extents are measured again from the points.
    return Worker::ComputeBoxWithAxes(distinct, axes);
}

TEST(MeshDecomposition, MinimumBoxOverTheHullCornersIsTheBoxOverAllPoints)
{
    const Mesh meshes[] = {GridBracket(5, 2), closed_mesh_shapes::Placed(GridBracket(5, 2), 0.5236f, 3.0f, -1.0f, 2.0f),
                           closed_mesh_shapes::BumpySphere(8, 16, 4.0f),
                           closed_mesh_shapes::Placed(Dumbbell(), 0.7f, 1.0f, 2.0f, 3.0f), FrameWithBoss()};
    for (const Mesh& mesh : meshes)
    {
        SCOPED_TRACE(testing::Message() << mesh.points.size() << " points");
        const std::vector<Worker::Vector> points = Points(mesh);
        const Worker::Box all = MinimumBoxOfAllPoints(points);
        const Worker::Box box = Worker::ComputeMinimumBox(points);
        // Volumes are compared and not axes, because the same box can be described with its axes
        // in another order or direction. The tolerance is relative: 0.003 for a volume of 300.
        EXPECT_NEAR(Volume(all), Volume(box), 1e-5f * Volume(all));
        // For three perpendicular unit axes the triple product is +1 or -1, so this demands a
        // right-handed set and also notices axes that lost their length or right angles.
        EXPECT_GT(box.Axis[0].Cross(box.Axis[1]).Dot(box.Axis[2]), 0.99f);
        // The slack grows with the box, as float rounding does: half lengths 5, 5 and 1.5 give
        // 1e-6 * 12.5 = 1.25e-5.
        const float slack = 1e-6f * (1.0f + box.Extent[0] + box.Extent[1] + box.Extent[2]);
        for (const auto& p : points)
            ASSERT_TRUE(Encloses(box, p, slack)) << p[0] << " " << p[1] << " " << p[2];
    }
}

TEST(MeshDecomposition, GridFacedPartGetsItsMinimumBoxInSeconds)
{
    // Every wall is a grid of coplanar points; turned 30 degrees about z, its
    // minimum box is the L's own 10 x 10 x 3 box along the turned axes.
    const float angle = 0.5236f;
    const Mesh bracket = closed_mesh_shapes::Placed(GridBracket(60, 18), angle, 3.0f, -1.0f, 2.0f);
    // std::clock counts the processor time of this process, so waiting for other programs adds
    // little to the figure.
    const std::clock_t start = std::clock();
    const Result r = Decompose(0, bracket);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    // An EXPECT, so the geometry below is still checked when the time limit is missed.
    EXPECT_LT(seconds, 20.0) << "CPU seconds";
    ASSERT_TRUE(r);
    EXPECT_NEAR(300.0f, Volume(r->box), 300.0f * 1e-4f);
    const float turned[2] = {std::cos(angle), std::sin(angle)};
    for (int k = 0; k < 3; ++k)
    {
        const auto axis = r->box.GetAxis(k);
        // The box may list its axes in a different order and direction, so each is matched with
        // the nearest expected one: z when its z part dominates, otherwise the better of the
        // turned x axis (cos, sin) and the turned y axis (-sin, cos). For (-0.5, 0.866, 0) the
        // first product is 0 and the second 1, so it passes as turned y.
        const float along = std::fabs(axis[2]) > 0.5f
                                ? std::fabs(axis[2])
                                : std::max(std::fabs(axis[0] * turned[0] + axis[1] * turned[1]),
                                           std::fabs(axis[1] * turned[0] - axis[0] * turned[1]));
        EXPECT_NEAR(1.0f, along, 1e-5f) << "axis " << k;
    }
    for (const auto& p : bracket.points)
        ASSERT_TRUE(Contains(r->box, p, 1e-4f));
    EXPECT_GE(r->boxes.size(), 2u);
}

TEST(MeshDecomposition, ClipPolygonKeepsThePositiveSide)
{
    using V = Wm5::Vector3<float>;
    const Wm5::Plane3<float> plane(V(1, 0, 0), 1.0f); // keeps x >= 1
    const struct
    {
        const char* name;
        std::vector<V> polygon;
        // The expected return value: false only if the polygon stays as it was. Losing all corners
        // counts as clipped and leaves an empty polygon.
        bool clipped;
        std::size_t points;
    } cases[] = {
        {"all kept", {V(2, 0, 0), V(3, 0, 0), V(2, 1, 0)}, false, 3},
        {"all cut", {V(0, 0, 0), V(0.5f, 0, 0), V(0, 1, 0)}, true, 0},
        {"one corner cut", {V(0, 0, 0), V(2, 0, 0), V(2, 2, 0)}, true, 4},
        {"two corners cut", {V(2, 0, 0), V(0, 1, 0), V(0, -1, 0)}, true, 3},
        {"first and last kept", {V(2, 0, 0), V(0, 1, 0), V(2, 2, 0)}, true, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // ClipPolygon changes its argument in place and the table is const, so each case works on
        // a copy. For "one corner cut" the copy loses (0, 0) and gains (1, 0) and (1, 1), giving 4
        // points; "two corners cut" loses two and gains (1, 0.5) and (1, -0.5), giving 3. In
        // "first and last kept" the kept corners join across the end of the list.
        std::vector<V> polygon = c.polygon;
        EXPECT_EQ(c.clipped, Worker::ClipPolygon(polygon, plane, 0.0f));
        ASSERT_EQ(c.points, polygon.size());
        for (const V& p : polygon)
            EXPECT_GE(p[0], 1.0f - 1e-6f);
    }
}
} // namespace mesh_decomposition_test
