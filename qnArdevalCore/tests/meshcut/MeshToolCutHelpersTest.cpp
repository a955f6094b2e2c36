// The quick tests and set-up steps of a mesh-tool move on real stocks: the
// swept box against dense sampling, the five-axis field-box test against a
// brute-force sweep, the translated tool box and the face boxes against the
// stock's material test (asked through a stock that records its questions),
// the turned-material pre-check, the three decompositions with their
// threshold and face property, and the grid index ranges.
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "MeshToolStepSupport.h"
#include "Oracles/SweptShapeSampler.h"

#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/stock/qnMeshToolSweepBox.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

namespace mesh_tool_cut_helpers_test
{
using namespace Ardeval;
using qnSweepBBox::Box;
using qnSweepBBox::Frame;
using qnSweepBBox::Point;
using Quaternion = MATH::Quaternion<float>;

namespace
{
oracle::Quat Qd(const Quaternion& q)
{
    return {q.w, q.x, q.y, q.z};
}

// The placed vertices' box at steps + 1 placements between the two.
oracle::SampledBox SampleMesh(const std::vector<Point>& vertices, const Frame& a, const Frame& b, int steps)
{
    oracle::SampledBox box;
    // Both ends are included, so t runs from exactly 0 to exactly 1. The samples lie on the
    // motion, which makes their box an inner bound: the true swept box can be larger but not
    // smaller, apart from rounding.
    for (int k = 0; k <= steps; ++k)
    {
        const double t = double(k) / steps;
        // Rotation follows the short arc while the position moves linearly with the same t. Each
        // vertex is turned about the tool's origin first and shifted afterwards.
        const oracle::Quat q = oracle::ShortArc(Qd(a.orientation), Qd(b.orientation), t);
        for (const Point& v : vertices)
        {
            const oracle::Vec3 r = oracle::Rotate(q, {v.x, v.y, v.z});
            box.Add({r[0] + a.position.x + t * (b.position.x - a.position.x),
                     r[1] + a.position.y + t * (b.position.y - a.position.y),
                     r[2] + a.position.z + t * (b.position.z - a.position.z)});
        }
    }
    return box;
}

Frame RandomPlacement(std::mt19937& rng)
{
    // Positions fall within 5 of the origin on each axis and angles within half a turn either way.
    // The 0.01 shifts the last axis component off a plain zero.
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const Point translation(5 * u(rng), 5 * u(rng), 5 * u(rng));
    return Frame(translation, Quaternion::FromAxisAngle(180.0f * u(rng), u(rng), u(rng), u(rng) + 0.01f));
}

Frame At(const Point& p, const Quaternion& q = Quaternion())
{
    return Frame(p, q);
}

// Twelve points within 2 of the origin in x and y but within 6 in z, so turning the cloud changes
// its box clearly. No point is farther out than sqrt(4 + 4 + 36), about 6.6.
std::vector<Point> RandomCloud(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    std::vector<Point> cloud;
    for (int k = 0; k < 12; ++k)
        cloud.emplace_back(u(rng), u(rng), 3.0f * u(rng));
    return cloud;
}

// A tool mesh record of loose vertices, for the swept-box tests.
misc::qnAutoPointer<qnvMeshToolElementMesh> CloudMesh(const std::vector<Point>& cloud)
{
    misc::qnAutoPointer<qnvMeshToolElementMesh> record(new qnvMeshToolElementMesh);
    for (const Point& p : cloud)
        record->mesh.add_vertex(qnvOpenMesh::Point(p.x, p.y, p.z));
    return record;
}

// A three-direction stock over [0, 10]^3 whose material test is a box of
// its own, recording every box and division it is asked.
class RecordingStock : public qnvExtFieldWorkpiece
{
public:
    RecordingStock()
    {
        SetDirectionMode(true);
        InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(10, 10, 10)), 0.0f, qnvExtFieldWorkpiece::Box(),
                               0.5f, qnvExtFieldWorkpiece::Box());
    }
    // Stands in for the real material test and answers from the material box alone. The division
    // is recorded but has no influence on the answer.
    bool IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving) override
    {
        asked.push_back(box);
        lastDivision = interleaving;
        // The comparisons include equality, so a box that shares just a face with the material is
        // not empty.
        return !(box.max.x >= material.min.x && box.min.x <= material.max.x && box.max.y >= material.min.y &&
                 box.min.y <= material.max.y && box.max.z >= material.min.z && box.min.z <= material.max.z);
    }

    Box material{Point(0, 0, 0), Point(10, 10, 10)};
    // Grows with each question until a test clears it. Tests use its length to see whether the
    // material was asked at all, and its entries to see with which box.
    std::vector<qnvAlignedBox3> asked;
    FieldInterleaving lastDivision;
};
} // namespace

// Compares the computed swept box with 257 sampled placements for each of 200 random moves. The
// check is one-sided: a box that is too large passes, one that cuts off part of the motion fails.
TEST(MeshToolSweepBox, NeverSmallerThanDenseSampling)
{
    std::mt19937 rng(47);
    for (int trial = 0; trial < 200; ++trial)
    {
        const std::vector<Point> mesh = RandomCloud(rng);
        const Frame a = RandomPlacement(rng), b = RandomPlacement(rng);
        const Box swept =
            qnSweepBBox::GetMeshToolSweepBox(mesh.data(), mesh.size(), a, b);
        const oracle::SampledBox sampled = SampleMesh(mesh, a, b, 256);
        const float lo[3] = {swept.min.x, swept.min.y, swept.min.z};
        const float hi[3] = {swept.max.x, swept.max.y, swept.max.z};
        for (int d = 0; d < 3; ++d)
        {
            // The 1e-4 allows for rounding between the two calculations and does not permit a
            // visibly smaller box.
            EXPECT_LE(lo[d], sampled.min[d] + 1e-4) << trial;
            EXPECT_GE(hi[d], sampled.max[d] - 1e-4) << trial;
        }
    }
    // With no vertices there is nothing to enclose, and the result must be an uninitialised box,
    // not one at the origin.
    EXPECT_FALSE(qnSweepBBox::GetMeshToolSweepBox(nullptr, 0, qnSweepBBox::Frame(), qnSweepBBox::Frame())
                     .IsInitialized());
}

// Random moves check that no contact found by sampling is missed, then exact positions check the
// border of the field box. The last argument of MoveMayTouchStock selects the five-axis form here.
TEST(MeshToolCutHelpers, FiveAxisMoveAgainstBruteForceBoxTest)
{
    std::mt19937 rng(7);
    RecordingStock stock;
    const qnvWorkpiece::Box field = stock.GetFieldBox();
    MillingMapEntry entry;
    int touching = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        const std::vector<Point> cloud = RandomCloud(rng);
        entry.mesh = CloudMesh(cloud);
        Frame a = RandomPlacement(rng), b = RandomPlacement(rng);
        // Moves the placements from -5..5 to 8..18 on each axis, around the far corner of the
        // 10-wide block. The cloud reaches at most about 6.6 from its origin, so some moves meet
        // the block and others pass it.
        a.position = a.position + Point(13, 13, 13);
        b.position = b.position + Point(13, 13, 13);
        const oracle::SampledBox s = SampleMesh(cloud, a, b, 128);
        const bool bruteTouches = s.max[0] >= field.min.x && s.min[0] <= field.max.x && s.max[1] >= field.min.y &&
                                  s.min[1] <= field.max.y && s.max[2] >= field.min.z && s.min[2] <= field.max.z;
        const bool mayTouch = MoveMayTouchStock(entry, a, b, FieldInterleaving(1, 0), stock, true);
        // Only this direction is required. The swept box may be larger than the sampled one, so a
        // reported touch without a sampled one is no error.
        if (bruteTouches)
        {
            EXPECT_TRUE(mayTouch) << trial;
        }
        touching += mayTouch;
    }
    // Both answers must occur. Otherwise a function that reports a touch for every move would pass
    // the loop above.
    EXPECT_GT(touching, 0);
    EXPECT_LT(touching, 300);
    EXPECT_TRUE(stock.asked.empty()) << "five-axis asks the field box, not the material";

    // A swept box that only touches the field box at a face counts.
    entry.mesh = CloudMesh({Point(-1, 0, 0), Point(0, 1, 1)});
    // The vertices span x from -1 to 0, so placing them at max.x + 1 puts the lowest x on the face
    // itself. At max.x + 1.01 a gap of 0.01 is left, and the answer must change.
    Frame p = At(Point(field.max.x + 1.0f, 5, 5));
    EXPECT_TRUE(MoveMayTouchStock(entry, p, p, FieldInterleaving(1, 0), stock, true));
    p = At(Point(field.max.x + 1.01f, 5, 5));
    EXPECT_FALSE(MoveMayTouchStock(entry, p, p, FieldInterleaving(1, 0), stock, true));

    // The five-axis form needs the vertices to build its swept box, so an entry without a mesh
    // must throw and not answer "no touch".
    MillingMapEntry noMesh;
    EXPECT_THROW(MoveMayTouchStock(noMesh, p, p, FieldInterleaving(1, 0), stock, true), misc::qnException);
}

// In the three-axis form the orientation plays no part: the entry's stored tool box is shifted to
// both ends of the move, and the stock is asked once about the union.
TEST(MeshToolCutHelpers, ThreeAxisMoveUnitesTheTranslatedToolBox)
{
    RecordingStock stock;
    MillingMapEntry entry; // no mesh needed
    const float box[6] = {-1, -1, 0, 1, 1, 4};
    std::copy(box, box + 3, entry.boxMin);
    std::copy(box + 3, box + 6, entry.boxMax);
    const Frame a = At(Point(-5, 2, 12)), b = At(Point(-3, 6, 11));
    // At a the tool box covers (-6, 1, 12) to (-4, 3, 16), at b (-4, 5, 11) to (-2, 7, 15). Their
    // union is (-6, 1, 11) to (-2, 7, 16), which ends 2 short of the block in x.
    EXPECT_FALSE(MoveMayTouchStock(entry, a, b, FieldInterleaving(3, 2), stock, false));
    ASSERT_EQ(stock.asked.size(), 1u);
    EXPECT_EQ(stock.asked[0].min, geom::TVector3<float>(-6, 1, 11));
    EXPECT_EQ(stock.asked[0].max, geom::TVector3<float>(-2, 7, 16));
    EXPECT_EQ(stock.lastDivision, FieldInterleaving(3, 2));
    // Ending at x = 0.5 stretches the union to (-6, 1, 9) to (1.5, 7, 16), which overlaps the
    // block.
    EXPECT_TRUE(MoveMayTouchStock(entry, a, At(Point(0.5f, 6, 9)), FieldInterleaving(3, 2), stock, false));
    // An unset tool box is inverted, and shifting it leaves it so; it can overlap nothing.
    MillingMapEntry unset;
    EXPECT_FALSE(MoveMayTouchStock(unset, a, b, FieldInterleaving(1, 0), stock, false)) << "no tool box, no touch";
}

TEST(MeshToolCutHelpers, PartsAreTestedFaceByFace)
{
    // Face 0 far off the stock, face 1 inside it.
    meshtoolstep::Triangles t;
    t.points = {Point(-30, 0, 0), Point(-20, 0, 0), Point(-20, 5, 0), Point(1, 1, 1), Point(2, 2, 2), Point(1, 2, 1.5f)};
    t.faces = {{0, 1, 2}};
    const auto far = meshtoolstep::MakeToolMesh(t);
    t.faces.push_back({3, 4, 5});
    const auto both = meshtoolstep::MakeToolMesh(t);
    RecordingStock stock;
    const Frame at;
    EXPECT_FALSE(PartsMayTouchStock(*far, at, stock, FieldInterleaving(1, 0)));
    EXPECT_TRUE(PartsMayTouchStock(*both, at, stock, FieldInterleaving(1, 0)));
    // The box that was asked last is that of face 1 alone. A box around the whole mesh would start
    // at x = -30.
    EXPECT_EQ(stock.asked.back().min, geom::TVector3<float>(1, 1, 1));
    EXPECT_EQ(stock.asked.back().max, geom::TVector3<float>(2, 2, 2));
    // Placed: rotated half a turn about z, then moved.
    const Frame turned(Point(-10, -10, 0), Quaternion::FromAxisAngle(180.0f, 0, 0, 1));
    // The half turn negates x and y. Face 1 then lies at -12..-11 in both, and face 0 has y from
    // -15 to -10, so neither reaches the block.
    EXPECT_FALSE(PartsMayTouchStock(*both, turned, stock, FieldInterleaving(1, 0)));
    // The 3-axis form asks the same boxes of its stock.
    qnvFieldWorkpiece field;
    // The same cube, but this stock answers from its real material and not from a recorded box.
    field.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(10, 10, 10)), 0.0f, qnvFieldWorkpiece::Box(),
                                 0.5f, qnvFieldWorkpiece::Box());
    EXPECT_FALSE(PartsMayTouchStock(*far, at, field, FieldInterleaving(1, 0)));
    EXPECT_TRUE(PartsMayTouchStock(*both, at, field, FieldInterleaving(1, 0)));
}

// Shows that the rotational field, once it exists, can rule out a tool before the stock's material
// test is asked, and that it leaves tools within its reach to that test.
TEST(MeshToolCutHelpers, TurnedMaterialOutOfReachAnswersFirst)
{
    // The stock's own material test says "material" everywhere; the
    // rotational field of its block reaches no farther than 15 from the axis.
    class Everywhere : public RecordingStock
    {
    public:
        bool IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving) override
        {
            // Called for its recording only; its answer is dropped.
            RecordingStock::IsBoxEmpty(box, interleaving);
            return false;
        }
    } stock;
    meshtoolstep::Triangles t;
    // The radius is taken about the x axis, so y from 0 to 1 at z = 20 gives a radius of 20 or
    // slightly more. The block's farthest edge is at sqrt(200), about 14.1.
    t.points = {Point(5, 0, 20), Point(6, 0, 20), Point(5, 1, 20)};
    t.faces = {{0, 1, 2}};
    const auto tool = meshtoolstep::MakeToolMesh(t);
    EXPECT_TRUE(PartsMayTouchStock(*tool, Frame(), stock, FieldInterleaving(1, 0))) << "no field yet";
    stock.GetRotationalFieldInstance().GetOrCreateField();
    // Drops the question recorded before the field existed, so that an empty list afterwards
    // proves the pre-check answered alone.
    stock.asked.clear();
    EXPECT_FALSE(PartsMayTouchStock(*tool, Frame(), stock, FieldInterleaving(1, 0))) << "radius 20 lies beyond it";
    EXPECT_TRUE(stock.asked.empty());
    // Lowered by 15, the triangle lies at z = 5, inside the field's reach, and the stock's own
    // answer counts again.
    EXPECT_TRUE(PartsMayTouchStock(*tool, At(Point(0, 0, -15)), stock, FieldInterleaving(1, 0)));
}

namespace
{
// Ten separate triangles facing +X, one per 10 mm in y.
meshtoolstep::Triangles Slats()
{
    meshtoolstep::Triangles t;
    for (std::uint32_t k = 0; k < 10; ++k)
    {
        const float y = 10.0f * float(k);
        t.points.insert(t.points.end(), {Point(1, y, 0), Point(1, y + 1, 0), Point(1, y, 1)});
        // Each triangle has three points of its own, so no two slats share an edge or a vertex.
        t.faces.push_back({3 * k, 3 * k + 1, 3 * k + 2});
    }
    return t;
}

std::size_t LiveProperties(const qnvOpenMesh& mesh)
{
    // OpenMesh keeps a null slot where a property was removed, so only non-null entries are
    // counted. Face and edge properties are covered, vertex and halfedge ones are not.
    std::size_t n = 0;
    for (auto p = mesh.fprops_begin(); p != mesh.fprops_end(); ++p)
        n += *p != nullptr;
    for (auto p = mesh.eprops_begin(); p != mesh.eprops_end(); ++p)
        n += *p != nullptr;
    return n;
}

// Reads the first decomposition only, and needs at least one: front() on an empty vector is
// undefined, so callers check first that there was something to do.
std::size_t DecomposedFaces(const MillingMapEntry& entry)
{
    std::size_t n = 0;
    for (const auto& region : entry.decompositions.front()->GetRegions())
        n += region.size();
    return n;
}

// A stock whose material lies where y < limit, seen through its own test.
class BelowY : public RecordingStock
{
public:
    // Slat k starts at y = 10 k, so a limit of 0 meets no slat, 5 meets slat 0, and 15 meets slats
    // 0 and 1. Questions are not recorded here.
    bool IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving&) override { return !(box.min.y < limit); }
    float limit = 0.0f;
};
} // namespace

// Each row runs one decomposition of the ten slats. Below 20 % only the touching faces are
// decomposed; from 20 % on, or when forced, all ten are. One slat of ten gives 10 % and a count of
// 1, two give 20 % and a count of 10.
TEST(MeshToolCutHelpers, AxisDecompositionsThresholdAndFaceProperty)
{
    const struct
    {
        const char* name;
        bool force;
        float limit; // faces k with 10 k below it meet material
        bool fullSubtraction;
        bool nothingToDo;
        // The flag is passed by reference, so rows that start from true tell "cleared" from "left
        // alone": below 20 % it becomes false, while with nothing touching after a full
        // subtraction it stays true.
        bool decomposeAllBefore;
        bool decomposeAllAfter;
        std::size_t decomposed;
    } cases[] = {
        {"forced", true, 0.0f, false, false, false, true, 10},
        {"nothing touches", false, 0.0f, false, true, false, false, 0},
        {"nothing touches after a full subtraction", false, 0.0f, true, false, false, false, 0},
        {"... and decomposeAll stays as it was", false, 0.0f, true, false, true, true, 0},
        {"below 20 %", false, 5.0f, false, false, true, false, 1},
        {"exactly 20 %", false, 15.0f, false, false, false, true, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        BelowY stock;
        stock.limit = c.limit;
        MillingMapEntry entry;
        entry.mesh = meshtoolstep::MakeToolMesh(Slats());
        entry.sweepMesh = meshtoolstep::MakeToolMesh(Slats());
        // Five stale slots, a size no outcome leaves behind, show that the list is really emptied
        // or rebuilt.
        entry.decompositions.resize(5);
        // Counted before the call, as the baseline for finding properties left on the sweep mesh.
        const std::size_t properties = LiveProperties(entry.sweepMesh->mesh);
        bool decomposeAll = c.decomposeAllBefore;
        EXPECT_EQ(BuildAxisDecompositions(stock, FieldInterleaving(1, 0), c.force, At(Point(0, 0, 0)),
                                          At(Point(3, 0, 0)), c.fullSubtraction, decomposeAll, entry),
                  c.nothingToDo);
        EXPECT_EQ(entry.decompositions.size(), c.nothingToDo ? 0u : 3u);
        EXPECT_EQ(decomposeAll, c.decomposeAllAfter);
        if (!c.nothingToDo)
        {
            EXPECT_EQ(c.decomposed, DecomposedFaces(entry));
            // The decomposers keep their own properties until they go.
            entry.decompositions.clear();
        }
        // "<fprop>" is the name OpenMesh gives a face property added without one. The lookup needs
        // both name and type to match.
        OpenMesh::FPropHandleT<MeshTool::FloodColor> colour;
        EXPECT_FALSE(entry.sweepMesh->mesh.get_property_handle(colour, "<fprop>")) << "the face colours are gone";
        EXPECT_EQ(properties, LiveProperties(entry.sweepMesh->mesh));
        // Both meshes come from the same slats and the same helper, so the sweep mesh's baseline
        // holds for this one too.
        EXPECT_EQ(0u, LiveProperties(entry.mesh->mesh) - properties) << "the record's mesh is not touched";
    }
    MillingMapEntry noSweepMesh;
    RecordingStock stock;
    bool all = false;
    EXPECT_THROW(BuildAxisDecompositions(stock, FieldInterleaving(1, 0), false, Frame(), At(Point(1, 0, 0)), false,
                                         all, noSweepMesh),
                 misc::qnException);
}

// Positions map to (value - 2.0) / 0.5. The first index is that value rounded down, the last is
// one more than it rounded down: 3.1 gives 2.2 and so 2, 4.9 gives 5.8 and so 6. The first is kept
// at 0 or above, the last at 11 or below.
TEST(MeshToolCutHelpers, GridIndexRangesAreClamped)
{
    const ArdevalUtil::qnFieldCoordinateScaling axis(11, 0.5f, 5.0f, 2.0f);
    const struct
    {
        float min, max;
        std::int32_t first, last;
    } cases[] = {{-3, 1, 0, -1},
                 {-3, 2.6f, 0, 2},
                 {3.1f, 4.9f, 2, 6},
                 {6, 40, 8, 11},
                 {2, 7, 0, 11},
                 // Boxes far off the grid stay empty.
                 {-1e30f, -1e30f, 0, std::numeric_limits<std::int32_t>::min()},
                 {1e30f, 1e30f, std::numeric_limits<std::int32_t>::max(), 11}};
    // In the two far rows last is less than first, which is what marks them empty. They need
    // limiting to the integer range, since converting a float such as 1e30 to an int directly is
    // undefined.
    for (const auto& c : cases)
    {
        const qnvIndexRange r = GridIndexRange(c.min, c.max, axis);
        EXPECT_EQ(r.first, c.first) << c.min;
        EXPECT_EQ(r.last, c.last) << c.max;
    }
}
} // namespace mesh_tool_cut_helpers_test
