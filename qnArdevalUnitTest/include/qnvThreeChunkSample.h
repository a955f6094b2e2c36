#pragma once
// The round-trip cases' stock: a 10 mm cube at 0.1 mm cut by two slots
// across it into three chunks stacked along Z, made through the engine's
// public interface; the counter of per-point data they read, and the
// scoped file name of their round trips.
#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/stock/NailIteration.h>

#include <misc/qnstring.h>

#include <cstdint>

class qnDravikArdeval;

namespace ArdevalTesting
{
// A command applied to an engine.
class CommandArdevalConst
{
public:
    virtual ~CommandArdevalConst() {}
    // Applies the command; whether it reached what it was made for.
    virtual bool Execute(qnDravikArdeval& engine) const = 0;
    virtual bool IsEnabled() const { return true; }
    virtual bool IsComplete() const = 0;
    virtual bool ChangesStock() const { return true; }
    virtual misc::qnstring GetName() const { return misc::qnstring(); }
};

namespace Samples
{
// The cube of the grid, the end mill of the tool definition lying along X,
// and one slot across the whole cube along Y at each of the heights 0.2 and
// 0.7 of the Z extent (move ids 1 and 2). True when the stock then has
// three chunks.
class SampleWithThreeChunksOnZAxis : public CommandArdevalConst
{
public:
    explicit SampleWithThreeChunksOnZAxis(const StockGridDefinition& grid) : m_grid(grid) {}
    bool Execute(qnDravikArdeval& engine) const override;

    StockGridDefinition m_grid;
    EndMillDefinition m_tool;
};
} // namespace Samples

// The sample on a 10 mm cube at 0.1 mm with a 0.5 mm end mill 20 mm long.
void CreateSampleWithThreeChunksOnZAxis(qnDravikArdeval& engine);

// Counts the surface elements by their chunk id, move stamp and deviation;
// each pair of counters grows by one per element.
class PointCounter : public Ardeval::SurfaceElementFunctor
{
public:
    bool operator()(Ardeval::qnvSurfaceElement& element) override;

    std::int32_t pointsWithNoSetOrInvalidChunkId = 0;
    std::int32_t pointsWithChunkId = 0;
    std::int32_t pointsWithMoveId = 0;
    std::int32_t pointsWithoutMoveId = 0;
    std::int32_t pointsWithDeviation = 0;
    std::int32_t pointsWithoutDeviation = 0;
};

// A file name whose file is deleted, when it exists, as the name goes out of
// scope. Without a name it makes a new one in the current folder that no file
// or folder has.
class TemporaryFile
{
public:
    explicit TemporaryFile(const misc::qnstring& fileName = misc::qnstring());
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const misc::qnstring& GetFileName() const { return m_fileName; }

private:
    misc::qnstring m_fileName;
};
} // namespace ArdevalTesting
