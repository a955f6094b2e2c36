#pragma once
// Render-group deletions and visibility changes, and GL buffer and display
// list names, queued while neither the render target nor the GL context is
// at hand and delivered later by their owner. Entries keep their order,
// duplicates included; emptying keeps the storage. No lock: queueing and
// flushing must not overlap.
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
    // glDeleteLists of every queued display list in the current context; then empty.
    void DeleteDisplayLists();
};
} // namespace Ardeval
