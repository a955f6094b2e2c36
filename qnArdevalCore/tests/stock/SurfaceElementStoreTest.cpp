/*
 * Drives qnvSurfaceElementStore and a std::vector through the same calls and requires the same
 * observable result, so the standard library's own vector defines what is right, capacity growth
 * included. Elements are built from a running serial number and compared bit by bit, and the
 * address of the elements is checked against the capacity to tell inside storage from the heap. A
 * long seeded random run covers mixed operations; shorter tests cover constructors, throwing calls
 * and the two-element list copy. Both sides of a pair must receive equal arguments in the same
 * order, or the comparison means nothing.
 */
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvSurfaceElementStore.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace surface_element_store_test
{
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Ardeval::qnvSurfaceElementStore;
using Oracle = std::vector<qnvSurfaceElement>;

namespace
{
// Every field distinct, so that a misplaced or half-copied element shows.
qnvSurfaceElement Element(std::uint32_t serial)
{
    // Narrowing casts are deliberate: serial 300 gives flag0 44, flag1 1 and flag2 132. Serial 1
    // gives chunkId -2, so negative values occur as well.
    qnvSurfaceElement e;
    e.height = static_cast<float>(serial) * 0.25f;
    e.vertexData.deviation = static_cast<std::int32_t>(serial * 7u);
    e.vertexData.normal[0] = static_cast<float>(serial % 5u);
    // A serial divisible by 3 yields -0.0f here, which equals +0.0f under == but differs in its
    // sign bit, so only a bitwise comparison notices a lost sign.
    e.vertexData.normal[1] = -static_cast<float>(serial % 3u);
    e.vertexData.normal[2] = static_cast<float>(serial) + 0.5f;
    e.vertexData.stamp = static_cast<std::int32_t>(serial * 11u);
    e.vertexData.chunkId = static_cast<std::int32_t>(serial) - 3;
    e.vertexData.flag0 = static_cast<std::uint8_t>(serial);
    e.vertexData.flag1 = static_cast<std::uint8_t>(serial >> 8);
    e.vertexData.flag2 = static_cast<std::uint8_t>(serial * 3u);
    e.vertexData.auxId = static_cast<std::int32_t>(serial * 13u);
    // The multiplier is odd, so the product modulo 2^64 differs for each 32-bit serial and fills
    // the high half of the value too.
    e.SetUserValue(0x9e3779b97f4a7c15ull * serial);
    return e;
}

// For an array argument T is the whole array type, so passing normal compares all three
// components. T must have no padding, since memcmp would read those indeterminate bytes too.
template <typename T> bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Field by field (the flag bytes leave a byte of padding), bit for bit.
bool SameBits(const qnvSurfaceElement& a, const qnvSurfaceElement& b)
{
    const Ardeval::qnvVertexData& x = a.vertexData;
    const Ardeval::qnvVertexData& y = b.vertexData;
    return SameBytes(a.height, b.height) && SameBytes(x.deviation, y.deviation) &&
           SameBytes(x.normal, y.normal) && x.stamp == y.stamp && x.chunkId == y.chunkId &&
           x.flag0 == y.flag0 && x.flag1 == y.flag1 && x.flag2 == y.flag2 && x.auxId == y.auxId &&
           SameBytes(a.userValue, b.userValue);
}

// Tests whether data() falls in the half-open byte range of the object itself. An empty store is
// held to this as well, so its data() must point into the object when its capacity fits inside.
bool HoldsInside(const qnvSurfaceElementStore& store)
{
    const char* const object = reinterpret_cast<const char*>(&store);
    const char* const elements = reinterpret_cast<const char*>(store.data());
    return elements >= object && elements < object + sizeof store;
}

// Size, capacity, every element's bits, and where they live.
void ExpectSame(const Oracle& oracle, const qnvSurfaceElementStore& store, const std::string& where)
{
    // Size comes first because the element loop indexes the store by the oracle's size. An ASSERT
    // failure returns from this helper only, so a caller that must stop has to ask
    // HasFatalFailure.
    ASSERT_EQ(oracle.size(), store.size()) << where;
    ASSERT_EQ(oracle.capacity(), store.capacity()) << where;
    ASSERT_EQ(oracle.empty(), store.empty()) << where;
    // An equivalence, checked both ways: a small capacity must not sit on the heap, and a large
    // one must not claim to be inside. A store that shrinks to a small capacity therefore has to
    // move its elements back into the object.
    ASSERT_EQ(store.capacity() <= qnvSurfaceElementStore::kInlineElements, HoldsInside(store)) << where;
    ASSERT_EQ(store.size(), static_cast<std::size_t>(store.end() - store.begin())) << where;
    for (std::size_t k = 0; k < oracle.size(); ++k)
        ASSERT_TRUE(SameBits(oracle[k], store[k])) << where << ", element " << k;
}

// Both members start empty and stand for the same sequence; an operation applied to one must be
// applied to the other before the next comparison.
struct Pair
{
    Oracle oracle;
    qnvSurfaceElementStore store;
};
} // namespace

// Random operations on a few stores, each beside a vector doing the same,
// across the boundary between the object's own room and the heap: sizes,
// capacities (the memory accounting's), element bits and returned positions
// must agree after every step.
TEST(SurfaceElementStore, EveryOperationMatchesTheVector)
{
    constexpr int kSlots = 4;
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u})
    {
        // mt19937's sequence is fixed by the standard, and plain % is used instead of a library
        // distribution, so a seed replays the same operations on any standard library. Serial and
        // slots start afresh for each seed.
        std::mt19937 random(seed);
        std::uint32_t serial = 1;
        Pair slots[kSlots];
        // Returns 0 to n inclusive, because n itself is a valid insert position (the end) and a
        // valid range bound. For n = 3 the result is 0, 1, 2 or 3.
        const auto pick = [&](std::size_t n)
        { return n == 0 ? 0 : static_cast<std::size_t>(random() % (n + 1)); };
        // Gives 0 to 4, so empty ranges and zero counts turn up regularly.
        const auto small = [&]() { return static_cast<std::size_t>(random() % 5); };
        for (int step = 0; step < 4000; ++step)
        {
            // p and q are the same slot about one time in four, which brings self-assignment and
            // self-swap into the run.
            Pair& p = slots[random() % kSlots];
            Pair& q = slots[random() % kSlots];
            const std::size_t n = p.oracle.size();
            const int op = static_cast<int>(random() % 27);
            std::string where = "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ", op " +
                                std::to_string(op);
            switch (op)
            {
            case 0:
            case 1:
            {
                const qnvSurfaceElement e = Element(serial++);
                p.oracle.push_back(e);
                p.store.push_back(e);
                break;
            }
            case 2:
                if (n != 0)
                {
                    // An element of the store itself, at the moment it must grow.
                    const std::size_t k = random() % n;
                    // The argument refers into the buffer that growth replaces, so the value has
                    // to be read before the old elements are given up.
                    p.oracle.push_back(p.oracle[k]);
                    p.store.push_back(p.store[k]);
                }
                break;
            case 3:
            {
                // The serial is drawn once and used for both calls; an increment inside each call
                // would hand the two containers different elements.
                const std::uint32_t s = serial++;
                ASSERT_TRUE(SameBits(p.oracle.emplace_back(Element(s)), p.store.emplace_back(Element(s))))
                    << where;
                break;
            }
            case 4:
                // pop_back on an empty vector is undefined, so the empty case is skipped.
                if (n != 0)
                {
                    p.oracle.pop_back();
                    p.store.pop_back();
                }
                break;
            case 5:
            {
                const std::size_t at = pick(n);
                const qnvSurfaceElement e = Element(serial++);
                const auto r1 = p.oracle.insert(p.oracle.begin() + at, e);
                const auto r2 = p.store.insert(p.store.begin() + at, e);
                // Positions are compared as offsets from a begin() taken after the insertion,
                // since growth may have moved the elements and the two containers share no
                // addresses.
                ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                break;
            }
            case 6:
                if (n != 0)
                {
                    const std::size_t at = pick(n);
                    // The source may lie at or behind the insert position and get shifted.
                    // Inserting element 2 of A, B, C at position 1 must give A, C, B, C; reading
                    // index 2 after the shift would insert B instead.
                    const std::size_t k = random() % n;
                    const auto r1 = p.oracle.insert(p.oracle.begin() + at, p.oracle[k]);
                    const auto r2 = p.store.insert(p.store.begin() + at, p.store[k]);
                    ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                }
                break;
            case 7:
            {
                const std::size_t at = pick(n);
                // With a count of 0 nothing is inserted and the returned position must still be
                // at.
                const std::size_t count = small();
                const qnvSurfaceElement e = Element(serial++);
                const auto r1 = p.oracle.insert(p.oracle.begin() + at, count, e);
                const auto r2 = p.store.insert(p.store.begin() + at, count, e);
                ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                break;
            }
            case 8:
            {
                const std::size_t at = pick(n);
                Oracle source;
                for (std::size_t k = small(); k > 0; --k)
                    source.push_back(Element(serial++));
                const auto r1 = p.oracle.insert(p.oracle.begin() + at, source.begin(), source.end());
                const auto r2 = p.store.insert(p.store.begin() + at, source.begin(), source.end());
                ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                break;
            }
            case 9:
            {
                // The store's own elements as the range (the vector copes through its own copy).
                const std::size_t at = pick(n);
                // Keeps first <= last <= n: with n = 5 and first = 2, last is between 2 and 5. The
                // range may straddle the insert position, so shifting can split it.
                const std::size_t first = pick(n);
                const std::size_t last = first + pick(n - first);
                // std::vector forbids inserting a range of its own iterators, hence the separate
                // copy; the store gets its own iterators directly and must produce the same
                // sequence.
                const Oracle range(p.oracle.begin() + first, p.oracle.begin() + last);
                const auto r1 = p.oracle.insert(p.oracle.begin() + at, range.begin(), range.end());
                const auto r2 =
                    p.store.insert(p.store.begin() + at, p.store.cbegin() + first, p.store.cbegin() + last);
                ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                break;
            }
            case 10:
            {
                const std::size_t at = pick(n);
                const qnvSurfaceElement a = Element(serial++);
                const qnvSurfaceElement b = Element(serial++);
                p.oracle.insert(p.oracle.begin() + at, {a, b});
                p.store.insert(p.store.begin() + at, {a, b});
                break;
            }
            case 11:
            {
                const std::size_t at = pick(n);
                const std::uint32_t s = serial++;
                const auto r1 = p.oracle.emplace(p.oracle.begin() + at, Element(s));
                const auto r2 = p.store.emplace(p.store.begin() + at, Element(s));
                ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                break;
            }
            case 12:
                if (n != 0)
                {
                    // Strictly below n, because the end position cannot be erased.
                    const std::size_t at = random() % n;
                    const auto r1 = p.oracle.erase(p.oracle.begin() + at);
                    const auto r2 = p.store.erase(p.store.begin() + at);
                    ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                }
                break;
            case 13:
            {
                // first may equal last, an empty erase that must return the same position; a range
                // reaching the end must return the new end.
                const std::size_t first = pick(n);
                const std::size_t last = first + pick(n - first);
                const auto r1 = p.oracle.erase(p.oracle.begin() + first, p.oracle.begin() + last);
                const auto r2 = p.store.erase(p.store.begin() + first, p.store.begin() + last);
                ASSERT_EQ(r1 - p.oracle.begin(), r2 - p.store.begin()) << where;
                break;
            }
            case 14:
                // Clears on only a quarter of these draws, so that stores get the chance to grow.
                // The vector keeps its capacity after clear, and the store has to as well.
                if (random() % 4 == 0)
                {
                    p.oracle.clear();
                    p.store.clear();
                }
                break;
            case 15:
            {
                // Ranges from 0 to n + 4, so resize both cuts and extends. Added elements must
                // have the same bits as the vector's value-initialized ones.
                const std::size_t count = pick(n + 4);
                p.oracle.resize(count);
                p.store.resize(count);
                break;
            }
            case 16:
            {
                const std::size_t count = pick(n + 4);
                const qnvSurfaceElement e = Element(serial++);
                p.oracle.resize(count, e);
                p.store.resize(count, e);
                break;
            }
            case 17:
            {
                // Often a request below the present capacity, which must change nothing.
                const std::size_t count = pick(n + 6);
                p.oracle.reserve(count);
                p.store.reserve(count);
                break;
            }
            case 18:
                // One of the ways from the heap back into the object, once the remaining size fits
                // there.
                p.oracle.shrink_to_fit();
                p.store.shrink_to_fit();
                break;
            case 19:
            {
                Oracle source;
                for (std::size_t k = small(); k > 0; --k)
                    source.push_back(Element(serial++));
                p.oracle.assign(source.begin(), source.end());
                p.store.assign(source.begin(), source.end());
                break;
            }
            case 20:
            {
                const std::size_t count = small();
                const qnvSurfaceElement e = Element(serial++);
                p.oracle.assign(count, e);
                p.store.assign(count, e);
                break;
            }
            case 21:
            {
                const qnvSurfaceElement a = Element(serial++);
                // List assignment reuses the vector's existing room, so a store with a larger
                // capacity must keep it rather than drop to 1.
                p.oracle = {a};
                p.store = {a};
                break;
            }
            case 22:
            {
                // Copy construction: the copy's capacity is the size.
                Oracle oracleCopy(q.oracle);
                qnvSurfaceElementStore storeCopy(q.store);
                ExpectSame(oracleCopy, storeCopy, where + " (copy)");
                ExpectSame(q.oracle, q.store, where + " (copied)");
                // The copies are made and checked before p is overwritten, so the case also holds
                // when p and q are one slot. Afterwards the moved-from store must match the
                // moved-from vector in size and capacity.
                p.oracle = std::move(oracleCopy);
                p.store = std::move(storeCopy);
                ExpectSame(oracleCopy, storeCopy, where + " (moved from)");
                break;
            }
            case 23:
                // When p is q this is self-assignment, which must leave the elements and capacity
                // as they were.
                p.oracle = q.oracle;
                p.store = q.store;
                ExpectSame(q.oracle, q.store, where + " (source)");
                break;
            case 24:
            {
                Oracle oracleMoved(std::move(q.oracle));
                // Elements held inside the object cannot be handed over by pointer: a copied
                // address would still lead into q.store, and the check on storeMoved would fail.
                qnvSurfaceElementStore storeMoved(std::move(q.store));
                ExpectSame(q.oracle, q.store, where + " (moved from)");
                ExpectSame(oracleMoved, storeMoved, where + " (moved)");
                // Gives q its contents back by copy before the moved pair goes to p. If both are
                // the same slot, that copy is already the final state.
                q.oracle = oracleMoved;
                q.store = storeMoved;
                if (&p != &q)
                {
                    p.oracle = std::move(oracleMoved);
                    p.store = std::move(storeMoved);
                }
                break;
            }
            case 25:
                p.oracle.swap(q.oracle);
                // Either side may hold its elements inside the object or on the heap, so swap has
                // to handle mixed pairs and leave each store pointing at its own room.
                p.store.swap(q.store);
                ExpectSame(q.oracle, q.store, where + " (swapped)");
                break;
            case 26:
            {
                Oracle source;
                for (std::size_t k = small(); k > 0; --k)
                    source.push_back(Element(serial++));
                // Move assignment from a temporary takes over the source's capacity, unlike
                // assign, which keeps the target's room when it is large enough.
                p.oracle = Oracle(source.begin(), source.end());
                p.store = qnvSurfaceElementStore(source.begin(), source.end());
                break;
            }
            }
            ExpectSame(p.oracle, p.store, where);
            // Ends the whole run at the first mismatch; further steps would work on pairs that no
            // longer agree.
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(SurfaceElementStore, ConstructorsMatchTheVector)
{
    const qnvSurfaceElement e = Element(5);
    // Starts at 0 so that each counted and range constructor is also asked for an empty store.
    for (std::size_t count = 0; count < 6; ++count)
    {
        const std::string where = "count " + std::to_string(count);
        ExpectSame(Oracle(count), qnvSurfaceElementStore(count), where + " (default elements)");
        ExpectSame(Oracle(count, e), qnvSurfaceElementStore(count, e), where + " (copies)");
        Oracle source;
        for (std::size_t k = 0; k < count; ++k)
            source.push_back(Element(static_cast<std::uint32_t>(k + 1)));
        ExpectSame(Oracle(source.begin(), source.end()), qnvSurfaceElementStore(source.begin(), source.end()),
                   where + " (range)");
    }
    ExpectSame(Oracle{e, Element(6), Element(7)}, qnvSurfaceElementStore{e, Element(6), Element(7)}, "list");
}

TEST(SurfaceElementStore, BadAccessAndOversizedRequestsThrowAndChangeNothing)
{
    qnvSurfaceElementStore store{Element(1), Element(2), Element(3)};
    const Oracle oracle(store.begin(), store.end());
    // A copy made by range or copy construction need not have the store's capacity, so it is
    // reserved up to it. ExpectSame can then prove that the failed calls left the capacity alone
    // too.
    Oracle same = oracle;
    same.reserve(store.capacity());
    // Index 3 equals the size and is the first invalid one; index 2 below is the last valid one.
    // The cast on the next call selects the const overload.
    EXPECT_THROW(store.at(3), std::out_of_range);
    EXPECT_THROW(static_cast<const qnvSurfaceElementStore&>(store).at(7), std::out_of_range);
    EXPECT_TRUE(SameBits(store.at(2), Element(3)));
    // One element beyond the limit must be refused with length_error, leaving elements and storage
    // untouched.
    EXPECT_THROW(store.reserve(store.max_size() + 1), std::length_error);
    ExpectSame(same, store, "after the failed requests");
}

// The nail's first private copy of a one-interval sentinel keeps its two
// elements inside the nail object: one allocation per written nail.
TEST(SurfaceElementStore, ACopiedOneIntervalNailHoldsItsElementsInside)
{
    qnvSurfaceElementList sentinel;
    sentinel.push_back(Element(1));
    sentinel.push_back(Element(2));
    // Copying sets the capacity to the size, 2, whatever capacity the two push_back calls left in
    // the sentinel.
    const qnvSurfaceElementList copy(sentinel);
    EXPECT_TRUE(HoldsInside(copy));
    EXPECT_EQ(2u, copy.capacity());
    qnvSurfaceElementList twoIntervals(copy);
    // The new pair goes between the old ones, giving the order 1, 3, 4, 2. Four elements exceed
    // the capacity of 2, so the list has to grow, to exactly 4.
    twoIntervals.insert(twoIntervals.begin() + 1, {Element(3), Element(4)});
    // Written against kInlineElements so that it holds for either choice: with room for four the
    // elements stay inside, with less they must be on the heap.
    EXPECT_EQ(4u <= qnvSurfaceElementStore::kInlineElements, HoldsInside(twoIntervals));
    EXPECT_EQ(4u, twoIntervals.capacity());
}
} // namespace surface_element_store_test
