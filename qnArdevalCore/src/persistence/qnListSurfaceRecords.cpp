// The nail grid of a list surface in the stock stream.
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnNailRecords.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <moves/qnSerializationProgress.h>

#include <misc/qnException.h>
#include <misc/qnmiscException.h>

#include <algorithm>
#include <cstring>

namespace Ardeval
{
namespace
{
constexpr std::uint64_t kPieceBytes = 1048576;
constexpr std::uint64_t kProgressSteps = 300;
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

// A section of the archive's wrapper, ended on every way out.
template <class Archive> class ProgressSection
{
public:
    ProgressSection(Archive& archive, std::uint64_t n) : m_wrapper(archive.GetProgressWrapper())
    {
        if (m_wrapper)
            m_wrapper->BeginSection(n, kProgressSteps);
    }
    ~ProgressSection()
    {
        if (m_wrapper && m_wrapper->IsInSection())
            m_wrapper->EndSection();
    }
    ProgressSection(const ProgressSection&) = delete;
    ProgressSection& operator=(const ProgressSection&) = delete;
    void Step()
    {
        if (m_wrapper)
            m_wrapper->Advance(1);
    }

private:
    boost::shared_ptr<misc::SerializationProgress::qnMultiSectionProgressWrapper> m_wrapper;
};
} // namespace

void qnvListSurface::Save(misc::qnBOBoostArchive& archive, unsigned int version) const
{
    const std::uint64_t n = m_cells.size();
    ProgressSection<misc::qnBOBoostArchive> progress(archive, n);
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
    for (const Cell cell : m_cells)
    {
        const std::uint8_t isDefault = cell == m_default ? 1 : 0;
        const std::uint8_t isEmpty = cell == m_empty ? 1 : 0;
        archive << isDefault;
        archive << isEmpty;
        if (isDefault == 0 && isEmpty == 0)
        {
            if (version < 5)
            {
                const std::uint64_t count = cell->size();
                archive << count;
            }
            for (const qnvSurfaceElement& e : *cell)
                boost::serialization::save(archive, e, kElementVersion);
        }
        progress.Step();
    }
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
    ProgressSection<misc::qnBIBoostArchive> progress(archive, n);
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
        for (std::size_t k = 0; k < m_cells.size(); ++k)
        {
            std::uint8_t isDefault = 0;
            std::uint8_t isEmpty = 0;
            archive >> isDefault;
            archive >> isEmpty;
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
                for (std::uint64_t e = 0; e < count; ++e)
                {
                    if (nail->size() == nail->capacity())
                        nail->reserve(nail->size() + static_cast<std::size_t>(std::min(count - e, reserveAhead)));
                    nail->emplace_back();
                    boost::serialization::load(archive, nail->back(), kElementVersion);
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
