#pragma once
// Collects, while moves are simulated, which chunks of the stock each move
// touched with which tool element: a set of {move, element type, global
// chunk id} filled by the intersectors' nail reports, turned into one entry
// per move of the collection [first move, end move) with four id lists
// (flute, shaft, arbor, holder). Reading does not clear; the next
// StartCollecting does. The engine lists it in its nail callbacks, which run
// moves one after another while it is listed: it takes no lock.
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

struct MoveCollidingChunks;

namespace Ardeval
{
class qnvWorkpiece;
class qnvToolList;

struct CollidingChunkKey
{
    std::uint64_t move = 0;
    std::int32_t elementType = 0;
    std::int32_t chunkId = 0;

    bool operator==(const CollidingChunkKey& o) const
    {
        return move == o.move && elementType == o.elementType && chunkId == o.chunkId;
    }
};

struct CollidingChunkKeyHash
{
    std::size_t operator()(const CollidingChunkKey& key) const;
};

class qnvChunkCollisionCollector final : public qnvAbstractNailCallback
{
public:
    qnvChunkCollisionCollector();

    // Empties the collection (end = first) and copies the stock's chunk-id lookup.
    void StartCollecting(std::uint64_t firstMove, qnvWorkpiece& stock);
    void SetEndMove(std::uint64_t endMove) { m_endMove = endMove; }

    void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1, const qnvVertexData* fromData1,
                const qnvVertexData* toData1, std::int32_t kind1, float from2, float to2,
                const qnvVertexData* fromData2, const qnvVertexData* toData2, std::int32_t kind2) override;
    void OnStartMoves(std::uint64_t) override {}
    // Throws for a negative move index, the current move unchanged.
    void OnNewMove(const qnvToolMove& move) override;
    void SetNailDirection(const qnvCoordinateSelector&) override {}

    // The stock and tool list are not read. With "DebugCollidingChunks" the
    // entries go to the engine log.
    void GetCollidingChunkIds(qnvWorkpiece& stock, const qnvToolList* tools, std::vector<::MoveCollidingChunks>& out);
    // One entry per move of [first, end); an end not past first gives none.
    void ConvertResults(std::vector<::MoveCollidingChunks>& out) const;

    // Tests: the move the next reports belong to and a key put in directly.
    void SetCurrentMove(std::int32_t move) { m_currentMove = move; }
    std::int32_t GetCurrentMove() const { return m_currentMove; }
    void Insert(const CollidingChunkKey& key) { m_collected.insert(key); }
    std::uint64_t GetFirstMove() const { return m_firstMove; }
    std::uint64_t GetEndMove() const { return m_endMove; }

private:
    void Record(const qnvVertexData* element);

    std::uint64_t m_firstMove = 0;
    std::uint64_t m_endMove = 0;
    std::int32_t m_currentMove = 0;
    std::unordered_set<CollidingChunkKey, CollidingChunkKeyHash> m_collected;
    // An own copy: the detection renumbers its lookup while moves run.
    std::vector<std::int32_t> m_localToGlobal;
    bool m_hasLookup = false;
    std::int32_t m_defaultGlobalId = -1;
};
} // namespace Ardeval
