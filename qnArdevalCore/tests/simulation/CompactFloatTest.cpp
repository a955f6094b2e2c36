/*
 * Checks a 25-bit packed float and the 32-bit deviation word built on it. Fixed cases pin the
 * exact codes and the limits, and random values confirm that packing only drops low mantissa bits.
 * The word tests then cover ordinary deviations, two bit patterns passed through whole, and values
 * refused with an error.
 */
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

namespace compact_float_test
{
using Ardeval::PackCompactFloat;
using Ardeval::UnpackCompactFloat;

TEST(CompactFloat, PackAndUnpack)
{
    struct PackCase
    {
        float x;
        std::int32_t code;
        float back;
    };
    // Bits 0 to 18 hold the mantissa, 19 to 23 the exponent plus 15, bit 24 the sign: 8192 is
    // 2^13, so its code is 28 << 19 = 0xE00000. Nonzero magnitudes below the range become 2^-14,
    // those above it 65535.9375, and both zeros give code 0.
    const PackCase cases[] = {
        {1.0f, 0x780000, 1.0f},
        {-1.0f, 0x1780000, -1.0f},
        {0.1f, 0x5CCCCC, 0.09999990463256836f},
        {8192.0f, 0xE00000, 8192.0f},
        {0.0f, 0, 0.0f},
        {-0.0f, 0, 0.0f},
        {1e-30f, 0x80000, 0.00006103515625f},
        {-1e-30f, 0x1080000, -0.00006103515625f},
        {1e10f, 0xF7FFFF, 65535.9375f},
        {-1e10f, 0x1F7FFFF, -65535.9375f},
    };
    for (const PackCase& c : cases)
    {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.code, PackCompactFloat(c.x));
        EXPECT_EQ(c.back, UnpackCompactFloat(c.code));
        EXPECT_EQ(c.back, UnpackCompactFloat(c.code | static_cast<std::int32_t>(0xFE000000u)))
            << "bits 25 to 31 are ignored";
    }
    std::mt19937 random(19u);
    std::uniform_real_distribution<float> exponent(-14.0f, 15.99f);
    for (int k = 0; k < 10000; ++k)
    {
        const float x = std::exp2(exponent(random)) * (k % 2 == 0 ? 1.0f : -1.0f);
        std::uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // A float has 23 mantissa bits and the code keeps 19, so clearing the low four gives the
        // expected value, truncated towards zero.
        bits &= ~0xFu;
        float truncated;
        std::memcpy(&truncated, &bits, sizeof bits);
        ASSERT_EQ(truncated, UnpackCompactFloat(PackCompactFloat(x))) << x;
    }
}

TEST(CompactFloat, DeviationWords)
{
    struct WordCase
    {
        float deviation;
        std::int32_t target;
        std::int32_t word;
    };
    const WordCase cases[] = {
        {0.0f, 5, 5},
        {1.0f, 0, 1006632960},
        {-1.0f, 3, static_cast<std::int32_t>(0xBC000003u)},
        {8192.0f, 1, 0xE00000 * 128 + 1},
    };
    for (const WordCase& c : cases)
    {
        SCOPED_TRACE(c.deviation);
        std::int32_t word = 0;
        Ardeval::EncodeGougeExcessValue(word, c.deviation, c.target);
        EXPECT_EQ(c.word, word);
        // The code sits above the target's seven bits. For a negative deviation the shift copies
        // the sign into bits 25 to 31, which unpacking ignores.
        EXPECT_EQ(c.deviation, UnpackCompactFloat(word >> 7));
    }
    // Both patterns are NaNs, so they are built and compared as bits; the word keeps them
    // unchanged and the target 9 is dropped.
    const std::uint32_t markers[2] = {0xFFFFFFFFu, 0x7FFFFFFFu};
    const std::int32_t words[2] = {-1, INT_MAX};
    for (int k = 0; k < 2; ++k)
    {
        float marker;
        std::memcpy(&marker, &markers[k], sizeof marker);
        std::int32_t word = 0;
        Ardeval::EncodeGougeExcessValue(word, marker, 9);
        EXPECT_EQ(words[k], word);
    }
    // 8192 itself is accepted above, so the limit lies between it and 8192.5, well below what the
    // packed float could hold.
    for (float bad : {9000.0f, 8192.5f, -8192.5f, std::nanf("1")})
    {
        SCOPED_TRACE(bad);
        std::int32_t word = 0;
        geometry_test::ExpectRootMessage([&] { Ardeval::EncodeGougeExcessValue(word, bad, 0); },
                                         L"gouge excess overflow");
    }
}
} // namespace compact_float_test
