#pragma once
/* The C interface of placed objects, collision scenes and casts. An object
 * places a shape (which must outlive it) by a basis and an origin, thickens
 * it by a margin and carries the client's object pointer. Matrices are 16
 * values in column-major order (row r, column c at 4c + r); the fourth row is
 * ignored on input and written as (0, 0, 0, 1). A scene keeps the pairs of its
 * objects whose boxes overlap (its encounters) current as objects are added,
 * removed and moved. Setters refuse non-finite values, a zero quaternion and
 * a negative margin, and leave the object unchanged; null handles do
 * nothing (casts find nothing). Destroying an object takes it out of its
 * scenes and response tables; destroying a scene leaves its objects alive.
 * Adding an object twice to one scene changes nothing. */
#include "collision/api/CollisionTypes.h"

#ifdef __cplusplus
extern "C"
{
#endif

    /* Identity placement, margin 0. */
    DT_API DT_ObjectHandle DT_CreateObject(void* client_object, DT_ShapeHandle shape);
    DT_API void DT_DestroyObject(DT_ObjectHandle object);

    DT_API void DT_SetPosition(DT_ObjectHandle object, const DT_Vector3 position);
    /* The quaternion (x, y, z, w), of any nonzero length; clears the scaling. */
    DT_API void DT_SetOrientation(DT_ObjectHandle object, const DT_Scalar orientation[4]);
    /* Scales the basis columns; repeated calls compound. */
    DT_API void DT_SetScaling(DT_ObjectHandle object, const DT_Vector3 scaling);
    DT_API void DT_SetMargin(DT_ObjectHandle object, DT_Scalar margin);
    DT_API void DT_SetMatrixf(DT_ObjectHandle object, const float m[16]);
    DT_API void DT_SetMatrixd(DT_ObjectHandle object, const double m[16]);
    DT_API void DT_GetMatrixf(DT_ObjectHandle object, float m[16]);
    DT_API void DT_GetMatrixd(DT_ObjectHandle object, double m[16]);
    /* The placed shape's box widened by the margin. */
    DT_API void DT_GetBBox(DT_ObjectHandle object, DT_Vector3 min, DT_Vector3 max);

    DT_API DT_SceneHandle DT_CreateScene(void);
    DT_API void DT_DestroyScene(DT_SceneHandle scene);
    DT_API void DT_AddObject(DT_SceneHandle scene, DT_ObjectHandle object);
    DT_API void DT_RemoveObject(DT_SceneHandle scene, DT_ObjectHandle object);

    /* The segment source + l (target - source), l in [0, max_param], against
     * the shape without its margin; param and normal are written on a hit. */
    DT_API DT_Bool DT_ObjectRayCast(DT_ObjectHandle object, const DT_Vector3 source, const DT_Vector3 target,
                                    DT_Scalar max_param, DT_Scalar* param, DT_Vector3 normal);
    /* The client object of the nearest hit among the objects whose client
     * object is not the ignored one, or null. */
    DT_API void* DT_RayCast(DT_SceneHandle scene, void* ignore_client, const DT_Vector3 source,
                            const DT_Vector3 target, DT_Scalar max_param, DT_Scalar* param,
                            DT_Vector3 normal);
    /* The convex shape, placed by the matrix when one is given, moving by
     * source to target: every part it passes through is reported with its
     * entry and exit parameters; returns the number of reports. A complex
     * cast shape finds nothing. */
    DT_API int DT_ObjectShapeCast(DT_ObjectHandle object, DT_ShapeHandle shape, const float matrix[16],
                                  const DT_Vector3 source, const DT_Vector3 target, DT_CastCallback callback,
                                  void* client_data);
    DT_API int DT_ShapeCast(DT_SceneHandle scene, DT_ShapeHandle shape, const float matrix[16],
                            const DT_Vector3 source, const DT_Vector3 target, DT_CastCallback callback,
                            void* client_data);

#ifdef __cplusplus
}
#endif
