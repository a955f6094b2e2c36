// The rotational field as built: full nails clipped at radius 0 for radial
// grids starting at, above and below the axis; the group tables for any
// "GroupSize"; the material box; the elements of a full nail; the index
// check; and the radial grid that lies wholly below the axis.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace rotational_field_test
{

namespace rotationalfieldtest
{
using Ardeval::qnvRotationalField;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Sets "GroupSize" while it lives.
class GroupSizeSetting
{
public:
    // m_old takes the current value in the initializer list, before the body overwrites it, so the
    // destructor can put that value back.
    explicit GroupSizeSetting(int size) : m_old(Value())
    {
        Value() = size;
    }
    // Runs also when an ASSERT leaves the test early or an exception passes through, so one case's
    // group size does not leak into fields built later.
    ~GroupSizeSetting() { Value() = m_old; }
    GroupSizeSetting(const GroupSizeSetting&) = delete;
    GroupSizeSetting& operator=(const GroupSizeSetting&) = delete;

private:
    // Returns a reference into the engine singleton, so assigning through it changes the setting
    // for the whole process. Being static, it can be called while m_old is still being
    // initialized.
    static int& Value() { return Ardeval::qnvEngineDebug::GetInstance()->m_GroupSize.value; }
    int m_old;
};

// Compares floats exactly, which works because the extents used here, such as 0.5 or -4 and 16,
// have exact binary forms. The size is tested first, so an empty nail gives false instead of being
// indexed. Normals are not looked at.
bool IsFull(const qnvSurfaceElementList& nail, float lo, float hi)
{
    return nail.size() == 2 && nail[0].height == lo && nail[1].height == hi;
}

// normalZ is -1 for the lower end of a nail and +1 for the upper one, so the normal points out of
// the material along the nail.
void ExpectPlainElement(const qnvSurfaceElement& e, float height, float normalZ)
{
    EXPECT_EQ(height, e.height);
    EXPECT_EQ(-1, e.vertexData.deviation) << "deviation with all bits set";
    EXPECT_EQ(0.0f, e.vertexData.normal[0]);
    EXPECT_EQ(0.0f, e.vertexData.normal[1]);
    EXPECT_EQ(normalZ, e.vertexData.normal[2]);
    EXPECT_EQ(0, e.vertexData.stamp);
    EXPECT_EQ(-1, e.vertexData.chunkId);
    EXPECT_EQ(0, e.vertexData.flag0);
    EXPECT_EQ(1, e.vertexData.flag1);
    EXPECT_EQ(0, e.vertexData.flag2);
    EXPECT_EQ(-1, e.vertexData.auxId);
    EXPECT_EQ(0u, e.GetUserValue());
}
} // namespace rotationalfieldtest

using namespace rotationalfieldtest;

// axialNails has one nail per radius, running along the axis; radialNails has one nail per axial
// position, with radii as heights. The same clip therefore empties whole nails in the first field
// and shortens nails in the second.
TEST(RotationalField, ConstructionClipsAtRadiusZero)
{
    struct Case
    {
        const char* name;
        // With origin -2.5 the axial nails lie at radii -2.5, -1.5, -0.5, 0.5 and so on, so three
        // are emptied, and the radial nails keep 0 to 2.5. A nail exactly at radius 0 goes too,
        // which is why origin 0 empties one.
        float radialOrigin;
        // axialNails emptied (index < emptied), radialNails' extent after the clip.
        int emptied;
        float radialFrom;
    };
    // Radial grids of 6 nails 1 apart over a length of 5.
    const Case cases[] = {
        {"origin at 0", 0.0f, 1, 0.0f},
        {"origin above 0", 0.5f, 0, 0.5f},
        {"origin below 0", -2.5f, 3, 0.0f},
        {"last nail exactly at 0", -5.0f, 6, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 11 nails 2 apart from -4 end at -4 + 20 = 16, the extent expected of the axial nails.
        const Scaling axial(11, 2.0f, 20.0f, -4.0f);
        const Scaling radial(6, 1.0f, 5.0f, c.radialOrigin);
        const qnvRotationalField field(axial, 0.0f, radial, 0.0f);
        EXPECT_EQ(axial, field.GetScalings().first);
        EXPECT_EQ(radial, field.GetScalings().second);
        for (int k = 0; k < 6; ++k)
        {
            SCOPED_TRACE(k);
            const qnvSurfaceElementList& nail = field.axialNails->GetNail(k);
            if (k < c.emptied)
                EXPECT_TRUE(nail.empty());
            else
                EXPECT_TRUE(IsFull(nail, -4.0f, 16.0f));
        }
        for (int k = 0; k < 11; ++k)
        {
            SCOPED_TRACE(k);
            const qnvSurfaceElementList& nail = field.radialNails->GetNail(k);
            const float top = c.radialOrigin + 5.0f;
            if (top <= 0.0f)
            {
                // An interval ending exactly at the clip goes.
                EXPECT_TRUE(nail.empty());
                continue;
            }
            // An ASSERT, because the next line indexes the nail and must not run on an empty one.
            // That line shows that an end made by the clip carries the same -1 normal as an
            // original lower end.
            ASSERT_TRUE(IsFull(nail, c.radialFrom, top));
            EXPECT_EQ(-1.0f, nail[0].vertexData.normal[2]);
        }
        EXPECT_EQ(-4.0f, field.profileBox.min.x);
        EXPECT_EQ(16.0f, field.profileBox.max.x);
        // The box keeps the extent of the grid, not of the material: for origin -2.5 it starts at
        // -2.5 although the clipped nails start at 0.
        EXPECT_EQ(c.radialOrigin, field.profileBox.min.y);
        EXPECT_EQ(c.radialOrigin + 5.0f, field.profileBox.max.y);
        // The groups start stale.
        for (const Ardeval::GroupTable::Group& g : field.axialNails->groupTable->groups)
            EXPECT_EQ(1, g.changed);
    }
}

// The grid covers radii -10 to -7, so nothing reaches the axis. The constructor throws with the
// same text that GetNail gives for a bad index.
TEST(RotationalField, RadialGridWhollyBelowTheAxisIsRefused)
{
    const auto build = [] {
        qnvRotationalField(Scaling(3, 1.0f, 2.0f, 0.0f), 0.0f, Scaling(4, 1.0f, 3.0f, -10.0f), 0.0f);
    };
    geometry_test::ExpectRootMessage(build, L"Index for 1d-dexelfield is out of range!");
}

TEST(RotationalField, GroupTablesFollowTheSetting)
{
    struct Case
    {
        int setting;
        int count;
        int groupSize;
        int groupCount;
    };
    // The group count is the nail count divided by the group size, rounded up: 25 nails in tens
    // give 3 groups, 8 in fours give 2, none give 0. Settings of 0 and below count as 1.
    const Case cases[] = {{10, 25, 10, 3}, {0, 7, 1, 7}, {-3, 7, 1, 7}, {4, 8, 4, 2}, {10, 0, 10, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("GroupSize " + std::to_string(c.setting) + ", " + std::to_string(c.count) + " nails");
        // Must come before the field, whose group table takes its size from the setting during
        // construction.
        const GroupSizeSetting setting(c.setting);
        Ardeval::qnvTDexelField1d field(Scaling(c.count, 0.5f, 0.5f * float(c.count), 1.0f), 0.0f, {0.0f, 3.0f});
        const Ardeval::GroupTable& table = *field.groupTable;
        EXPECT_EQ(c.groupSize, table.groupSize);
        EXPECT_EQ(c.groupCount, table.groupCount);
        EXPECT_EQ(std::size_t(c.groupCount), table.groups.size());
        // For 25 nails in tens a group is 10 * 0.5 = 5 long and three groups cover 15, more than
        // the grid's 12.5, because the last group is counted in full.
        EXPECT_EQ(float(c.groupSize) * 0.5f, table.groupLength);
        EXPECT_EQ(float(c.groupCount) * table.groupLength, table.coveredLength);
        // The table points at the field's own array rather than at a copy.
        EXPECT_EQ(&field.nails, table.nails);
        for (const Ardeval::GroupTable::Group& g : table.groups)
        {
            EXPECT_EQ(1, g.changed);
            EXPECT_TRUE(g.firstReferences.empty());
            EXPECT_TRUE(g.secondReferences.empty());
        }
        // Without nails there is no group, and back() on the empty vector would be undefined.
        if (c.count > 0)
        {
            // Nail k belongs to group k / groupSize; a marked group refreshes once.
            field.groupTable->GetCurrentGroup(c.groupCount - 1);
            EXPECT_EQ(0, table.groups.back().changed);
            field.groupTable->MarkNailChanged(c.count - 1);
            EXPECT_EQ(1, table.groups.back().changed);
            // Indices just outside both ends carry no expectation; the calls need only return
            // without throwing.
            field.groupTable->MarkNailChanged(-1);
            field.groupTable->MarkNailChanged(c.count);
        }
    }
}

TEST(RotationalField, MaterialBoxAndClearing)
{
    qnvRotationalField field(Scaling(5, 1.0f, 4.0f, 2.0f), 0.0f, Scaling(4, 2.0f, 6.0f, 1.0f), 0.0f);
    cadcam::qn2dBoundingBox<float> box = field.ComputeMaterialBox();
    EXPECT_EQ(2.0f, box.min.x);
    EXPECT_EQ(1.0f, box.min.y);
    EXPECT_EQ(6.0f, box.max.x);
    EXPECT_EQ(7.0f, box.max.y);

    // With the radial nails gone, the box has to come from the axial nails alone. These lie at
    // radii 1, 3, 5 and 7, and clearing nail 3 removes the one at 7.
    field.radialNails->ClearNails();
    field.axialNails->GetNail(3).clear();
    box = field.ComputeMaterialBox();
    EXPECT_EQ(2.0f, box.min.x) << "the axial nails still reach x = 2";
    EXPECT_EQ(1.0f, box.min.y);
    EXPECT_EQ(6.0f, box.max.x);
    EXPECT_EQ(5.0f, box.max.y) << "the highest axial nail left lies at radius 5";

    // Fetching the group resets its changed flag; otherwise the flag would still be set from
    // construction and the check after ClearNails would prove nothing.
    field.radialNails->groupTable->GetCurrentGroup(0);
    field.ClearNails();
    EXPECT_EQ(1, field.radialNails->groupTable->groups[0].changed);
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(field.radialNails->GetNail(k).empty());
    box = field.ComputeMaterialBox();
    // An empty field gives an inverted box, with min above max, which IsInitialized reports as
    // false.
    EXPECT_EQ(3e38f, box.min.x);
    EXPECT_EQ(3e38f, box.min.y);
    EXPECT_EQ(-3e38f, box.max.x);
    EXPECT_EQ(-3e38f, box.max.y);
    EXPECT_FALSE(box.IsInitialized());
}

TEST(RotationalField, FullNailsAndTheIndexCheck)
{
    Ardeval::qnvTDexelField1d field(Scaling(3, 1.0f, 2.0f, 0.0f), 0.0f, {1.5f, 4.0f});
    const qnvSurfaceElementList& nail = field.GetNail(1);
    ASSERT_EQ(2u, nail.size());
    ExpectPlainElement(nail[0], 1.5f, -1.0f);
    ExpectPlainElement(nail[1], 4.0f, 1.0f);
    EXPECT_TRUE(field.policy.IsInitialNail(nail));

    struct Case
    {
        const char* name;
        // A plain function pointer suffices because the lambdas in the table capture nothing.
        void (*spoil)(qnvSurfaceElementList&);
    };
    const Case spoilt[] = {
        {"a third element", [](qnvSurfaceElementList& n) { n.push_back(n.back()); }},
        {"another height", [](qnvSurfaceElementList& n) { n[1].height = 4.5f; }},
        {"a tilted normal", [](qnvSurfaceElementList& n) { n[0].vertexData.normal[0] = 0.1f; }},
        {"empty", [](qnvSurfaceElementList& n) { n.clear(); }},
    };
    for (const Case& c : spoilt)
    {
        SCOPED_TRACE(c.name);
        // Works on a copy so that the field's own nail stays full for the steps below. The
        // reference is not used after ApplyToNails, which may move the array when it grows.
        qnvSurfaceElementList copy = nail;
        c.spoil(copy);
        EXPECT_FALSE(field.policy.IsInitialNail(copy));
        field.policy.MakeInitialNail(copy);
        EXPECT_TRUE(field.policy.IsInitialNail(copy));
    }

    // ApplyToNails refills what is not full, grows the array and marks the groups.
    field.GetNail(0).clear();
    // The stamp has no part in the test for a full nail, so it serves as a marker: it would be
    // lost if ApplyToNails rebuilt nail 2.
    field.GetNail(2)[0].vertexData.stamp = 77;
    // Only the count changes here; the array still holds 3 nails until ApplyToNails brings it and
    // the table's scaling into line.
    field.scaling.count = 4;
    field.groupTable->GetCurrentGroup(0);
    field.policy.ApplyToNails(field);
    ASSERT_EQ(4u, field.nails.size());
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(field.policy.IsInitialNail(field.GetNail(k))) << k;
    EXPECT_EQ(77, field.GetNail(2)[0].vertexData.stamp) << "a full nail is left as it is";
    EXPECT_EQ(field.scaling, field.groupTable->scaling);
    for (const Ardeval::GroupTable::Group& g : field.groupTable->groups)
        EXPECT_EQ(1, g.changed);

    // The first index beyond each end, 4 being the count after the growth. Both the const and the
    // non-const GetNail must check.
    for (std::int64_t k : {std::int64_t(-1), std::int64_t(4)})
    {
        SCOPED_TRACE(k);
        geometry_test::ExpectRootMessage([&] { field.GetNail(k); }, L"Index for 1d-dexelfield is out of range!");
        const Ardeval::qnvTDexelField1d& constant = field;
        geometry_test::ExpectRootMessage([&] { constant.GetNail(k); }, L"Index for 1d-dexelfield is out of range!");
    }
    geometry_test::ExpectRootMessage(
        [] { Ardeval::qnvTDexelField1d(Scaling(-1, 1.0f, 0.0f, 0.0f), 0.0f, {0.0f, 1.0f}); },
        L"Negative nail count in qnvTDexelField1d!");
}

TEST(RotationalField, BaseOffsetsShiftTheClip)
{
    // Heights of radialNails are radii minus 2: radius 0 is height -2.
    const qnvRotationalField field(Scaling(2, 1.0f, 1.0f, 0.0f), 2.0f, Scaling(5, 1.0f, 4.0f, -2.0f), 0.0f);
    // The radial grid starts at height -2, which is radius 0 here, so the clip takes nothing away.
    // A clip that ignored the offset would cut at height 0.
    const qnvSurfaceElementList& nail = field.radialNails->GetNail(0);
    ASSERT_EQ(2u, nail.size());
    EXPECT_EQ(-2.0f, nail[0].height);
    EXPECT_EQ(2.0f, nail[1].height);
    // Nail 2 lies at -2 + 2 * 1 = 0 and is emptied; nail 3 at radius 1 stays.
    EXPECT_TRUE(field.axialNails->GetNail(2).empty()) << "the nail at radius 0";
    EXPECT_FALSE(field.axialNails->GetNail(3).empty());
}
} // namespace rotational_field_test
