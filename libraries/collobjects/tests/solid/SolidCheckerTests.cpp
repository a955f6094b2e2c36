/*
 * Checks solid checkers against hand-worked sphere distances and a brute-force triangle distance.
 * A checker is built once from two objects and a list of margins; an object is then moved and
 * Check asked again, so answers must follow the current placement. A margin widens both sides, so
 * objects touch at a level when their distance is at most twice its margin. Check writes margins
 * into the leaves, so call order matters where checkers share an object.
 */
#include "factory/FactoryTestSupport.h"

#include "collobjects/factory/qnCollSolidObjectFactory.h"
#include "collobjects/solid/qnCollSolidChecker.h"

#include <collision/api/ShapeApi.h>

#include <testsupport/GeometryBuilders.h>

namespace solid_checker_tests
{
using namespace collobjectstest;

namespace
{
using Checker = misc::qnAutoPointer<collision::qnCollChecker<double>>;

ObjectPointer Sphere(double r, double x, double y, double z)
{
    ObjectPointer object(MakeSolid(DT_NewSphere(r)));
    object->SetTransformation(Placement(0, 0, 1, 0, x, y, z));
    return object;
}

ObjectPointer Group(const std::list<ObjectPointer>& members)
{
    return solid::qnCollSolidObjectFactory().CreateGroup(members, L"g");
}

Matrix Shift(double z)
{
    return Placement(0, 0, 1, 0, 0, 0, z);
}
} // namespace

// The radii add up to 2, so 1.999 must hit and 2.001 must miss. With a single margin, level 0 is
// also the last level, whatever the answer.
TEST(SolidChecker, SingleLevelZeroIsExactIntersection)
{
    ObjectPointer a = Sphere(1, 0, 0, 0);
    ObjectPointer b = Sphere(1, 0, 0, 0);
    Checker checker = solid::CreateSolidChecker(a, b, {0.0});
    for (double x : {0.0, 1.5, 1.999, 2.001, 3.0})
    {
        b->SetTransformation(Placement(0, 0, 1, 0, x, 0, 0));
        EXPECT_EQ(checker->Check(), x <= 2.0) << x;
        EXPECT_EQ(checker->GetLevel(), 0);
        EXPECT_TRUE(checker->IsLastLevel());
    }
    EXPECT_TRUE(IsSameObject(checker->GetFirstObject(), a));
    EXPECT_TRUE(IsSameObject(checker->GetSecondObject(), b));
}

TEST(SolidChecker, SameSideLeavesAreNeverReported)
{
    // Overlapping leaves on each side, the sides far apart.
    ObjectPointer first = Group({Sphere(1, 0, 0, 0), Sphere(1, 0.5, 0, 0)});
    ObjectPointer second = Group({Sphere(1, 10, 0, 0), Sphere(1, 10.5, 0, 0)});
    Checker checker = solid::CreateSolidChecker(first, second, {0.0});
    EXPECT_FALSE(checker->Check());
    // Moves the whole group: its leaves go from x = 10 and 10.5 to 2 and 2.5. The nearest centres
    // are then 2 - 0.5 = 1.5 apart, less than 2.
    second->SetTransformation(Placement(0, 0, 1, 0, -8, 0, 0));
    EXPECT_TRUE(checker->Check());
}

// Two wavy sheets, one 0.3 above the other in z and moved by gap; each
// answer of the checker agrees with the brute-force distance of the sheets'
// triangles.
TEST(SolidChecker, LevelsFollowTheBruteForceDistance)
{
    solid::qnCollSolidObjectFactory factory;
    auto lower = GridMesh(6, 0, 0, 0, 2, 0.0);
    auto upper = GridMesh(6, 0, 0, 0, 2, 0.2);
    ObjectPointer a = factory.CreateObject(*lower, L"a");
    ObjectPointer b = factory.CreateObject(*upper, L"b");
    // Ascending levels are used descending: level 0 is the margin 2.
    Checker checker = solid::CreateSolidChecker(a, b, {0.0, 1.0, 2.0});
    const std::vector<Tri> fixed = TrianglesOf(*lower);
    struct Step
    {
        double gap;
        bool touches;
        int level;
    };
    // The upper sheet's lowest point lies 0.2 below its z0, so the distance
    // is gap - 0.2.
    for (const Step& step : {Step{3.2, true, 0}, Step{1.7, true, 1}, Step{5.2, false, 0}, Step{0.25, true, 1},
                             Step{3.2, true, 0}})
    {
        // The distances are 3.0, 1.5, 5.0, 0.05 and 3.0 again. 3.0 lies within 2 + 2 but not 1 +
        // 1, so the level stays 0; 1.5 and 0.05 pass level 1 but not the exact level 2. The
        // repeated step shows that no level carries over.
        b->SetTransformation(Shift(step.gap));
        const double distance = collobjects_oracle::SetDistance(fixed, TrianglesOf(*upper, Shift(step.gap)));
        const bool touches = distance <= 4.0;
        const int level = distance <= 0.0 ? 2 : distance <= 2.0 ? 1 : 0;
        EXPECT_EQ(checker->Check(), step.touches) << step.gap;
        EXPECT_EQ(touches, step.touches);
        EXPECT_EQ(checker->GetLevel(), step.touches ? level : 0) << step.gap;
        EXPECT_EQ(checker->GetLevel(), step.level);
    }
    // The margins of the last level tested widen the distance.
    b->SetTransformation(Shift(3.2));
    Checker plain = solid::CreateSolidChecker(a, b, {0.0});
    // Check has to run before the closest points are read: it sets the leaves' margins to 0, where
    // the other checker had left wider ones that would shorten the 3.0.
    ASSERT_FALSE(plain->Check());
    double p1[3], p2[3];
    const double expected = collobjects_oracle::SetDistance(fixed, TrianglesOf(*upper, Shift(3.2)));
    EXPECT_NEAR(plain->GetClosestPoints(p1, p2), expected, 1e-6);
    EXPECT_NEAR(p2[2] - p1[2], expected, 1e-6);
}

TEST(SolidChecker, ClosestPointsOfAnEmptySideLeavePointsUntouched)
{
    ObjectPointer empty = Group({});
    Checker checker = solid::CreateSolidChecker(empty, Sphere(1, 0, 0, 0), {0.0});
    double p1[3] = {7, 7, 7}, p2[3] = {8, 8, 8};
    // No pair exists, so this large value comes back instead of a distance; the 7s and 8s would
    // reveal a write.
    EXPECT_EQ(checker->GetClosestPoints(p1, p2), 3.0000000054977558e38);
    EXPECT_EQ(p1[0], 7);
    EXPECT_EQ(p2[2], 8);
    EXPECT_FALSE(checker->Check());
    // Coinciding spheres still miss, as an empty margin list leaves no level to test.
    Checker none = solid::CreateSolidChecker(Sphere(1, 0, 0, 0), Sphere(1, 0, 0, 0), {});
    EXPECT_FALSE(none->Check());
}

TEST(SolidChecker, SharedLeavesShareTheirMargin)
{
    ObjectPointer shared = Sphere(1, 0, 0, 0);
    ObjectPointer other = Sphere(1, 3.5, 0, 0);
    Checker wide = solid::CreateSolidChecker(shared, other, {1.0});
    Checker exact = solid::CreateSolidChecker(shared, Sphere(1, 10, 0, 0), {0.0});
    double p1[3], p2[3];
    // The gap is 3.5 - 2 = 1.5, which margins of 1 on both leaves close to 0. With the shared leaf
    // back at 0 only the other margin counts: 1.5 - 1 = 0.5.
    EXPECT_TRUE(wide->Check());
    EXPECT_NEAR(wide->GetClosestPoints(p1, p2), 0.0, 1e-9);
    EXPECT_FALSE(exact->Check());
    // The exact checker set the shared leaf's margin back to 0.
    EXPECT_NEAR(wide->GetClosestPoints(p1, p2), 0.5, 1e-9);
}

TEST(SolidChecker, EmptySidesFail)
{
    EXPECT_EQ(geometry_test::ErrorMessage(
                  [] { solid::CreateSolidChecker(ObjectPointer(), Sphere(1, 0, 0, 0), {0}); }),
              L"Accessing QN_NULL pointer");
    EXPECT_EQ(geometry_test::ErrorMessage(
                  [] { solid::CreateSolidChecker(Sphere(1, 0, 0, 0), ObjectPointer(), {0}); }),
              L"Accessing QN_NULL pointer");
}
} // namespace solid_checker_tests
