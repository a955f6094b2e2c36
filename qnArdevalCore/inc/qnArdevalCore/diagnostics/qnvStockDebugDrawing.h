#pragma once
// Debug drawing of the three-direction stock's nails, per render sub-volume
// and nail box: material intervals, their end points and normals, undercut
// nails and the lattice points where the three directions disagree. The
// primitives go into a debug-draw group in each direction's local system;
// the group's frame carries them to the world.
//
// A display box limits what is drawn while "ClipDisplay" is on: the six
// "Display..." settings, or the process-wide override placed around a
// picked point. The override is guarded by a mutex, and every drawing takes
// one copy of the effective box at its start, so a selection on another
// thread never shows half an old and half a new box.
#include <qnArdevalGeom/RangeI.h>

#include <array>
#include <cstdint>

namespace cadcam
{
template <typename T> class qnTPoint3d;
}

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvDebugDrawGroup;
class qnvIntersectionStructure;
struct qnvSurfaceElement;

using qnvRgbaBytes = std::array<unsigned char, 4>;
// Nail index ranges along the world X, Y and Z axes.
using qnvStockNailBox = RangeI[3];

// The effective display box: the override while it is on, else the settings.
struct qnvDisplayBox
{
    float min[3];
    float max[3];
    bool clip;     // "ClipDisplay"
    bool override; // the override was in force
};
qnvDisplayBox GetDisplayBox();

// --- the override (process-wide, off at start) ---
void SetDisplayOverride(bool on);
bool IsDisplayOverrideOn();
// Writes the override's bounds: the 2n nail positions around the point.
void SetDisplayBoxAroundPoint(const cadcam::qnTPoint3d<float>& point, std::int32_t n,
                              const qnvExtFieldWorkpiece& stock);

bool IsInDisplayRangeX(float c);
bool IsInDisplayRangeY(float c);
bool IsInDisplayRangeZ(float c);
float GetDisplayMaxX();
float GetDisplayMaxY();
float GetDisplayMaxZ();
float GetDisplayMinZ();
bool IsDisplayClipActive();
// The same over a copy taken before.
bool IsDisplayClipActive(const qnvDisplayBox& box);
bool HasShowPoints(std::int32_t direction);

// --- colours ---
// c * 255 rounded to nearest (ties to even), saturated.
unsigned char ColorByte(float c);
qnvRgbaBytes HalfBrightness(const qnvRgbaBytes& c);
qnvRgbaBytes ColorOfKind(std::int32_t kind);
qnvRgbaBytes HsvToRgbBytes(float hue, float saturation, float value);
// The direction colour, or by chunk id with "ShowPointsColorsByChunkId".
qnvRgbaBytes GetPointColor(std::int32_t direction, const qnvSurfaceElement& element, bool ownNail);

// --- per sub-volume: Z nails, then X and Y nails of a three-direction stock ---
void DrawStockSegments(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box);
void DrawStockPoints(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box);
// Throws qncadcamException 2189 on a zero normal in a drawn interval.
void DrawStockNormals(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box);
void DrawStockUndercuts(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box);
// Section lines in the grid planes normal to Y (from the Z and X nails),
// then Z (X and Y) and X (Y and Z) of a three-direction stock.
void DrawStockCrossSections(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box);
// Yellow points of size 10 where the X, Y and Z nails disagree.
void DrawStockDefects(qnvExtFieldWorkpiece& stock, qnvDebugDrawGroup& group, const qnvStockNailBox& box);

// --- straight through OpenGL, on the thread of the selected context ---
// The outlines of the air between consecutive air intervals of every group
// whose summary is current, in the structure's local coordinates.
void DrawNailGroups(qnvIntersectionStructure& structure);
void RotateGLToXNails();
void RotateGLToYNails();
void SetGLColorBytes(const qnvRgbaBytes& color);
void DrawGLBoxOutline(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1);
} // namespace Ardeval
