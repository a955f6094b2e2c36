#pragma once
// The stock-wide intersection structure every workpiece keeps, one per field
// interleaving: the move intersection's working data (hashed data, trace
// copies), the moves buffered for a later intersection, the shared values
// that follow the threads when the interleaving changes, and the
// eccentric-spindle buffers: per key a rotational field about the tool
// spindle that covers the whole stock, with the map from world coordinates
// into the spindle frame (p' = R p + t, spindle axis = Z).
//
// A buffer is built on the first request of its key and rebuilt whenever a
// request brings another spindle point or axis (exact comparison); while it
// lives, every cut of that key accumulates in it. The lookup and the build
// run inside the program's unnamed critical section, which is left on every
// exit; failures (a zero axis, too many nails) leave the entry with the new
// point and axis and no buffer. Nothing else is locked: one thread uses a
// structure at a time.
//
// Reset drops the hashed data, the shared values and the buffers; buffered
// moves stay until FlushBufferedMoves intersects them.
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>
#include <qnArdevalCore/tooltrace/qnvToolTraceCloner.h>
#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qnTPoint.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

namespace Ardeval
{
class qnvWorkpiece;

class qnvAllFieldsIntersectionStructure
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    struct EccentricBufferEntry
    {
        misc::qnAutoPointer<qnvTurningFieldWithoutExtField> buffer;
        Point toSpindleTranslation{0.0f, 0.0f, 0.0f};
        MATH::Quaternion<float> toSpindleOrientation{0.0f, 0.0f, 0.0f, 0.0f};
        Point spindlePoint{0.0f, 0.0f, 0.0f};
        // As requested, not normalised.
        Point spindleAxis{0.0f, 0.0f, 0.0f};
    };

    // One move waiting to be intersected; its trace is a copy it owns.
    struct BufferedMove
    {
        misc::qnAutoPointer<qnvToolTrace> trace;
        qnvMoveIntersection::LinearizedMove pieces;
        qnvMoveIntersection::Parameters parameters;
    };

    // The interleaving is not used.
    qnvAllFieldsIntersectionStructure(qnvWorkpiece& stock, const FieldInterleaving& interleaving);
    ~qnvAllFieldsIntersectionStructure();
    qnvAllFieldsIntersectionStructure(const qnvAllFieldsIntersectionStructure&) = delete;
    qnvAllFieldsIntersectionStructure& operator=(const qnvAllFieldsIntersectionStructure&) = delete;

    void Reset();
    // Drops the shared values unless keep.
    void KeepSharedValues(bool keep);
    // Adds every shared value of the other structure; null adds nothing.
    void TakeSharedValues(const qnvAllFieldsIntersectionStructure* other);
    // Intersects every buffered move, in key order, and unites their changed
    // boxes into the stock's modified region; whether any move changed the
    // stock. The moves leave the buffer before they are intersected, so a
    // flush the intersection causes finds nothing.
    bool FlushBufferedMoves();
    bool HasNoBufferedMoves() const { return m_bufferedMoves.empty(); }
    // Keeps a move for the next flush under the key (a later one replaces it).
    void BufferMove(std::int64_t key, const qnvToolTrace& trace, const qnvMoveIntersection::LinearizedMove& pieces,
                    const qnvMoveIntersection::Parameters& parameters);

    // The entry of the key, its buffer built: about the spindle axis through
    // the point, over the stock's box grown by marginFactor x the stock's
    // precision (x 1.00001) on every side, at the stock's precision. A zero
    // axis throws "Cannot simulate with eccentric tool spindle axis of (0, 0, 0)!".
    EccentricBufferEntry& GetEccentricBuffer(std::int32_t key, const Point& point, const Point& axis,
                                             std::int32_t marginFactor);

    const std::set<std::int32_t>& GetSharedValues() const { return m_sharedValues; }
    std::set<std::int32_t>& GetSharedValues() { return m_sharedValues; }
    std::unordered_map<std::uint64_t, std::shared_ptr<void>>& GetHashedData() { return m_hashedData; }
    const std::map<std::int32_t, EccentricBufferEntry>& GetEccentricBuffers() const { return m_eccentricBuffers; }
    qnvToolTraceCloner& GetTraceCloner(int k) { return m_traceCloners[k != 0 ? 1 : 0]; }
    qnvWorkpiece& GetStock() const { return *m_stock; }

private:
    EccentricBufferEntry& FindOrBuildEccentricBuffer(std::int32_t key, const Point& point, const Point& axis,
                                                     std::int32_t marginFactor);

    std::unordered_map<std::uint64_t, std::shared_ptr<void>> m_hashedData;
    std::list<qnvGeneralLinearToolTrace> m_traceLists[2];
    qnvToolTraceCloner m_traceCloners[2];
    std::map<std::int64_t, BufferedMove> m_bufferedMoves;
    std::set<std::int32_t> m_sharedValues;
    qnvWorkpiece* m_stock;
    std::map<std::int32_t, EccentricBufferEntry> m_eccentricBuffers;
};

// The container's operations under this kind's names: Finish is the flush
// of the buffered moves, Clear the reset; the interleaving hand-over takes
// the other structure's shared values, and the structures left behind drop theirs.
template <> struct qnvIntersectionStructureOps<qnvAllFieldsIntersectionStructure>
{
    static bool Finish(qnvAllFieldsIntersectionStructure& s) { return s.FlushBufferedMoves(); }
    static void Clear(qnvAllFieldsIntersectionStructure& s) { s.Reset(); }
    static void CopyIntersectorCache(qnvAllFieldsIntersectionStructure& target,
                                     const qnvAllFieldsIntersectionStructure& source)
    {
        target.TakeSharedValues(&source);
    }
    static void ClearIntersectorCache(qnvAllFieldsIntersectionStructure& s) { s.KeepSharedValues(false); }
};
} // namespace Ardeval
