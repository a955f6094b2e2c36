#pragma once
// What the C interface's shape handles are: DT_Shape objects, convex when
// bit 0 of their type is set.
#include "collision/api/CollisionTypes.h"
#include "collision/shapes/Shape.h"

inline DT_ShapeHandle DT_HandleOf(DT_Shape* shape)
{
    return reinterpret_cast<DT_ShapeHandle>(shape);
}
inline DT_Shape* DT_ShapeOf(DT_ShapeHandle handle)
{
    return reinterpret_cast<DT_Shape*>(handle);
}
// Null for a null handle and for a complex shape.
inline const DT_Convex* DT_ConvexOf(DT_ShapeHandle handle)
{
    const DT_Shape* shape = DT_ShapeOf(handle);
    return shape != nullptr && (shape->GetType() & 1) ? static_cast<const DT_Convex*>(shape) : nullptr;
}
