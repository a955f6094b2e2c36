#pragma once
// The chunk tests' fixture and operations: set-up of stock and tool, cuts
// from point to point, chunks looked up at positions, id sets and stocks
// compared, and the two samples the tests cut.
#include <qnvArdevalAPITestFixture.h>

#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalUtil/qnvPointLessWithTolerance.h>

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class qnDravikArdeval;

namespace Ardeval
{
class qnvListSurface;
class qnvWorkpiece;

constexpr int FIRST_CHUNK_ID = 1;
constexpr int INVALID_CHUNK_ID = -1;

using ChunkPosition = cadcam::qnTPoint3d<float>;
using ChunkIdVector = std::vector<int>;
using ChunkIdToPosition = std::map<int, ChunkPosition>;
using PositionToChunkId = std::map<ChunkPosition, int, PointLessWithTolerance>;
using PositionSet = std::set<ChunkPosition, PointLessWithTolerance>;
using ChunkIdToPositions = std::map<int, PositionSet>;

class API_ChunkDetection : public Ardeval_API_Test
{
protected:
    ~API_ChunkDetection() override;

    // One cut along toolAxis, numbered by the move counter (0 first).
    void CutFromTo(qnDravikArdeval& engine, const ChunkPosition& from, const ChunkPosition& to);
    // The box (0, 0, 0) to (5, 2, 1).
    void SetupStockCube();
    // An end mill with a cylindrical holder (2d x 4d) and arbor (d x d) as tool 0.
    void SetupEndMill(float d, float L);

    // Each position must find exactly one chunk, else it throws; a chunk
    // found twice keeps its first position.
    static ChunkIdToPosition CreateMappingChunkIdToPosition(qnDravikArdeval& engine,
                                                            const std::vector<ChunkPosition>& positions,
                                                            float tolerance);
    static PositionToChunkId CreateMappingPositionToChunkId(qnDravikArdeval& engine,
                                                            const std::vector<ChunkPosition>& positions,
                                                            float tolerance);
    // Adds to the three sets; throws when either list repeats an id.
    static void ExtractNewAndDeletedChunks(const ChunkIdVector& before, const ChunkIdVector& after,
                                           std::set<int>& newChunks, std::set<int>& deletedChunks,
                                           std::set<int>& keptChunks);

    std::uint64_t moveCounter = 0;
    std::map<int, cadcam::qnTPoint3d<float>> cutPoints;
    float findingTolerance = 0.1f;
    float toolAxis[3] = {0.0f, 0.0f, 1.0f};
};

class MyChunkDetectionHandler : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    void OnChunkCountChanged(qnDravikArdeval* engine, std::int64_t before, std::int64_t now) override;

    std::uint64_t numCalls = 0;
};

struct ChunkSample
{
    misc::qnstring file;
    misc::qnstring fileStartingWithStock;
    std::uint64_t expectedFinalNumChunks = 0;
    std::map<int, cadcam::qnTPoint3d<float>> expectedChunkPositions;
};

struct CutPathSample
{
    std::vector<cadcam::qnTPoint3d<float>> cutPath;
    std::vector<cadcam::qnTPoint3d<float>> chunkPositions;
    std::uint64_t nextCut = 0;

    // The 16 corners of the path that leaves nine chunks of the 5 x 2 x 1 box.
    void FillCutPath();
    // One position on the box's top inside each of the nine.
    void FillChunkPositions();
};

// What the tests' centre checks subtract and measure.
struct ChunkVector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    ChunkVector operator-(const ChunkVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
    float Length2() const { return x * x + y * y + z * z; }
};

// A stock box corner whose x reads as x().
struct StockCorner : cadcam::qnTPoint3d<float>
{
    float x() const { return cadcam::qnTPoint3d<float>::x; }
};

// The engine's experimental methods reached by reference, as the public
// interface hands them out.
struct ExperimentalAccess
{
    qnvEngine& engine;

    qnExperimental::Methods& GetExperimentalMethods() const { return *engine.GetExperimentalMethods(); }
};

// The id of the one chunk within the tolerance, else INVALID_CHUNK_ID.
int FindExactlyOneChunkAtPosition(qnDravikArdeval& engine, const ChunkPosition& position, float tolerance);
int GetChunkFoundAtPosition(qnDravikArdeval& engine, const ChunkIdToPosition& lookup, int chunkId,
                            float tolerance);
bool ChunksHaveGivenPositions(qnDravikArdeval& engine, const PositionToChunkId& lookup, float tolerance);
bool ChunksExceptIdHaveGivenPositions(qnDravikArdeval& engine, const PositionToChunkId& lookup, int chunkId,
                                      float tolerance);
bool ChunksExceptSubsetHasGivenPositions(qnDravikArdeval& engine, const PositionToChunkId& lookup,
                                         const ChunkIdVector& subset, float tolerance);
bool ChunkSubsetHasGivenPositions(qnDravikArdeval& engine, const PositionToChunkId& lookup,
                                  const ChunkIdVector& subset, float tolerance);
ChunkIdToPositions InvertPositionMapping(const PositionToChunkId& lookup);
// Checks that the engine lists the ids 1, 2, 3, ... (and expectedLength of
// them unless it is -1).
void CheckChunkIds(qnDravikArdeval& engine, int expectedLength);
// A deep copy through the stock's binary stream, a stock of no engine; the
// original stays with its engine, the copy lives as long as the pointer.
void CopyWorkpiece(const qnvWorkpiece& stock, std::shared_ptr<const qnvWorkpiece>& copy);
bool CheckWorkpiecesAreEqual(const qnvWorkpiece& a, const qnvWorkpiece& b);
bool VectorContains(const ChunkIdVector& ids, int value);
// Both corners within 1 % of the expected diagonal, measured squared
// against that length itself.
bool AreClose(const cadcam::qn3dBoundingBox<float>& expectedBB, const cadcam::qn3dBoundingBox<float>& actualBB);
cadcam::qn3dBoundingBox<float> ToBoundingBox(const ChunkInfo& info);
// Moves the end point k of nail (i, j) by delta against its material; the new height.
float ShiftNailElement(qnvListSurface& surface, int i, int j, std::size_t k, float delta);
ChunkSample MakeCircleSample();
} // namespace Ardeval
