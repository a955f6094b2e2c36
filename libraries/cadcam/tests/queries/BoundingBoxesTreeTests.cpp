/*
 * Checks a bounding box tree kept as a flat array, with the root at index 1 and the children of
 * node n at 2n and 2n + 1. The traversal tests build a tree from a vector of pointers and pass a
 * collector to Traverse, starting at the root. The tree calls back into the collector for the
 * query box, for the wish to stop and for each element reached. Results are compared by address,
 * so the tree has to hand out the caller's geometries and not copies.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnBoundingBoxesTree.h>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include <vector>

namespace bounding_boxes_tree_tests
{
namespace
{
using namespace geometry_test;
using Box = cadcam::qn2dBoundingBox<double>;
using Geometry = cadcam::qn2dGeometry<double>;
using AutoTree = cadcam::qnBoundingBoxesTree<Geometry, misc::qnAutoPointer>;
using AutoGeometry = misc::qnAutoPointer<Geometry>;

Box MakeBox(double x0, double y0, double x1, double y1)
{
    return Box(P<double>(x0, y0), P<double>(x1, y1));
}

// Records the elements reached; can stop after a number of them.
template <typename Tree> class Collector : public Tree::qnBoundingBoxTreeTraverserFunctor
{
public:
    // The default limit lies far above the element counts used here, so a traversal ends early
    // just where a test passes its own limit.
    explicit Collector(const Box& query, std::size_t limit = 1000) : m_query(query), m_limit(limit) {}
    void ProcessElement(typename Tree::Element& element) override { reached.push_back(&element); }
    // Returns a reference to the member, so the collector must outlive the traversal that uses it.
    const Box& GetQueryBox() override { return m_query; }
    bool IsFinished() override { return reached.size() >= m_limit; }

    std::vector<const typename Tree::Element*> reached;

private:
    Box m_query;
    std::size_t m_limit;
};

// Counts how often the query box is asked for: once per node entered past the emptiness test.
class CountingCollector : public Collector<AutoTree>
{
public:
    using Collector<AutoTree>::Collector;
    const Box& GetQueryBox() override
    {
        ++queries;
        return Collector<AutoTree>::GetQueryBox();
    }
    int queries = 0;
};

TEST(BoundingBoxesTreeTest, HeapLayout)
{
    // A default-constructed box is the empty box, which also fills unused leaves.
    const Box empty;
    {
        const AutoTree tree(std::vector<AutoGeometry>{});
        // Even without elements there is a root slot holding the empty box, so starting a
        // traversal at node 1 stays valid.
        ASSERT_EQ(tree.GetBoxes().size(), 2u);
        EXPECT_EQ(tree.GetBoxes()[1], empty);
        // The query covers practically everything, so nothing but the emptiness of the root can
        // stop the traversal.
        Collector<AutoTree> all(MakeBox(-1e300, -1e300, 1e300, 1e300));
        tree.Traverse(1, all);
        EXPECT_TRUE(all.reached.empty());
    }
    {
        const std::vector<AutoGeometry> one = {MakeLine<double>(0, 0, 2, 1)};
        const AutoTree tree(one);
        ASSERT_EQ(tree.GetBoxes().size(), 2u);
        // The root is the only leaf.
        EXPECT_EQ(tree.GetBoxes()[1], MakeBox(0, 0, 2, 1));
        Collector<AutoTree> hit(MakeBox(1, 0.5, 5, 5));
        tree.Traverse(1, hit);
        ASSERT_EQ(hit.reached.size(), 1u);
        EXPECT_EQ(hit.reached[0], one[0].Get());
    }
    {
        const std::vector<AutoGeometry> three = {MakeLine<double>(0, 0, 1, 1), MakeLine<double>(5, 5, 6, 7),
                                                 MakeLine<double>(-3, 2, -2, 4)};
        const AutoTree tree(three);
        const std::vector<Box>& boxes = tree.GetBoxes();
        // Three elements round up to four leaves, and twice that gives 8 slots. The leaves take
        // indices 4 to 7 in list order, and the spare one stays empty.
        ASSERT_EQ(boxes.size(), 8u);
        EXPECT_EQ(boxes[4], MakeBox(0, 0, 1, 1));
        EXPECT_EQ(boxes[5], MakeBox(5, 5, 6, 7));
        EXPECT_EQ(boxes[6], MakeBox(-3, 2, -2, 4));
        EXPECT_EQ(boxes[7], empty);
        // Node 2 joins leaves 4 and 5: x runs from 0 to 6 and y from 0 to 7.
        EXPECT_EQ(boxes[2], MakeBox(0, 0, 6, 7));
        // Joining with the empty leaf 7 must leave the box of leaf 6 unchanged.
        EXPECT_EQ(boxes[3], boxes[6]);
        EXPECT_EQ(boxes[1], MakeBox(-3, 0, 6, 7));
    }
    struct SizeCase
    {
        std::size_t count;
        std::size_t boxes;
    };
    // The array has twice as many slots as the next power of two: 5 elements need 8 leaves and 16
    // slots, 9 need 16 leaves and 32 slots. Exact powers such as 4 are not rounded up further.
    for (const SizeCase& c : {SizeCase{2, 4}, SizeCase{4, 8}, SizeCase{5, 16}, SizeCase{9, 32}})
    {
        std::vector<AutoGeometry> lines;
        for (std::size_t i = 0; i < c.count; ++i)
            lines.push_back(MakeLine<double>(double(i), 0, double(i) + 0.5, 1));
        EXPECT_EQ(AutoTree(lines).GetBoxes().size(), c.boxes) << c.count;
    }
}

TEST(BoundingBoxesTreeTest, TraversalPrunesAndKeepsListOrder)
{
    // Eight unit squares' diagonals along x, two units apart.
    std::vector<AutoGeometry> lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back(MakeLine<double>(2.0 * i, 0, 2.0 * i + 1, 1));
    const AutoTree tree(lines);
    // Element i is at node 8 + i, so elements 2 and 3 are nodes 10 and 11, both below node 5,
    // whose box spans x from 4 to 7.
    ASSERT_EQ(tree.GetBoxes().size(), 16u);

    // Touching the right edge of element 2 and the left edge of element 3 reports both.
    CountingCollector touching(MakeBox(5, 0.5, 6, 0.5));
    tree.Traverse(1, touching);
    ASSERT_EQ(touching.reached.size(), 2u);
    EXPECT_EQ(touching.reached[0], lines[2].Get());
    EXPECT_EQ(touching.reached[1], lines[3].Get());
    // Root, the left half, its two children (node 4 pruned), the two leaves under node 5,
    // and the right half, pruned at once.
    EXPECT_EQ(touching.queries, 7);

    // A corner contact counts as well.
    Collector<AutoTree> corner(MakeBox(15, 1, 20, 3));
    tree.Traverse(1, corner);
    ASSERT_EQ(corner.reached.size(), 1u);
    EXPECT_EQ(corner.reached[0], lines[7].Get());

    Collector<AutoTree> all(MakeBox(-1, -1, 100, 2));
    tree.Traverse(1, all);
    ASSERT_EQ(all.reached.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(all.reached[i], lines[i].Get());

    // With a limit of 1 the traversal must stop after the first element in list order, although
    // the query covers all eight.
    Collector<AutoTree> firstOnly(MakeBox(-1, -1, 100, 2), 1);
    tree.Traverse(1, firstOnly);
    ASSERT_EQ(firstOnly.reached.size(), 1u);
    EXPECT_EQ(firstOnly.reached[0], lines[0].Get());

    // The query begins at y = 1.5, above the top of every box at y = 1, so the overlap in x alone
    // must not count.
    Collector<AutoTree> miss(MakeBox(-1, 1.5, 100, 2));
    tree.Traverse(1, miss);
    EXPECT_TRUE(miss.reached.empty());
}

TEST(BoundingBoxesTreeTest, EmptyElementBoxesAreNeverReported)
{
    // An empty polyline has the empty box.
    std::vector<AutoGeometry> geometries = {
        AutoGeometry(new cadcam::qn2dPolyLine<double>()), MakeLine<double>(0, 0, 1, 1),
        AutoGeometry(new cadcam::qn2dPolyLine<double>()), AutoGeometry(new cadcam::qn2dPolyLine<double>())};
    const AutoTree tree(geometries);
    // Both leaves of node 3 are empty, so node 3 is empty and pruned.
    EXPECT_TRUE(AutoTree::IsEmptyBox(tree.GetBoxes()[3]));
    // The width of this query, 2e308, exceeds the range of double, so an overlap test has to
    // compare edges and not subtract them.
    Collector<AutoTree> all(MakeBox(-1e308, -1e308, 1e308, 1e308));
    tree.Traverse(1, all);
    ASSERT_EQ(all.reached.size(), 1u);
    EXPECT_EQ(all.reached[0], geometries[1].Get());
}

TEST(BoundingBoxesTreeTest, SharedPointersAndIndexedGeometries)
{
    using Indexed = cadcam::qn2dGeometryWithIndex<double, boost::shared_ptr>;
    using IndexedTree = cadcam::qnBoundingBoxesTree<Indexed, misc::qnAutoPointer>;
    std::vector<misc::qnAutoPointer<Indexed>> items;
    for (std::size_t i = 0; i < 3; ++i)
    {
        boost::shared_ptr<Geometry> line =
            boost::make_shared<cadcam::qn2dLine<double>>(P<double>(double(i), 0), P<double>(double(i), 1));
        // The lines are vertical at x = i, so their boxes have zero width. Such a box is still not
        // an empty one and must be found.
        items.push_back(misc::qnAutoPointer<Indexed>(new Indexed(line, i)));
    }
    const IndexedTree tree(items);
    // The line at x = 0 is left of the query, the one at x = 1 is inside and the one at x = 2
    // touches its right edge.
    Collector<IndexedTree> query(MakeBox(0.5, 0, 2, 0));
    tree.Traverse(1, query);
    ASSERT_EQ(query.reached.size(), 2u);
    EXPECT_EQ(query.reached[0]->index, 1u);
    EXPECT_EQ(query.reached[1]->index, 2u);

    using SharedTree = cadcam::qnBoundingBoxesTree<Geometry, boost::shared_ptr>;
    // The vector is a temporary that is gone before Traverse runs, so the tree cannot rely on it
    // afterwards.
    const SharedTree shared(std::vector<boost::shared_ptr<Geometry>>{
        boost::make_shared<cadcam::qn2dLine<double>>(P<double>(0, 0), P<double>(1, 1))});
    Collector<SharedTree> sharedQuery(MakeBox(1, 1, 2, 2));
    shared.Traverse(1, sharedQuery);
    EXPECT_EQ(sharedQuery.reached.size(), 1u);
}

TEST(BoundingBoxesTreeTest, EmptyAutoPointerFailsWhileBuilding)
{
    // The null pointer comes second, so building fails on it even after a valid element.
    const std::vector<AutoGeometry> geometries = {MakeLine<double>(0, 0, 1, 1), AutoGeometry()};
    ExpectRootMessage([&] { AutoTree tree(geometries); }, L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace bounding_boxes_tree_tests
