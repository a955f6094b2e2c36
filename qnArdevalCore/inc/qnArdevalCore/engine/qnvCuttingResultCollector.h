#pragma once
// The caller's three cutting-result vectors as the engine keeps them: after
// each cut the new records get the number of the move that made them, can be
// drawn as debug lines ("ShowCuttingResults"), and all collected records can
// be turned into a triangle mesh of the removed material. The vectors belong
// to the caller; between RememberCounts and FillMoveNumbers only the cut
// appends to them.
#include <qnArdevalCore/simulation/NailCallbackSet.h>

#include <mesh/qnTMesh.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvMoveList;
class qnvWorkpiece;

class qnvCuttingResultCollector
{
public:
    using Results = std::vector<qnvCuttingResult>;
    using MeshHolder = misc::qnAutoPointer<cadcam::qnTMesh<float>>;
    using StockHolder = misc::qnAutoPointer<qnvWorkpiece>;
    // The engine's mesh extraction of a result stock: bound to the engine,
    // then meshed into the file (result empty) or a new mesh.
    using Extraction = std::function<MeshHolder(qnvExtFieldWorkpiece& stock, const misc::qnstring& fileName)>;
    // The decimation of the raw mesh in place with its tolerance.
    using Decimation = std::function<void(cadcam::qnTMesh<float>& mesh, float tolerance)>;

    // The nails along Z, Y and X in this order; null where not set.
    void SetResultVectors(Results* z, Results* y, Results* x);
    Results* GetResultVector(int k) const { return m_vectors[k]; }
    std::uint64_t GetRememberedCount(int k) const { return m_counts[k]; }

    // Before a cut: the sizes of the vectors, 0 for a null one.
    void RememberCounts();
    // After a cut: the records since the remembered counts get the move's
    // own number, or -3e38 when their move index is not one of the list's.
    void FillMoveNumbers(const qnvMoveList& moves);
    // With "ShowCuttingResults" on: the group "cutting result" is emptied
    // and, for a three-direction stock, holds one black line per record.
    void DrawCuttingResults(const qnvWorkpiece& stock) const;

    // The three-direction stock holding exactly the collected intervals on
    // the given stock's grid; an empty holder when nothing is collected.
    StockHolder BuildResultStock(const qnvExtFieldWorkpiece& stock) const;
    // The removed material as a mesh; empty when a vector is not set, none
    // holds a record or the stock is not a three-direction stock, and after
    // writing the file. Without decimation the extraction writes the file.
    MeshHolder GetRawMesh(const qnvWorkpiece& stock, const misc::qnstring& fileName, float tolerance,
                          bool decimate, const Extraction& extract, const Decimation& decimation) const;
    // With the engine's decimator.
    static void DecimateRawMesh(cadcam::qnTMesh<float>& mesh, float tolerance);

    // The world position of a record's nail at a height along its direction
    // d (0 X, 1 Y, 2 Z), on the grid of that direction's list surface.
    static void NailPoint(const qnvWorkpiece& stock, int direction, const qnvCuttingResult& record, float height,
                          float (&point)[3]);

    // The merge tolerance of the result stock's intervals.
    static float GetMergeTolerance(float boxDiagonal, float originLength);

private:
    // Z, Y, X.
    Results* m_vectors[3] = {nullptr, nullptr, nullptr};
    std::uint64_t m_counts[3] = {0, 0, 0};
};
} // namespace Ardeval
