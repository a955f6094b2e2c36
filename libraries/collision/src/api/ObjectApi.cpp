/*
 * Translates C calls on objects and scenes into calls on DT_PlacedObject and DT_ObjectScene,
 * turning scalar arrays into DT_Vec3 on the way in and back on the way out. Null object and scene
 * handles are accepted: setters and getters then do nothing, and queries report no hit. Objects
 * and scenes are created and destroyed separately, and adding an object hands the scene a
 * reference to it. The shape casts first pass their shape through CastShape, which turns away
 * complex shapes and applies the optional placement.
 */
#include "collision/api/ObjectApi.h"

#include "ApiHandles.h"
#include "collision/complex/ComplexQueries.h"
#include "collision/objects/ObjectScene.h"
#include "collision/objects/PlacedObject.h"
#include "collision/shapes/CompoundShapes.h"
#include "platform/DebugSink.h"

#include <memory>

namespace
{
// The cast shape, placed by the float matrix when one is given; null for a
// complex or null shape.
class CastShape
{
public:
    // On refusal m_shape stays null, which the callers test through Get(). Without a matrix the
    // caller's shape is used directly and nothing is allocated.
    CastShape(DT_ShapeHandle shape, const float matrix[16]) : m_shape(DT_ConvexOf(shape))
    {
        if (m_shape == nullptr)
        {
            platform::DebugOutput("DT_ShapeCast: only a convex shape can be cast\n");
            return;
        }
        if (matrix != nullptr)
        {
            double m[16];
            for (int i = 0; i < 16; ++i)
                m[i] = matrix[i];
            m_xform = DT_XformFromMatrix(m);
            // The order matters: the transform has to be given the caller's shape, so m_shape is
            // redirected to the wrapper only afterwards.
            m_placed.reset(new DT_Transform(m_xform, *m_shape));
            m_shape = m_placed.get();
        }
    }

    // m_shape may point at the transform held by m_placed, so a copy would be left with a pointer
    // to something it does not own.
    CastShape(const CastShape&) = delete;
    CastShape& operator=(const CastShape&) = delete;

    const DT_Convex* Get() const { return m_shape; }

private:
    const DT_Convex* m_shape;
    // Declared before m_placed and therefore destroyed after it, so the placement outlives the
    // transform built from it.
    DT_Xform m_xform;
    std::unique_ptr<DT_Transform> m_placed;
};

void ToFloats(const double m[16], float out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = static_cast<float>(m[i]);
}
} // namespace

// A null shape is turned away here because the constructor takes a reference.
DT_ObjectHandle DT_CreateObject(void* client_object, DT_ShapeHandle shape)
{
    if (shape == nullptr)
        return nullptr;
    return new DT_PlacedObject(client_object, *DT_ShapeOf(shape));
}

void DT_DestroyObject(DT_ObjectHandle object)
{
    delete object;
}

void DT_SetPosition(DT_ObjectHandle object, const DT_Vector3 position)
{
    if (object != nullptr)
        object->SetPosition(DT_Vec3(position));
}

void DT_SetOrientation(DT_ObjectHandle object, const DT_Scalar orientation[4])
{
    if (object != nullptr)
        object->SetOrientation(orientation);
}

void DT_SetScaling(DT_ObjectHandle object, const DT_Vector3 scaling)
{
    if (object != nullptr)
        object->SetScaling(DT_Vec3(scaling));
}

void DT_SetMargin(DT_ObjectHandle object, DT_Scalar margin)
{
    if (object != nullptr)
        object->SetMargin(margin);
}

// Widening float to double is exact, so the object receives precisely the values given.
void DT_SetMatrixf(DT_ObjectHandle object, const float m[16])
{
    if (object == nullptr)
        return;
    double d[16];
    for (int i = 0; i < 16; ++i)
        d[i] = m[i];
    object->SetMatrix(d);
}

void DT_SetMatrixd(DT_ObjectHandle object, const double m[16])
{
    if (object != nullptr)
        object->SetMatrix(m);
}

// Narrowing rounds each element to float, so a matrix set through DT_SetMatrixd may come back
// slightly changed; DT_GetMatrixd has no such loss.
void DT_GetMatrixf(DT_ObjectHandle object, float m[16])
{
    if (object == nullptr)
        return;
    double d[16];
    object->GetMatrix(d);
    ToFloats(d, m);
}

void DT_GetMatrixd(DT_ObjectHandle object, double m[16])
{
    if (object != nullptr)
        object->GetMatrix(m);
}

// A null object leaves min and max as they were.
void DT_GetBBox(DT_ObjectHandle object, DT_Vector3 min, DT_Vector3 max)
{
    if (object == nullptr)
        return;
    object->GetBBox().Lower().CopyTo(min);
    object->GetBBox().Upper().CopyTo(max);
}

DT_SceneHandle DT_CreateScene(void)
{
    return new DT_ObjectScene();
}

void DT_DestroyScene(DT_SceneHandle scene)
{
    delete scene;
}

void DT_AddObject(DT_SceneHandle scene, DT_ObjectHandle object)
{
    if (scene != nullptr && object != nullptr)
        scene->AddObject(*object);
}

void DT_RemoveObject(DT_SceneHandle scene, DT_ObjectHandle object)
{
    if (scene != nullptr && object != nullptr)
        scene->RemoveObject(*object);
}

// The object is given param directly, but the normal goes through a local, so the caller's normal
// changes only on a hit.
DT_Bool DT_ObjectRayCast(DT_ObjectHandle object, const DT_Vector3 source, const DT_Vector3 target,
                         DT_Scalar max_param, DT_Scalar* param, DT_Vector3 normal)
{
    if (object == nullptr || param == nullptr)
        return 0;
    DT_Vec3 n;
    if (!object->RayCast(DT_Vec3(source), DT_Vec3(target), max_param, *param, n))
        return 0;
    n.CopyTo(normal);
    return 1;
}

// The returned pointer doubles as the hit flag: when it is null, normal is left alone.
void* DT_RayCast(DT_SceneHandle scene, void* ignore_client, const DT_Vector3 source, const DT_Vector3 target,
                 DT_Scalar max_param, DT_Scalar* param, DT_Vector3 normal)
{
    if (scene == nullptr || param == nullptr)
        return nullptr;
    DT_Vec3 n;
    void* hit = scene->RayCast(ignore_client, DT_Vec3(source), DT_Vec3(target), max_param, *param, n);
    if (hit != nullptr)
        n.CopyTo(normal);
    return hit;
}

int DT_ObjectShapeCast(DT_ObjectHandle object, DT_ShapeHandle shape, const float matrix[16],
                       const DT_Vector3 source, const DT_Vector3 target, DT_CastCallback callback,
                       void* client_data)
{
    // Built before the handle checks, so a complex shape is reported to the debug sink even when
    // object is null.
    const CastShape cast(shape, matrix);
    if (object == nullptr || cast.Get() == nullptr)
        return 0;
    // The count starts at 0 and is read back after the cast as the result.
    DT_ShapeCastReporter reporter{0, callback, client_data, object->GetClientObject()};
    object->ShapeCast(*cast.Get(), DT_Vec3(source), DT_Vec3(target), reporter);
    return reporter.count;
}

int DT_ShapeCast(DT_SceneHandle scene, DT_ShapeHandle shape, const float matrix[16], const DT_Vector3 source,
                 const DT_Vector3 target, DT_CastCallback callback, void* client_data)
{
    const CastShape cast(shape, matrix);
    if (scene == nullptr || cast.Get() == nullptr)
        return 0;
    return scene->ShapeCast(*cast.Get(), DT_Vec3(source), DT_Vec3(target), callback, client_data);
}
