/*
 * Pins the byte layout and defaults of the tool behavior record, and the accessor that maps an
 * element type to its block inside it.
 */
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cstring>

namespace tool_behavior_test
{
using ArdevalUtil::qnvToolBehavior;
using ArdevalUtil::qnvToolElementBehavior;

TEST(ToolBehavior, ElementBlocksLieAtSevenByteSteps)
{
    qnvToolBehavior behavior;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&behavior);
    const std::ptrdiff_t offsets[] = {0, 7, 14, 21};
    // Types count from 1, so block n starts at 7 * (n - 1): type 3 lies at byte 14 and its last
    // flag at byte 20.
    for (std::int32_t type = 1; type <= 4; ++type)
    {
        SCOPED_TRACE(type);
        qnvToolElementBehavior* block = qnvToolBehavior::GetToolElementBehavior(behavior, type);
        EXPECT_EQ(offsets[type - 1], reinterpret_cast<const unsigned char*>(block) - base);
        const qnvToolBehavior& constant = behavior;
        // Access through a const reference must yield the same address, not a copy.
        EXPECT_EQ(block, qnvToolBehavior::GetToolElementBehavior(constant, type));
        block->AddsMaterial = true;
        EXPECT_EQ(1, base[offsets[type - 1] + 6]) << "the seventh flag is the block's last byte";
    }
}

TEST(ToolBehavior, UnknownElementTypesThrow)
{
    qnvToolBehavior behavior;
    // 0 and 5 are the direct neighbours of the valid range 1 to 4.
    for (std::int32_t type : {0, 5, -1})
    {
        SCOPED_TRACE(type);
        try
        {
            qnvToolBehavior::GetToolElementBehavior(behavior, type);
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(L"Unknown tool element type in GetToolElementBehavior!", e.GetMessage());
        }
    }
}

TEST(ToolBehavior, DefaultRecordIsZeroButTheTrailingValue)
{
    const qnvToolBehavior behavior;
    unsigned char bytes[sizeof(qnvToolBehavior)];
    std::memcpy(bytes, &behavior, sizeof bytes);
    // The blocks end at byte 28; the zero rule also covers the bytes after them up to 55.
    for (std::size_t i = 0; i < 56; ++i)
        EXPECT_EQ(0, bytes[i]) << "byte " << i;
    EXPECT_EQ(1, behavior.FiveAxisToleranceMode);
}
} // namespace tool_behavior_test
