// Producers take blocks of group ids from the process-wide allocator and the
// GL render targets keep their groups apart by those ids.
#include <Brenvik/qnvAbstractRendererGroupAllocator.h>

#include <qnArdevalUtil/qnGLBufferRenderer.h>
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnGLListsRenderer.h>
#include <qnArdevalUtil/qnGLResourceManager.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace renderer_group_id_blocks_test
{

namespace RendererGroupIdBlocksTest
{
using Ardeval::qnvAbstractRendererGroupAllocator;
using namespace ArdevalUtil;

// A producer of n sub-volumes: triangles at base + m, lines at base + n + m.
struct IdBlockProducer
{
    // Takes 2 * n ids in one call, so the triangle and line ids of one producer are adjacent: with
    // n = 3, triangles use base to base + 2 and lines base + 3 to base + 5.
    explicit IdBlockProducer(std::int32_t n) : subVolumes(n), base(qnvAbstractRendererGroupAllocator::GetNewOffset(2 * n))
    {
    }

    void Send(qnvIndexedAbstractRenderer& target) const
    {
        for (std::int32_t m = 0; m < subVolumes; ++m)
        {
            qnvTriangleVertex triangle[3] = {};
            for (int k = 0; k < 3; ++k)
            {
                triangle[k].color[3] = 1.0f;
                triangle[k].position[0] = static_cast<float>(k == 1);
                triangle[k].position[1] = static_cast<float>(k == 2);
            }
            target.SetTriangles(base + m, triangle, 3, false, nullptr, 0, nullptr);
            qnvLineVertex line[2] = {};
            line[1].position[0] = 1.0f;
            target.SetLines(base + subVolumes + m, line, 2, false, nullptr, 0);
        }
    }

    std::int32_t subVolumes;
    std::int32_t base;
};

template <class Renderer> std::set<std::int32_t> GroupIds(const Renderer& renderer)
{
    // Triangle and line ids go into one set, so an id used by both kinds would make the set
    // smaller than expected.
    std::set<std::int32_t> ids;
    for (const auto& group : renderer.GetTriangleGroups())
        ids.insert(group.first);
    for (const auto& group : renderer.GetLineGroups())
        ids.insert(group.first);
    return ids;
}

std::set<std::int32_t> IdRange(std::int32_t first, std::int32_t count)
{
    std::set<std::int32_t> ids;
    for (std::int32_t id = first; id < first + count; ++id)
        ids.insert(id);
    return ids;
}

TEST(RendererGroupIdBlocks, ResetGroupsMakesExactlyTheReservedBlock)
{
    const IdBlockProducer producer(3);
    qnGLBufferRenderer buffers;
    qnGLListsRenderer lists;
    // Given a count of 3, the reset makes 3 triangle groups and 3 line groups, the lines starting
    // at base + 3, which is the numbering Send uses.
    buffers.ResetGroups(producer.subVolumes, producer.base);
    lists.ResetGroups(producer.subVolumes, producer.base);
    EXPECT_EQ(IdRange(producer.base, 6), GroupIds(buffers));
    EXPECT_EQ(IdRange(producer.base, 6), GroupIds(lists));
    EXPECT_EQ(3u, buffers.GetTriangleGroups().size());
    EXPECT_EQ(producer.base + 3, buffers.GetLineGroups().begin()->first);
    EXPECT_EQ(producer.base + 3, lists.GetLineGroups().begin()->first);
}

TEST(RendererGroupIdBlocks, ProducersSharingATargetNeverMeet)
{
    const IdBlockProducer first(3);
    const IdBlockProducer second(2);
    // At least, not equal: the allocator is shared by the whole process, so other callers may take
    // ids between the two blocks.
    EXPECT_GE(second.base, first.base + 6) << "the blocks are disjoint";

    qnOffscreenGLContext context(16, 16);
    ASSERT_TRUE(context.MakeCurrent());
    {
        qnGLFunctions::ScopedLock lock;
        // Declared before the renderers, so it is destroyed after them; both are given a pointer
        // to it.
        qnGLResourceManager manager;
        qnGLBufferRenderer buffers;
        qnGLListsRenderer lists;
        buffers.SetResourceManager(&manager);
        lists.SetResourceManager(&manager);
        for (qnvIndexedAbstractRenderer* target : std::vector<qnvIndexedAbstractRenderer*>{&buffers, &lists})
        {
            first.Send(*target);
            second.Send(*target);
        }
        std::set<std::int32_t> expected = IdRange(first.base, 6);
        const std::set<std::int32_t> secondIds = IdRange(second.base, 4);
        expected.insert(secondIds.begin(), secondIds.end());
        EXPECT_EQ(expected, GroupIds(buffers));
        EXPECT_EQ(expected, GroupIds(lists));
        EXPECT_EQ(5u, buffers.GetTriangleGroups().size());
        EXPECT_EQ(5u, lists.GetLineGroups().size());
        for (const auto& group : buffers.GetTriangleGroups())
            EXPECT_EQ(3u, group.second.count);
        // One buffer per filled group: 5 triangle groups and 5 line groups. The list renderer
        // arrives at 10 display lists in the same way.
        EXPECT_EQ(10, manager.GetVBOCount());
        EXPECT_EQ(10, manager.GetListCount());

        // The first producer starts anew on the buffer renderer: the second's
        // groups go with the reset, which never touches other ids' numbering.
        buffers.ResetGroups(first.subVolumes, first.base);
        EXPECT_EQ(IdRange(first.base, 6), GroupIds(buffers));
        // The reset groups exist but hold no buffer until they are filled, and the buffers of both
        // producers have been released.
        EXPECT_EQ(0, manager.GetVBOCount());
        // Cleared while the context is current, as deleting GL objects needs one. For the same
        // reason the context is released only after the enclosing block has destroyed the
        // renderers.
        buffers.Clear();
        lists.Clear();
        EXPECT_EQ(0, manager.GetListCount());
    }
    context.Release();
}
} // namespace RendererGroupIdBlocksTest
} // namespace renderer_group_id_blocks_test
