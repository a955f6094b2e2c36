#pragma once
// The chunk-detection facade every stock owns, created with a back pointer to
// its stock. The stock core uses its Reset when the stock's world is set
// anew. This form keeps the facade's request state and its reset; detecting
// chunks comes with the chunk-detection code.
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <set>

namespace Ardeval
{
class qnvSimulationList;
class qnvWorkpiece;

class qnvChunkDetection
{
public:
    // What an update is asked to do besides; a caller passing none gets
    // {true, false, false}.
    struct ChunkDetectionUpdateOptions
    {
        bool removeSplinters = true;
        bool renumber = false;
        bool computeVolumes = false;
    };
    // What an update reports: the space its deletions changed.
    struct ChunkDetectionUpdateResults
    {
        std::shared_ptr<qnvStockChangeRegion> changedSpace = std::make_shared<qnvStockChangeRegion>();
    };

    explicit qnvChunkDetection(qnvWorkpiece* stock) : m_stock(stock) {}

    // Forgets requests, lookups and accumulated results.
    void Reset()
    {
        m_requestRadius = 0.0f;
        m_lookupDirty = true;
        ++m_resets;
    }

    qnvWorkpiece* GetStock() const { return m_stock; }

    // The global ids of the chunks in the space, after updating the chunks
    // with the list (ids of local chunks without global id give -1), and
    // the current lookup; the detecting facade defines both.
    void GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& space, const qnvSimulationList& list,
                          std::set<std::int32_t>& ids);
    GlobalChunkIdLookup GetGlobalChunkIdLookup();
    float GetRequestRadius() const { return m_requestRadius; }
    bool IsLookupDirty() const { return m_lookupDirty; }
    int GetResetCount() const { return m_resets; }

private:
    qnvWorkpiece* m_stock;
    float m_requestRadius = 0.0f;
    bool m_lookupDirty = true;
    int m_resets = 0;
};
} // namespace Ardeval
