/*
 * Creates and deletes shapes and vertex bases behind C handles, and assembles shapes of many
 * vertices step by step. Simple shapes are checked and returned at once. A complex shape or a
 * polytope is opened by its New call, fed through the vertex calls and closed by its End call; in
 * between, its state sits in a thread-local buffer, so a thread builds one such shape at a time.
 * For a complex shape DT_End turns the gathered indices into a piece, while for a polytope they
 * accumulate until DT_EndPolytope. Refused sizes and indices are reported to the debug sink.
 */
#include "collision/api/ShapeApi.h"

#include "ApiHandles.h"

#include "collision/api/StaticData.h"
#include "collision/complex/Complex.h"
#include "collision/shapes/Accuracy.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"
#include "collision/shapes/Polyhedron.h"
#include "collision/shapes/VertexBase.h"
#include "collision/shapes/VertexShapes.h"
#include "platform/DebugSink.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

DT_C_StaticData::DT_C_StaticData() = default;
DT_C_StaticData::~DT_C_StaticData() = default;

namespace
{
// DT_Vertex looks back this many points for an equal one.
constexpr std::size_t kVertexLookBack = 20;

// Holds the open shape, its base and the points, indices and pieces gathered so far. At most one
// of complex and polyhedron is set, which Open ensures.
thread_local DT_C_StaticData t_buffer;

DT_VertexBase* BaseOf(DT_VertexBaseHandle handle)
{
    return reinterpret_cast<DT_VertexBase*>(handle);
}

// The caller's base, or a new one without data that collects the points
// DT_Vertex gives.
DT_VertexBase* BaseOrCollector(DT_VertexBaseHandle handle)
{
    DT_VertexBase* base = BaseOf(handle);
    return base != nullptr ? base : new DT_VertexBase(nullptr, 0);
}

void Refuse(const std::string& what)
{
    platform::DebugOutput(what + "\n");
}

// Opens a shape of one kind in the thread's buffer: the open one of that kind
// comes back unchanged, and none while the other kind is being built.
template <typename Shape, typename Make>
DT_ShapeHandle Open(Shape*& open, bool otherOpen, const char* refusal, DT_VertexBaseHandle vertexBase,
                    Make make)
{
    // The vertex base passed with a repeated call is ignored; the shape keeps the one it was
    // opened with.
    if (open != nullptr)
        return DT_HandleOf(open);
    if (otherOpen)
    {
        // The text names the kind already open, as in "DT_NewComplexShape: a polyhedron is being
        // built on this thread".
        Refuse(std::string(refusal) + " is being built on this thread");
        return nullptr;
    }
    t_buffer.base = BaseOrCollector(vertexBase);
    open = make(t_buffer.base);
    return DT_HandleOf(open);
}

// Zero is accepted, so flat or pointlike shapes can be made; NaN and infinities fail isfinite.
bool ValidSize(DT_Scalar value)
{
    return std::isfinite(value) && value >= 0.0;
}

template <typename... Sizes> bool ValidSizes(const char* function, Sizes... sizes)
{
    if ((ValidSize(sizes) && ...))
        return true;
    Refuse(std::string(function) + ": negative or non-finite dimensions are refused");
    return false;
}

// A base without data marks the mode in which indices refer to buffer.points. With a caller's
// array the number of points is unknown, so indices can be checked in this mode only.
bool CollectsPoints(const DT_C_StaticData& buffer)
{
    return buffer.base != nullptr && buffer.base->GetPointer() == nullptr;
}

bool IndicesInRange(const DT_C_StaticData& buffer, DT_Count count, const DT_Index* indices)
{
    return std::all_of(indices, indices + count, [&](DT_Index i) { return i < buffer.points.size(); });
}

// One piece of the open complex shape from a polygon's indices.
void AddPiece(DT_C_StaticData& buffer, DT_Count count, const DT_Index* indices)
{
    // Must come first, since DT_Polytope needs at least one index.
    if (count == 0)
    {
        Refuse("DT_VertexIndices: a polygon without vertices is skipped");
        return;
    }
    if (CollectsPoints(buffer) && !IndicesInRange(buffer, count, indices))
    {
        Refuse("DT_VertexIndices: a polygon with an index beyond the " +
               std::to_string(buffer.points.size()) + " collected points is skipped");
        return;
    }
    // Both classes keep their own copy of the indices, so the caller may clear or free the array
    // right afterwards. Counts of 1, 2 or more than 3 become a polytope. The pieces refer to the
    // base itself and read their points through it later.
    if (count == 3)
        buffer.pieces.emplace_back(new DT_Triangle(*buffer.base, indices[0], indices[1], indices[2]));
    else
        buffer.pieces.emplace_back(new DT_Polytope(*buffer.base, count, indices));
}
} // namespace

// The definitions take their C linkage from the declarations.
DT_ShapeHandle DT_NewBox(DT_Scalar x, DT_Scalar y, DT_Scalar z)
{
    return ValidSizes("DT_NewBox", x, y, z) ? DT_HandleOf(new DT_Box(x, y, z)) : nullptr;
}

DT_ShapeHandle DT_NewCone(DT_Scalar radius, DT_Scalar height)
{
    return ValidSizes("DT_NewCone", radius, height) ? DT_HandleOf(new DT_Cone(radius, height)) : nullptr;
}

DT_ShapeHandle DT_NewCylinder(DT_Scalar radius, DT_Scalar height)
{
    return ValidSizes("DT_NewCylinder", radius, height) ? DT_HandleOf(new DT_Cylinder(radius, height))
                                                        : nullptr;
}

DT_ShapeHandle DT_NewSphere(DT_Scalar radius)
{
    return ValidSizes("DT_NewSphere", radius) ? DT_HandleOf(new DT_Sphere(radius)) : nullptr;
}

DT_ShapeHandle DT_NewDisk(DT_Scalar radius)
{
    return ValidSizes("DT_NewDisk", radius) ? DT_HandleOf(new DT_Disk(radius)) : nullptr;
}

// With radius 1, a height of 2 is still accepted because 1 > 1 is false, while a height of 3 is
// refused because 1.5 > 1.
DT_ShapeHandle DT_NewBarrel(DT_Scalar radius, DT_Scalar height)
{
    if (!ValidSizes("DT_NewBarrel", radius, height))
        return nullptr;
    // Its cap rim radius would be the root of a negative number.
    if (height / 2 > radius)
    {
        Refuse("DT_NewBarrel: a barrel higher than its diameter is refused");
        return nullptr;
    }
    return DT_HandleOf(new DT_Barrel(radius, height));
}

DT_ShapeHandle DT_NewPoint(const DT_Vector3 point)
{
    return DT_HandleOf(new DT_Point(DT_Vec3(point)));
}

DT_ShapeHandle DT_NewLineSegment(const DT_Vector3 source, const DT_Vector3 target)
{
    return DT_HandleOf(new DT_LineSegment(DT_Vec3(source), DT_Vec3(target)));
}

// Both operands must be convex: a null or complex one gives null, without a message. DT_NewHull
// follows the same rule.
DT_ShapeHandle DT_NewMinkowski(DT_ShapeHandle shape1, DT_ShapeHandle shape2)
{
    const DT_Convex* a = DT_ConvexOf(shape1);
    const DT_Convex* b = DT_ConvexOf(shape2);
    return a != nullptr && b != nullptr ? DT_HandleOf(new DT_Minkowski(*a, *b)) : nullptr;
}

DT_ShapeHandle DT_NewHull(DT_ShapeHandle shape1, DT_ShapeHandle shape2)
{
    const DT_Convex* a = DT_ConvexOf(shape1);
    const DT_Convex* b = DT_ConvexOf(shape2);
    return a != nullptr && b != nullptr ? DT_HandleOf(new DT_Hull(*a, *b)) : nullptr;
}

// Only the calling thread's buffer is checked. The End call may return null for an empty shape,
// but it does not free the shape, so the delete below is right in either case.
void DT_DeleteShape(DT_ShapeHandle shape)
{
    // A shape this thread is still building is closed first, so that the
    // buffer does not keep it.
    const DT_C_StaticData& buffer = t_buffer;
    if (shape != nullptr && DT_ShapeOf(shape) == buffer.complex)
        DT_EndComplexShape();
    else if (shape != nullptr && DT_ShapeOf(shape) == buffer.polyhedron)
        DT_EndPolytope();
    delete DT_ShapeOf(shape);
}

DT_VertexBaseHandle DT_NewVertexBase(const void* pointer, DT_Size stride)
{
    return reinterpret_cast<DT_VertexBaseHandle>(new DT_VertexBase(pointer, stride));
}

// Triangles and polytopes read through the base and follow the new pointer by themselves, but the
// complex shapes over them need a refit. A polyhedron keeps its own vertices and does not change.
// The caller remains the owner of the new data.
void DT_ChangeVertexBase(DT_VertexBaseHandle vertexBase, const void* pointer)
{
    DT_VertexBase* base = BaseOf(vertexBase);
    if (base == nullptr)
        return;
    if (pointer == nullptr && !base->GetComplexList().empty())
    {
        Refuse("DT_ChangeVertexBase: no data for a base that complex shapes use is refused");
        return;
    }
    base->SetPointer(pointer, false);
    for (DT_Complex* complex : base->GetComplexList())
        complex->Refit();
}

// Triangles and polytopes hold a reference to their base, so they must not be queried after this.
void DT_DeleteVertexBase(DT_VertexBaseHandle vertexBase)
{
    delete BaseOf(vertexBase);
}

DT_ShapeHandle DT_NewComplexShape(DT_VertexBaseHandle vertexBase)
{
    return Open(t_buffer.complex, t_buffer.polyhedron != nullptr, "DT_NewComplexShape: a polyhedron",
                vertexBase, [](DT_VertexBase* base) { return new DT_Complex(base); });
}

// Finishes the open shape and resets the buffer for the next one. A null result does not delete
// the shape: the handle from DT_NewComplexShape still names it and can go to DT_DeleteShape.
DT_ShapeHandle DT_EndComplexShape(void)
{
    DT_C_StaticData& buffer = t_buffer;
    if (buffer.complex == nullptr)
        return nullptr;
    // The base that collected no data of its own keeps a copy of the points.
    if (buffer.base->GetPointer() == nullptr)
        buffer.base->TakeCopy(buffer.points.data(), buffer.points.size());
    buffer.points.clear();
    DT_Complex* complex = buffer.complex;
    const auto count = static_cast<std::uint32_t>(buffer.pieces.size());
    // Runs after the base has its data, because the pieces read their vertices through it.
    complex->Finish(count, buffer.pieces.data());
    buffer.pieces.clear();
    buffer.complex = nullptr;
    buffer.base = nullptr;
    if (count == 0)
    {
        Refuse("DT_EndComplexShape: a complex shape without parts is refused; it stays empty");
        return nullptr;
    }
    return DT_HandleOf(complex);
}

DT_ShapeHandle DT_NewPolytope(DT_VertexBaseHandle vertexBase)
{
    // The base is not given to the polyhedron here; its points are read once, in DT_EndPolytope.
    return Open(t_buffer.polyhedron, t_buffer.complex != nullptr, "DT_NewPolytope: a complex shape",
                vertexBase, [](DT_VertexBase*) { return new DT_Polyhedron(); });
}

// Null means that nothing was open or that fewer than two points were left. In the second case the
// handle from DT_NewPolytope still names the shape, which stays empty and answers the origin.
DT_ShapeHandle DT_EndPolytope(void)
{
    DT_C_StaticData& buffer = t_buffer;
    if (buffer.polyhedron == nullptr)
        return nullptr;
    DT_Polyhedron* polyhedron = buffer.polyhedron;
    bool built;
    if (CollectsPoints(buffer))
    {
        std::vector<std::uint32_t>& indices = buffer.indices;
        const std::size_t given = indices.size();
        // With 8 collected points and the indices 0, 3 and 9, the 9 is dropped and the hull is
        // built from the other two.
        indices.erase(std::remove_if(indices.begin(), indices.end(),
                                     [&](std::uint32_t i) { return i >= buffer.points.size(); }),
                      indices.end());
        if (indices.size() != given)
            Refuse("DT_EndPolytope: indices beyond the " + std::to_string(buffer.points.size()) +
                   " collected points are dropped");
        // A temporary view of the collected points, packed and not owned. Build copies what it
        // keeps, so the view may go out of scope, but the points must not be cleared before it has
        // run.
        const DT_VertexBase collected(buffer.points.data(), 0);
        built = polyhedron->Build(collected, static_cast<std::uint32_t>(indices.size()), indices.data());
        delete buffer.base;
    }
    else
        built = polyhedron->Build(*buffer.base, static_cast<std::uint32_t>(buffer.indices.size()),
                                  buffer.indices.data());
    buffer.points.clear();
    buffer.indices.clear();
    buffer.polyhedron = nullptr;
    buffer.base = nullptr;
    return built ? DT_HandleOf(polyhedron) : nullptr;
}

// Needs no setup: after DT_End has made a piece, the index list is already empty for the next
// polygon.
void DT_Begin(void) {}

void DT_End(void)
{
    DT_EndUnsafe(&t_buffer);
}

void DT_EndUnsafe(DT_C_StaticData* buffer)
{
    // For a polytope this returns without clearing, so its indices carry on across several
    // DT_Begin and DT_End pairs.
    if (buffer->complex == nullptr)
        return;
    AddPiece(*buffer, static_cast<DT_Count>(buffer->indices.size()), buffer->indices.data());
    buffer->indices.clear();
}

void DT_Vertex(const DT_Vector3 vertex)
{
    DT_VertexUnsafe(vertex, &t_buffer);
}

// Reuses an equal recent point instead of storing it again. With 50 points the search covers 30 to
// 49; if none matches, i ends at 50, which is exactly the index the appended point gets. A match
// at 10 would be missed and the point stored twice, which costs memory but keeps the indices
// valid.
void DT_VertexUnsafe(const DT_Vector3 vertex, DT_C_StaticData* buffer)
{
    const DT_Vec3 point(vertex);
    std::vector<DT_Vec3>& points = buffer->points;
    const std::size_t n = points.size();
    std::size_t i = n > kVertexLookBack ? n - kVertexLookBack : 0;
    while (i < n && points[i] != point)
        ++i;
    if (i == n)
        points.push_back(point);
    buffer->indices.push_back(static_cast<std::uint32_t>(i));
}

void DT_VertexIndex(DT_Index index)
{
    t_buffer.indices.push_back(index);
}

void DT_VertexIndices(DT_Count count, const DT_Index* indices)
{
    DT_VertexIndicesUnsafe(count, indices, &t_buffer);
}

// For a complex shape the indices form a whole piece at once, with no DT_End needed, and the
// gathered index list is not touched. For a polytope they join that list. With nothing open the
// call has no effect.
void DT_VertexIndicesUnsafe(DT_Count count, const DT_Index* indices, DT_C_StaticData* buffer)
{
    if (buffer->complex != nullptr)
        AddPiece(*buffer, count, indices);
    if (buffer->polyhedron != nullptr)
        buffer->indices.insert(buffer->indices.end(), indices, indices + count);
}

// A first of 4 and a count of 3 give 4, 5, 6, which makes a triangle in an open complex shape. The
// local array may vanish on return because the indices are copied.
void DT_VertexRange(DT_Index first, DT_Count count)
{
    std::vector<DT_Index> range(count);
    std::iota(range.begin(), range.end(), first);
    DT_VertexIndices(count, range.data());
}

// The pointer belongs to the calling thread and is valid until that thread ends. Passing it to the
// Unsafe calls feeds the same build as the plain ones.
DT_C_StaticData* GetUnsafeThreadBuffer(void)
{
    return &t_buffer;
}

// Stored squared, because the distance loop compares it with squared distances: 0.001 becomes
// 0.000001. Zero, negative and NaN values fail the test and leave the old setting. Relaxed order
// is enough, as no other data is published through the value.
void DT_SetAccuracy(DT_Scalar accuracy)
{
    if (accuracy > 0.0)
        DT_RelError2.store(accuracy * accuracy, std::memory_order_relaxed);
}

// Stored as given, unlike the accuracy: the GJK loops multiply it by a squared length directly.
void DT_SetTolerance(DT_Scalar tolerance)
{
    if (tolerance > 0.0)
        DT_TolError.store(tolerance, std::memory_order_relaxed);
}
