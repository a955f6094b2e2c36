// The line/box slab record: parameters, face codes and outward normals.
#include <qnArdevalGeom/LineBoxSlabTest.h>

#include <gtest/gtest.h>

namespace line_box_slab_record_test
{
using MATH::LineBoxSlabTest;
using V = Ardeval::qnvVector3;

namespace
{
struct SlabCase
{
    const char* name;
    V origin;
    V direction;
    bool hit;
    float entry;
    float exit;
    int entryFace;
    int exitFace;
};

const V kMin(0.0f, 0.0f, 0.0f);
const V kMax(2.0f, 4.0f, 6.0f);

const SlabCase kCases[] = {
    {"up through bottom and top", V(1, 1, -1), V(0, 0, 1), true, 1.0f, 7.0f, -3, 3},
    {"down through top and bottom", V(1, 1, 10), V(0, 0, -1), true, 4.0f, 10.0f, 3, -3},
    {"along -x", V(5, 1, 1), V(-1, 0, 0), true, 3.0f, 5.0f, 1, -1},
    {"origin inside, parameters negative behind", V(1, 2, 3), V(0, 1, 0), true, -2.0f, 2.0f, -2, 2},
    {"adjacent faces: min x in, max y out", V(-1, 2, 3), V(1, 1, 0), true, 1.0f, 2.0f, -1, 2},
    {"parallel outside the x slab misses", V(3, 1, 1), V(0, 0, 1), false, 0, 0, 0, 0},
    {"parallel on the slab boundary hits", V(2, 1, 1), V(0, 0, 1), true, -1.0f, 5.0f, -3, 3},
    {"oblique miss past a corner", V(-1, 5, 3), V(1, 1, 0), false, 0, 0, 0, 0},
};
} // namespace

TEST(LineBoxSlabTest, Table)
{
    for (const SlabCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const LineBoxSlabTest test(c.origin, c.direction, kMin, kMax);
        float entry = 0, exit = 0;
        int entryFace = 0, exitFace = 0;
        ASSERT_EQ(c.hit, test.Test(entry, exit, entryFace, exitFace));
        if (!c.hit)
            continue;
        EXPECT_FLOAT_EQ(c.entry, entry);
        EXPECT_FLOAT_EQ(c.exit, exit);
        EXPECT_EQ(c.entryFace, entryFace);
        EXPECT_EQ(c.exitFace, exitFace);
    }
}

TEST(LineBoxSlabTest, FaceNormalsPointOutOfTheBox)
{
    // Entering against the direction's sign, leaving with it.
    const LineBoxSlabTest test(V(1, 5, 3), V(0, -1, 0), kMin, kMax);
    float entry = 0, exit = 0;
    int entryFace = 0, exitFace = 0;
    ASSERT_TRUE(test.Test(entry, exit, entryFace, exitFace));
    EXPECT_EQ(V(0, 1, 0), LineBoxSlabTest::FaceNormal(entryFace));
    EXPECT_EQ(V(0, -1, 0), LineBoxSlabTest::FaceNormal(exitFace));
    EXPECT_EQ(V(-1, 0, 0), LineBoxSlabTest::FaceNormal(-1));
    EXPECT_EQ(V(0, 0, 1), LineBoxSlabTest::FaceNormal(3));
    EXPECT_EQ(V(0, 0, 0), LineBoxSlabTest::FaceNormal(0));
}
} // namespace line_box_slab_record_test
