#pragma once
/* The C interface of response tables and collision tests. A table hands out
 * response classes 0, 1, 2, ..., gives objects a class each and registers
 * responses for every pair (default), for the pairs of one class, and for
 * one pair of classes (in either order). Each response names the exact test
 * it needs; a pair runs the strongest test its responses need and calls them
 * in registration order until one answers nonzero. A contact reaches a
 * callback with the object of the smaller class first, its point and part
 * index as point1 and index1. DT_Test tests every encounter of a scene and
 * returns the number of contacts reported; with early-out on it stops at the
 * first pair whose test answers nonzero. DT_GetClosestPair answers the
 * distance and writes the points only when it does not exceed the maximum
 * (beyond it the answer is sqrt(DBL_MAX)). Class numbers the table did not
 * generate are ignored; null handles do nothing. Responses must not add,
 * remove or move objects of the scene under test. */
#include "collision/api/CollisionTypes.h"
#include "collision/shapes/Basics.h"

#ifdef __cplusplus
extern "C"
{
#endif

    typedef uint32_t DT_ResponseClass;

    typedef enum DT_ResponseKind
    {
        NoTest = 0,
        Intersect = 1,
        CommonPoint = 2,
        PenetrationDepth = 3
    } DT_ResponseKind;

    /* World points on the first and on the second object; the part of a
     * complex shape that was hit, 0 for a convex one. Intersect gives zero
     * points. */
    typedef struct DT_ContactData
    {
        DT_Vec3 point1;
        DT_Vec3 point2;
        int32_t index1;
        int32_t index2;
    } DT_ContactData;

    /* Nonzero stops the pair's list and ends the pair's test. */
    typedef int (*DT_ResponseFn)(void* client_data, void* client_object1, void* client_object2,
                                 const DT_ContactData* data);

    DT_API DT_RespTableHandle DT_CreateRespTable(void);
    DT_API void DT_DestroyRespTable(DT_RespTableHandle table);
    DT_API DT_ResponseClass DT_GenResponseClass(DT_RespTableHandle table);
    DT_API void DT_SetResponseClass(DT_RespTableHandle table, DT_ObjectHandle object,
                                    DT_ResponseClass response_class);
    DT_API void DT_ClearResponseClass(DT_RespTableHandle table, DT_ObjectHandle object);

    DT_API void DT_AddDefaultResponse(DT_RespTableHandle table, DT_ResponseFn response, DT_ResponseKind kind,
                                      void* client_data);
    DT_API void DT_RemoveDefaultResponse(DT_RespTableHandle table, DT_ResponseFn response);
    DT_API void DT_AddClassResponse(DT_RespTableHandle table, DT_ResponseClass response_class,
                                    DT_ResponseFn response, DT_ResponseKind kind, void* client_data);
    DT_API void DT_RemoveClassResponse(DT_RespTableHandle table, DT_ResponseClass response_class,
                                       DT_ResponseFn response);
    DT_API void DT_AddPairResponse(DT_RespTableHandle table, DT_ResponseClass response_class1,
                                   DT_ResponseClass response_class2, DT_ResponseFn response,
                                   DT_ResponseKind kind, void* client_data);
    DT_API void DT_RemovePairResponse(DT_RespTableHandle table, DT_ResponseClass response_class1,
                                      DT_ResponseClass response_class2, DT_ResponseFn response);
    /* The pair's responses called with the objects in the given order; 0 when
     * the pair has none. */
    DT_API int DT_CallResponse(DT_RespTableHandle table, DT_ObjectHandle object1, DT_ObjectHandle object2,
                               const DT_ContactData* data);

    DT_API int DT_Test(DT_SceneHandle scene, DT_RespTableHandle table);
    DT_API void DT_EnableEarlyOut(DT_SceneHandle scene);
    DT_API void DT_DisableEarlyOut(DT_SceneHandle scene);

    DT_API DT_Scalar DT_GetClosestPair(DT_ObjectHandle object1, DT_ObjectHandle object2,
                                       DT_Scalar max_distance, DT_Vector3 point1, DT_Vector3 point2);

#ifdef __cplusplus
}
#endif
