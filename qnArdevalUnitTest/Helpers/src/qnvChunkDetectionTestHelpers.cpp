#include <qnvChunkDetectionTestHelpers.h>

#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/stock/qnSimulationCopyStream.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <qnArdevalMath/Quaternion.h>

#include <misc/qnException.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Ardeval
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;

[[noreturn]] void Throw(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

bool Contains(const ChunkIdVector& ids, int value) { return std::find(ids.begin(), ids.end(), value) != ids.end(); }

} // namespace

API_ChunkDetection::~API_ChunkDetection() { cutPoints.clear(); }

void API_ChunkDetection::CutFromTo(qnDravikArdeval& target, const ChunkPosition& from, const ChunkPosition& to)
{
    const float moveId = static_cast<float>(moveCounter);
    ++moveCounter;
    target.SetMoveID(moveId);
    const MATH::Quaternion<float> orientation =
        MATH::QuaternionFromDirectionAndSpin(P3(toolAxis[0], toolAxis[1], toolAxis[2]), 0.0f);
    target.Cut(MATH::Frame<float>(from, orientation), MATH::Frame<float>(to, orientation));
}

void API_ChunkDetection::SetupStockCube()
{
    engine.SetStockCube(P3(0, 0, 0), P3(5, 2, 1), P3(0, 0, 0), P3(0, 0, 0));
}

void API_ChunkDetection::SetupEndMill(float d, float L)
{
    constexpr int kMillimetres = 1;
    const double diameter = d;
    const double length = L;
    cadcam::qnHolderDefinition<double> holder(measures::qnUnitsFactory::Millimeters);
    cadcam::MakeCylinderHolder(holder, 2 * diameter, 4 * diameter, kMillimetres);
    cadcam::qnArborDefinition<double> arbor(measures::qnUnitsFactory::Millimeters);
    cadcam::MakeCylinderArbor(arbor, diameter, diameter, kMillimetres);
    misc::qnAutoPointer<cadcam::qnTool> tool(
        new cadcam::qnEndMill(diameter, holder, length, length, arbor, measures::qnUnitsFactory::Millimeters));
    engine.SetTool(tool, 0);
}

ChunkIdToPosition API_ChunkDetection::CreateMappingChunkIdToPosition(qnDravikArdeval& target,
                                                                     const std::vector<ChunkPosition>& positions,
                                                                     float tolerance)
{
    ChunkIdToPosition result;
    for (const ChunkPosition& p : positions)
    {
        const int id = FindExactlyOneChunkAtPosition(target, p, tolerance);
        if (id == INVALID_CHUNK_ID)
            Throw("Ardeval::API_ChunkDetection::CreateMappingChunkIdToPosition",
                  L"Chunk not found for given position - we desire a 1:1 map here");
        result.emplace(id, p);
    }
    return result;
}

PositionToChunkId API_ChunkDetection::CreateMappingPositionToChunkId(qnDravikArdeval& target,
                                                                     const std::vector<ChunkPosition>& positions,
                                                                     float tolerance)
{
    PositionToChunkId result{PointLessWithTolerance(0.0f)};
    for (const ChunkPosition& p : positions)
    {
        const int id = FindExactlyOneChunkAtPosition(target, p, tolerance);
        if (id == INVALID_CHUNK_ID)
            Throw("Ardeval::API_ChunkDetection::CreateMappingPositionToChunkId",
                  L"Chunk not found for given position - we desire a 1:n map here");
        result.emplace(p, id);
    }
    return result;
}

void API_ChunkDetection::ExtractNewAndDeletedChunks(const ChunkIdVector& before, const ChunkIdVector& after,
                                                    std::set<int>& newChunks, std::set<int>& deletedChunks,
                                                    std::set<int>& keptChunks)
{
    const std::set<int> was(before.begin(), before.end());
    const std::set<int> now(after.begin(), after.end());
    if (was.size() < before.size() || now.size() < after.size())
        Throw("Ardeval::API_ChunkDetection::ExtractNewAndDeletedChunks", L"Incoming chunk ids were not unique");
    for (const int id : was)
        (now.count(id) == 0 ? deletedChunks : keptChunks).insert(id);
    for (const int id : now)
        if (was.count(id) == 0)
            newChunks.insert(id);
}

void MyChunkDetectionHandler::OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) { ++numCalls; }

void CutPathSample::FillCutPath()
{
    const P3 points[] = {P3(1, -3, -0.2f),     P3(1, 3, 0.5f),       P3(4.5f, -1, -0.5f), P3(1.5f, -1, -0.5f),
                         P3(6, 3, -0.5f),      P3(6, 1, -0.5f),      P3(2.6f, 1, -0.5f),  P3(6, 1, -0.5f),
                         P3(6, -1, -0.5f),     P3(3, -1, -0.5f),     P3(3, 0.3f, -0.5f),  P3(1, -0.5f, -0.5f),
                         P3(0, 0.5f, -0.5f),   P3(1, 1, -0.5f),      P3(0, 1, -0.5f),     P3(1, 3, -0.5f)};
    cutPath.insert(cutPath.end(), std::begin(points), std::end(points));
}

void CutPathSample::FillChunkPositions()
{
    const P3 points[] = {P3(1.6f, 1.2f, 1), P3(4.6f, 1.4f, 1), P3(3.2f, 0.8f, 1),
                         P3(3.5f, 0.5f, 1), P3(3.2f, 0.04f, 1), P3(2.85f, 0, 1),
                         P3(0, 2, 1),       P3(0, 0.9f, 1),     P3(0, 0, 1)};
    chunkPositions.insert(chunkPositions.end(), std::begin(points), std::end(points));
}

int FindExactlyOneChunkAtPosition(qnDravikArdeval& target, const ChunkPosition& position, float tolerance)
{
    std::vector<std::int32_t> ids;
    target.FindChunksAtPositions(std::vector<ChunkPosition>{position}, tolerance, ids);
    return ids.size() == 1 ? ids[0] : INVALID_CHUNK_ID;
}

int GetChunkFoundAtPosition(qnDravikArdeval& target, const ChunkIdToPosition& lookup, int chunkId, float tolerance)
{
    return FindExactlyOneChunkAtPosition(target, lookup.at(chunkId), tolerance);
}

bool ChunksExceptSubsetHasGivenPositions(qnDravikArdeval& target, const PositionToChunkId& lookup,
                                         const ChunkIdVector& subset, float tolerance)
{
    for (const auto& entry : lookup)
        if (!Contains(subset, entry.second) &&
            FindExactlyOneChunkAtPosition(target, entry.first, tolerance) != entry.second)
            return false;
    return true;
}

bool ChunksHaveGivenPositions(qnDravikArdeval& target, const PositionToChunkId& lookup, float tolerance)
{
    return ChunksExceptSubsetHasGivenPositions(target, lookup, ChunkIdVector(), tolerance);
}

bool ChunksExceptIdHaveGivenPositions(qnDravikArdeval& target, const PositionToChunkId& lookup, int chunkId,
                                      float tolerance)
{
    return ChunksExceptSubsetHasGivenPositions(target, lookup, ChunkIdVector{chunkId}, tolerance);
}

bool ChunkSubsetHasGivenPositions(qnDravikArdeval& target, const PositionToChunkId& lookup,
                                  const ChunkIdVector& subset, float tolerance)
{
    for (const auto& entry : lookup)
        if (Contains(subset, entry.second) &&
            FindExactlyOneChunkAtPosition(target, entry.first, tolerance) != entry.second)
            return false;
    return true;
}

ChunkIdToPositions InvertPositionMapping(const PositionToChunkId& lookup)
{
    ChunkIdToPositions result;
    for (const auto& entry : lookup)
        result.emplace(entry.second, PositionSet(PointLessWithTolerance(0.0f))).first->second.insert(entry.first);
    return result;
}

void CheckChunkIds(qnDravikArdeval& target, int expectedLength)
{
    std::vector<std::int32_t> res;
    const std::int32_t numChunks = target.GetChunks(res);
    if (expectedLength != -1)
    {
        EXPECT_EQ(expectedLength, numChunks);
    }
    ASSERT_EQ(numChunks, res.size());
    for (std::size_t index = 0; index < res.size(); ++index)
        EXPECT_EQ(index + FIRST_CHUNK_ID, res[index]);
}

void CopyWorkpiece(const qnvWorkpiece& stock, std::shared_ptr<const qnvWorkpiece>& copy)
{
    // A view of the stock that never deletes it.
    misc::qnAutoPointer<qnvWorkpiece> view(const_cast<qnvWorkpiece*>(&stock));
    view.Detach();
    qnSimulationCopyStream stream(0, 10485760, 10485760);
    SaveStockToBinStream(view, stream, nullptr);
    auto holder = std::make_shared<misc::qnAutoPointer<qnvWorkpiece>>();
    LoadStockFromBinStream(*holder, stream, true, nullptr);
    copy = std::shared_ptr<const qnvWorkpiece>(holder, holder->Get());
}

bool CheckWorkpiecesAreEqual(const qnvWorkpiece& a, const qnvWorkpiece& b)
{
    // Cuts still pending are part of either stock.
    for (const qnvWorkpiece* stock : {&a, &b})
        if (auto* three = dynamic_cast<const qnvExtFieldWorkpiece*>(stock))
            const_cast<qnvExtFieldWorkpiece*>(three)->FlushPendingCuts();
    ArdevalUtil::DebugCompareStockSettings options;
    options.relativeTolerance = 0.0f;
    options.ignoreMoveNumbers = options.ignoreCollisionStatus = options.ignoreAdditionalValue =
        options.ignoreChunkIds = true;
    return qnvWorkpieceTestCompare::Compare(a, b, options).identical;
}

bool VectorContains(const ChunkIdVector& ids, int value) { return Contains(ids, value); }

bool AreClose(const cadcam::qn3dBoundingBox<float>& expectedBB, const cadcam::qn3dBoundingBox<float>& actualBB)
{
    const float t = 0.01f * (expectedBB.GetMax() - expectedBB.GetMin()).GetLength();
    return (expectedBB.GetMin() - actualBB.GetMin()).GetLength2() < t &&
           (expectedBB.GetMax() - actualBB.GetMax()).GetLength2() < t;
}

cadcam::qn3dBoundingBox<float> ToBoundingBox(const ChunkInfo& info)
{
    const P3 a = info.GetFirstCorner();
    const P3 b = info.GetSecondCorner();
    cadcam::qn3dBoundingBox<float> box;
    box.SetFromPoints(P3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
                      P3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
    return box;
}

float ShiftNailElement(qnvListSurface& surface, int i, int j, std::size_t k, float delta)
{
    qnvSurfaceElementList& nail = *surface.GetNailForWrite(i, j);
    if (k >= nail.size())
        throw std::out_of_range("invalid vector<T> subscript");
    qnvSurfaceElement& element = nail[k];
    const float along = element.vertexData.normal[surface.GetDirection().GetIndex()];
    const float sign = along > 0.0f ? 1.0f : (along < 0.0f ? -1.0f : 0.0f);
    element.height += sign * delta;
    return element.height;
}

ChunkSample MakeCircleSample()
{
    ChunkSample sample;
    sample.file = L"ChunkDetectionTest/sample-circle-with-five-chunks.wp";
    sample.fileStartingWithStock = L"ChunkDetectionTest/sample-circle-with-five-chunks-starting-with-stock.vlb";
    sample.expectedFinalNumChunks = 5;
    sample.expectedChunkPositions = {{1, P3(1, 1, 0)}, {2, P3(2, 2, 0)}, {3, P3(0, 2, 0)}, {4, P3(2, 0, 0)},
                                     {5, P3(0, 0, 0)}};
    return sample;
}
} // namespace Ardeval
