#pragma once
// Render-group deletions and visibility changes, and GL buffer and display
// list names, queued while neither the render target nor the GL context is
// at hand and delivered later by their owner. Entries keep their order,
// duplicates included; emptying keeps the storage. No lock: queueing and
// flushing must not overlap. Destroying the lists calls nothing: whatever is
// still queued is dropped.
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
struct qnvDeferredRenderOperations
{
    std::vector<std::int32_t> groupDeletions;
    std::vector<std::pair<std::int32_t, std::int32_t>> visibilityChanges;
    std::vector<std::uint32_t> bufferNames;
    std::vector<std::uint32_t> displayListNames;

    void QueueGroupDeletion(std::int32_t id) { groupDeletions.push_back(id); }
    // visible is 0 or 1.
    void QueueVisibilityChange(std::int32_t id, std::int32_t visible) { visibilityChanges.emplace_back(id, visible); }
    // DeleteGroup of every queued id in order (dropped without a target); then empty.
    void FlushGroupDeletions(ArdevalUtil::qnvAbstractRendererBase* target)
    {
        if (target != nullptr)
            for (std::int32_t id : groupDeletions)
                target->DeleteGroup(id);
        groupDeletions.clear();
    }
    void FlushVisibilityChanges(ArdevalUtil::qnvAbstractRendererBase* target)
    {
        if (target != nullptr)
            for (const auto& change : visibilityChanges)
                target->SetGroupVisibility(change.first, change.second != 0);
        visibilityChanges.clear();
    }
    // In the current GL context every display list glIsList confirms is
    // deleted; the list is emptied with or without a context.
    void DeleteDisplayLists();
    // In a current context with a version string and the whole word
    // "GL_ARB_vertex_buffer_object": all names in one glDeleteBuffers (the
    // ARB entry where the core one is missing). The list is emptied in every case.
    void DeleteBuffers();
};
} // namespace Ardeval
