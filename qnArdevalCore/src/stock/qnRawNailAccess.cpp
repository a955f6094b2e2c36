/*
 * Copies nails of a three-direction stock into plain records and hands them in batches to one
 * consumer per direction. Buffer collects the records and their elements, and Flush passes them on
 * and empties the direction. It is filled in two ways: PutAllNailsToBuffer walks the whole stock,
 * while Callback notes the nails a cut touches and DeliverTouched later sends their current state.
 * SetNailDirection must come before the OnNail calls it applies to, since these carry no
 * direction.
 */
#include <qnArdevalCore/stock/qnRawNailAccess.h>

#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnmiscException.h>

#include <sstream>

namespace Ardeval
{
namespace qnRawNailAccess
{
namespace
{
// Keeps the three-direction stock, null for any other.
class Dispatcher final : public qnvWorkpieceConstVisitor
{
public:
    const qnvExtFieldWorkpiece* ext = nullptr;
    bool refuseOthers = false;

    void Visit(const qnvExtFieldWorkpiece& workpiece) override { ext = &workpiece; }
    void Visit(const qnvFieldWorkpiece&) override
    {
        if (refuseOthers)
            throw misc::qnException(
                0, L"Ardeval::qnRawNailAccess::PutAllNailsToBuffer::Dispatcher::Visit: Not supported yet!");
    }
};
} // namespace

// Index 0 is served by yz, 1 by zx and 2 by xy, so the argument order differs from the index
// order. A null consumer is allowed: its nails are collected and dropped at the flush. A batch
// size of 0 or 1 flushes after each nail.
Buffer::Buffer(const qnvSimulationList* simulationList, Consumer* xy, Consumer* yz, Consumer* zx,
               std::uint64_t batchSize)
    : m_simulationList(simulationList), m_batchSize(batchSize)
{
    m_directions[0].consumer = yz;
    m_directions[1].consumer = zx;
    m_directions[2].consumer = xy;
}

void Buffer::Describe(std::uint32_t stamp, RawNailElement& out) const
{
    // A stamp holds the move index plus one, times four; the two low bits are ignored here. Stamp
    // 9 gives 9 / 4 - 1 = 1, while stamps 0 to 3 wrap around and are reported as move -1.
    const std::uint32_t move = stamp / 4u - 1u;
    out.moveIndex = stamp < 4u ? -1 : static_cast<std::int32_t>(move);
    out.toolId = -1;
    // The move index is kept even when the list is absent or too short; only the tool id then
    // stays -1.
    if (stamp < 4u || m_simulationList == nullptr || move >= m_simulationList->GetMoveCount())
        return;
    const qnvToolMove& m = m_simulationList->moveList.GetMoveUnsafe(static_cast<std::int32_t>(move));
    out.toolId = m_simulationList->tools.GetToolEntryOfMove(m.GetParameters()).id;
}

void Buffer::AddNail(int direction, std::int32_t i, std::int32_t j, const qnvSurfaceElementList& nail,
                     float baseOffset)
{
    Direction& d = m_directions[direction];
    RawNail record;
    record.i = i;
    record.j = j;
    d.firsts.push_back(d.elements.size());
    record.count = nail.size();
    for (const qnvSurfaceElement& e : nail)
    {
        RawNailElement out;
        out.height = e.height + baseOffset;
        for (int k = 0; k < 3; ++k)
            out.normal[k] = e.vertexData.normal[k];
        Describe(static_cast<std::uint32_t>(e.vertexData.stamp), out);
        d.elements.push_back(out);
    }
    d.nails.push_back(record);
    if (d.nails.size() >= m_batchSize)
        Flush(direction);
}

void Buffer::Flush(int direction)
{
    Direction& d = m_directions[direction];
    if (d.nails.empty())
        return;
    if (d.consumer != nullptr)
    {
        // Pointers only now: the element vector no longer grows.
        for (std::size_t k = 0; k < d.nails.size(); ++k)
            d.nails[k].elements = d.nails[k].count == 0 ? nullptr : d.elements.data() + d.firsts[k];
        // The arrays are valid only during this call, as they are cleared right after it; a
        // consumer that needs them longer must copy them.
        d.consumer->ReceiveNails(d.nails.data(), d.nails.size());
    }
    d.nails.clear();
    d.elements.clear();
    d.firsts.clear();
}

void Buffer::FlushAll()
{
    for (int d = 0; d < 3; ++d)
        Flush(d);
}

// For a stock of another type m_stock stays null, so SetNailDirection sets no surface and OnNail
// returns at once. The const_cast only restores the access that the caller's non-const reference
// gave.
Callback::Callback(Buffer& buffer, qnvWorkpiece& stock) : m_buffer(buffer)
{
    Dispatcher dispatcher;
    static_cast<const qnvWorkpiece&>(stock).Accept(dispatcher);
    m_stock = const_cast<qnvExtFieldWorkpiece*>(dispatcher.ext);
    // Reports name no direction: they must come while the cut of the
    // direction last set is applied, not from a later flush.
    needsImmediateResults = true;
    // m_surface and m_direction describe one direction at a time, which moves run in parallel
    // would overwrite for each other.
    allowsParallelMoves = false;
}

void Callback::SetNailDirection(const qnvCoordinateSelector& direction)
{
    m_surface = nullptr;
    m_direction = static_cast<int>(direction.GetIndex());
    if (m_stock != nullptr && m_direction >= 0 && m_direction < 3)
        m_surface = &m_stock->GetSurface(m_direction);
}

void Callback::OnNail(std::int32_t nailA, std::int32_t nailB, float, float, const qnvVertexData*,
                      const qnvVertexData*, std::int32_t, float, float, const qnvVertexData*,
                      const qnvVertexData*, std::int32_t)
{
    const qnvListSurface* surface = m_surface;
    if (surface == nullptr || nailA < 0 || nailB < 0 || nailA >= surface->GetCountU() ||
        nailB >= surface->GetCountV())
        return;
    Touched& t = m_touched[m_direction];
    // Cells are numbered along U first: with 10 cells in U, nail (3, 2) gets key 3 + 2 * 10 = 23.
    const std::size_t key =
        static_cast<std::size_t>(nailA) + static_cast<std::size_t>(nailB) * std::size_t(surface->GetCountU());
    const std::size_t cells = std::size_t(surface->GetCountU()) * std::size_t(surface->GetCountV());
    std::lock_guard<std::mutex> guard(t.lock);
    // Sized on the first note of a grid (a replaced stock may have another).
    if (t.seen.size() != cells)
    {
        t.seen.assign(cells, 0);
        t.nails.clear();
    }
    // A nail cut several times between deliveries is listed once, so it is delivered once.
    if (t.seen[key] != 0)
        return;
    t.seen[key] = 1;
    t.nails.emplace_back(nailA, nailB);
}

// Reads the nails as they are now, not as they were when noted. It takes no lock, so it must run
// when no OnNail is active.
void Callback::DeliverTouched()
{
    for (int d = 0; d < 3; ++d)
    {
        Touched& t = m_touched[d];
        if (m_stock != nullptr && !t.nails.empty())
        {
            const qnvListSurface& surface = m_stock->GetSurface(d);
            const std::size_t countU = std::size_t(surface.GetCountU());
            for (const auto& n : t.nails)
            {
                t.seen[std::size_t(n.first) + std::size_t(n.second) * countU] = 0;
                if (const qnvSurfaceElementList* nail = surface.GetNail(n.first, n.second))
                    m_buffer.AddNail(d, n.first, n.second, *nail, surface.GetBaseOffset());
            }
        }
        t.nails.clear();
    }
    m_buffer.FlushAll();
}

void PutAllNailsToBuffer(const qnvWorkpiece& stock, Buffer& buffer)
{
    Dispatcher dispatcher;
    dispatcher.refuseOthers = true;
    stock.Accept(dispatcher);
    if (dispatcher.ext == nullptr)
        return;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = dispatcher.ext->GetSurface(d);
        if (!surface.IsInitialized())
            continue;
        for (std::int32_t i = 0; i < surface.GetCountU(); ++i)
        {
            for (std::int32_t j = 0; j < surface.GetCountV(); ++j)
                if (const qnvSurfaceElementList* nail = surface.GetNail(i, j))
                    buffer.AddNail(d, i, j, *nail, surface.GetBaseOffset());
            // Sends the remainder of each row, so a batch filled here never spans two values of i
            // and nothing is left after the last row.
            buffer.Flush(d);
        }
    }
}

void Debugger::ReceiveNails(const RawNail* nails, std::uint64_t count)
{
    std::wostringstream text;
    text << m_name << L": " << count << L" nails";
    for (std::uint64_t n = 0; n < count; ++n)
    {
        const RawNail& nail = nails[n];
        text << L"\n(" << nail.i << L"," << nail.j << L")";
        for (std::uint64_t e = 0; e + 1 < nail.count; e += 2)
            text << L" [" << nail.elements[e].height << L"," << nail.elements[e + 1].height << L"]";
    }
    m_received += count;
}

} // namespace qnRawNailAccess
} // namespace Ardeval
