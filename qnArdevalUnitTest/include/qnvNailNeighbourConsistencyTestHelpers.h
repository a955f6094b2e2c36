#pragma once
// The pieces of the nail-neighbour consistency check over sample stocks:
// the test parameter, the time-stamped tab-separated log with its header
// and one line per stock, and the count of a stock's nail points.
#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>

#include <misc/qnFileName.h>
#include <misc/qnTxtOutputStream.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
}

namespace ArdevalNailNeighbourTesting
{
// One stock file.
struct qnvNailNeighbourParameter : qnFileName
{
    explicit qnvNailNeighbourParameter(const misc::qnstring& path) : qnFileName(path, 0) {}
};

// The full path.
std::ostream& operator<<(std::ostream& stream, const qnvNailNeighbourParameter& parameter);

struct NailPointCounts
{
    std::uint64_t numNailPoints = 0;
    std::uint64_t numUniqueNailPoints = 0;
};

// The local time as "%Y%m%d_%H%M%S"; throws std::runtime_error "could not
// convert calendar time to local time" when it cannot be determined.
std::wstring MakeTimeStamp();

// Creates the folder with its parents when missing, opens
// "<folder><time stamp>_NailNeighbourTestLog.csv" (UTF-16 text), wraps it in
// the writer and writes the two header lines; answers the file's name.
qnFileName OpenNailNeighbourLog(const misc::qnstring& folder, misc::qnAutoPointer<misc::qnTxtOutputStream>& file,
                                misc::qnTxtOutputStreamPtr& writer);

// Name, healing flag, the nine counters and the two point counts, tab
// separated, ended by "\n".
void WriteNailNeighbourLogLine(misc::qnTxtOutputStreamPtr& writer, const misc::qnstring& nameWithExtension,
                               bool healing, const Ardeval::NailNeighbourCheckResults& results,
                               const NailPointCounts& counts);

// Over the nails of index 1 and above on both grid axes of all three
// surfaces: the points, and the points that stay apart by more than the
// tolerance in an ordered set.
NailPointCounts CountNailPoints(const Ardeval::qnvExtFieldWorkpiece& stock, float tolerance);
} // namespace ArdevalNailNeighbourTesting
