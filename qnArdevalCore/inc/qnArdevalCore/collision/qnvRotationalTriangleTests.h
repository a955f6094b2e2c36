#pragma once
// One triangle (turning system: x along the axis, radius sqrt(y² + z²))
// against the material of a rotational field, for the collision checks of a
// turning stock. Nothing changes in the field.
//
// The nail test walks the radialNails (one slice of the revolved material at
// each axial nail position). The field knows the material only at its nails,
// so each nail answers for the part of the triangle within one nail spacing
// plus the safety distance of its plane; that part's radial range, widened
// by the safety distance, is tested against the nail's intervals. The axis
// test covers the axialNails near the axis (radius up to the minimum radius
// plus the safety distance) when the triangle's (y, z) shadow comes within
// the minimum radius of the axis. Both report contact for every triangle
// that reaches into the revolved material or its safety band, and may report
// one for a triangle up to one nail spacing farther.
//
// A point-only query ends at the first contact; a query that wants chunks
// gets every touched interval (nail coordinates are the turning system's).
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvCollisionQuery;
class qnvRotationalField;
struct qnvPolygonScanLists;
struct qnvTurningTriangle;

struct qnvRotationalTriangleContext
{
    const qnvRotationalField* field = nullptr;
    float safetyDistance = 0.0f;
    // The minimum radius of the axis test.
    float tolerance = 0.0f;
};

bool RotationalFieldNailTriangleTest(const qnvTurningTriangle& triangle, const qnvRotationalTriangleContext& context,
                                     qnvCollisionQuery& query);
// `extra` is the caller's scratch; the test needs none of it.
bool RotationalFieldAxisTriangleTest(const qnvTurningTriangle& triangle, const qnvRotationalTriangleContext& context,
                                     qnvPolygonScanLists& extra, qnvCollisionQuery& query);
} // namespace Ardeval
