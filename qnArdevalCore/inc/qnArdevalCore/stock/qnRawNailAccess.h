#pragma once
// Raw nail access: the nails of a three-direction stock handed, element by
// element, to consumers the engine's caller supplies, one per nail
// direction, in batches.
//
// During cuts the nail callback only notes which nails (direction, i, j) a
// cut reports, each once; the interval operations report before they write,
// so the nails are read when the cut is over (DeliverTouched, at the end of
// every cut and simulation run), after which every direction is flushed and
// nothing stays pending. A request for all nails pushes every nail through
// the same buffer, flushing after each line of the first grid axis.
//
// Heights are world positions along the nail; normals as stored, in the
// nail's local frame. An element's move index is stamp / 4 - 1 (unsigned),
// -1 below stamp 4; its tool identifier that of the move's tool entry, -1
// when the move index names no move. A move released by move caching
// throws the move list's error out of the delivery.
//
// The nail callback asks for immediate results (a report carries no
// direction, so it must come while the direction last set is cut, not from
// a later flush) and forbids parallel moves so that a run has one feeder;
// its notes are serialised per direction.
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ArdevalUtil
{
namespace qnRawNailAccess
{
struct RawNailElement
{
    float height = 0.0f;
    float normal[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t moveIndex = -1;
    std::int32_t toolId = -1;
};

// elements is meaningful only when count is not 0.
struct RawNail
{
    std::int32_t i = 0;
    std::int32_t j = 0;
    const RawNailElement* elements = nullptr;
    std::uint64_t count = 0;
};

// Implemented by the engine's caller; the batch is valid during the call.
class Callback
{
public:
    virtual void ReceiveNails(const RawNail* nails, std::uint64_t count) = 0;
    // Never called by the buffer; a hook for the caller's own use.
    virtual void OnIdle() {}
    virtual ~Callback() = default;
};
} // namespace qnRawNailAccess
} // namespace ArdevalUtil

namespace Ardeval
{
class qnvSimulationList;
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvSurfaceElementList;

namespace qnRawNailAccess
{
using ArdevalUtil::qnRawNailAccess::RawNail;
using ArdevalUtil::qnRawNailAccess::RawNailElement;
using Consumer = ArdevalUtil::qnRawNailAccess::Callback;

class Buffer
{
public:
    // Consumers are not owned and may be null: the XY grid gets the nails
    // along Z, the YZ grid those along X, the ZX grid those along Y. The
    // simulation list (may be null) names the moves and tools.
    Buffer(const qnvSimulationList* simulationList, Consumer* xy, Consumer* yz, Consumer* zx,
           std::uint64_t batchSize);
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Appends the nail's elements and its record; flushes the direction at the batch size.
    void AddNail(int direction, std::int32_t i, std::int32_t j, const qnvSurfaceElementList& nail,
                 float baseOffset);
    // One ReceiveNails call with everything collected (none when empty), then empty.
    void Flush(int direction);
    void FlushAll();
    std::uint64_t GetBatchSize() const { return m_batchSize; }
    // The engine replaces its simulation list when it loads one.
    void SetSimulationList(const qnvSimulationList* simulationList) { m_simulationList = simulationList; }
    std::uint64_t GetPendingNails(int direction) const { return m_directions[direction].nails.size(); }

private:
    struct Direction
    {
        Consumer* consumer = nullptr;
        std::vector<RawNail> nails;
        std::vector<RawNailElement> elements;
        // Per collected nail, the index of its first element.
        std::vector<std::size_t> firsts;
    };
    void Describe(std::uint32_t stamp, RawNailElement& out) const;

    const qnvSimulationList* m_simulationList;
    std::uint64_t m_batchSize;
    Direction m_directions[3];
};

// The nail callback of the cuts: notes the nails reported on a
// three-direction stock; on any other stock it notes nothing.
class Callback final : public qnvNailCallbackDoNothing
{
public:
    Callback(Buffer& buffer, qnvWorkpiece& stock);

    void OnNail(std::int32_t nailA, std::int32_t nailB, float, float, const qnvVertexData*,
                const qnvVertexData*, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t) override;
    void SetNailDirection(const qnvCoordinateSelector& direction) override;

    // Reads each noted nail as it is now, hands it to the buffer, forgets
    // the notes and flushes every direction.
    void DeliverTouched();
    std::uint64_t GetTouchedCount(int direction) const { return m_touched[direction].nails.size(); }

private:
    struct Touched
    {
        std::mutex lock;
        std::vector<std::uint8_t> seen;
        std::vector<std::pair<std::int32_t, std::int32_t>> nails;
    };

    Buffer& m_buffer;
    qnvExtFieldWorkpiece* m_stock = nullptr;
    const qnvListSurface* m_surface = nullptr;
    int m_direction = 0;
    Touched m_touched[3];
};

// Every nail of the stock, X, then Y, then Z; a 3-axis stock throws
// "Ardeval::qnRawNailAccess::PutAllNailsToBuffer::Dispatcher::Visit: Not supported yet!".
void PutAllNailsToBuffer(const qnvWorkpiece& stock, Buffer& buffer);

// Stands in for a recorded run's consumers during a replay: formats every
// batch (grid indices and intervals) into a text of its own and drops it.
class Debugger final : public Consumer
{
public:
    explicit Debugger(std::wstring name) : m_name(std::move(name)) {}
    void ReceiveNails(const RawNail* nails, std::uint64_t count) override;
    const std::wstring& GetName() const { return m_name; }
    // Nails received over all batches.
    std::uint64_t GetReceivedNails() const { return m_received; }

private:
    std::wstring m_name;
    std::uint64_t m_received = 0;
};
} // namespace qnRawNailAccess
} // namespace Ardeval
