/*
 * Cuts a stock at two heights so that it falls into three chunks, and offers helpers for the tests
 * around it. Execute needs the stock set first, then the tool, then the cuts; PointCounter tallies
 * what single surface elements carry, and TemporaryFile removes its file at the end of its scope.
 */
#include <qnvThreeChunkSample.h>

#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnFileName.h>

#include <vector>

namespace ArdevalTesting
{
namespace
{
// Both constants have the same integer type, so swapping them in the call would compile without
// notice.
constexpr std::uint32_t kToolAlongX = 0;
constexpr std::uint32_t kCutAlongY = 1;
} // namespace

bool Samples::SampleWithThreeChunksOnZAxis::Execute(qnDravikArdeval& engine) const
{
    const std::vector<float> heights = {0.2f, 0.7f};
    SetStockFromDefinition(engine, m_grid);
    SetToolFromDefinition(engine, m_tool);
    std::vector<float> boundaries;
    CutSlicesAlongAxis(engine, m_grid, heights, boundaries, kToolAlongX, kCutAlongY);
    // Each cut adds one chunk, so two heights must give three.
    return engine.GetNumberOfChunks() == static_cast<std::int64_t>(heights.size() + 1);
}

void CreateSampleWithThreeChunksOnZAxis(qnDravikArdeval& engine)
{
    class SampleCreator : public Samples::SampleWithThreeChunksOnZAxis
    {
    public:
        using SampleWithThreeChunksOnZAxis::SampleWithThreeChunksOnZAxis;
        bool IsComplete() const override { return true; }
    };
    SampleCreator sample(StockGridDefinition(10.0f, -1.0f, -1.0f, 0.1f));
    // The tool is sized from the grid and has to be set before Execute: a sizeZ of 10 gives a
    // diameter of 0.5 and a length of 20.
    sample.m_tool.diameter = sample.m_grid.sizeZ / 20.0f;
    sample.m_tool.length = sample.m_grid.sizeZ * 2.0f;
    sample.Execute(engine);
}

// Each element raises one counter of each pair, so the two counters of a pair add up to the
// elements visited. Chunk id 0 counts as set; only negative ids do not.
bool PointCounter::operator()(Ardeval::qnvSurfaceElement& element)
{
    const Ardeval::qnvVertexData& data = element.vertexData;
    if (data.chunkId < 0)
        ++pointsWithNoSetOrInvalidChunkId;
    else
        ++pointsWithChunkId;
    if (data.stamp == 0)
        ++pointsWithoutMoveId;
    else
        ++pointsWithMoveId;
    if (data.deviation == -1)
        ++pointsWithoutDeviation;
    else
        ++pointsWithDeviation;
    return true;
}

TemporaryFile::TemporaryFile(const misc::qnstring& fileName)
    : m_fileName(fileName.empty() ? misc::qnFileSystem::BuildThreadTaggedFileName(
                                        misc::qnstring(), misc::qnstring(), misc::qnstring())
                                  : fileName)
{
}

TemporaryFile::~TemporaryFile()
{
    // The constructor only settles the name, so there may be no file to delete.
    if (misc::qnFileSystem::FileExists(m_fileName))
        misc::qnFileSystem::FileDelete(m_fileName);
}
} // namespace ArdevalTesting
