// The containment forest of a plane's section contours: the point
// classification, the edge cases of the nesting, input orders that take a
// root twice, and random laminar families of axis-aligned and rotated
// squares against the parents they were built with.
// The plane sections' header brings OpenMesh, whose property arrays grow by
// a copy of a default vector whose components are unset, which g++ reports
// once inlined into a batch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/triangulation/qnvPlaneSections.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace contour_forest_test
{
using namespace Ardeval;
using D3 = cadcam::qnTPoint3d<double>;
// With x and y as the plane's two directions, a contour's x and y are also its coordinates in the
// plane, so the expected results can be read straight off the corner values.
const D3 kU(1, 0, 0), kV(0, 1, 0);
constexpr double kT = double(1e-6f);

// A square of half-size h about (cx, cy), turned by the angle, closed.
qnvSectionPolyLine Square(double cx, double cy, double h, double angle = 0.0)
{
    // The corners run counter-clockwise. The loop takes five steps and k % 4 returns to corner 0,
    // so the last point is computed from the same values as the first and closes the contour
    // exactly.
    qnvSectionPolyLine line;
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    for (int k = 0; k <= 4; ++k)
    {
        const double* q = corners[k % 4];
        line.AddPoint(D3(cx + c * q[0] - s * q[1], cy + s * q[0] + c * q[1], 0.0));
    }
    return line;
}

// The forest as "index(children...)" over the input's indices.
std::string Shape(const std::vector<ContourForestNode>& forest, const std::vector<qnvSectionPolyLine>& input)
{
    std::string out;
    for (const ContourForestNode& node : forest)
    {
        // The index comes from pointer subtraction, so node.contour must point into this very
        // vector. Passing a copy of the input, or letting it reallocate after the forest was
        // built, would make the difference meaningless.
        out += std::to_string(node.contour - input.data());
        if (!node.children.empty())
            out += "(" + Shape(node.children, input) + ")";
        out += " ";
    }
    // Each level drops its own trailing space, which gives "1(2(0))" and not "1(2(0 ) ) ". The
    // check is needed because pop_back on an empty string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

TEST(ContourForest, PointClassification)
{
    const qnvSectionPolyLine square = Square(1, 1, 1);
    struct Row
    {
        double x, y;
        std::int32_t expected;
    };
    // The square spans 0 to 2 on both axes; 0 means outside, 1 inside and 2 on the boundary. The
    // last two rows lie 1e-4 to either side of the top edge, a hundred times the tolerance, so
    // they must not count as boundary.
    const std::vector<Row> rows = {{1, 1, 1},   {3, 1, 0},   {0.5, 0, 2},  {0.5, 2, 2}, {0, 1, 2},
                                   {2, 2, 2},   {-1, 1, 0},  {1, 1.9999, 1}, {1, 2.0001, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, ClassifyPointInContour(row.x, row.y, square, kU, kV, kT)) << row.x << ", " << row.y;
}

TEST(ContourForest, EdgeCasesOfTheNesting)
{
    struct Row
    {
        const char* name;
        std::vector<qnvSectionPolyLine> input;
        std::string shape;
    };
    // A triangle whose three corners all lie on the boundary of the square from 0 to 2, with its
    // long side crossing the interior. No corner is strictly inside, and the expected shape keeps
    // the two as separate roots.
    qnvSectionPolyLine onBorder;
    for (const D3& p : {D3(0, 0, 0), D3(2, 0, 0), D3(2, 2, 0), D3(0, 0, 0)})
        onBorder.AddPoint(p);
    const std::vector<Row> rows = {
        {"two disjoint squares", {Square(0, 0, 1), Square(5, 0, 1)}, "0 1"},
        {"outer first", {Square(0, 0, 3), Square(0, 0, 1)}, "0(1)"},
        {"inner first", {Square(0, 0, 1), Square(0, 0, 3)}, "1(0)"},
        {"three nested", {Square(0, 0, 1), Square(0, 0, 5), Square(0, 0, 3)}, "1(2(0))"},
        {"on the other's boundary", {Square(1, 1, 1), onBorder}, "0 1"},
        {"a contour twice", {Square(0, 0, 1), Square(0, 0, 1)}, "0 1"},
        {"outer A, its hole, outer B, its hole", {Square(0, 0, 3), Square(0, 0, 1), Square(10, 0, 3), Square(10, 0, 1)},
         "0(1) 2(3)"},
        {"holes first", {Square(0, 0, 1), Square(10, 0, 1), Square(0, 0, 3), Square(10, 0, 3)}, "2(0) 3(1)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<ContourForestNode> forest = BuildContourForest(row.input, kU, kV, kT);
        // Order among roots is the algorithm's; compare as a set of subtrees.
        std::vector<std::string> got, want;
        // Each root is rendered alone, as a one-element list. The copied node still points into
        // row.input, so its index stays right. Children are compared in the order found, which is
        // enough here because no row has a node with two children.
        for (const ContourForestNode& node : forest)
            got.push_back(Shape({node}, row.input));
        std::string part;
        int depth = 0;
        // The added space ends the last subtree, so it is stored inside the loop like the others.
        // Only a space at depth 0 separates: "0(1) 2(3)" splits into "0(1)" and "2(3)".
        for (const char c : row.shape + " ")
        {
            if (c == ' ' && depth == 0)
            {
                want.push_back(part);
                part.clear();
                continue;
            }
            depth += c == '(' ? 1 : c == ')' ? -1 : 0;
            part += c;
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got);
    }
    EXPECT_TRUE(BuildContourForest({}, kU, kV, kT).empty());
}

TEST(ContourForest, RepeatedPointsAreAppendedOnce)
{
    // Six points go in and four come out: (1, 0) is kept once of three, while the closing point
    // stays although it equals the first. The 1e-9 is still nonzero as a float, so comparing
    // floats exactly would leave five.
    qnvSectionPolyLine line;
    for (const D3& p : {D3(0, 0, 1), D3(1, 0, 1), D3(1, 0, 1), D3(1, 1e-9, 1), D3(1, 1, 1), D3(0, 0, 1)})
        line.AddPoint(p);
    cadcam::qn3dPolyLine<float> out;
    AppendContourToPolyline(line, out);
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ(1.0f, out.GetPoints()[1].x);
    EXPECT_EQ(1.0f, out.GetPoints()[2].y);
    EXPECT_EQ(0.0f, out.GetPoints()[3].x);
}

// The two vectors run in parallel. A contour is added before its descendants, so a parent's index
// is smaller than its child's.
struct Family
{
    std::vector<qnvSectionPolyLine> contours;
    // Index of the parent, -1 for a root.
    std::vector<int> parents;
};

// Children on the parent's inscribed circle: up to four, each within a
// quarter of it, rotated at random, to depth 4.
void Grow(Family& family, int parent, double cx, double cy, double inscribed, int depth, std::mt19937& random)
{
    if (depth == 0)
        return;
    const int children = int(random() % 5u);
    const double angle0 = double(random() % 628u) / 100.0;
    for (int k = 0; k < children; ++k)
    {
        // Centres a quarter turn apart at half the inscribed radius R are at least 0.707 R from
        // each other, while two circumradii make 0.6 R, so siblings stay disjoint. The farthest
        // reach is 0.5 R + 0.3 R = 0.8 R, inside the parent at whatever angle either square is
        // turned.
        const double a = angle0 + k * M_PI / 2.0;
        const double x = cx + 0.5 * inscribed * std::cos(a), y = cy + 0.5 * inscribed * std::sin(a);
        // Circumradius below a third of the parent's inscribed radius.
        const double h = inscribed * 0.3 / std::sqrt(2.0);
        const bool turned = random() % 2u == 0u;
        family.contours.push_back(Square(x, y, h, turned ? double(random() % 157u) / 100.0 : 0.0));
        family.parents.push_back(parent);
        // The half-size h is the child's own inscribed radius, so the same bounds hold one level
        // down. The parent is passed as an index because the vector may reallocate while it grows.
        Grow(family, int(family.contours.size()) - 1, x, y, h, depth - 1, random);
    }
}

TEST(ContourForest, RandomLaminarFamiliesNestUnderTheirInnermostContainer)
{
    // One generator with a fixed seed serves all the families, so family n depends on the draws of
    // those before it and can't be reproduced by starting the loop at n.
    std::mt19937 random(91);
    for (int n = 0; n < 1000; ++n)
    {
        Family family;
        for (int r = 0; r < 3; ++r)
        {
            const bool turned = random() % 2u == 0u;
            // Roots stand 100 apart and reach at most 20 * sqrt(2), about 28.3, from their
            // centres, so they can't touch.
            family.contours.push_back(Square(100.0 * r, 0, 20, turned ? 0.3 : 0.0));
            family.parents.push_back(-1);
            Grow(family, int(family.contours.size()) - 1, 100.0 * r, 0, 20, 3, random);
        }
        std::vector<int> order(family.contours.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = int(k);
        std::shuffle(order.begin(), order.end(), random);
        std::vector<qnvSectionPolyLine> input;
        for (const int k : order)
            input.push_back(family.contours[std::size_t(k)]);
        const std::vector<ContourForestNode> forest = BuildContourForest(input, kU, kV, kT);
        // The value -2 marks a contour the walk never reached, as distinct from -1 for a root.
        std::vector<int> seen(input.size(), 0), parentOf(input.size(), -2);
        std::vector<std::pair<const ContourForestNode*, int>> stack;
        for (const ContourForestNode& root : forest)
            stack.emplace_back(&root, -1);
        while (!stack.empty())
        {
            const auto [node, parent] = stack.back();
            stack.pop_back();
            const int index = int(node->contour - input.data());
            ++seen[std::size_t(index)];
            parentOf[std::size_t(index)] = parent;
            for (const ContourForestNode& child : node->children)
                stack.emplace_back(&child, index);
        }
        for (std::size_t k = 0; k < input.size(); ++k)
        {
            // This fails for a contour that is lost as well as for one placed twice. It has to
            // come before the parent check, which would read the -2 of a lost contour as a root.
            ASSERT_EQ(1, seen[k]) << "family " << n << ", contour " << k;
            const int original = order[k];
            const int expected = family.parents[std::size_t(original)];
            // parentOf holds positions in the shuffled input, and order turns them back into the
            // family's indices. With order {2, 0, 1} and parentOf[0] = 1, contour 2 has contour 0
            // as its parent.
            const int got = parentOf[k] < 0 ? -1 : order[std::size_t(parentOf[k])];
            ASSERT_EQ(expected, got) << "family " << n << ", contour " << original;
        }
    }
}
} // namespace contour_forest_test
