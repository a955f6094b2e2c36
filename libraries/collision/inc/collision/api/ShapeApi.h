#pragma once
/* The C interface of the collision library's shapes: analytic convex shapes,
 * Minkowski sums and hulls of two convex shapes (which refer to their operands
 * without owning them), vertex bases (caller-owned point arrays), complex
 * shapes built polygon by polygon and convex polyhedra built from point sets,
 * and the two accuracy settings. A created shape belongs to the caller and is
 * freed with DT_DeleteShape. Refused input gives a null handle: a Minkowski
 * sum or hull with a complex or null operand, a barrel higher than its
 * diameter, negative or non-finite dimensions. Building state lives in one
 * buffer per thread, so threads build shapes independently; the Unsafe forms
 * take the calling thread's buffer from the caller (GetUnsafeThreadBuffer).
 * A handle returned by an opening call is complete only after its closing
 * call. Messages about refused input go to the debug sink. */
#include "collision/api/CollisionTypes.h"

#ifdef __cplusplus
extern "C"
{
#endif

    /* Side lengths x, y, z. */
    DT_API DT_ShapeHandle DT_NewBox(DT_Scalar x, DT_Scalar y, DT_Scalar z);
    /* Apex up the y axis, base radius and full height. */
    DT_API DT_ShapeHandle DT_NewCone(DT_Scalar radius, DT_Scalar height);
    DT_API DT_ShapeHandle DT_NewCylinder(DT_Scalar radius, DT_Scalar height);
    DT_API DT_ShapeHandle DT_NewSphere(DT_Scalar radius);
    /* A disk in the xz plane. */
    DT_API DT_ShapeHandle DT_NewDisk(DT_Scalar radius);
    /* A sphere of the given radius cut to the given height about y; null when the
     * height exceeds the diameter. */
    DT_API DT_ShapeHandle DT_NewBarrel(DT_Scalar radius, DT_Scalar height);
    DT_API DT_ShapeHandle DT_NewPoint(const DT_Vector3 point);
    DT_API DT_ShapeHandle DT_NewLineSegment(const DT_Vector3 source, const DT_Vector3 target);
    DT_API DT_ShapeHandle DT_NewMinkowski(DT_ShapeHandle shape1, DT_ShapeHandle shape2);
    DT_API DT_ShapeHandle DT_NewHull(DT_ShapeHandle shape1, DT_ShapeHandle shape2);
    /* Null does nothing. */
    DT_API void DT_DeleteShape(DT_ShapeHandle shape);

    /* Stride in bytes, 0 for packed points (24 bytes). */
    DT_API DT_VertexBaseHandle DT_NewVertexBase(const void* pointer, DT_Size stride);
    /* Releases data the base owned, points it at the new data and refits the
     * complex shapes that use it. A null pointer is refused while complex shapes
     * use the base. */
    DT_API void DT_ChangeVertexBase(DT_VertexBaseHandle vertexBase, const void* pointer);
    /* Null does nothing. */
    DT_API void DT_DeleteVertexBase(DT_VertexBaseHandle vertexBase);

    /* Opens a complex shape over the base (or over the points collected by
     * DT_Vertex when null); returns the open one unchanged if one is open. */
    DT_API DT_ShapeHandle DT_NewComplexShape(DT_VertexBaseHandle vertexBase);
    /* Closes the open complex shape and returns it; null when none is open or
     * when it got no part (it then stays an empty shape that contains nothing). */
    DT_API DT_ShapeHandle DT_EndComplexShape(void);
    /* Opens a convex polyhedron; returns the open one unchanged if one is open,
     * null while this thread builds a complex shape. */
    DT_API DT_ShapeHandle DT_NewPolytope(DT_VertexBaseHandle vertexBase);
    /* Builds and closes the open polyhedron and returns it; null when none is
     * open or when it got fewer than two points (it then stays empty). */
    DT_API DT_ShapeHandle DT_EndPolytope(void);

    DT_API void DT_Begin(void);
    DT_API void DT_End(void);
    DT_API void DT_EndUnsafe(DT_C_StaticData* buffer);
    /* Stores the point (once when it equals one of the last 20 stored) and
     * appends its index. */
    DT_API void DT_Vertex(const DT_Vector3 vertex);
    DT_API void DT_VertexUnsafe(const DT_Vector3 vertex, DT_C_StaticData* buffer);
    DT_API void DT_VertexIndex(DT_Index index);
    /* A polygon of a complex shape (3 indices a triangle, otherwise a polytope;
     * none is skipped) or indices of a polyhedron. */
    DT_API void DT_VertexIndices(DT_Count count, const DT_Index* indices);
    DT_API void DT_VertexIndicesUnsafe(DT_Count count, const DT_Index* indices, DT_C_StaticData* buffer);
    DT_API void DT_VertexRange(DT_Index first, DT_Count count);
    DT_API DT_C_StaticData* GetUnsafeThreadBuffer(void);

    /* Values not greater than 0 (and NaN) are ignored. The accuracy sets the
     * squared relative error to accuracy^2. */
    DT_API void DT_SetAccuracy(DT_Scalar accuracy);
    DT_API void DT_SetTolerance(DT_Scalar tolerance);

#ifdef __cplusplus
}
#endif
