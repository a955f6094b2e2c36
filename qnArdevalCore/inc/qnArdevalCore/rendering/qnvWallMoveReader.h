#pragma once
// The moves that cut a 3-axis stock's walls, as the optimised height-field
// renderer lights them: a move's tool-path start and end, whether a helix
// traced it (ArcCutChecker) with the helix centre, and, for a revolved tool,
// the largest profile diameter of its flute elements. Moves come through a
// local reader of the move cache aimed at the sub-volume being rendered, so
// a move paged out that reaches there is read back; a move that cannot be
// had at all reads as unknown. One reader serves one renderer (one thread);
// the lists are only read.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cstdint>
#include <memory>

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvLocalMoveList;
class qnvSimulationList;
struct qnvHeightFieldWallMove;
struct qnvStockSubVolume;

// Tells helix traces (slots 1 and 2) from all others.
class ArcCutChecker final : public qnvToolTraceVisitor
{
public:
    void Visit(const qnvGrindingThreadToolTrace&) override {}
    void Visit(const qnvSweepHelixToolTrace&) override { isArc = true; }
    void Visit(const qnvTwoPointHelixToolTrace&) override { isArc = true; }
    void Visit(const qnvThreadToolTrace&) override {}
    void Visit(const qnvRevolvedLinearToolTrace&) override {}
    void Visit(const qnvGeneralLinearToolTrace&) override {}
    void Visit(const qnvToolTrace&) override {}

    bool isArc = false;
};

class qnvWallMoveReader
{
public:
    explicit qnvWallMoveReader(qnvSimulationList& list);
    ~qnvWallMoveReader();
    qnvWallMoveReader(const qnvWallMoveReader&) = delete;
    qnvWallMoveReader& operator=(const qnvWallMoveReader&) = delete;

    std::int32_t GetMoveCount() const;
    // Reads from now on the moves filed under the record's part of the
    // stock, locking them in from the cache on first need; Release unlocks
    // them and reads as after construction.
    void SetSubVolume(const qnvFieldWorkpiece& stock, const qnvStockSubVolume& record);
    void Release() noexcept;
    // False when the move cannot be had; an empty flute element reference
    // and the tool lookups throw.
    bool Read(std::int32_t move, qnvHeightFieldWallMove& out);

private:
    qnvSimulationList* m_list;
    std::unique_ptr<qnvLocalMoveList> m_reader;
};
} // namespace Ardeval
