/*
 * Measures and logs the neighbour link checks on the nail grids of a stock. OpenNailNeighbourLog
 * creates a time-stamped, tab-separated file with two header rows, and each call of
 * WriteNailNeighbourLogLine then adds one row whose fields must keep the order of those headers.
 * CountNailPoints yields the numbers for the last two columns by turning the elements on the nails
 * of the three surfaces into 3D points.
 */
#include <qnvNailNeighbourConsistencyTestHelpers.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qnTPoint.h>

#include <ctime>
#include <set>
#include <stdexcept>

namespace ArdevalNailNeighbourTesting
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// Points within the tolerance are equal; others order by x, then y, then z.
struct NearPointLess
{
    // Kept squared so that the comparison needs no square root; a tolerance of 0.1 has to be
    // passed in as 0.01.
    float squaredTolerance;

    bool operator()(const Point& a, const Point& b) const
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        // The bound is inclusive, so identical points still count as equal when the tolerance is
        // zero.
        if (dx * dx + dy * dy + dz * dz <= squaredTolerance)
            return false;
        if (a.x != b.x)
            return a.x < b.x;
        if (a.y != b.y)
            return a.y < b.y;
        return a.z < b.z;
    }
};
} // namespace

std::ostream& operator<<(std::ostream& stream, const qnvNailNeighbourParameter& parameter)
{
    return stream << parameter.GetFullPath().ToStdString();
}

std::wstring MakeTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        throw std::runtime_error("could not convert calendar time to local time");
    // The text needs 16 characters with its terminator: eight date digits, an underscore and six
    // time digits. Its resolution is one second, so calls within the same second return the same
    // text.
    wchar_t text[32];
    std::wcsftime(text, sizeof(text) / sizeof(text[0]), L"%Y%m%d_%H%M%S", &local);
    return text;
}

qnFileName OpenNailNeighbourLog(const misc::qnstring& folder, misc::qnAutoPointer<misc::qnTxtOutputStream>& file,
                                misc::qnTxtOutputStreamPtr& writer)
{
    qnFileName log(folder, 0);
    // This has to come before the name is appended, because up to here the path still denotes the
    // folder itself.
    if (!misc::qnFileSystem::DirectoryExists(log.GetFullPath()))
        misc::qnFileSystem::CreateDirectories(log.GetFullPath(), 1);
    log.AppendToName(misc::qnstring(MakeTimeStamp()));
    log.AppendToName(misc::qnstring(L"_NailNeighbourTestLog"));
    log.AppendToExtension(misc::qnstring(L"csv"));
    file = misc::qnAutoPointer<misc::qnTxtOutputStream>(new misc::qnStdTxtOutputStream(log.GetFullPath()));
    writer = misc::qnTxtOutputStreamPtr(file);
    // The first header row places the two group titles above columns 3 and 7, where the inside
    // counts and the boundary counts begin.
    for (const wchar_t* piece : {L"\t", L"\t", L"inside subvolumes\t", L"\t", L"\t", L"\t", L"at subvolume boundary\t",
                                 L"\t", L"\t", L"\t", L"\t", L"\n"})
        writer.WriteText(piece);
    for (const wchar_t* title :
         {L"Name\t", L"healing\t", L"#links to nowhere\t", L"#links to itself\t", L"#multiple links\t",
          L"#link backlink inconsistencies\t", L"#inconsistent links\t", L"#links to nowhere\t",
          L"#links to itself\t", L"#multiple links\t", L"#link backlink inconsistencies\t", L"#nail points\t",
          L"#unique nail points\t"})
        writer.WriteText(title);
    writer.WriteText(L"\n");
    return log;
}

void WriteNailNeighbourLogLine(misc::qnTxtOutputStreamPtr& writer, const misc::qnstring& nameWithExtension,
                               bool healing, const Ardeval::NailNeighbourCheckResults& r,
                               const NailPointCounts& counts)
{
    writer.WriteString(nameWithExtension).WriteText(L"\t");
    writer.WriteText(healing ? L"true\t" : L"false\t");
    // Four counts from inside the subvolumes come first, then five from their boundaries. A count
    // added or moved here needs the same change in both header rows.
    for (const std::int32_t n :
         {r.m_numLinksToNowhere, r.m_numLinksToSelf, r.m_numMultipleLinks, r.m_numLinksWithoutReturn,
          r.m_numInconsistentLinksAtSubvolumeBoundaries, r.m_numLinksToNowhereAtSubvolumeBoundaries,
          r.m_numLinksToSelfAtSubvolumeBoundaries, r.m_numMultipleLinksAtSubvolumeBoundaries,
          r.m_numLinksWithoutReturnAtSubvolumeBoundaries})
        writer.WriteInt(n).WriteText(L"\t");
    writer.WriteUInt64(counts.numNailPoints).WriteText(L"\t");
    writer.WriteUInt64(counts.numUniqueNailPoints).WriteText(L"\n");
}

NailPointCounts CountNailPoints(const Ardeval::qnvExtFieldWorkpiece& stock, float tolerance)
{
    NailPointCounts counts;
    std::set<Point, NearPointLess> unique(NearPointLess{tolerance * tolerance});
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        const auto& su = surface.GetScalingU();
        const auto& sv = surface.GetScalingV();
        // Both grid indices start at 1, so row and column 0 are left out of the counts.
        for (int i = 1; i < surface.GetCountU(); ++i)
            for (int j = 1; j < surface.GetCountV(); ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail == nullptr)
                    continue;
                const float u = float(i) * su.spacing + su.origin;
                const float v = float(j) * sv.spacing + sv.origin;
                for (const Ardeval::qnvSurfaceElement& e : *nail)
                {
                    const float w = surface.GetBaseOffset() + e.height;
                    // Nail direction d carries w; its grid axes (d + 1) and (d + 2) mod 3 carry u and v.
                    Point p;
                    // For d = 1, w becomes y, u becomes z and v becomes x.
                    p[static_cast<std::size_t>(d)] = w;
                    p[static_cast<std::size_t>((d + 1) % 3)] = u;
                    p[static_cast<std::size_t>((d + 2) % 3)] = v;
                    ++counts.numNailPoints;
                    // The set drops a point that it finds equal to a stored one, for example one
                    // surface point reached by nails of two directions, while numNailPoints counts
                    // both.
                    unique.insert(p);
                }
            }
    }
    counts.numUniqueNailPoints = unique.size();
    return counts;
}
} // namespace ArdevalNailNeighbourTesting
