// The input archive reads a plain-value class's later records directly; what
// it reads must be what boost's own path gives, in the collections that move
// their elements after reading them and when the file tracks the class.
#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <boost/serialization/set.hpp>
#include <boost/serialization/vector.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace plainrecordtest
{
struct Value
{
    std::int32_t a = 0;
    float b = 0.0f;
    template <class Archive> void serialize(Archive& ar, unsigned version)
    {
        ar& a;
        ar& b;
        // Later records must see the stored class version, not 0.
        if (version >= 2)
            ar& b;
    }
    bool operator<(const Value& o) const { return a < o.a; }
    bool operator==(const Value& o) const { return a == o.a && b == o.b; }
};

// Stored through pointers elsewhere in the file, so boost tracks it.
struct Shared
{
    std::int32_t a = 0;
    template <class Archive> void serialize(Archive& ar, unsigned) { ar& a; }
};

struct Holder
{
    std::vector<Value> values;
    std::set<Value> sorted;
    Value single;
    template <class Archive> void serialize(Archive& ar, unsigned) { ar& single& values& sorted& single; }
};
} // namespace plainrecordtest

namespace misc
{
template <> struct qnPlainValueRecord<plainrecordtest::Value> : std::true_type
{
};
template <> struct qnPlainValueRecord<plainrecordtest::Shared> : std::true_type
{
};
} // namespace misc

BOOST_CLASS_VERSION(plainrecordtest::Value, 2)

namespace
{
using plainrecordtest::Holder;
using plainrecordtest::Shared;
using plainrecordtest::Value;

TEST(PlainValueRecords, LaterRecordsReadAsTheFirstInEveryCollection)
{
    Holder saved;
    saved.single = {7, 0.5f};
    for (std::int32_t i = 0; i < 300; ++i)
    {
        saved.values.push_back({i, float(i) * 0.25f});
        saved.sorted.insert({1000 - i, float(i)});
    }
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        archive << saved;
        archive << saved;
    }
    stream.SetPosition(0);
    Holder first;
    Holder second;
    {
        misc::qnBIBoostArchive archive(&stream);
        archive >> first;
        archive >> second;
    }
    for (const Holder* loaded : {&first, &second})
    {
        EXPECT_EQ(loaded->single, saved.single);
        EXPECT_EQ(loaded->values, saved.values);
        EXPECT_EQ(loaded->sorted, saved.sorted);
    }
    EXPECT_EQ(stream.GetRemainingBytes(), 0u);
}

TEST(PlainValueRecords, ATrackedClassKeepsBoostsObjectIds)
{
    // The objects by value take object ids 0 to 2; the pointer's object
    // is id 3, which its second pointer names.
    const Shared a{1};
    const Shared b{2};
    const Shared c{3};
    const Shared d{4};
    const Shared* p = &d;
    misc::qnMemoryIOStream stream;
    {
        misc::qnBOBoostArchive archive(&stream);
        archive << a << b << c << p << p;
    }
    stream.SetPosition(0);
    Shared la;
    Shared lb;
    Shared lc;
    Shared* first = nullptr;
    Shared* second = nullptr;
    {
        misc::qnBIBoostArchive archive(&stream);
        archive >> la >> lb >> lc >> first >> second;
    }
    const std::unique_ptr<Shared> owned(first);
    EXPECT_EQ(la.a, 1);
    EXPECT_EQ(lb.a, 2);
    EXPECT_EQ(lc.a, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->a, 4);
    EXPECT_EQ(second, first);
}
} // namespace
