// The nail grid of a list surface in the stock stream.
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/persistence/qnvCompressedFileStream.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>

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
// Caps one stream call on the count table, and also the memory a nail reserves for a count that no
// read elements back up yet.
constexpr std::uint64_t kPieceBytes = 1048576;
constexpr std::uint64_t kProgressSteps = 300;
// Bytes gathered before a stream call.
constexpr std::size_t kWritePieceBytes = 65536;
// Passed on when an element is read field by field through the archive; the paths that decode
// fixed-size records do not use it.
constexpr unsigned int kElementVersion = 7;

// Null for an ordinary stream as well as for a copy stream whose flag is 0. Save writes only the
// cell count when this is non-null and Load reads only that, so both directions must decide by the
// same test.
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

// `got` goes in as the wanted length and comes back as the delivered one. A short read ends in an
// exception, so callers may use all `count` bytes without a check of their own.
void ReadRecordExactly(misc::qnBinInputStream& stream, std::uint8_t* bytes, std::uint64_t count)
{
    std::uint64_t got = count;
    stream.Read(bytes, got);
    if (got != count)
        throw qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
}

// Counts go as raw little-endian words, in pieces of at most kPieceBytes.
template <typename CountOf>
void WriteCounts(misc::qnBinOutputStream& stream, const std::vector<qnvListSurface::Cell>& cells, CountOf countOf)
{
    // 131072 counts per piece: 300000 cells go out as 131072, 131072 and 37856 counts. Without
    // cells the loop does not run and nothing is written.
    const std::size_t perPiece = kPieceBytes / sizeof(std::uint64_t);
    std::vector<std::uint64_t> piece(std::min(perPiece, cells.size()));
    for (std::size_t first = 0; first < cells.size(); first += perPiece)
    {
        const std::size_t count = std::min(perPiece, cells.size() - first);
        for (std::size_t k = 0; k < count; ++k)
            piece[k] = countOf(cells[first + k]);
        stream.Write(reinterpret_cast<const std::uint8_t*>(piece.data()), count * sizeof(std::uint64_t));
    }
}

// The caller sizes the table, so it must have checked that size first; Load takes it from a cell
// count that matched the grid. The words land in memory as stored, without byte swapping, just as
// WriteCounts sends them.
void ReadCounts(misc::qnBinInputStream& stream, std::vector<std::uint64_t>& counts)
{
    const std::uint64_t perPiece = kPieceBytes / sizeof(std::uint64_t);
    for (std::uint64_t first = 0; first < counts.size(); first += perPiece)
    {
        const std::uint64_t bytes = std::min<std::uint64_t>(perPiece, counts.size() - first) * sizeof(std::uint64_t);
        ReadRecordExactly(stream, reinterpret_cast<std::uint8_t*>(counts.data() + first), bytes);
    }
}

// The cells' records taken from the stream in pieces. A piece never reaches
// past the bytes the record is sure to hold still (every cell left has at
// least its two flag bytes), so what follows the record stays in the stream.
class CellRecordReader
{
public:
    // Holds the stream by reference, so the stream must outlive the reader. The buffer has its
    // full size from the start and is reused for the whole record.
    explicit CellRecordReader(misc::qnBinInputStream& stream) : m_stream(stream), m_bytes(kReadPieceBytes) {}
    // `count` bytes (at most a piece); the record holds at least `certain` from here.
    const std::uint8_t* Take(std::uint64_t count, std::uint64_t certain)
    {
        // The pointer handed out lies in the reader's own buffer and holds only until the next
        // Take, because a refill moves the unread bytes to the front. Callers decode or test the
        // bytes before they ask again.
        if (static_cast<std::uint64_t>(m_end - m_at) < count)
            Refill(count, certain);
        const std::uint8_t* taken = m_bytes.data() + m_at;
        m_at += static_cast<std::size_t>(count);
        return taken;
    }
    static constexpr std::uint64_t kReadPieceBytes = 262144;

private:
    // Runs only when fewer than `count` bytes are unread, so `kept` is below `upTo` and the length
    // still to read is never negative.
    void Refill(std::uint64_t count, std::uint64_t certain)
    {
        const std::size_t kept = m_end - m_at;
        std::memmove(m_bytes.data(), m_bytes.data() + m_at, kept);
        m_at = 0;
        // The end is raised to the full length only after the read, so if the stream throws, the
        // buffer still describes just the bytes that were kept.
        m_end = kept;
        // Reads as far ahead as is certain, up to the buffer's size, but at least what was asked
        // for. With three cells the first Take(2, 6) fetches 6 bytes. If that cell has one element
        // of R bytes, Take(R, R + 4) keeps the 4 unread bytes and fetches R more, which is exactly
        // the end of the record when the other two cells are flagged.
        const std::uint64_t upTo = std::max(count, std::min<std::uint64_t>(certain, m_bytes.size()));
        ReadRecordExactly(m_stream, m_bytes.data() + kept, upTo - kept);
        m_end = static_cast<std::size_t>(upTo);
    }
    misc::qnBinInputStream& m_stream;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_at = 0;
    std::size_t m_end = 0;
};

} // namespace

// Load reads ahead with CellRecordReader only where this holds. The 64-bit sizes matter because
// that path takes the counts inside older records as raw 8-byte words.
bool nailrecords::TakesWholeRecords(misc::qnBIBoostArchive& archive)
{
    misc::qnBinInputStream* stream = archive.GetStream();
    return archive.GetSizes64() &&
           (dynamic_cast<misc::qnMemoryIOStream*>(stream) != nullptr ||
            dynamic_cast<misc::qnStdInputStream*>(stream) != nullptr ||
            dynamic_cast<qnSimulationCopyStream*>(stream) != nullptr);
}

// Null means there is no block to decode from, and Load then takes flags and elements from the
// archive one by one. The pointer is borrowed from the stream.
qnvBinInputZLIB* nailrecords::BlockReaderOf(misc::qnBIBoostArchive& archive)
{
    auto* blocks = dynamic_cast<qnvCompressedInputFileStream*>(archive.GetStream());
    return blocks != nullptr && archive.GetSizes64() ? &blocks->GetReader() : nullptr;
}

// Writes the cell count, from version 5 on a table with one count per cell, and then for each cell
// two flag bytes, its count below version 5, and its elements. A cell that points at the shared
// default or empty nail is stored as its flags alone. Load relies on exactly this order.
void qnvListSurface::Save(misc::qnBOBoostArchive& archive, unsigned int version) const
{
    const std::uint64_t n = m_cells.size();
    qnProgressSection<misc::qnBOBoostArchive> progress(archive, n, kProgressSteps);
    misc::qnBinOutputStream* stream = archive.GetStream();
    if (qnSimulationCopyStream* copy = StructureOnlyStream(stream))
    {
        // Goes to the stream as 8 raw bytes, past the archive, and Load reads it the same way in
        // this mode.
        copy->Write(reinterpret_cast<const std::uint8_t*>(&n), sizeof n);
        return;
    }
    archive << n;
    misc::qnBinOutputStream& out = *archive.GetStream();
    if (version > 4)
        WriteCounts(out, m_cells, [this](Cell cell) { return IsPrivate(cell) ? cell->size() : 0; });
    // The flags and elements go to the stream in pieces of whole records:
    // the same bytes as the archive primitives, in far fewer stream calls.
    // A piece is handed on once it holds kWritePieceBytes (after an element
    // or a cell), so a block file gets the same blocks as ever.
    std::vector<std::uint8_t> piece(kWritePieceBytes + 2 + sizeof(std::uint64_t) + nailrecords::kElementRecordBytes);
    // The buffer cannot overflow because a drain follows each element and each cell: at most 65535
    // bytes wait when a cell begins, and 2 flag bytes, 8 count bytes and one element can join them
    // before the next drain.
    std::uint8_t* const begin = piece.data();
    std::uint8_t* at = begin;
    // drain(0) sends whatever is left, and an empty buffer causes no stream call.
    const auto drain = [&](std::size_t atLeast) {
        const std::size_t used = static_cast<std::size_t>(at - begin);
        if (used >= atLeast && used != 0)
        {
            out.Write(begin, used);
            at = begin;
        }
    };
    for (const Cell cell : m_cells)
    {
        const bool isDefault = cell == m_default;
        const bool isEmpty = cell == m_empty;
        // A null cell gets neither flag. Below version 5 its count is written as 0, from which
        // Load builds an allocated nail without elements, not a null cell.
        const bool withElements = !isDefault && !isEmpty && cell != nullptr;
        *at++ = isDefault ? 1 : 0;
        *at++ = isEmpty ? 1 : 0;
        // From version 5 on the count already stands in the table ahead of the cells; writing it
        // here too would shift everything Load reads after it.
        if (!isDefault && !isEmpty && version < 5)
            at = nailrecords::PutRaw(at, static_cast<std::uint64_t>(withElements ? cell->size() : 0));
        if (withElements)
            for (const qnvSurfaceElement& e : *cell)
            {
                nailrecords::EncodeElement(e, at);
                at += nailrecords::kElementRecordBytes;
                drain(kWritePieceBytes);
            }
        drain(kWritePieceBytes);
        progress.Step();
    }
    // What remains is below the threshold, so no drain in the loop has sent it.
    drain(0);
}

// Both scalings must be set before the call, since the stored cell count is checked against them.
// A mismatch throws before the generation or a cell is touched; a later failure while reading
// costs the old content.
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
    // A negative count in either direction was taken as 0, so it cannot become a huge unsigned
    // number, and two int counts multiply without overflow in 64 bits.
    if (n != gridCells)
        throw misc::qnException(0, L"Ardeval::qnvListSurface::Load: nail grid size does not match the stream");
    qnProgressSection<misc::qnBIBoostArchive> progress(archive, n, kProgressSteps);
    ++m_generation;
    if (copy != nullptr)
    {
        // Nothing follows the count in this mode; reading on would consume whatever comes next in
        // the stream.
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
        if (!nailrecords::TakesWholeRecords(archive))
        {
            // Through the archive: a block reader does not read over a
            // block's end, so whole records come straight from its current
            // block while it holds them, and field by field where it does not.
            qnvBinInputZLIB* block = nailrecords::BlockReaderOf(archive);
            constexpr std::uint64_t kElementBytes = nailrecords::kElementRecordBytes;
            for (std::size_t k = 0; k < m_cells.size(); ++k)
            {
                std::uint8_t isDefault = 0;
                std::uint8_t isEmpty = 0;
                // With a single byte left in the block the pair is split over its end, so both
                // flags then come through the archive.
                if (block != nullptr && block->GetBytesInBlock() >= 2)
                {
                    isDefault = block->GetBlockBytes()[0];
                    isEmpty = block->GetBlockBytes()[1];
                    block->SkipInBlock(2);
                }
                else
                {
                    archive >> isDefault;
                    archive >> isEmpty;
                }
                // The default flag is tested first and wins if both are set. Flagged cells share
                // one nail and get no allocation.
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
                    auto* nail = ::new (qnvNailSlabStore::AllocateFrom(m_nailPool)) qnvSurfaceElementList;
                    // The cell takes the nail before any element is read, so a half-filled nail is
                    // already part of the grid when a read throws and the catch block resets it.
                    m_cells[k] = nail;
                    nail->reserve(static_cast<std::size_t>(std::min(count, reserveAhead)));
                    for (std::uint64_t e = 0; e < count;)
                    {
                        const std::uint64_t inBlock = block != nullptr ? block->GetBytesInBlock() / kElementBytes : 0;
                        // Only whole records count. With 10 elements wanted and three and a half
                        // records left in the block, 3 are decoded in place, the next goes through
                        // the archive across the block's end, and the loop then looks at the block
                        // again.
                        const std::uint64_t take = std::max<std::uint64_t>(1, std::min(count - e, inBlock));
                        if (nail->capacity() - nail->size() < take)
                            nail->reserve(nail->size() +
                                          static_cast<std::size_t>(std::max(take, std::min(count - e, reserveAhead))));
                        if (inBlock == 0)
                            boost::serialization::load(archive, nail->emplace_back(), kElementVersion);
                        else
                        {
                            const std::uint8_t* bytes = block->GetBlockBytes();
                            for (std::uint64_t r = 0; r < take; ++r, bytes += kElementBytes)
                                nailrecords::DecodeElement(bytes, nail->emplace_back());
                            block->SkipInBlock(take * kElementBytes);
                        }
                        e += take;
                    }
                }
                progress.Step();
            }
            return;
        }
        constexpr std::uint64_t kElementBytes = nailrecords::kElementRecordBytes;
        // Rounded down to whole records, so no request is larger than the reader's buffer.
        constexpr std::uint64_t kPieceElements = CellRecordReader::kReadPieceBytes / kElementBytes;
        CellRecordReader reader(*stream);
        for (std::size_t k = 0; k < m_cells.size(); ++k)
        {
            // The flag bytes of every cell after this one.
            const std::uint64_t after = 2 * (m_cells.size() - 1 - k);
            const std::uint8_t* flags = reader.Take(2, 2 + after);
            if (flags[0] != 0)
                m_cells[k] = m_default;
            else if (flags[1] != 0)
                m_cells[k] = m_empty;
            else
            {
                std::uint64_t count = 0;
                if (version > 4)
                    count = counts[k];
                else
                    nailrecords::TakeRaw(reader.Take(sizeof count, sizeof count + after), count);
                auto* nail = ::new (qnvNailSlabStore::AllocateFrom(m_nailPool)) qnvSurfaceElementList;
                m_cells[k] = nail;
                nail->reserve(static_cast<std::size_t>(std::min(count, reserveAhead)));
                for (std::uint64_t e = 0; e < count;)
                {
                    // A long nail is fetched in several pieces. The rest of the nail is left out
                    // of the certain length, which only has to be a lower bound; the flags of
                    // later cells still lie ahead in either case.
                    const std::uint64_t take = std::min(count - e, kPieceElements);
                    const std::uint8_t* bytes = reader.Take(take * kElementBytes, take * kElementBytes + after);
                    if (nail->capacity() - nail->size() < take)
                        nail->reserve(nail->size() + static_cast<std::size_t>(std::min(count - e, reserveAhead)));
                    for (std::uint64_t r = 0; r < take; ++r, bytes += kElementBytes)
                        nailrecords::DecodeElement(bytes, nail->emplace_back());
                    e += take;
                }
            }
            progress.Step();
        }
    }
    catch (...)
    {
        // The old private nails were released before reading began, so there is no earlier state
        // to return to. The caller still gets the original exception.
        ResetAllToEmpty();
        throw;
    }
}
} // namespace Ardeval
