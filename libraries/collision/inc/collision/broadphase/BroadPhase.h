#pragma once
/* The C interface of the broad phase: axis-aligned boxes of client objects
 * (proxies) in a sweep-and-prune scene that reports, through its two overlap
 * callbacks, the moment two boxes begin or stop overlapping on all three
 * axes (touching counts as overlapping), and that sweeps a ray or a moving
 * box through its boxes. Coordinates are kept as floats rounded outward, so
 * overlaps are those of the rounded boxes. A box needs min <= max on every
 * axis and no NaN: BP_CreateProxy refuses other boxes (null), BP_SetBBox
 * leaves the proxy as it was, BP_BoxCast finds nothing. Null handles do
 * nothing. Callbacks run inside the call that detects the event and must not
 * create, destroy or move proxies of the same scene, nor cast through it.
 * Destroying a scene destroys none of its proxies: destroy them first.
 * Client objects are only stored and handed back. */
#include "collision/api/CollisionTypes.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct BP_SweepScene* BP_SceneHandle;
    typedef struct BP_BoxProxy* BP_ProxyHandle;

    typedef void (*BP_OverlapCallback)(void* client_data, void* object1, void* object2);
    /* May lower *lambda; true when the object is hit. */
    typedef bool (*BP_RayCallback)(void* client_data, void* object, const DT_Scalar source[3],
                                   const DT_Scalar target[3], DT_Scalar* lambda);
    /* Nonzero when the object is hit. */
    typedef int (*BP_BoxCallback)(void* client_data, void* object, const DT_Scalar source[3],
                                  const DT_Scalar target[3]);

    DT_API BP_SceneHandle BP_CreateScene(void* client_data, BP_OverlapCallback begin_overlap,
                                         BP_OverlapCallback end_overlap);
    DT_API void BP_DestroyScene(BP_SceneHandle scene);

    /* Calls begin_overlap(client_data, object, other) for every overlapping
     * box, in ascending order of the other proxy's address. */
    DT_API BP_ProxyHandle BP_CreateProxy(BP_SceneHandle scene, void* object, const DT_Scalar min[3],
                                         const DT_Scalar max[3]);
    /* Calls end_overlap(client_data, object, other) for every box it overlapped,
     * in ascending order of the other proxy's address; a proxy of another
     * scene is left alone. */
    DT_API void BP_DestroyProxy(BP_SceneHandle scene, BP_ProxyHandle proxy);
    /* Moves the end points one by one, reporting each pair the moment it begins
     * or stops overlapping; costs in proportion to the end points passed. */
    DT_API void BP_SetBBox(BP_ProxyHandle proxy, const DT_Scalar min[3], const DT_Scalar max[3]);

    /* The segment source + lambda (target - source), lambda from 0 up to
     * *lambda, which the callback may lower: offers the boxes that contain the
     * source, then each box the segment enters, in the order entered, until
     * the next box would be entered beyond *lambda. Returns the object of the
     * last offer the callback accepted, or null. */
    DT_API void* BP_RayCast(BP_SceneHandle scene, BP_RayCallback callback, void* client_data,
                            const DT_Scalar source[3], const DT_Scalar target[3], DT_Scalar* lambda);
    /* The box [min, max] about a point moving from source to target: offers the
     * boxes it overlaps at the source, then each box it enters before the
     * target. Returns the object of the last nonzero answer, or null. */
    DT_API void* BP_BoxCast(BP_SceneHandle scene, BP_BoxCallback callback, void* client_data,
                            const DT_Scalar min[3], const DT_Scalar max[3], const DT_Scalar source[3],
                            const DT_Scalar target[3]);

#ifdef __cplusplus
}
#endif
