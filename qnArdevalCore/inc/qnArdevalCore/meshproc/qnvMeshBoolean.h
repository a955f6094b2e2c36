#pragma once
// Unites the volume of a closed float mesh with a stock (Combine) or removes
// it (Subtract); both answer whether the stock changed. The three-direction
// stock gets the mesh rasterised into a temporary stock of exactly its grid,
// whose nails are then united into or subtracted from the stock's nails cell
// by cell; the 3-axis stock gets the mesh rasterised into its height field
// (raised to the mesh's top, or lowered to its bottom). A change invalidates
// the mesh's box in the stock (render data, nail groups, volume tiles).
//
// Failures throw misc::qnException before any nail of the stock changes
// (only pending cuts are flushed): a stock without initial geometry, a
// temporary stock whose grid differs from the stock's ("Import wp does not
// match stock in qnvMeshBoolean::Combine!", in both modes). The nails
// combine on a thread team, each cell apart; the temporary stock is private
// to the call.
#include <mesh/qnTMesh.h>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvListSurface;
class qnvSurfaceElementList;
struct qnvIntervalContext;

class qnvMeshBoolean
{
public:
    using Mesh = cadcam::qnTMesh<float>;
    enum class Mode
    {
        Union,
        Subtraction
    };

    static bool Combine(const Mesh& mesh, qnvWorkpiece& stock);
    static bool Subtract(const Mesh& mesh, qnvWorkpiece& stock);

    // Snap tolerance the stock's nail-point merge tolerance; the subtraction
    // keeps stamps within it too.
    static bool UniteWithExtFieldStock(const Mesh& mesh, qnvExtFieldWorkpiece& stock);
    static bool SubtractFromExtFieldStock(const Mesh& mesh, qnvExtFieldWorkpiece& stock);
    static bool CombineWithExtField(const Mesh& mesh, qnvExtFieldWorkpiece& stock, const qnvIntervalContext& context,
                                    Mode mode);
    // Every non-empty nail of `imported` onto the stock's nail of the same
    // cell, a large surface on all threads (a failure is the one of the
    // lowest failing cell); throws "Sizes of surfaces do not match in
    // qnvMeshBoolean::ApplyCombine!" for surfaces of different nail counts.
    static bool ApplyCombine(const qnvListSurface& imported, qnvListSurface& stockSurface,
                             const qnvIntervalContext& context, Mode mode);
    // The imported nail's elements in pairs (a last odd one ignored); the
    // subtraction turns both templates' normals around.
    static bool CombineNail(const qnvIntervalContext& context, const qnvSurfaceElementList& importedNail,
                            qnvSurfaceElementList& stockNail, Mode mode);
};
} // namespace Ardeval
