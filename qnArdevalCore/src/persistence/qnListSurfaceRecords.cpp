// The nail grid of a list surface in the stock stream.
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include "persistence/qnProgressSection.h"

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnStdStreams.h>
#include <misc/qnmiscException.h>

#include <algorithm>
#include <cstring>

namespace Ardeval
{
namespace
{
constexpr std::uint64_t kPieceBytes = 1048576;
constexpr std::uint64_t kProgressSteps = 300;
// Bytes gathered before a stream call, and elements read in one.
constexpr std::size_t kWritePieceBytes = 65536;
constexpr std::uint64_t kReadPieceElements = 1524;
constexpr unsigned int kElementVersion = 7;

qnSimulationCopyStream* StructureOnlyStream(misc::qnBinOutputStream* stream)
{
    auto* copy = dynamic_cast<qnSimulationCopyStream*>(stream);
    return copy != nullptr && copy->GetCopyFlag() != 0 ? copy : nullptr;
}

qnSimulationCopyStream* StructureOnlyStream(misc::qnBinInputStream* stream)
{
    auto* copy = dynamic_cast<qnSimulationCopyStream*>(stream);
    return copy != nullptr && copy->GetCopyFlag() != 0 ? copy : nullptr;
}

void ReadRecordExactly(misc::qnBinInputStream& stream, std::uint8_t* bytes, std::uint64_t count)
{
    std::uint64_t got = count;
    stream.Read(bytes, got);
    if (got != count)
        throw qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
}

// Counts go as raw little-endian words, in pieces of at most kPieceBytes.
void WriteCounts(misc::qnBinOutputStream& stream, const std::vector<std::uint64_t>& counts)
{
    const std::uint64_t perPiece = kPieceBytes / sizeof(std::uint64_t);
    for (std::uint64_t first = 0; first < counts.size(); first += perPiece)
    {
        const std::uint64_t bytes = std::min<std::uint64_t>(perPiece, counts.size() - first) * sizeof(std::uint64_t);
        stream.Write(reinterpret_cast<const std::uint8_t*>(counts.data() + first), bytes);
    }
}

void ReadCounts(misc::qnBinInputStream& stream, std::vector<std::uint64_t>& counts)
{
    const std::uint64_t perPiece = kPieceBytes / sizeof(std::uint64_t);
    for (std::uint64_t first = 0; first < counts.size(); first += perPiece)
    {
        const std::uint64_t bytes = std::min<std::uint64_t>(perPiece, counts.size() - first) * sizeof(std::uint64_t);
        ReadRecordExactly(stream, reinterpret_cast<std::uint8_t*>(counts.data() + first), bytes);
    }
}

} // namespace

bool nailrecords::TakesWholeRecords(misc::qnBIBoostArchive& archive)
{
    misc::qnBinInputStream* stream = archive.GetStream();
    return archive.GetSizes64() &&
           (dynamic_cast<misc::qnMemoryIOStream*>(stream) != nullptr ||
            dynamic_cast<misc::qnStdInputStream*>(stream) != nullptr ||
            dynamic_cast<qnSimulationCopyStream*>(stream) != nullptr);
}

void qnvListSurface::Save(misc::qnBOBoostArchive& archive, unsigned int version) const
{
    const std::uint64_t n = m_cells.size();
    qnProgressSection<misc::qnBOBoostArchive> progress(archive, n, kProgressSteps);
    misc::qnBinOutputStream* stream = archive.GetStream();
    if (qnSimulationCopyStream* copy = StructureOnlyStream(stream))
    {
        copy->Write(reinterpret_cast<const std::uint8_t*>(&n), sizeof n);
        return;
    }
    archive << n;
    if (version > 4)
    {
        std::vector<std::uint64_t> counts(m_cells.size(), 0);
        for (std::size_t k = 0; k < m_cells.size(); ++k)
            if (IsPrivate(m_cells[k]))
                counts[k] = m_cells[k]->size();
        WriteCounts(*archive.GetStream(), counts);
    }
    // The flags and elements go to the stream in pieces of whole records:
    // the same bytes as the archive primitives, in far fewer stream calls.
    misc::qnBinOutputStream& out = *archive.GetStream();
    std::vector<std::uint8_t> piece;
    piece.reserve(kWritePieceBytes + nailrecords::kElementRecordBytes + 2 + sizeof(std::uint64_t));
    const auto drain = [&](std::size_t atLeast) {
        if (piece.size() >= atLeast && !piece.empty())
        {
            out.Write(piece.data(), piece.size());
            piece.clear();
        }
    };
    for (const Cell cell : m_cells)
    {
        const std::uint8_t isDefault = cell == m_default ? 1 : 0;
        const std::uint8_t isEmpty = cell == m_empty ? 1 : 0;
        piece.push_back(isDefault);
        piece.push_back(isEmpty);
        if (isDefault == 0 && isEmpty == 0)
        {
            if (version < 5)
            {
                const std::uint64_t count = cell->size();
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(&count);
                piece.insert(piece.end(), bytes, bytes + sizeof count);
            }
            for (const qnvSurfaceElement& e : *cell)
            {
                const std::size_t at = piece.size();
                piece.resize(at + nailrecords::kElementRecordBytes);
                nailrecords::EncodeElement(e, piece.data() + at);
                drain(kWritePieceBytes);
            }
        }
        drain(kWritePieceBytes);
        progress.Step();
    }
    drain(0);
}

void qnvListSurface::Load(misc::qnBIBoostArchive& archive, unsigned int version)
{
    misc::qnBinInputStream* stream = archive.GetStream();
    qnSimulationCopyStream* copy = StructureOnlyStream(stream);
    std::uint64_t n = 0;
    if (copy != nullptr)
        ReadRecordExactly(*copy, reinterpret_cast<std::uint8_t*>(&n), sizeof n);
    else
        archive >> n;
    // A damaged or foreign stream must not lay out cells the grid does not have.
    const std::uint64_t gridCells = static_cast<std::uint64_t>(std::max(0, m_scalingU.count)) *
                                    static_cast<std::uint64_t>(std::max(0, m_scalingV.count));
    if (n != gridCells)
        throw misc::qnException(0, L"Ardeval::qnvListSurface::Load: nail grid size does not match the stream");
    qnProgressSection<misc::qnBIBoostArchive> progress(archive, n, kProgressSteps);
    ++m_generation;
    if (copy != nullptr)
    {
        ResetAllToEmpty();
        m_cells.resize(static_cast<std::size_t>(n), m_empty);
        return;
    }
    FreePrivateNails();
    m_cells.resize(static_cast<std::size_t>(n), m_empty);
    try
    {
        std::vector<std::uint64_t> counts;
        if (version > 4)
        {
            counts.resize(static_cast<std::size_t>(n));
            ReadCounts(*stream, counts);
        }
        // A count cannot be checked against the stream ahead: the nail grows
        // as its elements arrive, so a count beyond the stream's end ends in
        // the stream's short read rather than in an allocation of that count.
        const std::uint64_t reserveAhead = kPieceBytes / sizeof(qnvSurfaceElement);
        const bool wholeRecords = nailrecords::TakesWholeRecords(archive);
        std::vector<std::uint8_t> piece(wholeRecords ? kReadPieceElements * nailrecords::kElementRecordBytes : 0);
        for (std::size_t k = 0; k < m_cells.size(); ++k)
        {
            std::uint8_t isDefault = 0;
            std::uint8_t isEmpty = 0;
            if (wholeRecords)
            {
                std::uint8_t flags[2] = {0, 0};
                ReadRecordExactly(*stream, flags, sizeof flags);
                isDefault = flags[0];
                isEmpty = flags[1];
            }
            else
            {
                archive >> isDefault;
                archive >> isEmpty;
            }
            if (isDefault != 0)
                m_cells[k] = m_default;
            else if (isEmpty != 0)
                m_cells[k] = m_empty;
            else
            {
                std::uint64_t count = 0;
                if (version > 4)
                    count = counts[k];
                else
                    archive >> count;
                auto* nail = new qnvSurfaceElementList;
                m_cells[k] = nail;
                nail->reserve(static_cast<std::size_t>(std::min(count, reserveAhead)));
                for (std::uint64_t e = 0; e < count;)
                {
                    if (nail->size() == nail->capacity())
                        nail->reserve(nail->size() + static_cast<std::size_t>(std::min(count - e, reserveAhead)));
                    if (!wholeRecords)
                    {
                        nail->emplace_back();
                        boost::serialization::load(archive, nail->back(), kElementVersion);
                        ++e;
                        continue;
                    }
                    // Whole records straight from the stream, a piece at a time.
                    const std::uint64_t take = std::min<std::uint64_t>(count - e, kReadPieceElements);
                    ReadRecordExactly(*stream, piece.data(), take * nailrecords::kElementRecordBytes);
                    for (std::uint64_t r = 0; r < take; ++r)
                    {
                        nail->emplace_back();
                        nailrecords::DecodeElement(piece.data() + r * nailrecords::kElementRecordBytes, nail->back());
                    }
                    e += take;
                }
            }
            progress.Step();
        }
    }
    catch (...)
    {
        ResetAllToEmpty();
        throw;
    }
}
} // namespace Ardeval
