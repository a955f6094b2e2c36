#pragma once
// The vocabulary of chunk detection. Every nail point keeps a local chunk id
// (-1 none yet, 0 the model's default chunk, 1 and above handed out by the
// flood fill, unique within one model's detection); the engine reports global
// ids (1 and above, -1 none), reached through a local-to-global vector whose
// entry k - 1 holds the global id of local id k. The records of local and
// global chunks live in dense vectors indexed by id - 1.
#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Ardeval
{
// What the facade hands out: both vectors belong to the facade and stay
// valid until it recomputes the lookup or is reset.
struct GlobalChunkIdLookup
{
    const std::vector<std::int32_t>* localToGlobal = nullptr;
    const std::vector<std::int32_t>* marks = nullptr;
    std::int32_t defaultGlobalId = 0;
    std::int32_t defaultMark = 0;
};

// The global id of a local id; never fails: no lookup, negative ids and ids
// beyond the lookup give -1, local id 0 the default global id.
inline std::int32_t TranslateLocalChunkIdToGlobal(const std::vector<std::int32_t>* localToGlobal,
                                                  std::int32_t defaultGlobalId, std::int32_t localId)
{
    if (localToGlobal == nullptr)
        return -1;
    if (localId >= 1)
        return static_cast<std::size_t>(localId - 1) < localToGlobal->size()
                   ? (*localToGlobal)[static_cast<std::size_t>(localId - 1)]
                   : -1;
    return localId == 0 ? defaultGlobalId : -1;
}

struct LocalChunkInfo
{
    std::int32_t id = -1;
    std::uint32_t pointCount = 0;
    cadcam::qn3dBoundingBox<float> box;
    std::array<float, 3> partialVolumes = {0.0f, 0.0f, 0.0f};
    bool volumesValid = false;
};

struct AdditionalChunkDataInternal
{
    std::uint64_t pointCount = 0;
    cadcam::qn3dBoundingBox<float> box;
    float boxVolume = 0.0f;
    // Quiet NaN: not computed.
    float volume = std::numeric_limits<float>::quiet_NaN();
    bool isTurningChunk = false;
    bool valid = false;
};

// The public chunk information: boxVolume is the volume of the bounding
// shape (the box, or the hollow cylinder of a turning chunk).
struct ChunkInfo
{
    std::uint64_t pointCount = 0;
    cadcam::qn3dBoundingBox<float> box;
    float boxVolume = 0.0f;
    float volume = std::numeric_limits<float>::quiet_NaN();

    std::uint64_t GetNumberOfSurfacePoints() const { return pointCount; }
    // The two corners of the chunk's box.
    const cadcam::qnTPoint3d<float>& GetFirstCorner() const { return box.GetMin(); }
    const cadcam::qnTPoint3d<float>& GetSecondCorner() const { return box.GetMax(); }
    float GetVolume() const { return volume; }
};

// How the last update placed the loose points of broken nails: those it
// found no chunk for and those it gave a neighbour's chunk.
struct ChunkDetectionStatistics
{
    std::int32_t numUnassignedIsolatedPoints = 0;
    std::int32_t numAssignedIsolatedPoints = 0;
};

// The result of one update step of a model's detection, as the facade keeps
// it: the flags word (kValid, kSwitched) and four counts.
struct qnvChunkChangeCounts
{
    static constexpr std::uint32_t kValid = 1u;
    static constexpr std::uint32_t kSwitched = 2u;

    std::uint32_t flags = 0;
    std::int32_t before = 0;
    std::int32_t now = 0;
    std::int32_t created = 0;
    std::int32_t removed = 0;

    bool IsValid() const { return (flags & kValid) != 0; }
    bool IsSwitched() const { return (flags & kSwitched) != 0; }
    void SetValid(bool on) { flags = on ? (flags | kValid) : (flags & ~kValid); }
    void SetSwitched(bool on) { flags = on ? (flags | kSwitched) : (flags & ~kSwitched); }
};

namespace ChunkDetection
{
// The qualified name of a record vector's method, for its messages.
template <typename T> struct DenseVectorName;
template <> struct DenseVectorName<LocalChunkInfo>
{
    static const wchar_t* Prefix() { return L"Ardeval::ChunkDetection::DenseVectorDataKeep<struct Ardeval::LocalChunkInfo>::"; }
};
template <> struct DenseVectorName<AdditionalChunkDataInternal>
{
    static const wchar_t* Prefix()
    {
        return L"Ardeval::ChunkDetection::DenseVectorDataKeep<struct Ardeval::AdditionalChunkDataInternal>::";
    }
};

[[noreturn]] void ThrowDenseVectorError(const wchar_t* prefix, const wchar_t* method, const wchar_t* text);

// Entry i holds the record of id i + 1 or is empty. Records are shared, so a
// copy of the vector is cheap; SetData never changes a record a copy shares.
template <typename T> class DenseVectorDataKeep
{
public:
    std::size_t size() const { return m_entries.size(); }
    bool HasData(std::int64_t index) const
    {
        return index >= 0 && static_cast<std::size_t>(index) < m_entries.size() &&
               m_entries[static_cast<std::size_t>(index)] != nullptr;
    }
    void Clear() { m_entries.clear(); }

    // An empty entry, or an index outside the vector, throws.
    T& GetData(std::int64_t index)
    {
        if (!HasData(index))
            ThrowDenseVectorError(DenseVectorName<T>::Prefix(), L"GetData", L"Invalid index for lookup lookup");
        return *m_entries[static_cast<std::size_t>(index)];
    }
    const T& GetData(std::int64_t index) const { return const_cast<DenseVectorDataKeep*>(this)->GetData(index); }

    // Grows to index + size / 2 + 1 entries when needed; returns the stored
    // record's valid flag where the record has one, else true.
    bool SetData(std::int64_t index, const T& record)
    {
        if (index < 0)
            ThrowDenseVectorError(DenseVectorName<T>::Prefix(), L"SetData", L"Invalid index for vector");
        const std::size_t n = m_entries.size();
        if (static_cast<std::size_t>(index) >= n)
            m_entries.resize(static_cast<std::size_t>(index) + n / 2 + 1);
        std::shared_ptr<T>& entry = m_entries[static_cast<std::size_t>(index)];
        // A record no copy of the vector shares is overwritten in place.
        if (entry != nullptr && entry.use_count() == 1)
            *entry = record;
        else
            entry = std::make_shared<T>(record);
        return ValidOf(*entry);
    }

    // Ids outside the vector are ignored.
    void ReleaseDataForIds(const std::vector<std::int32_t>& ids)
    {
        for (std::int32_t id : ids)
        {
            const std::int64_t index = static_cast<std::int64_t>(id) - 1;
            if (index >= 0 && static_cast<std::size_t>(index) < m_entries.size())
                m_entries[static_cast<std::size_t>(index)].reset();
        }
    }

private:
    static bool ValidOf(const AdditionalChunkDataInternal& r) { return r.valid; }
    static bool ValidOf(const LocalChunkInfo&) { return true; }

    std::vector<std::shared_ptr<T>> m_entries;
};
} // namespace ChunkDetection

using LocalChunkRecords = ChunkDetection::DenseVectorDataKeep<LocalChunkInfo>;
using GlobalChunkRecords = ChunkDetection::DenseVectorDataKeep<AdditionalChunkDataInternal>;

// The debug line of a lookup entry without its local record; the work goes on.
void LogBrokenChunkDetectionData();

// Rebuilds the global records from the local ones through the lookup.
void BuildAdditionalChunkData(const LocalChunkRecords& local, const std::vector<std::int32_t>& localToGlobal,
                              GlobalChunkRecords& global);

// An order of global ids: true when a comes before b.
class ChunkComparator
{
public:
    virtual ~ChunkComparator() = default;
    virtual bool operator()(std::int32_t a, std::int32_t b) const = 0;
};

// Fewer points first, then the larger min corner, then the smaller-or-equal
// centre; reversed after sorting, so the chunk with most points, then the
// smaller min corner, gets the lowest number. A missing record throws.
class ChunkComparatorByGlobalAdditionalData : public ChunkComparator
{
public:
    explicit ChunkComparatorByGlobalAdditionalData(const GlobalChunkRecords* records) : m_records(records) {}
    bool operator()(std::int32_t a, std::int32_t b) const override;

private:
    const GlobalChunkRecords* m_records;
};
} // namespace Ardeval
