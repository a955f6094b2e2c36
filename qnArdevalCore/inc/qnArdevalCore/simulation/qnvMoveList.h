#pragma once
// The moves the engine has simulated, one slot per move index in the order
// of appending, each holding one reference to its tool move; an empty slot is
// a move the move cache has released. This is the least the tool moves and
// the cache lookup need (slots, appending, releasing a slot); the list does
// not take part in caching itself. A local move list reads the slot vector of
// a move list for one region of the stock.
#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvToolMove;
class qnvToolTrace;
class qnvAdditionalMoveParameters;

class qnvMoveList
{
public:
    qnvMoveList() = default;
    qnvMoveList(const qnvMoveList&) = delete;
    qnvMoveList& operator=(const qnvMoveList&) = delete;
    // Releases every move.
    ~qnvMoveList();

    // A new move with its own copy of the trace and the parameters, flags 0.
    qnvToolMove& AppendMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters);
    // Lets go of the move in the slot, leaving the slot empty.
    void ReleaseSlot(int index);

    int GetMoveCount() const { return static_cast<int>(m_moves.size()); }
    const std::vector<qnvToolMove*>& GetMoves() const { return m_moves; }

private:
    std::vector<qnvToolMove*> m_moves;
};

class qnvLocalMoveList
{
public:
    explicit qnvLocalMoveList(const qnvMoveList& moveList) : m_moves(&moveList.GetMoves()) {}

    // The index itself when it names a slot; otherwise throws
    // "Ardeval::qnvLocalMoveList::ConvertToMoveIndex: Cannot convert invalid move index!".
    int ConvertToMoveIndex(int index) const;

private:
    const std::vector<qnvToolMove*>* m_moves;
};
} // namespace Ardeval
