#pragma once
/* The value and handle types of the collision library's C interface. Scalars
 * are doubles, points arrays of three doubles, indices and counts unsigned
 * 32-bit, strides 32-bit byte counts. Handles are opaque; the interface
 * checks none of them beyond what each function says. */
#include <stdint.h>

/* What the program exports of the library. */
#if defined(__GNUC__)
#define DT_API __attribute__((visibility("default")))
#else
#define DT_API
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    typedef double DT_Scalar;
    typedef DT_Scalar DT_Vector3[3];
    typedef uint32_t DT_Index;
    typedef uint32_t DT_Count;
    typedef int32_t DT_Size;
    typedef int DT_Bool;

    typedef struct DT_ShapeHandle_* DT_ShapeHandle;
    typedef struct DT_VertexBaseHandle_* DT_VertexBaseHandle;

    /* A placed object, a collision scene and a response table. */
    typedef struct DT_PlacedObject* DT_ObjectHandle;
    typedef struct DT_ObjectScene* DT_SceneHandle;
    typedef struct DT_RespTable* DT_RespTableHandle;

    /* The shape-building buffer of one thread (GetUnsafeThreadBuffer). */
    typedef struct DT_C_StaticData DT_C_StaticData;

    /* A shape cast's report: the part index is 0 for a convex object; entry and
     * exit are parameters in [0, 1] along the cast. Nonzero ends the walk over
     * the parts of that object; a scene cast goes on with the other objects. */
    typedef int (*DT_CastCallback)(void* client_data, void* client_object, DT_Index sub_shape,
                                   DT_Scalar entry, DT_Scalar exit);

#ifdef __cplusplus
}
#endif
