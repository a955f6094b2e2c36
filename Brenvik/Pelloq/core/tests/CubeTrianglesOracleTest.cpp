// The builder over every cell that a closed analytic surface crosses on a
// 0.1 mm lattice, checked against the surface itself: the triangles close
// up (each edge in exactly two triangles, run in opposite directions, by
// exact positions), face outwards (the analytic normal at each centroid),
// and enclose the solid's volume; with feature vertices the feature lines
// lie on the true creases of a union of two boxes.
#include <Brenvik/CubeTrianglesBuilder.h>

#include "Oracles/AnalyticSurfaceCells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace cube_triangles_oracle_test
{

namespace CubeTrianglesOracleTest
{
using namespace analyticsurface;
using Brenvik::CubeTrianglesBuilder;

// Cells per builder fill before the triangles are read and the builder reset.
constexpr std::size_t kCellsPerFill = 1u << 16;

// One triangle edge in a form that does not depend on its direction: ends holds the smaller end
// point first, then the larger, and forward tells whether the triangle ran from smaller to larger.
// Two triangles that share an edge therefore give equal ends, and opposite forward flags when
// their windings agree.
struct EdgeRecord
{
    std::array<float, 6> ends;
    bool forward;
};

// Orders points by x, then y, then z, with exact float comparison and no tolerance. Equal points
// give false either way round, so an edge of zero length is recorded with forward false.
bool PositionLess(const float* a, const float* b)
{
    return std::lexicographical_compare(a, a + 3, b, b + 3);
}

// What the triangles say about the surface they form.
class SurfaceTally
{
public:
    explicit SurfaceTally(const Solid& solid) : m_solid(solid) {}

    void Read(const Brenvik::BuildCubeTrianglesTriangleList& list)
    {
        for (const Brenvik::CubeTriangle& t : list.GetTriangles())
        {
            const float* p[3] = {t.vertices[0].position, t.vertices[1].position, t.vertices[2].position};
            double a[3], b[3], n[3], centroid[3];
            for (int i = 0; i < 3; ++i)
            {
                // Widened to double before the subtraction, so the small differences between
                // nearby float positions lose nothing to float rounding.
                a[i] = double(p[1][i]) - p[0][i];
                b[i] = double(p[2][i]) - p[0][i];
                centroid[i] = (double(p[0][i]) + p[1][i] + p[2][i]) / 3.0;
            }
            n[0] = a[1] * b[2] - a[2] * b[1];
            n[1] = a[2] * b[0] - a[0] * b[2];
            n[2] = a[0] * b[1] - a[1] * b[0];
            // Signed volume of the tetrahedron from the origin to the triangle, p0 . (p1 x p2) /
            // 6; corners (1,0,0), (0,1,0), (0,0,1) give 1/6. Triangles facing the origin count
            // negative, so the sum is the enclosed volume only when the surface is closed and
            // wound outwards.
            m_volume += (double(p[0][0]) * (double(p[1][1]) * p[2][2] - double(p[1][2]) * p[2][1]) +
                         double(p[0][1]) * (double(p[1][2]) * p[2][0] - double(p[1][0]) * p[2][2]) +
                         double(p[0][2]) * (double(p[1][0]) * p[2][1] - double(p[1][1]) * p[2][0])) /
                        6.0;
            double truth[3];
            m_solid.Normal(centroid, truth);
            // Written as a negated "greater than" so that a triangle of zero area, whose n is
            // zero, and a NaN both count as wrong facing.
            if (!(n[0] * truth[0] + n[1] * truth[1] + n[2] * truth[2] > 0.0))
                ++m_wrongFacing;
            for (int k = 0; k < 3; ++k)
            {
                const float* from = p[k];
                const float* to = p[(k + 1) % 3];
                EdgeRecord r;
                r.forward = PositionLess(from, to);
                const float* lo = r.forward ? from : to;
                const float* hi = r.forward ? to : from;
                std::copy(lo, lo + 3, r.ends.begin());
                std::copy(hi, hi + 3, r.ends.begin() + 3);
                m_edges.push_back(r);
            }
            ++m_triangles;
        }
    }

    // Edges not shared by exactly one triangle each way.
    std::size_t OpenEdges()
    {
        // Sorting puts records with the same ends next to each other, and within such a group the
        // backward ones first. It only reorders the records, but the answer covers just the
        // triangles read so far, so call it after the last Read.
        std::sort(m_edges.begin(), m_edges.end(), [](const EdgeRecord& x, const EdgeRecord& y)
                  { return x.ends < y.ends || (x.ends == y.ends && x.forward < y.forward); });
        std::size_t open = 0;
        for (std::size_t k = 0; k < m_edges.size();)
        {
            std::size_t e = k + 1;
            while (e < m_edges.size() && m_edges[e].ends == m_edges[k].ends)
                ++e;
            // A good group is one backward and one forward record. A border edge (group of 1), two
            // triangles wound the same way, and four triangles on one edge each add one to the
            // count, however large the group is.
            if (e - k != 2 || m_edges[k].forward == m_edges[k + 1].forward)
                ++open;
            k = e;
        }
        return open;
    }

    std::size_t Triangles() const { return m_triangles; }
    std::size_t WrongFacing() const { return m_wrongFacing; }
    double Volume() const { return m_volume; }

private:
    // Held by reference, so the solid has to outlive the tally.
    const Solid& m_solid;
    std::vector<EdgeRecord> m_edges;
    std::size_t m_triangles = 0;
    std::size_t m_wrongFacing = 0;
    double m_volume = 0.0;
};

struct OracleRun
{
    std::size_t cells = 0;
    std::size_t failedCells = 0;
    std::vector<Brenvik::CubeEdgeSegment> featureLines;
};

// Every crossed cell through one builder; the triangles into the tally.
OracleRun BuildAll(const EdgeVertexField& field, CubeTrianglesBuilder& builder, SurfaceTally& tally)
{
    OracleRun run;
    // Set once, before the first cell goes in; the loop below does not set it again after a Reset.
    builder.nextLocalId = static_cast<std::int32_t>(field.VertexCount());
    const std::vector<std::uint64_t> cells = field.CrossedCells();
    run.cells = cells.size();
    Brenvik::EdgeVertexLists lists;
    // The order matters: the triangles exist to be read only after the triangulation, and both
    // they and the feature lines must be taken out before Reset starts the next fill. The lines
    // are copied into the run, while the triangles leave only their sums and edge records in the
    // tally.
    const auto drain = [&]()
    {
        builder.TriangulateCycleCollection();
        tally.Read(builder.GetTriangleList());
        for (const Brenvik::CubeEdgeSegment& s : builder.GetEdgeList())
            run.featureLines.push_back(s);
        builder.Reset();
    };
    for (std::size_t q = 0; q < cells.size(); ++q)
    {
        const std::array<int, 3> c = field.CellOf(cells[q]);
        field.Lists(c[0], c[1], c[2], lists);
        // A failed cell is counted and the run goes on, so the tests can report the number of
        // failures as well as the open edges they cause.
        if (!builder.BuildCubeTriangles(field.Box(c[0], c[1], c[2]), lists, nullptr))
            ++run.failedCells;
        // With q + 1 the first drain comes after cell 65535, when the builder holds a full 65536
        // cells; testing q itself would drain after the very first cell.
        if ((q + 1) % kCellsPerFill == 0)
            drain();
    }
    // Takes the cells left over from the last full fill. When the count is an exact multiple of
    // the fill size, this drains a builder that was just reset.
    drain();
    return run;
}

// The unique_ptr makes a case movable but not copyable, which is why the vector is filled by
// push_back of temporaries and not from an initializer list.
struct SolidCase
{
    const char* name;
    std::unique_ptr<Solid> solid;
    Lattice lattice;
};

// Centres off the lattice by fractions of the 0.1 mm spacing that are not round.
std::vector<SolidCase> PlainCases()
{
    std::vector<SolidCase> cases;
    // The lattice must hold the whole surface, or its border would cut the mesh and leave open
    // edges. Here it starts at -20.6 on each axis, while the sphere reaches down to about -20.04.
    cases.push_back({"sphere r 20",
                     std::make_unique<Sphere>(std::array<double, 3>{0.03137, -0.04271, 0.02231}, 20.0),
                     Lattice{{-20.6, -20.6, -20.6}, 0.1, {413, 413, 413}}});
    cases.push_back({"torus R 20 r 5",
                     std::make_unique<Torus>(std::array<double, 3>{-0.02719, 0.03331, 0.02467}, 20.0, 5.0),
                     Lattice{{-25.6, -25.6, -5.6}, 0.1, {513, 513, 113}}});
    return cases;
}

// The second centre lies inside the first box, so the boxes overlap, and the turn of 30 degrees,
// given in radians, makes some of their faces meet at an oblique angle. Both tests use this one
// shape with the same lattice.
BoxUnion TwoBoxes()
{
    const double turn = 30.0 * kPi / 180.0;
    return BoxUnion(Box{{0.01373, -0.02917, 0.03141}, {6.04311, 4.52719, 3.51233}, 0.0},
                    Box{{4.21757, 3.14159, 1.27183}, {5.01931, 3.03847, 2.52461}, turn});
}

const Lattice kBoxLattice{{-10.3, -8.7, -5.6}, 0.1, {225, 200, 121}};

TEST(CubeTrianglesOracle, PlainCyclesCloseTheSurfaceFaceOutwardAndEncloseTheVolume)
{
    std::vector<SolidCase> cases = PlainCases();
    const BoxUnion boxes = TwoBoxes();
    cases.push_back({"union of two boxes", std::make_unique<BoxUnion>(boxes), kBoxLattice});
    for (const SolidCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const EdgeVertexField field(*c.solid, c.lattice);
        // An assertion that fails here leaves the whole test, so the solids after this one are not
        // run.
        ASSERT_EQ(0u, field.Coincidences()) << "the fixture puts a crossing on a lattice node";
        CubeTrianglesBuilder builder(0, 0, 0);
        builder.mergeSuppression = 1;
        SurfaceTally tally(*c.solid);
        const OracleRun run = BuildAll(field, builder, tally);
        EXPECT_EQ(0u, run.failedCells);
        EXPECT_GT(run.cells, 10000u);
        EXPECT_GT(tally.Triangles(), run.cells);
        // The union has real creases, yet a builder made with 0 as its first argument must report
        // no feature lines for it either.
        EXPECT_TRUE(run.featureLines.empty());
        EXPECT_EQ(0u, tally.OpenEdges());
        EXPECT_EQ(0u, tally.WrongFacing());
        const double truth = c.solid->Volume();
        // The bound is relative, half a percent: for the sphere of radius 20, with a volume of
        // about 33510, the sum may be off by about 168.
        EXPECT_LT(std::fabs(tally.Volume() - truth) / truth, 0.005) << tally.Volume() << " vs " << truth;
    }
}

// ---------------------------------------------------------------- creases

struct Segment
{
    double a[3];
    double b[3];
};

// Projects p onto the segment's line and clamps the parameter to 0..1, so a point beyond an end is
// measured to that end. A segment of zero length gets t = 0 and yields the plain distance between
// two points, which the crease test relies on for its junctions.
double DistanceToSegment(const double (&p)[3], const Segment& s)
{
    double d[3], w[3];
    for (int i = 0; i < 3; ++i)
    {
        d[i] = s.b[i] - s.a[i];
        w[i] = p[i] - s.a[i];
    }
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    double t = dd > 0.0 ? (w[0] * d[0] + w[1] * d[1] + w[2] * d[2]) / dd : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const double e = w[i] - t * d[i];
        r2 += e * e;
    }
    return std::sqrt(r2);
}

// The part of [a, b] inside the box (parameters), empty when t0 >= t1.
void ClipSegment(const Box& box, const double (&a)[3], const double (&b)[3], double& t0, double& t1)
{
    t0 = 0.0;
    t1 = 1.0;
    // In the box's own frame the box is the set where each coordinate lies within plus or minus
    // half, so the clip is three independent intervals of the parameter, intersected one by one.
    const std::array<double, 3> la = box.Local(a), lb = box.Local(b);
    for (int j = 0; j < 3; ++j)
    {
        const double q = lb[j] - la[j];
        if (std::fabs(q) < 1e-15)
        {
            // Parallel to this pair of faces and outside them: the range is made empty. It stays
            // empty, since later axes can only raise t0 and lower t1.
            if (std::fabs(la[j]) > box.half[j])
                t1 = t0 - 1.0;
            continue;
        }
        // Parameters where the segment crosses the two faces. With half 2 and a coordinate running
        // from -4 to 4, u is 0.25 and v is 0.75; a segment running the other way gives them in
        // reverse, hence the swap.
        double u = (-box.half[j] - la[j]) / q, v = (box.half[j] - la[j]) / q;
        if (u > v)
            std::swap(u, v);
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
}

// Each sign is -1 or 1 and picks one side along the box's own axis, so the eight sign triples give
// the eight corners.
void Corner(const Box& box, int sx, int sy, int sz, double (&p)[3])
{
    const std::array<double, 3> x = box.Axis(0), y = box.Axis(1), z = box.Axis(2);
    for (int i = 0; i < 3; ++i)
        p[i] = box.centre[i] + sx * box.half[0] * x[i] + sy * box.half[1] * y[i] + sz * box.half[2] * z[i];
}

// The box's edges, less what lies inside the other box.
void AddVisibleEdges(const Box& box, const Box& other, std::vector<Segment>& creases)
{
    // Three directions times four sign pairs give the twelve edges. The signs are fixed on the two
    // other axes, and the edge runs from -1 to 1 along its own.
    for (int axis = 0; axis < 3; ++axis)
        for (int s1 = -1; s1 <= 1; s1 += 2)
            for (int s2 = -1; s2 <= 1; s2 += 2)
            {
                int lo[3], hi[3];
                const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                lo[axis] = -1;
                hi[axis] = 1;
                lo[u] = hi[u] = s1;
                lo[v] = hi[v] = s2;
                double a[3], b[3];
                Corner(box, lo[0], lo[1], lo[2], a);
                Corner(box, hi[0], hi[1], hi[2], b);
                double t0, t1;
                ClipSegment(other, a, b, t0, t1);
                // Adds the part of the edge between two fractions of its length and drops an empty
                // one. If the other box covers 0.25 to 1, the piece from 0 to 0.25 is kept and the
                // one from 1 to 1 is not.
                const auto piece = [&](double f0, double f1)
                {
                    if (f1 <= f0)
                        return;
                    Segment s;
                    for (int i = 0; i < 3; ++i)
                    {
                        s.a[i] = a[i] + f0 * (b[i] - a[i]);
                        s.b[i] = a[i] + f1 * (b[i] - a[i]);
                    }
                    creases.push_back(s);
                };
                if (t1 <= t0)
                    piece(0.0, 1.0);
                else
                {
                    piece(0.0, t0);
                    piece(t1, 1.0);
                }
            }
}

// Where a face of one box meets a face of the other: the line of the two
// planes, clipped to both boxes.
void AddFaceMeetings(const Box& a, const Box& b, std::vector<Segment>& creases)
{
    // All 36 pairs of a face of one box with a face of the other; most of the work is in rejecting
    // pairs that do not meet.
    for (int ja = 0; ja < 3; ++ja)
        for (int sa = -1; sa <= 1; sa += 2)
            for (int jb = 0; jb < 3; ++jb)
                for (int sb = -1; sb <= 1; sb += 2)
                {
                    const std::array<double, 3> na = a.Axis(ja), nb = b.Axis(jb);
                    double da = 0.0, db = 0.0;
                    for (int i = 0; i < 3; ++i)
                    {
                        da += na[i] * a.centre[i];
                        db += nb[i] * b.centre[i];
                    }
                    // Each plane is written as n . x = d. For a unit normal, moving from the
                    // centre to the face adds half the box's size, with the sign of the side.
                    da += sa * a.half[ja];
                    db += sb * b.half[jb];
                    double dir[3] = {na[1] * nb[2] - na[2] * nb[1], na[2] * nb[0] - na[0] * nb[2],
                                     na[0] * nb[1] - na[1] * nb[0]};
                    const double dd = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
                    // The squared length is the squared sine of the angle between the faces, 0.25
                    // at 30 degrees. Parallel faces have no single line in common, and dividing by
                    // dd below would fail for them.
                    if (dd < 1e-12)
                        continue;
                    // A point on both planes: (da (nb x dir) + db (dir x na)) / |dir|^2.
                    double p[3];
                    const double nbd[3] = {nb[1] * dir[2] - nb[2] * dir[1], nb[2] * dir[0] - nb[0] * dir[2],
                                           nb[0] * dir[1] - nb[1] * dir[0]};
                    const double dna[3] = {dir[1] * na[2] - dir[2] * na[1], dir[2] * na[0] - dir[0] * na[2],
                                           dir[0] * na[1] - dir[1] * na[0]};
                    for (int i = 0; i < 3; ++i)
                        p[i] = (da * nbd[i] + db * dna[i]) / dd;
                    // Half the length of the trial segment, in units of dir, which is shorter than
                    // 1 for oblique faces: at 30 degrees it reaches 50 each way. That must stay
                    // well beyond both boxes, since ClipSegment can only shorten the segment.
                    const double reach = 100.0;
                    double s[3], e[3];
                    for (int i = 0; i < 3; ++i)
                    {
                        s[i] = p[i] - reach * dir[i];
                        e[i] = p[i] + reach * dir[i];
                    }
                    // Slightly inflated boxes, so the faces' own planes do not clip.
                    Box ia = a, ib = b;
                    // The line lies in a face plane of each box, so its local coordinate equals
                    // half up to rounding. Without the margin, a last-digit excess would make
                    // ClipSegment's parallel case reject the whole line. The boxes changed are
                    // copies.
                    for (double& h : ia.half)
                        h += 1e-9;
                    for (double& h : ib.half)
                        h += 1e-9;
                    double a0, a1, b0, b1;
                    ClipSegment(ia, s, e, a0, a1);
                    ClipSegment(ib, s, e, b0, b1);
                    // The part inside both boxes. If the line misses one of them, that box's range
                    // is empty and the intersection is empty too.
                    const double t0 = std::max(a0, b0), t1 = std::min(a1, b1);
                    if (t1 <= t0)
                        continue;
                    Segment seg;
                    for (int i = 0; i < 3; ++i)
                    {
                        seg.a[i] = s[i] + t0 * (e[i] - s[i]);
                        seg.b[i] = s[i] + t1 * (e[i] - s[i]);
                    }
                    creases.push_back(seg);
                }
}

// How near a crease a feature line lies, and how near a junction of creases
// counts as at it: within three cells two creases can cross one cell face,
// which holds only one feature vertex per pair of edge vertices.
constexpr double kOnCrease = 0.01;
constexpr double kJunctionZone = 0.3;

TEST(CubeTrianglesOracle, FeatureLinesLieOnTheCreasesOfTwoBoxesAndTheSurfaceStaysClosed)
{
    const BoxUnion boxes = TwoBoxes();
    std::vector<Segment> creases;
    AddVisibleEdges(boxes.First(), boxes.Second(), creases);
    AddVisibleEdges(boxes.Second(), boxes.First(), creases);
    AddFaceMeetings(boxes.First(), boxes.Second(), creases);
    // The two boxes have 24 edges between them; clipping and the face meetings must bring the list
    // above that number.
    ASSERT_GT(creases.size(), 24u);

    const EdgeVertexField field(boxes, kBoxLattice);
    ASSERT_EQ(0u, field.Coincidences());
    const struct
    {
        const char* name;
        std::uint8_t mergeSuppression;
    } modes[] = {{"merged", 0}, {"merging suppressed", 1}};
    // Closed surface, lines on creases and volume must hold in both modes, so each gets a fresh
    // builder and tally over the same field.
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.name);
        CubeTrianglesBuilder builder(1, 0, 0);
        builder.mergeSuppression = mode.mergeSuppression;
        SurfaceTally tally(boxes);
        const OracleRun run = BuildAll(field, builder, tally);
        EXPECT_EQ(0u, run.failedCells);
        EXPECT_EQ(0u, tally.OpenEdges());
        EXPECT_GT(run.featureLines.size(), 1000u);
        // Along a crease the lines lie on it. Near a junction a cell can hold
        // creases that do not meet inside it, or two that cross one face:
        // there its fan centre and fall-back face points stay within half a cell.
        double worstAlong = 0.0, worstNearJunction = 0.0;
        std::size_t far = 0, nearJunction = 0;
        for (const Brenvik::CubeEdgeSegment& s : run.featureLines)
        {
            // The middle is sampled as well as the ends, because a line whose ends lie on two
            // different creases can still cut across the face between them.
            for (const double f : {0.0, 0.5, 1.0})
            {
                double p[3];
                for (int i = 0; i < 3; ++i)
                    p[i] = s.start[i] + f * (double(s.end[i]) - s.start[i]);
                double nearest = std::numeric_limits<double>::infinity(), junction = nearest;
                for (const Segment& c : creases)
                {
                    nearest = std::min(nearest, DistanceToSegment(p, c));
                    // The distance to the nearest end of a crease, taken with segments of zero
                    // length. Such ends are box corners and the places where a crease stops at the
                    // other box.
                    junction = std::min({junction, DistanceToSegment(p, Segment{{c.a[0], c.a[1], c.a[2]}, {c.a[0], c.a[1], c.a[2]}}),
                                         DistanceToSegment(p, Segment{{c.b[0], c.b[1], c.b[2]}, {c.b[0], c.b[1], c.b[2]}})});
                }
                // Samples near a junction skip the strict crease test and are held only to the
                // looser bound checked after the loop.
                if (junction < kJunctionZone)
                {
                    ++nearJunction;
                    worstNearJunction = std::max(worstNearJunction, nearest);
                    continue;
                }
                worstAlong = std::max(worstAlong, nearest);
                far += nearest > kOnCrease ? 1 : 0;
            }
        }
        EXPECT_EQ(0u, far) << "worst distance " << worstAlong;
        // Half of the 0.1 spacing, so 0.05, against 0.01 away from the junctions.
        EXPECT_LT(worstNearJunction, 0.5 * kBoxLattice.spacing);
        // Counts samples, three per line, so the limit is a fifth of them: 1000 lines give 3000
        // samples, of which fewer than 600 may be near a junction. Without it, the strict test
        // could pass with hardly any samples left to check.
        EXPECT_LT(nearJunction, 3 * run.featureLines.size() / 5) << "most of the lines run along creases";
        const double truth = boxes.Volume();
        EXPECT_LT(std::fabs(tally.Volume() - truth) / truth, 0.005) << tally.Volume() << " vs " << truth;
    }
}
} // namespace CubeTrianglesOracleTest
} // namespace cube_triangles_oracle_test
