/*
 * Condenses the records of local chunks into one record per global chunk and orders global chunks
 * by these records. Several local pieces may share a global id; their points, boxes and volumes
 * are then combined. The comparator reads the combined records, so they have to be built before
 * anything is sorted with it.
 */
#include <qnArdevalCore/chunks/qnvChunkRecords.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <cmath>

#include <omp.h>

namespace Ardeval
{
namespace ChunkDetection
{
void ThrowDenseVectorError(const wchar_t* prefix, const wchar_t* method, const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(prefix) + method + L": " + text);
}
} // namespace ChunkDetection

void LogBrokenChunkDetectionData()
{
    // Chunk detection keeps its debug lines out of parallel regions.
    if (omp_in_parallel())
        return;
    QNV_DEBUG_LINE(L"ChunkDetection: internal data structure broken - please check");
}

void BuildAdditionalChunkData(const LocalChunkRecords& local, const std::vector<std::int32_t>& localToGlobal,
                              GlobalChunkRecords& global)
{
    global.Clear();
    // Both tables are indexed from zero while ids start at one: entry i belongs to local id i + 1,
    // and global id g is stored at g - 1.
    for (std::size_t i = 0; i < localToGlobal.size(); ++i)
    {
        const std::int32_t g = localToGlobal[i];
        if (g == -1)
            continue;
        if (!local.HasData(static_cast<std::int64_t>(i)))
        {
            LogBrokenChunkDetectionData();
            continue;
        }
        const LocalChunkInfo& l = local.GetData(static_cast<std::int64_t>(i));
        const std::int64_t gi = static_cast<std::int64_t>(g) - 1;
        if (global.HasData(gi))
        {
            AdditionalChunkDataInternal& r = global.GetData(gi);
            r.pointCount += l.pointCount;
            r.box += l.box;
            r.boxVolume = 0.0f;
            if (l.volumesValid)
            {
                // A NaN volume means that no piece has supplied one yet. Adding to NaN would stay
                // NaN, so the sum starts at 0 with the first valid piece. A piece without valid
                // volumes still adds its points and box.
                if (std::isnan(r.volume))
                    r.volume = 0.0f;
                for (float v : l.partialVolumes)
                    r.volume += v;
            }
            continue;
        }
        AdditionalChunkDataInternal r;
        r.pointCount = l.pointCount;
        r.box = l.box;
        r.valid = true;
        if (l.volumesValid)
        {
            r.volume = 0.0f;
            for (float v : l.partialVolumes)
                r.volume += v;
        }
        // A negative global id names no record; SetData reports it.
        global.SetData(gi, r);
    }
}

namespace
{
// -1 when a < b, 1 when a > b, 0 when equal, x then y then z.
int CompareLexicographic(float ax, float ay, float az, float bx, float by, float bz)
{
    if (ax != bx)
        return ax < bx ? -1 : 1;
    if (ay != by)
        return ay < by ? -1 : 1;
    if (az != bz)
        return az < bz ? -1 : 1;
    return 0;
}
} // namespace

// Orders by point count first, smaller before larger. On a tie the direction turns round: of two
// boxes starting at x = 1 and x = 3, the one at 3 comes first. Equal corners are decided by the
// box centres, and full equality gives false both ways, as sorting requires. Both ids must have a
// record.
bool ChunkComparatorByGlobalAdditionalData::operator()(std::int32_t a, std::int32_t b) const
{
    const AdditionalChunkDataInternal& p = m_records->GetData(static_cast<std::int64_t>(a) - 1);
    const AdditionalChunkDataInternal& q = m_records->GetData(static_cast<std::int64_t>(b) - 1);
    if (p.pointCount != q.pointCount)
        return p.pointCount < q.pointCount;
    const int corner =
        CompareLexicographic(p.box.min.x, p.box.min.y, p.box.min.z, q.box.min.x, q.box.min.y, q.box.min.z);
    if (corner != 0)
        return corner > 0;
    const auto mid = [](float lo, float hi) { return (lo + hi) * 0.5f; };
    return CompareLexicographic(mid(p.box.min.x, p.box.max.x), mid(p.box.min.y, p.box.max.y),
                                mid(p.box.min.z, p.box.max.z), mid(q.box.min.x, q.box.max.x),
                                mid(q.box.min.y, q.box.max.y), mid(q.box.min.z, q.box.max.z)) > 0;
}
} // namespace Ardeval
