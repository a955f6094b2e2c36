#pragma once
// Trace creation and linearisation.
//
// Creator keeps one trace of each kind and fills one per move: a linear move
// becomes a general linear trace, a circular move a two-point helix, a
// circular sweep move a sweep helix. The reference it returns is valid, and
// its value unchanged, until the next CreateFromMove on the same creator;
// callers that keep a trace clone it. Nothing is allocated per move.
//
// ConvertToGeneralLinearToolTrace empties the caller's vector (keeping its
// storage) and appends straight pieces in the order of travel, each piece's
// end equal to the next one's start: linear kinds as one piece, arcs and
// helices as chords within min(precision / 10, 1e-4 x largest grid length),
// helix threads as 3-degree chords quarter turn by quarter turn, threads that
// are not helices as zero-length pieces one pitch apart. It returns the chord
// tolerance for arcs and helices, 0 otherwise. On failure the vector keeps
// the pieces appended so far. A sink takes the pieces one at a time instead,
// so a caller that only reads them keeps none.
//
// A trace that would become more than kMaxLinearPieces pieces, or more than
// the memory check lets the engine hold (qnvWorkpiece::kMemoryThresholdPercent
// of the paging file), is refused before its first piece: misc::qnException
// "Ardeval::ToolTraceUtil::ConvertToGeneralLinearToolTrace: The move cannot be
// split into at most 16777216 linear pieces!" or "...: Not enough main memory
// for the linear pieces of the move!". Counts that are not a number are refused
// alike.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
class qnMove;
}

namespace Ardeval
{
class qnvWorkpiece;

namespace ToolTraceUtil
{
class Creator
{
public:
    // Throws "Ardeval::ToolTraceUtil::Creator::CreateFromMove: Unknown type
    // with base qnMove found!" for a move of no known kind.
    const qnvToolTrace& CreateFromMove(const ArdevalUtil::qnMove& move);
    // The trace CreateFromMove makes of a straight move, without the visit.
    const qnvGeneralLinearToolTrace& CreateLinear(const qnvToolTrace::Frame& start,
                                                  const qnvToolTrace::Frame& end)
    {
        m_generalLinear.SetFrames(start, end);
        return m_generalLinear;
    }

private:
    qnvGeneralLinearToolTrace m_generalLinear;
    qnvRevolvedLinearToolTrace m_revolvedLinear;
    qnvGrindingThreadToolTrace m_grindingThread;
    qnvThreadToolTrace m_thread;
    qnvTwoPointHelixToolTrace m_twoPointHelix;
    qnvSweepHelixToolTrace m_sweepHelix;
};

// Takes the pieces of one conversion in the order of travel.
class qnvLinearPieceSink
{
public:
    virtual void Append(const qnvGeneralLinearToolTrace& piece) = 0;

protected:
    ~qnvLinearPieceSink() = default;
};

// 2^24 pieces of 64 bytes: 1 GiB for one move.
constexpr std::uint64_t kMaxLinearPieces = std::uint64_t(1) << 24;

// Refuses a count of pieces (see above).
void CheckLinearPieceCount(double count);

// The visitor behind ConvertToGeneralLinearToolTrace.
class qnvToolTraceUtilityTraceConverter : public qnvToolTraceVisitor
{
public:
    qnvToolTraceUtilityTraceConverter(qnvLinearPieceSink& pieces, float& tolerance, qnvWorkpiece& stock,
                                      int turningAxis)
        : m_pieces(&pieces), m_tolerance(&tolerance), m_stock(&stock), m_turningAxis(turningAxis)
    {
    }

    void Visit(const qnvGrindingThreadToolTrace& trace) override;
    void Visit(const qnvSweepHelixToolTrace& trace) override;
    void Visit(const qnvTwoPointHelixToolTrace& trace) override;
    void Visit(const qnvThreadToolTrace& trace) override;
    void Visit(const qnvRevolvedLinearToolTrace& trace) override;
    void Visit(const qnvGeneralLinearToolTrace& trace) override;
    // Throws "Unknown toolTrace in ConvertToGeneralLinearToolTrace!".
    void Visit(const qnvToolTrace& trace) override;

private:
    float ChordTolerance() const;
    void ConvertPointThread(const qnvThreadToolTrace& trace);
    void ConvertHelixThread(const qnvThreadToolTrace& trace);

    qnvLinearPieceSink* m_pieces;
    float* m_tolerance;
    qnvWorkpiece* m_stock;
    int m_turningAxis;
};

// The turning axis (0 X, 1 Y, 2 Z) is the one threads wind about.
float ConvertToGeneralLinearToolTrace(const qnvToolTrace& trace,
                                      std::vector<qnvGeneralLinearToolTrace>& pieces, qnvWorkpiece& stock,
                                      int turningAxis);
float ConvertToGeneralLinearToolTrace(const qnvToolTrace& trace, qnvLinearPieceSink& pieces,
                                      qnvWorkpiece& stock, int turningAxis);
} // namespace ToolTraceUtil
} // namespace Ardeval
