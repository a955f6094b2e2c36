// The cube topology's geometry: feature vertices on a face between two edge
// vertices (each branch and its code), the plane fit, fan centres and the
// corner centre of three planes with its debug drawing. Expected points come
// from the tangent lines solved here by Cramer's rule and from hand-placed
// planes.
#include <Brenvik/CubeTopology.h>
#include <Brenvik/CycleCollection.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace cube_fans_test
{

namespace CubeFansTest
{
using namespace Brenvik;

struct Vec3
{
    float x, y, z;
};

// The length of v must not be zero, or the divisions give NaN parts. The zero normals of feature
// vertices are therefore passed as plain literals and do not go through here.
Vec3 Unit(Vec3 v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

// Sets position, normal and colour; the other members keep what the record's own construction
// gives them. Records made without a colour all get 5, so they count as one colour when colours
// are compared.
Ardeval::qnvNailPoint Record(Vec3 p, Vec3 n, std::uint32_t colour = 5)
{
    Ardeval::qnvNailPoint r;
    r.position[0] = p.x;
    r.position[1] = p.y;
    r.position[2] = p.z;
    r.normal[0] = n.x;
    r.normal[1] = n.y;
    r.normal[2] = n.z;
    r.colour = colour;
    return r;
}

CellBox Box(Vec3 lo, Vec3 hi)
{
    CellBox box;
    box.min[0] = lo.x;
    box.min[1] = lo.y;
    box.min[2] = lo.z;
    box.max[0] = hi.x;
    box.max[1] = hi.y;
    box.max[2] = hi.z;
    return box;
}

// With sides of length 1, distances and fractions of the cell are the same number: 2 % beyond a
// side is 0.02.
CellBox UnitBox()
{
    return Box({0, 0, 0}, {1, 1, 1});
}

// Where the tangent lines of two points of a face plane meet: n_s . (F - p_s)
// = 0 and n_l . (F - p_l) = 0 in the plane's (u, v) parts.
std::array<double, 2> TangentMeeting(const double (&ps)[2], const double (&ns)[2], const double (&pl)[2],
                                     const double (&nl)[2])
{
    // Zero when the two normals are parallel in the plane, so callers need tangents that really
    // cross. The normals need not have unit length in the plane: scaling one scales the
    // determinant and both numerators alike, and the factor cancels.
    const double det = ns[0] * nl[1] - ns[1] * nl[0];
    const double cs = ns[0] * ps[0] + ns[1] * ps[1], cl = nl[0] * pl[0] + nl[1] * pl[1];
    // Example: points (0.5, 0) and (0, 0.5) with normals (1, -0.2) and (-0.1, 1) give det = 1 -
    // 0.02 = 0.98 and cs = cl = 0.5. The lines meet at (0.6 / 0.98, 0.55 / 0.98), about (0.612,
    // 0.561).
    return {(cs * nl[1] - ns[1] * cl) / det, (ns[0] * cl - cs * nl[0]) / det};
}

// Holds a reference, so the setting must outlive the object. The destructor also runs when a
// failed ASSERT returns early from a test, so a changed global setting does not leak into later
// tests.
class ScopedSetting
{
public:
    // The old value is read in the initialiser list, before the body overwrites the setting;
    // reading it in the body after the assignment would save the new value.
    ScopedSetting(bool& setting, bool value) : m_setting(setting), m_old(setting) { m_setting = value; }
    ~ScopedSetting() { m_setting = m_old; }
    // A copy would restore the setting a second time, at the end of its own scope.
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    bool& m_setting;
    bool m_old;
};

TEST(CubeFansFeatureVertex, EachBranchGivesItsPointAndCode)
{
    // Face 0 of the unit cell (u = x, v = y, the point keeps S's z); edges 4
    // (y = 0) and 8 (x = 0) along the face's sides.
    const float blendKept = 0.100000024f;
    // Where one normal has no part in the face, the expected point lies near the vertex that has
    // one: 0.9 * 0.7 + 0.1 * 0.3 = 0.66 when the vertex at 0.7 has it, about 0.34 when the vertex
    // at 0.3 does. blendKept is 1 - 0.9 as float arithmetic gives it, slightly above 0.1.
    const struct
    {
        const char* name;
        int edgeA;
        Vec3 pA, nA;
        std::uint32_t colourA;
        int edgeB;
        Vec3 pB, nB;
        std::uint32_t colourB;
        // Matters in the rows with agreeing normals: without the check they give 0, with it two
        // different colours give 1 and equal colours still give 0. The in-plane parts (0.1, 0) and
        // (0, 0.1) make the tangents x = 0.3 and y = 0.3, hence the point (0.3, 0.3).
        bool sameSurfaceCheck;
        // 0 means no point. 3 is expected only where both vertices share an edge and a colour, but
        // that pair alone does not decide it: the row whose vertex at 0.3 has no in-plane normal
        // shares both and expects 2.
        int code;
        // For tangents meeting outside, the point is the meeting moved back onto the cell: normals
        // (-0.6, -0.8) at x = 0.3 and (0.6, -0.8) at x = 0.7 meet at (0.5, -0.15), which becomes
        // (0.5, 0).
        Vec3 point;
    } cases[] = {
        {"agreeing normals", 4, {0.3f, 0, 0}, Unit({0.1f, 0, 1}), 5, 8, {0, 0.3f, 0}, Unit({0, 0.1f, 1}), 6, false,
         0, {0, 0, 0}},
        {"agreeing normals, other surfaces", 4, {0.3f, 0, 0}, Unit({0.1f, 0, 1}), 5, 8, {0, 0.3f, 0},
         Unit({0, 0.1f, 1}), 6, true, 1, {0.3f, 0.3f, 0}},
        {"agreeing normals, one surface", 4, {0.3f, 0, 0}, Unit({0.1f, 0, 1}), 5, 8, {0, 0.3f, 0},
         Unit({0, 0.1f, 1}), 5, true, 0, {0, 0, 0}},
        {"S without an in-plane normal, one edge and colour", 4, {0.3f, 0, 0}, {0, 0, 1}, 5, 4, {0.7f, 0, 0},
         {1, 0, 0}, 5, false, 2, {0.9f * 0.7f + 0.1f * 0.3f, 0, 0}},
        {"L without an in-plane normal, one edge and colour", 4, {0.3f, 0, 0}, {0.6f, -0.8f, 0}, 5, 4, {0.7f, 0, 0},
         {0, 0, 1}, 5, false, 3, {blendKept * 0.7f + 0.9f * 0.3f, 0, 0}},
        {"L without an in-plane normal, two colours", 4, {0.3f, 0, 0}, {0.6f, -0.8f, 0}, 5, 4, {0.7f, 0, 0},
         {0, 0, 1}, 6, false, 2, {blendKept * 0.7f + 0.9f * 0.3f, 0, 0}},
        {"anti-parallel normals, one edge and colour", 4, {0.3f, 0, 0}, {0, -1, 0}, 5, 4, {0.7f, 0, 0}, {0, 1, 0},
         5, false, 3, {0.5f, 0, 0}},
        {"anti-parallel normals, opposite sides", 8, {0, 0.5f, 0}, {1, 0, 0}, 5, 11, {1, 0.5f, 0}, {-1, 0, 0}, 5,
         false, 2, {0.5f, 0.5f, 0}},
        {"tangents meet inside", 4, {0.5f, 0, 0}, Unit({1, -0.2f, 0.3f}), 5, 8, {0, 0.5f, 0},
         Unit({-0.1f, 1, 0.3f}), 6, false, 1, {0.6f / 0.98f, 0.5f + 0.06f / 0.98f, 0}},
        {"tangents meet outside, one edge and colour", 4, {0.3f, 0, 0}, {-0.6f, -0.8f, 0}, 5, 4, {0.7f, 0, 0},
         {0.6f, -0.8f, 0}, 5, false, 3, {0.5f, 0, 0}},
        {"tangents meet outside, two colours", 4, {0.3f, 0, 0}, {-0.6f, -0.8f, 0}, 5, 4, {0.7f, 0, 0},
         {0.6f, -0.8f, 0}, 6, false, 2, {0.5f, 0, 0}},
        // The tangents meet at (0.9, -0.2): clamped onto edge 4 past L.
        {"tangents meet outside past L, one edge and colour", 4, {0.3f, 0, 0}, Unit({0.2f, 0.6f, 0}), 5, 4,
         {0.7f, 0, 0}, Unit({-0.2f, -0.2f, 0}), 5, false, 3, {0.9f, 0, 0}},
        {"tangents meet outside past L, two colours: no spike along the edge", 4, {0.3f, 0, 0},
         Unit({0.2f, 0.6f, 0}), 5, 4, {0.7f, 0, 0}, Unit({-0.2f, -0.2f, 0}), 6, false, 0, {0, 0, 0}},
        {"tangents meet behind, other surfaces: blend towards S", 4, {0.2f, 0, 0}, Unit({-1, 0.5f, 0}), 5, 8,
         {0, 0.6f, 0}, Unit({-1, -0.2f, 0}), 6, false, 1, {0.9f * 0.2f, 0.1f * 0.6f, 0}},
        {"tangents meet behind near S, one surface: S itself", 4, {0.2f, 0, 0}, Unit({-1, 0.5f, 0}), 5, 8,
         {0, 0.6f, 0}, Unit({-1, -0.2f, 0}), 5, false, 1, {0.2f, 0, 0}},
        {"tangents meet behind far from both, one surface", 4, {0.8f, 0, 0}, Unit({-1, 0.5f, 0}), 5, 8,
         {0, 0.6f, 0}, Unit({-1, -0.2f, 0}), 5, false, 0, {0, 0, 0}},
    };
    const CubeTopology topology;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The references below hold the addresses of these two records, so the records have to
        // live through both passes of the inner loop.
        const Ardeval::qnvNailPoint a = Record(c.pA, c.nA, c.colourA), b = Record(c.pB, c.nB, c.colourB);
        // Both argument orders must give the same code and point: the roles of the two vertices
        // have to come from the vertices themselves, not from which is passed first.
        for (const bool swapped : {false, true})
        {
            SCOPED_TRACE(swapped ? "arguments swapped" : "in order");
            const VertexRef ra(&a, c.edgeA), rb(&b, c.edgeB);
            float point[3] = {-7, -7, -7};
            const int code = swapped ? topology.computeFeatureVertex(UnitBox(), 0, rb, ra, point, 0,
                                                                     c.sameSurfaceCheck, 0.9f)
                                     : topology.computeFeatureVertex(UnitBox(), 0, ra, rb, point, 0,
                                                                     c.sameSurfaceCheck, 0.9f);
            EXPECT_EQ(c.code, code);
            // Without a point there is nothing to compare, so the zero points in the rows with
            // code 0 are not read.
            if (code == 0)
                continue;
            EXPECT_NEAR(c.point.x, point[0], 1e-6f);
            EXPECT_NEAR(c.point.y, point[1], 1e-6f);
            EXPECT_NEAR(c.point.z, point[2], 1e-6f);
        }
    }
}

TEST(CubeFansFeatureVertex, TangentMeetingsAgreeWithTheLineSolution)
{
    // Creases of material corners inside face 0: S on edge 4, L on edge 8.
    const struct
    {
        float s, l;
        // Only x and y take part in the meeting on face 0. The z parts are there to show that a
        // normal tilted out of the face gives the same line as its in-plane part.
        Vec3 nS, nL;
    } cases[] = {
        {0.5f, 0.5f, {1, -0.2f, 0.3f}, {-0.1f, 1, 0.3f}},
        {0.8f, 0.3f, {1, -0.4f, 0}, {0.3f, 1, -0.5f}},
        {0.35f, 0.65f, {1, 0.1f, 0.2f}, {-0.2f, 1, 0}},
        {0.62f, 0.17f, {0.9f, -0.3f, 0.1f}, {0.25f, 1, 0.4f}},
    };
    // The rows keep all four meetings inside the face, where no clamping or blending changes them.
    // The last one is close to the side: 0.0135 / 0.975 puts its y at about 0.014.
    const CubeTopology topology;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.l);
        const Vec3 nS = Unit(c.nS), nL = Unit(c.nL);
        // The colours differ, and the vertices lie on different edges, so no rule for a single
        // surface or a single edge can replace the meeting point.
        const Ardeval::qnvNailPoint a = Record({c.s, 0, 0}, nS, 1), b = Record({0, c.l, 0}, nL, 2);
        float point[3];
        // An ASSERT, because point is uninitialised until the call fills it; going on after
        // another code could read garbage.
        ASSERT_EQ(1, topology.computeFeatureVertex(UnitBox(), 0, VertexRef(&a, 4), VertexRef(&b, 8), point, 0,
                                                    false, 0.9f));
        const std::array<double, 2> f =
            TangentMeeting({c.s, 0.0}, {nS.x, nS.y}, {0.0, c.l}, {nL.x, nL.y});
        EXPECT_NEAR(f[0], point[0], 1e-5);
        EXPECT_NEAR(f[1], point[1], 1e-5);
        // Exact comparison: both records have z = 0 and the point has to stay in the plane of the
        // face.
        EXPECT_EQ(0.0f, point[2]);
    }
}

TEST(CubeFansFeatureVertex, UpperFacesAreTheLowerFacesOfTheNextCell)
{
    // Face 4 (x maximum) with vertices on edges 10 (z = 1) and 11 (z = 0) is
    // face 1 of the next cell in x with the same records on edges 9 and 8.
    const CellBox box = Box({0, 0, 0}, {1, 1, 1});
    // Shares the plane x = 1 with box. The edges along y at (x, z) = (1, 1) and (1, 0) of box, 10
    // and 11, are those at (0, 1) and (0, 0) here, 9 and 8.
    const CellBox next = Box({1, 0, 0}, {2, 1, 1});
    const struct
    {
        const char* name;
        Vec3 p10, n10, p11, n11;
        std::uint32_t colour11;
        int code;
    } cases[] = {
        {"a crease inside", {1, 0.4f, 1}, Unit({0.2f, 0.3f, 1}), {1, 0.6f, 0}, Unit({0.1f, 1, -0.3f}), 5, 1},
        {"anti-parallel", {1, 0.5f, 1}, {0, 1, 0}, {1, 0.5f, 0}, {0, -1, 0}, 5, 2},
        {"tangents meet behind", {1, 0.2f, 1}, Unit({0, -1, 0.5f}), {1, 0.6f, 0}, Unit({0, -1, -0.2f}), 7, 1},
    };
    const CubeTopology topology;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ardeval::qnvNailPoint a = Record(c.p10, c.n10, 5), b = Record(c.p11, c.n11, c.colour11);
        float upper[3], lower[3];
        const int upperCode =
            topology.computeFeatureVertex(box, 4, VertexRef(&a, 10), VertexRef(&b, 11), upper, 0, false, 0.9f);
        const int lowerCode =
            topology.computeFeatureVertex(next, 1, VertexRef(&a, 9), VertexRef(&b, 8), lower, 0, false, 0.9f);
        EXPECT_EQ(c.code, upperCode);
        EXPECT_EQ(lowerCode, upperCode);
        // Compared bit for bit, not within a tolerance: the two neighbouring cells compute the
        // shared face separately, and any difference would give them two different points on it.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lower[i], upper[i]) << i;
        EXPECT_EQ(1.0f, upper[0]) << "on the face";
        if (c.code == 1)
        {
            // Face 1 is the (y, z) plane.
            const std::array<double, 2> f = TangentMeeting({c.p11.y, c.p11.z}, {c.n11.y, c.n11.z},
                                                           {c.p10.y, c.p10.z}, {c.n10.y, c.n10.z});
            // The row with tangents meeting behind also has code 1, but its point does not have to
            // be the meeting of the lines, so only the crease is checked against the solution.
            // There det is in proportion to 1.09, and the point is about y = 0.859, z = 0.862.
            if (std::string(c.name) == "a crease inside")
            {
                EXPECT_NEAR(f[0], upper[1], 1e-5);
                EXPECT_NEAR(f[1], upper[2], 1e-5);
            }
        }
    }
}

TEST(CubeFansPlaneFit, SolvesOrRefusesASingularSystem)
{
    using Plane = CubeTopology::Plane;
    // A plane is a normal n and an offset d with n . p + d = 0, so {1, 0, 0} with -0.2 is x = 0.2.
    // Normals need not have unit length: {0.2, 0, 0} with 0.02 gives x = -0.1.
    const struct
    {
        const char* name;
        std::vector<Plane> planes;
        // In the four-plane row z = 0 and z = 0.2 pull against each other. The fit settles at z =
        // 0.1, which is 0.1 away from both. Infinity stands for a refused system.
        double residual;
        // Refused rows repeat the starting value 9, which checks that a refusal does not write the
        // point. Summing the products of the normals gives determinants of 0.0004 cubed = 6.4e-11
        // for the 0.02 row and 0.04 cubed = 6.4e-5 for the 0.2 row, one on each side of 1e-5.
        double point[3];
    } cases[] = {
        {"three axis planes", {{{1, 0, 0}, -0.2}, {{0, 1, 0}, -0.3}, {{0, 0, 1}, 0.4}}, 0.0, {0.2, 0.3, -0.4}},
        {"four planes, one off by 0.1",
         {{{1, 0, 0}, 0.0}, {{0, 1, 0}, 0.0}, {{0, 0, 1}, 0.0}, {{0, 0, 1}, -0.2}},
         0.1,
         {0.0, 0.0, 0.1}},
        {"parallel normals", {{{0, 0, 1}, 0.3}, {{0, 0, 2}, 0.1}}, std::numeric_limits<double>::infinity(), {9, 9, 9}},
        {"determinant below 1e-5",
         {{{0.02, 0, 0}, 0.0}, {{0, 0.02, 0}, 0.0}, {{0, 0, 0.02}, 0.0}},
         std::numeric_limits<double>::infinity(),
         {9, 9, 9}},
        {"determinant above 1e-5",
         {{{0.2, 0, 0}, 0.02}, {{0, 0.2, 0}, 0.0}, {{0, 0, 0.2}, 0.0}},
         0.0,
         {-0.1, 0.0, 0.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        double point[3] = {9, 9, 9};
        const double r = CubeTopology::solvePlaneLeastSquares(c.planes.data(), c.planes.size(), point);
        // The difference of two infinities is NaN, which no tolerance can judge, so the refusal is
        // tested apart; r > 0 rules out minus infinity.
        if (std::isinf(c.residual))
            EXPECT_TRUE(std::isinf(r) && r > 0);
        else
            EXPECT_NEAR(c.residual, r, 1e-12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.point[i], point[i], 1e-12) << i;
    }
}

// A cycle of records (edge 99 marks a feature vertex); the records live in
// the deque.
struct CycleOf
{
    Cycle cycle;
    // A deque keeps the addresses of its elements when more are pushed at the end; a vector could
    // move them and leave the cycle with dangling pointers. Moving the whole struct keeps them
    // too, but a copy's cycle would still point into the source's records.
    std::deque<Ardeval::qnvNailPoint> records;

    // The order of calls is the order of the vertices round the cycle. The result is a reference
    // for chaining; builders finish with a plain return of their local, since returning the
    // chained reference would copy the struct.
    CycleOf& Edge(Vec3 p, Vec3 n, int edge = 0)
    {
        records.push_back(Record(p, n));
        cycle.vertices.emplace_back(&records.back(), edge);
        return *this;
    }
    // A feature vertex brings a position but no plane, hence the zero normal.
    CycleOf& Feature(Vec3 p) { return Edge(p, {0, 0, 0}, kMarkedEdge); }
};

TEST(CubeFansFanCentre, PlacesTheFitInTheCellOrKeepsTheMeans)
{
    const float third = 1.0f / std::sqrt(3.0f);
    const struct
    {
        const char* name;
        // A function rather than a finished cycle, so each row's cycle is built in the loop and
        // the table does not have to copy structs that point into themselves.
        CycleOf (*make)();
        // False does not mean untouched outputs: for a cycle with vertices, the means are still
        // written and checked.
        bool placed;
        Vec3 centre, normal;
    } cases[] = {
        {"three planes meeting inside",
         [] {
             // Each normal is an axis, so each vertex fixes one coordinate: x = 0.6 from the
             // first, y = 0.55 from the second, z = 0.4 from the third.
             CycleOf c;
             c.Edge({0.6f, 0.1f, 0.2f}, {1, 0, 0}).Edge({0.3f, 0.55f, 0.9f}, {0, 1, 0}).Edge({0.2f, 0.8f, 0.4f},
                                                                                            {0, 0, 1});
             return c;
         },
         true,
         {0.6f, 0.55f, 0.4f},
         {third, third, third}},
        {"three planes meeting outside",
         [] {
             // The planes meet at x = 1.6, outside the cell, so the centre falls back to the mean
             // of the vertices: x = (1.6 + 0.3 + 0.2) / 3 = 0.7, which is inside, yet the result
             // remains false.
             CycleOf c;
             c.Edge({1.6f, 0.1f, 0.2f}, {1, 0, 0}).Edge({0.3f, 0.55f, 0.9f}, {0, 1, 0}).Edge({0.2f, 0.8f, 0.4f},
                                                                                            {0, 0, 1});
             return c;
         },
         false,
         {2.1f / 3.0f, 1.45f / 3.0f, 0.5f},
         {third, third, third}},
        {"feature vertices only, mean inside",
         [] {
             // With no planes to fit, the mean of the feature vertices is the centre and the
             // normal stays zero.
             CycleOf c;
             c.Feature({0.2f, 0.4f, 0.6f}).Feature({0.4f, 0.6f, 0.8f});
             return c;
         },
         true,
         {0.3f, 0.5f, 0.7f},
         {0, 0, 0}},
        {"feature vertices only, mean outside",
         [] {
             // The same mean rule, but z = (1.6 + 1.8) / 2 = 1.7 lies outside the cell, so the
             // centre is reported and not placed.
             CycleOf c;
             c.Feature({0.2f, 0.4f, 1.6f}).Feature({0.4f, 0.6f, 1.8f});
             return c;
         },
         false,
         {0.3f, 0.5f, 1.7f},
         {0, 0, 0}},
        {"parallel planes: gradient steps from the feature mean",
         [] {
             // Two parallel planes leave x and y open. The steps move only along z, from 0.9 to
             // 0.3, and y = 0.5 shows the start: the mean of the edge vertices would have y = 0.4.
             CycleOf c;
             c.Feature({0.5f, 0.5f, 0.9f}).Edge({0.2f, 0.2f, 0.3f}, {0, 0, 1}).Edge({0.8f, 0.6f, 0.3f}, {0, 0, 1});
             return c;
         },
         true,
         {0.5f, 0.5f, 0.3f},
         {0, 0, 1}},
    };
    CubeTopology topology;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CycleOf made = c.make();
        float centre[3] = {-7, -7, -7}, normal[3] = {-7, -7, -7};
        EXPECT_EQ(c.placed, topology.findFanCenter(UnitBox(), made.cycle, centre, normal));
        EXPECT_NEAR(c.centre.x, centre[0], 1e-5f);
        EXPECT_NEAR(c.centre.y, centre[1], 1e-5f);
        EXPECT_NEAR(c.centre.z, centre[2], 1e-5f);
        EXPECT_NEAR(c.normal.x, normal[0], 1e-6f);
        EXPECT_NEAR(c.normal.y, normal[1], 1e-6f);
        EXPECT_NEAR(c.normal.z, normal[2], 1e-6f);
    }
    // An empty cycle leaves the outputs.
    Cycle empty;
    // The -7 lies outside every cell used here, so an unwanted write shows up.
    float centre[3] = {-7, -7, -7}, normal[3] = {-7, -7, -7};
    EXPECT_FALSE(topology.findFanCenter(UnitBox(), empty, centre, normal));
    EXPECT_EQ(-7.0f, centre[0]);
    EXPECT_EQ(-7.0f, normal[2]);
}

TEST(CubeFansFanCentre, ACentreBeyondAShorterSideOfTheCellIsNotPlaced)
{
    // Planes x = 0.6, y = 0.6, z = 0.4: inside the unit cell, but beyond the
    // side y = 0.5 of a flat cell, although within half its largest side of
    // its middle.
    CycleOf c;
    c.Edge({0.6f, 0.1f, 0.2f}, {1, 0, 0}).Edge({0.3f, 0.6f, 0.9f}, {0, 1, 0}).Edge({0.2f, 0.45f, 0.4f}, {0, 0, 1});
    CubeTopology topology;
    float centre[3], normal[3];
    // The same cycle is accepted in the unit cell first, so the refusal that follows can only come
    // from the shorter box.
    ASSERT_TRUE(topology.findFanCenter(UnitBox(), c.cycle, centre, normal));
    EXPECT_NEAR(0.6f, centre[1], 1e-5f);
    EXPECT_FALSE(topology.findFanCenter(Box({0, 0, 0}, {1, 0.5f, 1}), c.cycle, centre, normal));
    // The mean of the edge vertices stays, inside the cell.
    EXPECT_NEAR(1.1f / 3.0f, centre[0], 1e-6f);
    // The call for the flat cell has overwritten the 0.6 of the first call: (0.1 + 0.6 + 0.45) / 3
    // is about 0.383, below the side at 0.5.
    EXPECT_NEAR(1.15f / 3.0f, centre[1], 1e-6f);
    EXPECT_NEAR(0.5f, centre[2], 1e-6f);
}

// A corner cycle: feature vertex, then the edge vertices of plane x = x0,
// feature vertex, plane y = 0.5, feature vertex, plane z = 0.5.
CycleOf CornerCycle(float x0, int features = 3, bool bentGroup = false)
{
    // The cycle is closed, so the last group, z = 0.5, ends at this first feature vertex. x0 moves
    // only the x plane, and with it the meeting point (x0, 0.5, 0.5).
    CycleOf c;
    c.Feature({x0, 0.5f, 0.5f});
    c.Edge({x0, 0.1f, 0.2f}, {1, 0, 0}).Edge({x0, 0.9f, 0.3f}, bentGroup ? Unit({1, 1, 0}) : Vec3{1, 0, 0});
    // Leaving out a feature vertex also removes a boundary: with two, the y and z vertices fall
    // into one group.
    if (features >= 2)
        c.Feature({0.5f, 0.5f, 0.5f});
    c.Edge({0.2f, 0.5f, 0.1f}, {0, 1, 0});
    if (features >= 3)
        c.Feature({0.5f, 0.5f, 0.5f});
    // Follows the third feature vertex directly, so there are still three groups of edge vertices
    // and only the number of feature vertices is wrong.
    if (features >= 4)
        c.Feature({0.5f, 0.5f, 0.6f});
    c.Edge({0.1f, 0.9f, 0.5f}, {0, 0, 1});
    return c;
}

TEST(CubeFansCornerCentre, MeetsThreePlanesAndPushesBackWithinTheMargin)
{
    const float third = 1.0f / std::sqrt(3.0f);
    const struct
    {
        // For x0 = 1.02 the meeting (1.02, 0.5, 0.5) moves back 0.02 against the normal: x becomes
        // 1.02 - 0.0115 = 1.0085, still outside and so clamped to 1, while y and z become about
        // 0.4885. The refusal at 1.03 puts the margin between 2 % and 3 %.
        const char* name;
        float x0;
        int features;
        bool bent;
        bool placed;
        Vec3 centre;
    } cases[] = {
        {"two feature vertices", 0.6f, 2, false, false, {}},
        {"four feature vertices", 0.6f, 4, false, false, {}},
        {"a group's normals disagree", 0.6f, 3, true, false, {}},
        {"meeting inside", 0.6f, 3, false, true, {0.6f, 0.5f, 0.5f}},
        {"meeting 2 % beyond x max: pushed back and clamped",
         1.02f,
         3,
         false,
         true,
         {1.0f, 0.5f - 0.02f * third, 0.5f - 0.02f * third}},
        {"meeting 3 % beyond x max", 1.03f, 3, false, false, {}},
    };
    const CubeTopology topology;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CycleOf made = CornerCycle(c.x0, c.features, c.bent);
        float centre[3] = {-7, -7, -7}, normal[3] = {-7, -7, -7};
        EXPECT_EQ(c.placed, topology.findCornerFanCenter(UnitBox(), made.cycle, centre, normal));
        // Unlike findFanCenter with a cycle that has vertices, a refusal here writes no mean: the
        // centre keeps its starting value.
        if (!c.placed)
        {
            EXPECT_EQ(-7.0f, centre[0]);
            continue;
        }
        EXPECT_NEAR(c.centre.x, centre[0], 1e-6f);
        EXPECT_NEAR(c.centre.y, centre[1], 1e-6f);
        EXPECT_NEAR(c.centre.z, centre[2], 1e-6f);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(third, normal[i], 1e-6f);
    }
}

TEST(CubeFansCornerCentre, DrawsTheRepairIntoItsGroupWhileAsked)
{
    // A reference to the shared instance, not a copy, because ScopedSetting has to change the
    // setting that the drawing code reads.
    Ardeval::qnvEngineDebug& settings = *Ardeval::qnvEngineDebug::GetInstance();
    const misc::qnstring name(L"drawFan3");
    const float third = 1.0f / std::sqrt(3.0f);
    using Colour = std::array<float, 3>;
    const Colour red{1, 0, 0}, green{0, 1, 0}, purple{178 / 255.0f, 38 / 255.0f, 178 / 255.0f};
    const struct
    {
        const char* name;
        float x0;
        int features;
        bool draw;
        // 16 lines are 12 box edges, one normal and three planes; a refused meeting leaves just
        // the 12 box edges.
        std::size_t points, lines;
        // Green for an accepted centre, red for a refused one. A pushed-back centre keeps the
        // green box and is told apart by its red point.
        Colour box;
        Colour point;
    } cases[] = {
        {"setting off", 0.6f, 3, false, 0, 0, {}, {}},
        {"two feature vertices: nothing to draw", 0.6f, 2, true, 0, 0, {}, {}},
        {"inside", 0.6f, 3, true, 1, 16, green, green},
        {"pushed back", 1.02f, 3, true, 1, 16, green, red},
        {"refused", 1.03f, 3, true, 0, 12, red, {}},
    };
    const CubeTopology topology;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The counts in the table are totals for one call, so whatever the previous row drew must
        // be gone first.
        Ardeval::RemoveDebugDrawGroup(name, 0);
        ScopedSetting drawing(settings.m_DrawRepairedFan3.value, c.draw);
        const CycleOf made = CornerCycle(c.x0, c.features);
        float centre[3], normal[3];
        topology.findCornerFanCenter(UnitBox(), made.cycle, centre, normal);
        const Ardeval::qnvDebugDrawGroup& g = Ardeval::GetDebugDrawGroup(name, 0);
        const std::vector<Ardeval::DebugDrawPoint> points = g.GetPoints();
        const std::vector<Ardeval::DebugDrawLine> lines = g.GetLines();
        // ASSERTs, because the fixed indices 12 to 15 and points[0] below are valid only with
        // these sizes.
        ASSERT_EQ(c.points, points.size());
        ASSERT_EQ(c.lines, lines.size());
        const auto colourIs = [](const Colour& want, const Ardeval::DebugDrawColor& got)
        { return std::fabs(want[0] - got[0]) < 1e-6f && std::fabs(want[1] - got[1]) < 1e-6f &&
                 std::fabs(want[2] - got[2]) < 1e-6f; };
        // The box's twelve edges first, all on layer 2.
        for (std::size_t k = 0; k < lines.size(); ++k)
            EXPECT_EQ(2, lines[k].layer) << k;
        // The second bound covers the rows that draw no lines, whose box colour is left empty.
        for (std::size_t k = 0; k < 12 && k < lines.size(); ++k)
            EXPECT_TRUE(colourIs(c.box, lines[k].color)) << k;
        if (c.points == 0)
            continue;
        EXPECT_TRUE(colourIs(c.point, points[0].color));
        EXPECT_EQ(4.0f, points[0].size);
        EXPECT_EQ(2, points[0].layer);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(centre[i], points[0].position[i]);
        // The normal from the centre, maxExtent long, then one line per plane.
        const Ardeval::DebugDrawLine& n = lines[12];
        EXPECT_EQ(2.0f, n.width);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(centre[i], n.first[i]);
            EXPECT_NEAR(centre[i] + third, n.second[i], 1e-6f);
        }
        // The first edge vertex of each group in CornerCycle, so these numbers must change
        // together with that function. The x group's second vertex is not drawn.
        const float planeStart[3][3] = {{c.x0, 0.1f, 0.2f}, {0.2f, 0.5f, 0.1f}, {0.1f, 0.9f, 0.5f}};
        for (int k = 0; k < 3; ++k)
        {
            const Ardeval::DebugDrawLine& l = lines[13 + k];
            EXPECT_TRUE(colourIs(purple, l.color)) << k;
            EXPECT_EQ(2.0f, l.width);
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ(planeStart[k][i], l.first[i]);
                // The normal of group k is axis k, so its line runs 1 along that axis, the largest
                // side of the unit cell.
                EXPECT_NEAR(planeStart[k][i] + (i == k ? 1.0f : 0.0f), l.second[i], 1e-6f);
            }
        }
    }
    // Leaves the shared group without the last row's shapes for tests that run later in the same
    // process.
    Ardeval::RemoveDebugDrawGroup(name, 0);
}
} // namespace CubeFansTest
} // namespace cube_fans_test
