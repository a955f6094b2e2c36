#pragma once
/* The value and handle types of the collision library's C interface. Scalars
 * are doubles, points arrays of three doubles, indices and counts unsigned
 * 32-bit, strides 32-bit byte counts. Handles are opaque; the interface
 * checks none of them beyond what each function says. */
#include <stdint.h>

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

    /* The shape-building buffer of one thread (GetUnsafeThreadBuffer). */
    typedef struct DT_C_StaticData DT_C_StaticData;

    /* A shape cast's report: the part index is 0 for a convex object; entry and
     * exit are parameters in [0, 1] along the cast. Nonzero stops the cast. */
    typedef int (*DT_CastCallback)(void* client_data, void* client_object, DT_Index sub_shape,
                                   DT_Scalar entry, DT_Scalar exit);

#ifdef __cplusplus
}
#endif
