// Groups of collision objects over solid leaves: defaults, the refusals of
// AddObject (shared leaves and cycles), placements against naive matrix
// products, boxes, removal and the collector's order.
#include "CollObjectsTestSupport.h"

#include "collobjects/objects/qnCollGroup.h"
#include "collobjects/objects/qnCollObjectsVisitor.h"

#include <collision/api/ShapeApi.h>

#include <gtest/gtest.h>

#include <vector>

namespace coll_group_tests
{
namespace
{
using namespace collobjectstest;
using Group = collision::qnCollGroup<double>;
using GroupPointer = misc::qnAutoPointer<Group>;

const std::wstring kDuplicate = L"collision::One can't add objects that are already in the group";
const std::wstring kCycle = L"collision::One can't add a group to itself or to a group it contains";

GroupPointer NewGroup()
{
    return GroupPointer(new Group());
}

ObjectPointer Sphere(double radius)
{
    return MakeSolid(DT_NewSphere(radius));
}

std::vector<const void*> Leaves(const ObjectPointer& object)
{
    collision::qnCollObjectsVisitor<double> collector;
    collector.SetCurrentObject(object);
    object->AcceptVisitor(collector);
    std::vector<const void*> out;
    for (const ObjectPointer& leaf : collector.GetObjects())
        out.push_back(leaf.Get());
    return out;
}

TEST(CollGroup, ANewGroup)
{
    const Group group;
    EXPECT_TRUE(group.GetName().empty());
    EXPECT_EQ(group.GetFlags(), 0);
    EXPECT_TRUE(Near(group.GetTransformation(), Matrix()));
    EXPECT_TRUE(Near(group.GetReferenceTransformation(), Matrix()));
    const auto box = group.GetBoundingBox();
    EXPECT_EQ(box.min.x, 1e308);
    EXPECT_EQ(box.max.z, -1e308);
    ExpectRootMessage([&] { group.Clone(); }, L"Not Implemented yet");
    ExpectRootMessage([&] { Group().Copy(group); }, L"Please use instead Clone function");
}

TEST(CollGroup, SharedLeavesAreRefused)
{
    const GroupPointer group = NewGroup();
    const ObjectPointer leaf = Sphere(1);
    const ObjectPointer other = Sphere(1);
    group->AddObject(leaf);
    const Matrix before = Placement(0, 0, 1, 30, 1, 2, 3);
    other->SetTransformation(before);

    ExpectRootMessage([&] { group->AddObject(leaf); }, kDuplicate);
    const GroupPointer holder = NewGroup();
    holder->AddObject(other);
    holder->AddObject(leaf);
    other->SetTransformation(Matrix());
    ExpectRootMessage([&] { group->AddObject(holder); }, kDuplicate);
    EXPECT_EQ(group->GetMembers().size(), 1u);
    // The refused group's leaf kept the reference its holder gave it.
    EXPECT_TRUE(Near(other->GetReferenceTransformation(), before, 1e-12));
    ExpectRootMessage([&] { group->AddObject(ObjectPointer()); }, L"Accessing QN_NULL pointer");

    // An empty group has no leaf to share.
    EXPECT_NO_THROW(group->AddObject(NewGroup()));
    EXPECT_EQ(group->GetMembers().size(), 2u);
}

TEST(CollGroup, CyclesAreRefusedAndTheWalksEnd)
{
    struct Case
    {
        const char* name;
        bool withLeaf;
        int depth;
        std::wstring message;
    };
    // depth 0: the group into itself; 1: into its member; 2: into a member's
    // member. A leaf in the receiving group is caught as a shared leaf first.
    const Case cases[] = {{"empty, itself", false, 0, kCycle},   {"empty, member", false, 1, kCycle},
                          {"empty, deeper", false, 2, kCycle},   {"leaf, itself", true, 0, kDuplicate},
                          {"leaf, member", true, 1, kDuplicate}, {"leaf, deeper", true, 2, kDuplicate}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const GroupPointer top = NewGroup();
        std::vector<GroupPointer> chain{top};
        for (int i = 0; i < c.depth; ++i)
        {
            chain.push_back(NewGroup());
            chain[chain.size() - 2]->AddObject(chain.back());
        }
        if (c.withLeaf)
            chain.back()->AddObject(Sphere(1));
        ExpectRootMessage([&] { chain.back()->AddObject(top); }, c.message);
        EXPECT_EQ(chain.back()->GetMembers().size(), c.withLeaf ? 1u : 0u);
        EXPECT_EQ(Leaves(top).size(), c.withLeaf ? 1u : 0u);
        top->SetTransformation(Placement(1, 0, 0, 10, 0, 0, 0));
        top->GetBoundingBox();
    }
}

TEST(CollGroup, PlacementsFollowTheReferences)
{
    std::mt19937_64 random(130);
    const GroupPointer group = NewGroup();
    const GroupPointer inner = NewGroup();
    std::vector<ObjectPointer> leaves;
    std::vector<Matrix> references;
    for (int i = 0; i < 4; ++i)
    {
        leaves.push_back(Sphere(0.5));
        references.push_back(RandomRigid(random));
        leaves.back()->SetTransformation(references.back());
        (i < 2 ? group : inner)->AddObject(leaves.back());
        EXPECT_TRUE(Near(leaves.back()->GetReferenceTransformation(), references.back(), 1e-12));
    }
    group->AddObject(inner);

    for (int k = 0; k < 20; ++k)
    {
        SCOPED_TRACE(k);
        const Matrix m = RandomRigid(random);
        group->SetTransformation(m);
        EXPECT_TRUE(Near(group->GetTransformation(), m));
        EXPECT_TRUE(Near(inner->GetTransformation(), m));
        for (std::size_t i = 0; i < leaves.size(); ++i)
            EXPECT_TRUE(Near(leaves[i]->GetTransformation(), NaiveProduct(m, references[i]), 1e-9));
    }
    // The group's own reference is the identity: every leaf goes back to its own.
    group->RestoreReferenceTransformation();
    for (std::size_t i = 0; i < leaves.size(); ++i)
        EXPECT_TRUE(Near(leaves[i]->GetTransformation(), references[i], 1e-9));

    // A stored group reference comes back on restore.
    const Matrix stored = Placement(0, 1, 0, 45, 3, 0, 0);
    group->SetTransformation(stored);
    group->StoreReferenceTransformation();
    group->SetTransformation(Matrix());
    group->RestoreReferenceTransformation();
    EXPECT_TRUE(Near(group->GetReferenceTransformation(), stored));
    EXPECT_TRUE(Near(leaves[3]->GetTransformation(), NaiveProduct(stored, references[3]), 1e-9));
}

TEST(CollGroup, TheBaseReachesEveryLeaf)
{
    const GroupPointer group = NewGroup();
    const GroupPointer inner = NewGroup();
    const ObjectPointer a = Sphere(1);
    const ObjectPointer b = Sphere(1);
    group->AddObject(a);
    inner->AddObject(b);
    group->AddObject(inner);
    const MatrixPointer base(new Matrix(Placement(0, 0, 1, 90, 10, 0, 0)));
    group->SetBaseTransformation(base);
    EXPECT_TRUE(Near(a->GetTransformation(), *base, 1e-12));
    EXPECT_TRUE(Near(b->GetTransformation(), *base, 1e-12));
    // A later member gets the group's base as it is added.
    const ObjectPointer c = Sphere(1);
    group->AddObject(c);
    EXPECT_TRUE(Near(c->GetTransformation(), *base, 1e-12));
    EXPECT_EQ(static_cast<solid::qnCollSolidObject&>(*c).GetBaseTransformation().GetData(), base.GetData());
}

TEST(CollGroup, BoxesAndRemoval)
{
    const GroupPointer group = NewGroup();
    const ObjectPointer a = Sphere(1);
    const ObjectPointer b = Sphere(2);
    a->SetTransformation(Placement(0, 0, 1, 0, 5, 0, 0));
    group->AddObject(a);
    group->AddObject(b);
    auto box = group->GetBoundingBox();
    EXPECT_NEAR(box.min.x, -2, 1e-12);
    EXPECT_NEAR(box.max.x, 6, 1e-12);
    EXPECT_NEAR(box.max.y, 2, 1e-12);

    // An empty member group spreads the box over everything.
    group->AddObject(NewGroup());
    box = group->GetBoundingBox();
    EXPECT_EQ(box.min.x, -1e308);
    EXPECT_EQ(box.max.y, 1e308);

    group->RemoveObject(Sphere(1));
    EXPECT_EQ(group->GetMembers().size(), 3u);
    group->RemoveObject(ObjectPointer());
    EXPECT_EQ(group->GetMembers().size(), 3u);
    const Matrix placed = a->GetTransformation();
    group->RemoveObject(a);
    ASSERT_EQ(group->GetMembers().size(), 2u);
    EXPECT_EQ(group->GetMembers().front().Get(), b.Get());
    EXPECT_TRUE(Near(a->GetTransformation(), placed));
}

TEST(CollGroup, TheCollectorWalksDepthFirstInMemberOrder)
{
    const GroupPointer top = NewGroup();
    const GroupPointer first = NewGroup();
    const GroupPointer second = NewGroup();
    std::vector<ObjectPointer> leaves;
    for (int i = 0; i < 5; ++i)
        leaves.push_back(Sphere(1));
    second->AddObject(leaves[2]);
    second->AddObject(leaves[3]);
    first->AddObject(leaves[0]);
    first->AddObject(leaves[1]);
    top->AddObject(first);
    top->AddObject(leaves[4]);
    top->AddObject(second);
    const std::vector<const void*> expected{leaves[0].Get(), leaves[1].Get(), leaves[4].Get(),
                                            leaves[2].Get(), leaves[3].Get()};
    EXPECT_EQ(Leaves(top), expected);

    // Through the group itself, without a current object; and the const walk.
    collision::qnCollObjectsVisitor<double> collector;
    static_cast<const Group&>(*top).AcceptVisitor(collector);
    EXPECT_EQ(collector.GetObjects().size(), 5u);
    EXPECT_EQ(Leaves(leaves[4]), std::vector<const void*>{leaves[4].Get()});
}
} // namespace
} // namespace coll_group_tests
