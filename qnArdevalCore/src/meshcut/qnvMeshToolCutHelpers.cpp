// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvMeshToolCutHelpers.h>

#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolFaceMarking.h>
#include <qnArdevalCore/stock/qnMeshToolSweepBox.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace Ardeval
{
using qnSweepBBox::Box;
using qnSweepBBox::Point;

namespace
{
// The property lives on the mesh only during one DecomposeWhereNeeded call.
constexpr const char* kFaceProperty = "<fprop>";
// Faces marked by the stock test from this share on are decomposed all by direction.
constexpr double kMarkedShare = 0.2;
using Frame = qnSweepBBox::Frame;

// There is no case for an empty box: the first point sets the bounds only if a fresh Box starts
// with its minimum above its maximum.
void Grow(Box& box, const Point& p)
{
    box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}

// The comparisons are strict, so touching boxes are not apart: an x range ending at 5 and one
// starting at 5 still count as contact.
bool Apart(const Box& a, const Box& b)
{
    return a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y ||
           a.min.z > b.max.z || b.min.z > a.max.z;
}

qnvAlignedBox3 CutBoxToAligned(const Box& box)
{
    return qnvAlignedBox3(geom::TVector3<float>(box.min.x, box.min.y, box.min.z),
                          geom::TVector3<float>(box.max.x, box.max.y, box.max.z));
}

// Boxes each placed face on its own, which is tighter than one box round the tool, and stops at
// the first box with material. A face's box is larger than the face, so true means possible
// contact, not certain contact.
bool FacesMayTouchStock(const qnvOpenMesh& mesh, const Frame& at, qnvWorkpiece& stock,
                        const FieldInterleaving& interleaving)
{
    for (const auto f : mesh.faces())
    {
        qnvAlignedBox3 box = qnvAlignedBox3::Empty();
        for (const auto v : mesh.fv_range(f))
        {
            const auto& q = mesh.point(v);
            const Point p = MATH::Quaternion<float>::Rotate(at.orientation, Point(q[0], q[1], q[2])) + at.position;
            box.AddPoint(geom::TVector3<float>(p.x, p.y, p.z));
        }
        if (!stock.IsBoxEmpty(box, interleaving))
            return true;
    }
    return false;
}

// Colours the sweep mesh and builds one decomposition per axis from the colours. It returns true
// when there is nothing to do: no face is active and no full volume cut came before. decomposeAll
// tells whether faces were chosen by direction alone. When no face is active but a full cut was
// made, it keeps the value the caller gave it, so the caller has to initialise it.
template <typename MarkFaces>
bool DecomposeWhereNeeded(bool force, const Frame& start, const Frame& end, bool fullSubtractionDone, bool& decomposeAll,
               MillingMapEntry& entry, MarkFaces&& markActive)
{
    // Cleared before anything can return, so the early exit leaves no pieces of an earlier move in
    // the entry.
    entry.decompositions.clear();
    if (entry.sweepMesh.IsNull())
        misc::ThrowNullPointerAccess();
    qnvOpenMesh& mesh = entry.sweepMesh->mesh;
    MeshTool::ColorHandle colors;
    mesh.add_property(colors, kFaceProperty);
    // Takes the colour property off the mesh on each way out, the early return and exceptions
    // included. Without it, properties would pile up on a mesh that stays in the entry from move
    // to move.
    struct Remove
    {
        qnvOpenMesh& mesh;
        MeshTool::ColorHandle& colors;
        ~Remove() { mesh.remove_property(colors); }
    } remove{mesh, colors};
    // The connectivity stays with the sweep mesh and is built again only when it is missing or no
    // longer fits, so later moves with the same tool reuse it.
    auto& connectivity = entry.sweepMesh->connectivity;
    if (!connectivity || !connectivity->Fits(mesh))
        connectivity = MeshTool::MeshConnectivity::Of(mesh);
    if (force)
    {
        MeshTool::MarkFacesByDirection(mesh, colors, start, end, connectivity.get());
        decomposeAll = true;
    }
    else
    {
        const std::int32_t count = markActive(mesh, colors, connectivity.get());
        // A count of zero is kept apart from a small share: it ends the work unless the full cut
        // already changed the stock. With 1000 faces, 1 to 199 active ones stay marked as they
        // are, while from 200 on the marking is replaced.
        if (count == 0)
        {
            if (!fullSubtractionDone)
                return true;
        }
        else if (static_cast<double>(count) < kMarkedShare * static_cast<double>(mesh.n_faces()))
            decomposeAll = false;
        else
        {
            // This writes the colour of each face again, so nothing of the stock test's marking is
            // left.
            MeshTool::MarkFacesByDirection(mesh, colors, start, end, connectivity.get());
            decomposeAll = true;
        }
    }
    // The order x, y, z fixes the index of each axis in the entry's list.
    for (const Point& axis : {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1)})
        entry.decompositions.push_back(
            std::make_shared<qnvConvexMeshDecomposer>(mesh, connectivity, start, end, axis, colors));
    return false;
}
} // namespace

// Five-axis moves compare the box of the swept vertices with the whole field box and do not look
// at the material. Other moves ask the stock about the region itself, using the box that
// PrepareToolBox stored in the entry. That box already contains the start orientation, so only
// positions are added here and the orientation must not change along the move.
bool MoveMayTouchStock(const MillingMapEntry& entry, const Frame& start, const Frame& end,
                       const FieldInterleaving& interleaving, qnvWorkpiece& stock, bool fiveAxis)
{
    if (fiveAxis)
    {
        if (entry.mesh.IsNull())
            misc::ThrowNullPointerAccess();
        const qnvOpenMesh& mesh = entry.mesh->mesh;
        std::vector<Point> vertices;
        vertices.reserve(mesh.n_vertices());
        for (const auto v : mesh.vertices())
        {
            const auto& p = mesh.point(v);
            vertices.emplace_back(p[0], p[1], p[2]);
        }
        const Box swept = qnSweepBBox::GetMeshToolSweepBox(vertices.data(), vertices.size(), start, end);
        return swept.IsInitialized() && !Apart(swept, stock.GetFieldBox());
    }
    // Inverted bounds are the mark for a mesh without a box; such a tool touches nothing.
    if (entry.boxMin[0] > entry.boxMax[0])
        return false;
    Box box;
    // The box round both end places also holds the straight path between them: x from -5 to 5,
    // moved from 0 to 20, gives -5 to 25.
    for (const Frame* p : {&start, &end})
    {
        Grow(box, Point(entry.boxMin[0], entry.boxMin[1], entry.boxMin[2]) + p->position);
        Grow(box, Point(entry.boxMax[0], entry.boxMax[1], entry.boxMax[2]) + p->position);
    }
    return !stock.IsBoxEmpty(CutBoxToAligned(box), interleaving);
}

// Asks the rotational field first, if there is one: a true answer from the profile check rules out
// contact and saves the walk over the faces.
bool PartsMayTouchStock(const qnvMeshToolElementMesh& mesh, const Frame& at, qnvExtFieldWorkpiece& stock,
                        const FieldInterleaving& interleaving)
{
    qnvUpdatedRenderable_RotationalFieldInstance& turned = stock.GetRotationalFieldInstance();
    if (turned.HasField() &&
        CheckProfileBoxAgainstRotationalField(MeshTool::MeshTurningProfileBox(mesh.mesh, at, turned.GetTurningAxis()),
                                              turned.GetField()))
        return false;
    return FacesMayTouchStock(mesh.mesh, at, stock, interleaving);
}

bool PartsMayTouchStock(const qnvMeshToolElementMesh& mesh, const Frame& at, qnvFieldWorkpiece& stock,
                        const FieldInterleaving& interleaving)
{
    return FacesMayTouchStock(mesh.mesh, at, stock, interleaving);
}

// The two overloads differ only in the marking function; this one also lets the rotational field
// reject faces.
bool BuildAxisDecompositions(qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving, bool force,
                             const Frame& start, const Frame& end, bool fullSubtractionDone, bool& decomposeAll,
                             MillingMapEntry& entry)
{
    return DecomposeWhereNeeded(force, start, end, fullSubtractionDone, decomposeAll, entry,
                     [&](qnvOpenMesh& mesh, MeshTool::ColorHandle colors, const MeshTool::MeshConnectivity* c)
                     { return MeshTool::MarkActiveFacesExt(mesh, colors, start, end, stock, interleaving, c); });
}

bool BuildAxisDecompositions(qnvFieldWorkpiece& stock, const FieldInterleaving& interleaving, bool force,
                             const Frame& start, const Frame& end, bool fullSubtractionDone, bool& decomposeAll,
                             MillingMapEntry& entry)
{
    return DecomposeWhereNeeded(force, start, end, fullSubtractionDone, decomposeAll, entry,
                     [&](qnvOpenMesh& mesh, MeshTool::ColorHandle colors, const MeshTool::MeshConnectivity* c)
                     { return MeshTool::MarkActiveFacesField(mesh, colors, start, end, stock, interleaving, c); });
}

// first is the cell holding min, and last is one above the cell holding max, both cut to the grid.
// With origin 0, spacing 0.5 and count 100, the span 1.2 to 3.1 gives 2 and 7. A box beyond the
// grid gives last below first: 60 to 61 gives 120 and 100, and -3 to -2 gives 0 and -3.
qnvIndexRange GridIndexRange(float min, float max, const ArdevalUtil::qnFieldCoordinateScaling& axis)
{
    // Worked in double because the upper int limit has no exact float value.
    const double spacing = axis.spacing;
    const double origin = axis.origin;
    // Far boxes give indices beyond the int range; they keep their side.
    const auto toIndex = [](double v)
    { return static_cast<std::int32_t>(std::max(-2147483648.0, std::min(v, 2147483647.0))); };
    qnvIndexRange r;
    r.first = toIndex(std::max(0.0, std::floor((double(min) - origin) / spacing)));
    r.last = toIndex(std::min(double(axis.count), std::floor((double(max) - origin) / spacing) + 1.0));
    return r;
}

// Each world axis takes its scaling from the U direction of another surface: x from Z, y from X
// and z from Y. Mixing them up would go unnoticed on a stock with equal scalings.
void DiscreteCutIndexRanges(const Box& box, const qnvListSurface& surfaceX, const qnvListSurface& surfaceY,
                            const qnvListSurface& surfaceZ, qnvIndexRange (&ranges)[3])
{
    ranges[0] = GridIndexRange(box.min.x, box.max.x, surfaceZ.GetScalingU());
    ranges[1] = GridIndexRange(box.min.y, box.max.y, surfaceX.GetScalingU());
    ranges[2] = GridIndexRange(box.min.z, box.max.z, surfaceY.GetScalingU());
}
} // namespace Ardeval
