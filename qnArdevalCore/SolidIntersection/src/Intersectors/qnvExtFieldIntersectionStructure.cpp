/*
 * Holds what repeated cuts on one workpiece reuse: an intersector factory, milling and turning
 * entries, a material box and a scratch workpiece. Cuts buffered in the milling entries reach the
 * stock through FinishAllIntersectors. ClearMaps drops the cached entries and the box, and
 * ClearAll also empties the hole tracker and the last cuts. The stock is kept by pointer, so it
 * must outlive the structure.
 */
#include "SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h"

#include "SolidIntersection/Intersectors/qnvIterative5xIntersector.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/IntermediateNailBuffer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <mutex>

namespace Ardeval
{
namespace
{
std::mutex g_scratchMutex;

// Read once, in the constructor: a later change of the multiplier does not reach an existing
// factory. A precision of 0.01 with a multiplier of 0.5 gives 0.005.
double FactoryTolerance(const qnvExtFieldWorkpiece& stock)
{
    return static_cast<double>(stock.GetPrecision()) *
           qnvEngineDebug::GetInstance()->m_ToolContourToleranceMultiplier.value;
}
} // namespace

qnvExtFieldIntersectionStructure::qnvExtFieldIntersectionStructure(qnvExtFieldWorkpiece& stock,
                                                                   const FieldInterleaving&)
    : m_factory(new Iterative5x::IntersectorFactory(FactoryTolerance(stock))), m_stock(&stock)
{
}

qnvExtFieldIntersectionStructure::~qnvExtFieldIntersectionStructure() = default;

bool qnvExtFieldIntersectionStructure::FinishAllIntersectors()
{
    // The turning sync runs before the milling flush and does not count towards the returned flag.
    if (!m_turningMap.IsEmpty() && m_rotationalSync)
        m_rotationalSync();
    bool changed = false;
    // Flush stands left of the || so that it runs for every entry; the other way round, the first
    // change would stop the remaining flushes.
    for (auto& entry : m_millingMap)
        changed = entry.second.stepBuffer.Flush(*m_stock) || changed;
    return changed;
}

void qnvExtFieldIntersectionStructure::ClearMaps()
{
    m_turningMap.Clear();
    m_factory->ClearCache();
    m_toolMeshes.clear();
    m_millingMap.clear();
    m_collisionChecker.reset();
    m_scratchMap.clear();
    m_materialBoxValid = false;
}

void qnvExtFieldIntersectionStructure::ClearAll()
{
    ClearMaps();
    m_holeTracker.Clear();
    m_lastCuts.Clear();
}

const float (&qnvExtFieldIntersectionStructure::GetMaterialBox(const FieldInterleaving& interleaving))[6]
{
    const std::uint64_t generation = m_stock->GetMaterialGeneration();
    // The box is recomputed only after ClearMaps or when the stock reports another material
    // generation.
    if (!m_materialBoxValid || generation != m_materialGeneration)
    {
        m_materialGeneration = generation;
        const qnvAlignedBox3 box = m_stock->GetMaterialBoxInBox(qnvAlignedBox3::AllSpace(), interleaving);
        // No material: the empty box, not the corners' all-space span.
        if (box.IsEmpty())
        {
            // Minimum above maximum on each axis makes an overlap test against this box fail.
            const float empty[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
            std::copy(empty, empty + 6, m_materialBox);
            m_materialBoxValid = true;
            return m_materialBox;
        }
        m_materialBox[0] = std::min(box.min.x, box.max.x);
        m_materialBox[1] = std::min(box.min.y, box.max.y);
        m_materialBox[2] = std::min(box.min.z, box.max.z);
        m_materialBox[3] = std::max(box.min.x, box.max.x);
        m_materialBox[4] = std::max(box.min.y, box.max.y);
        m_materialBox[5] = std::max(box.min.z, box.max.z);
        m_materialBoxValid = true;
    }
    return m_materialBox;
}

qnvExtFieldWorkpiece& qnvExtFieldIntersectionStructure::GetScratchWorkpiece()
{
    // The mutex is shared by all structures, so first-time creation is serialised across them;
    // later calls return the same workpiece.
    std::lock_guard<std::mutex> lock(g_scratchMutex);
    if (m_scratch.IsNull())
        m_scratch = misc::qnAutoPointer<qnvExtFieldWorkpiece>(new qnvExtFieldWorkpiece());
    return *m_scratch;
}
} // namespace Ardeval
