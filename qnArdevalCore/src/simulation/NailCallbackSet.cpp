/*
 * Passes nail events on to the receivers that are switched on. BuildNailCallbacks fills cut,
 * collision and engagement lists for four element kinds and reduces each list to one callback in
 * the outputs, so a caller makes one call whatever the number of receivers. StartMoves announces
 * the number of moves to those outputs. The cutting result callback needs OnNewMove and
 * SetNailDirection before OnNail, because they supply the move number and the target vector of its
 * records.
 */
#include <qnArdevalCore/simulation/NailCallbackSet.h>

#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvToolElementType.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <algorithm>

namespace Ardeval
{
// Starts from an empty table, so kinds switched off keep null vectors. The others share the same
// three vectors, which must outlive the table's use because it holds plain pointers.
void SetupCuttingResults(CuttingResultTable& table, const std::uint8_t (&kinds)[4],
                         std::vector<qnvCuttingResult>* x, std::vector<qnvCuttingResult>* y,
                         std::vector<qnvCuttingResult>* z)
{
    table = CuttingResultTable();
    for (int kind = 0; kind < 4; ++kind)
        if (kinds[kind] != 0)
        {
            table.vectors[kind][0] = x;
            table.vectors[kind][1] = y;
            table.vectors[kind][2] = z;
        }
}

bool HasCuttingResults(const CuttingResultTable& table)
{
    for (const auto& kind : table.vectors)
        for (const std::vector<qnvCuttingResult>* vector : kind)
            if (vector != nullptr)
                return true;
    return false;
}

void qnvListNailCallback::OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                                 const qnvVertexData* fromData1, const qnvVertexData* toData1,
                                 std::int32_t kind1, float from2, float to2, const qnvVertexData* fromData2,
                                 const qnvVertexData* toData2, std::int32_t kind2)
{
    for (qnvAbstractNailCallback* member : m_members)
        member->OnNail(nailA, nailB, from1, to1, fromData1, toData1, kind1, from2, to2, fromData2, toData2,
                       kind2);
}

void qnvListNailCallback::OnStartMoves(std::uint64_t count)
{
    for (qnvAbstractNailCallback* member : m_members)
        member->OnStartMoves(count);
}

void qnvListNailCallback::OnNewMove(const qnvToolMove& move)
{
    for (qnvAbstractNailCallback* member : m_members)
        member->OnNewMove(move);
}

void qnvListNailCallback::SetNailDirection(const qnvCoordinateSelector& direction)
{
    for (qnvAbstractNailCallback* member : m_members)
        member->SetNailDirection(direction);
}

// One member that needs immediate results decides for the whole list, while parallel moves need
// the consent of all members. Call it again after the members change.
void qnvListNailCallback::UpdateFlags()
{
    needsImmediateResults = false;
    allowsParallelMoves = true;
    for (const qnvAbstractNailCallback* member : m_members)
    {
        needsImmediateResults = needsImmediateResults || member->needsImmediateResults;
        allowsParallelMoves = allowsParallelMoves && member->allowsParallelMoves;
    }
}

qnvCuttingResultNailCallback::qnvCuttingResultNailCallback(const CuttingResultTable& table, int elementKind,
                                                           const float (&fieldOrigin)[3])
{
    // Records carry the single m_moveNumber and go into shared vectors, so moves must not run side
    // by side.
    needsImmediateResults = true;
    allowsParallelMoves = false;
    for (int d = 0; d < 3; ++d)
    {
        // elementKind runs from 1 to 4, the table index from 0 to 3.
        m_vectors[d] = table.vectors[elementKind - 1][d];
        m_origin[d] = fieldOrigin[d];
    }
}

void qnvCuttingResultNailCallback::OnNewMove(const qnvToolMove& move)
{
    m_moveNumber = move.GetParameters().sequenceNumber;
}

void qnvCuttingResultNailCallback::SetNailDirection(const qnvCoordinateSelector& direction)
{
    m_direction = direction.GetIndex() % 3;
}

// Cuts the first interval at the field origin and appends it as a record; the second interval is
// ignored. With origin 5, 2..8 is stored as 5..8, while 1..4 becomes 5..5 and is dropped. A
// direction without a vector records nothing.
void qnvCuttingResultNailCallback::OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                                          const qnvVertexData* fromData1, const qnvVertexData* toData1,
                                          std::int32_t kind1, float, float, const qnvVertexData*,
                                          const qnvVertexData*, std::int32_t)
{
    std::vector<qnvCuttingResult>* results = m_vectors[m_direction];
    if (results == nullptr)
        return;
    const float origin = m_origin[m_direction];
    const float lo = std::max(from1, origin);
    const float hi = std::max(to1, origin);
    if (lo == hi)
        return;
    const qnvVertexData none;
    const qnvVertexData& entry = fromData1 != nullptr ? *fromData1 : none;
    const qnvVertexData& exit = toData1 != nullptr ? *toData1 : none;
    qnvCuttingResult record;
    record.nailA = nailA;
    record.nailB = nailB;
    record.moveNumber = m_moveNumber;
    std::copy(entry.normal, entry.normal + 3, record.entryNormal);
    std::copy(exit.normal, exit.normal + 3, record.exitNormal);
    record.start = lo;
    record.end = hi;
    record.code = kind1;
    results->push_back(record);
}

NailCallbackSet::NailCallbackSet() = default;
NailCallbackSet::~NailCallbackSet() = default;

namespace
{
// No member: the do-nothing callback; one: that member; more: the list.
qnvAbstractNailCallback* Finalise(qnvListNailCallback& list, qnvNailCallbackDoNothing& doNothing)
{
    if (list.GetMembers().empty())
        return &doNothing;
    if (list.GetMembers().size() == 1)
    {
        qnvAbstractNailCallback* member = list.GetMembers().front();
        // Clearing drops just the pointer in the list; the member stays valid and is then called
        // without the detour.
        list.Clear();
        return member;
    }
    list.UpdateFlags();
    return &list;
}
} // namespace

const NailCallbackOutputs& BuildNailCallbacks(NailCallbackSet& set, const NailCallbackSwitches& switches,
                                              const float (&fieldOrigin)[3], qnvWorkpiece& /*stock*/)
{
    // The key holds the switches alone. After a change of fieldOrigin or of a receiver pointer in
    // the set, keyValid must be cleared to get a rebuild.
    if (set.keyValid && set.key == switches)
        return set.outputs;
    set.key = switches;
    set.keyValid = true;
    for (auto& owned : set.cuttingResultCallbacks)
        owned.reset();
    for (int a = 0; a < 4; ++a)
    {
        qnvListNailCallback& cut = set.cutLists[a];
        qnvListNailCallback& collision = set.collisionLists[a];
        qnvListNailCallback& engagement = set.engagementLists[a];
        // The lists may still point to callbacks deleted above, so they are emptied before
        // anything is appended.
        cut.Clear();
        collision.Clear();
        engagement.Clear();
        if (switches.rawNailCallback && set.rawNailCallback != nullptr)
            cut.Append(*set.rawNailCallback);
        if (switches.collidingChunks && set.chunkCollisionCollector != nullptr)
            collision.Append(*set.chunkCollisionCollector);
        if (switches.cuttingResults && set.cuttingResults != nullptr)
        {
            set.cuttingResultsCopy = *set.cuttingResults;
            set.cuttingResultCallbacks[a].reset(new qnvCuttingResultNailCallback(
                set.cuttingResultsCopy, qnvToolElementType::FromIndex(a), fieldOrigin));
            // One callback serves both lists, so cut and collision records of this kind reach the
            // same vectors.
            cut.Append(*set.cuttingResultCallbacks[a]);
            collision.Append(*set.cuttingResultCallbacks[a]);
        }
        // The engagement outputs for the other three indices end up as the do-nothing callback.
        if (switches.engagementTracking && a == 0 && set.engagementHandling != nullptr)
            engagement.Append(*set.engagementHandling);
        set.outputs.cut[a] = Finalise(cut, set.doNothing);
        set.outputs.collision[a] = Finalise(collision, set.doNothing);
        set.outputs.engagement[a] = Finalise(engagement, set.doNothing);
    }
    return set.outputs;
}

// Needs outputs filled by BuildNailCallbacks, where the do-nothing callback takes the place of
// null. A receiver in several lists is told several times: the raw nail callback sits in all four
// cut lists and gets four calls.
void StartMoves(const NailCallbackOutputs& outputs, std::uint64_t count)
{
    for (int a = 0; a < 4; ++a)
    {
        outputs.cut[a]->OnStartMoves(count);
        outputs.collision[a]->OnStartMoves(count);
        outputs.engagement[a]->OnStartMoves(count);
    }
}
} // namespace Ardeval
