/*
 * Holds the intersection state that belongs to one workpiece: moves waiting to be run, values
 * shared between structures, and turning fields built in the frame of an eccentric spindle.
 * BufferMove stores moves by key, and FlushBufferedMoves later runs them and reports their changed
 * area to the stock. GetEccentricBuffer builds a field on the first request for a key and again
 * when the spindle point or axis differs; otherwise it hands back the stored one.
 */
#include <qnArdevalCore/turning/qnvIntersectionStructures_AllFields.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace Ardeval
{
namespace
{
using Point = qnvAllFieldsIntersectionStructure::Point;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Exact, without a tolerance: the smallest shift of the spindle counts as a new position, and a
// NaN coordinate never equals itself.
bool SamePoint(const Point& a, const Point& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The grid of [lo, hi] at the precision: floor(length / precision) + 1
// nails, at least 2, spaced to fill it exactly.
Scaling GridOver(float lo, float hi, float precision)
{
    const float length = hi - lo;
    // Example: length 10 at precision 3 gives floor(3.33) + 1 = 4 nails spaced 3.333. The minimum
    // of 2 keeps count - 1 from becoming zero.
    const std::int32_t count = qnvWorkpiece::NailCount(length, precision);
    return Scaling(count, length / float(count - 1), length, lo);
}
} // namespace

qnvAllFieldsIntersectionStructure::qnvAllFieldsIntersectionStructure(qnvWorkpiece& stock, const FieldInterleaving&)
    : m_hashedData(16), m_stock(&stock)
{
    m_hashedData.max_load_factor(1.0f);
}

qnvAllFieldsIntersectionStructure::~qnvAllFieldsIntersectionStructure() = default;

void qnvAllFieldsIntersectionStructure::Reset()
{
    // References handed out by GetEccentricBuffer end here together with their entries. Buffered
    // moves are not touched and still run at the next flush.
    m_hashedData.clear();
    m_sharedValues.clear();
    m_eccentricBuffers.clear();
}

void qnvAllFieldsIntersectionStructure::KeepSharedValues(bool keep)
{
    if (!keep)
        m_sharedValues.clear();
}

void qnvAllFieldsIntersectionStructure::TakeSharedValues(const qnvAllFieldsIntersectionStructure* other)
{
    // A container must not be given its own range to insert, hence the test against this. Values
    // already held here are not removed.
    if (other != nullptr && other != this)
        m_sharedValues.insert(other->m_sharedValues.begin(), other->m_sharedValues.end());
}

void qnvAllFieldsIntersectionStructure::BufferMove(std::int64_t key, const qnvToolTrace& trace,
                                                   const qnvMoveIntersection::LinearizedMove& pieces,
                                                   const qnvMoveIntersection::Parameters& parameters)
{
    BufferedMove move;
    // The move runs only at the flush, so it owns a clone instead of pointing at the caller's
    // trace.
    move.trace = misc::qnAutoPointer<qnvToolTrace>(qnvToolTraceCloner::CloneUnsafe(trace));
    move.pieces = pieces;
    move.parameters = parameters;
    // A second move under the same key replaces the first, which is then never run.
    m_bufferedMoves[key] = std::move(move);
}

bool qnvAllFieldsIntersectionStructure::FlushBufferedMoves()
{
    if (m_bufferedMoves.empty())
        return false;
    // The member is emptied before the first move runs, so a move buffered meanwhile waits for the
    // next flush.
    std::map<std::int64_t, BufferedMove> moves;
    moves.swap(m_bufferedMoves);
    bool changed = false;
    qnvWorkpiece::Box region;
    // The map hands the moves out by ascending key, whatever the order in which they were
    // buffered.
    for (auto& entry : moves)
    {
        BufferedMove& move = entry.second;
        const qnvMoveIntersection::Result r =
            qnvMoveIntersection::IntersectMove(*move.trace, move.pieces, move.parameters);
        if ((r.flags & (qnvMoveIntersection::Result::kIntersected | qnvMoveIntersection::Result::kBuffered)) != 0)
            changed = true;
        if (r.changedBox.IsInitialized())
            region += r.changedBox;
    }
    if (region.IsInitialized())
        m_stock->GetModifiedRegion() += region;
    return changed;
}

// Returns the stored entry itself, not a copy: a later call with the same key but another point or
// axis replaces the buffer that an earlier caller sees. The lookup may insert into the shared
// container, so it runs inside the critical section.
qnvAllFieldsIntersectionStructure::EccentricBufferEntry&
qnvAllFieldsIntersectionStructure::GetEccentricBuffer(std::int32_t key, const Point& point, const Point& axis,
                                                      std::int32_t marginFactor)
{
    // No exception may leave the critical section: it is carried out of it.
    EccentricBufferEntry* entry = nullptr;
    std::exception_ptr failure;
#pragma omp critical
    {
        try
        {
            entry = &FindOrBuildEccentricBuffer(key, point, axis, marginFactor);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return *entry;
}

qnvAllFieldsIntersectionStructure::EccentricBufferEntry&
qnvAllFieldsIntersectionStructure::FindOrBuildEccentricBuffer(std::int32_t key, const Point& point,
                                                              const Point& axis, std::int32_t marginFactor)
{
    // The first use of a key creates an entry without a buffer, which leads to the build below.
    EccentricBufferEntry& entry = m_eccentricBuffers[key];
    if (!SamePoint(entry.spindlePoint, point) || !SamePoint(entry.spindleAxis, axis))
    {
        entry.spindlePoint = point;
        entry.spindleAxis = axis;
        // An empty pointer marks the entry for rebuilding. The margin factor is not compared; it
        // counts only while a buffer is being built.
        entry.buffer = misc::qnAutoPointer<qnvTurningFieldWithoutExtField>();
    }
    if (!entry.buffer.IsNull())
        return entry;

    QNV_DEBUG_LINE(L"CREATE ECCENTRIC BUFFER! " << key);
    // Must come before the division by the length. The entry stays without a buffer, so the next
    // call with this axis throws again.
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f)
        throw misc::qnException(0, L"Cannot simulate with eccentric tool spindle axis of (0, 0, 0)!");
    const Point n = axis * (1.0f / axis.GetLength());
    const MATH::Quaternion<float> toSpindle = MATH::QuaternionFromDirectionAndSpin(n, 0.0f).Conjugate();
    // Chosen so that the spindle point lands on the origin: rotated point plus translation is
    // zero.
    const Point translation = -MATH::Quaternion<float>::Rotate(toSpindle, point);

    const qnvWorkpiece::Box& stockBox = m_stock->GetFieldBox();
    qnvWorkpiece::Box spindleBox;
    // The bits of the index pick the corner: 5 (binary 101) is max x, min y, max z. A rotated box
    // is no longer aligned with the axes, so all eight corners are needed.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Point c((corner & 1) ? stockBox.max.x : stockBox.min.x, (corner & 2) ? stockBox.max.y : stockBox.min.y,
                      (corner & 4) ? stockBox.max.z : stockBox.min.z);
        spindleBox.AddPoint(MATH::Quaternion<float>::Rotate(toSpindle, c) + translation);
    }
    const float precision = m_stock->GetPrecision();
    const float margin = float(marginFactor) * precision * 1.00001f;
    spindleBox.Inflate(margin, margin, margin);
    const cadcam::qn2dBoundingBox<float> profile = qnvTurningTransformations::GetProfileBoxOfBox(spindleBox, 2);
    profile.CheckInitialized();

    const Scaling radial = GridOver(profile.min.y, profile.max.y, precision);
    const Scaling axial = GridOver(profile.min.x, profile.max.x, precision);
    misc::qnAutoPointer<qnvTurningFieldWithoutExtField> buffer(new qnvTurningFieldWithoutExtField(axial, radial));
    // Set last, after everything that can throw: an entry with a buffer thus has the orientation
    // and translation that belong to it.
    entry.toSpindleOrientation = toSpindle;
    entry.toSpindleTranslation = translation;
    entry.buffer = buffer;
    return entry;
}
} // namespace Ardeval
