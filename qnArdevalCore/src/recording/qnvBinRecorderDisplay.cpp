// The writers of the display settings: stock mesh, tool and sharp-edge
// colours, qualities, render mode, workpiece and target visibility, the
// deviation offset, the label colours, the draw mode, zoom steps and the
// forced redraw; drawing, zoom to a box, the section planes, selection and
// picking, the stock box query, render options and the constrain area.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"

#include <qnArdevalUtil/qnRenderOptions.h>

namespace Ardeval
{
void qnvBinRecorder::WriteColourRecord(std::int32_t code, const wchar_t* stepText, float r, float g, float b,
                                       float a)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Basic().WriteFloat(r);
    record.Basic().WriteFloat(g);
    record.Basic().WriteFloat(b);
    record.Basic().WriteFloat(a);
    record.Commit();
}

void qnvBinRecorder::SetMeshColor(float r, float g, float b, float a)
{
    WriteColourRecord(opcode::SetMeshColor, L"Ardeval::qnvBinRecorder::SetMeshColor", r, g, b, a);
}

void qnvBinRecorder::SetToolColor(float r, float g, float b, float a)
{
    WriteColourRecord(opcode::SetToolColor, L"Ardeval::qnvBinRecorder::SetToolColor", r, g, b, a);
}

void qnvBinRecorder::SetSharpEdgeColor(float r, float g, float b, float a)
{
    WriteColourRecord(opcode::SetSharpEdgeColor, L"Ardeval::qnvBinRecorder::SetSharpEdgeColor", r, g, b, a);
}

void qnvBinRecorder::SetToolPartColors(const Point3f& edge, const Point3f& nonCuttingEdge, const Point3f& arbor,
                                       const Point3f& holder, float alpha)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetToolPartColors");
    record.Basic().WriteInt(opcode::SetToolPartColors);
    record.Point(edge);
    record.Point(nonCuttingEdge);
    record.Point(arbor);
    record.Point(holder);
    record.Basic().WriteFloat(alpha);
    record.Commit();
}

void qnvBinRecorder::SetMeshRenderMode(std::int32_t mode)
{
    WriteIntRecord(opcode::SetMeshRenderMode, L"Ardeval::qnvBinRecorder::SetMeshRenderMode", mode);
}

void qnvBinRecorder::SetMeshQuality(std::int32_t quality)
{
    WriteIntRecord(opcode::SetMeshQuality, L"Ardeval::qnvBinRecorder::SetMeshQuality", quality);
}

void qnvBinRecorder::SetMeshExportQuality(std::int32_t quality)
{
    WriteIntRecord(opcode::SetMeshExportQuality, L"Ardeval::qnvBinRecorder::SetMeshExportQuality", quality);
}

void qnvBinRecorder::SetWorkpieceVisibility(bool visible)
{
    WriteBoolRecord(opcode::SetWorkpieceVisibility, L"Ardeval::qnvBinRecorder::SetWorkpieceVisibility", visible);
}

void qnvBinRecorder::SetShowColorEdges(bool show)
{
    WriteBoolRecord(opcode::SetShowColorEdges, L"Ardeval::qnvBinRecorder::SetShowColorEdges", show);
}

void qnvBinRecorder::SetTargetVisibility(bool visible)
{
    WriteBoolRecord(opcode::SetTargetVisibility, L"Ardeval::qnvBinRecorder::SetTargetVisibility", visible);
}

void qnvBinRecorder::SetDeviationOffset(float offset)
{
    WriteFloatRecord(opcode::SetDeviationOffset, L"Ardeval::qnvBinRecorder::SetDeviationOffset", offset);
}

void qnvBinRecorder::SetLabelBackColor(const Point3f& color)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetLabelBackColor");
    record.Basic().WriteInt(opcode::SetLabelBackColor);
    record.Point(color);
    record.Commit();
}

void qnvBinRecorder::SetLabelTextColor(const Point3f& color)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetLabelTextColor");
    record.Basic().WriteInt(opcode::SetLabelTextColor);
    record.Point(color);
    record.Commit();
}

void qnvBinRecorder::SetLabelTransparency(float alpha)
{
    WriteFloatRecord(opcode::SetLabelTransparency, L"Ardeval::qnvBinRecorder::SetLabelTransparency", alpha);
}

void qnvBinRecorder::SetDrawMode(std::int32_t mode)
{
    WriteIntRecord(opcode::SetDrawMode, L"Ardeval::qnvBinRecorder::SetDrawMode", mode);
}

void qnvBinRecorder::IncreaseZoom()
{
    WriteOpcodeRecord(opcode::IncreaseZoom, L"Ardeval::qnvBinRecorder::IncreaseZoom");
}

void qnvBinRecorder::DecreaseZoom()
{
    WriteOpcodeRecord(opcode::DecreaseZoom, L"Ardeval::qnvBinRecorder::DecreaseZoom");
}

void qnvBinRecorder::ForceRedraw()
{
    WriteOpcodeRecord(opcode::ForceRedraw, L"Ardeval::qnvBinRecorder::ForceRedraw");
}

void qnvBinRecorder::Render(bool rendererGiven)
{
    WriteBoolRecord(opcode::Render, L"Ardeval::qnvBinRecorder::Render", rendererGiven);
}

void qnvBinRecorder::Draw()
{
    WriteOpcodeRecord(opcode::Draw, L"Ardeval::qnvBinRecorder::Draw");
}

void qnvBinRecorder::IncreaseZoomToBB(const Point3f& first, const Point3f& second)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::IncreaseZoomToBB");
    record.Basic().WriteInt(opcode::IncreaseZoomToBB);
    record.FloatPoint(first);
    record.FloatPoint(second);
    record.Commit();
}

void qnvBinRecorder::WritePlaneRecord(std::int32_t code, const wchar_t* stepText, const Point3f& normal,
                                      float distance, bool enabled)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Point(normal);
    record.Basic().WriteFloat(distance);
    record.Basic().WriteBool(enabled);
    record.Commit();
}

void qnvBinRecorder::SetSectionPlane(const Point3f& normal, float distance, bool enabled)
{
    WritePlaneRecord(opcode::SetSectionPlane, L"Ardeval::qnvBinRecorder::SetSectionPlane", normal, distance,
                     enabled);
}

void qnvBinRecorder::SetSecondarySectionPlane(const Point3f& normal, float distance, bool enabled)
{
    WritePlaneRecord(opcode::SetSecondarySectionPlane, L"Ardeval::qnvBinRecorder::SetSecondarySectionPlane",
                     normal, distance, enabled);
}

void qnvBinRecorder::SetSelectionMode(std::int32_t mode)
{
    WriteIntRecord(opcode::SetSelectionMode, L"Ardeval::qnvBinRecorder::SetSelectionMode", mode);
}

void qnvBinRecorder::Select(std::int32_t x, std::int32_t y, const Point3f& vertex, float deviation)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Select");
    record.Basic().WriteInt(opcode::Select);
    record.Basic().WriteInt(x);
    record.Basic().WriteInt(y);
    record.Point(vertex);
    record.Basic().WriteFloat(deviation);
    record.Commit();
}

void qnvBinRecorder::SelectSurfaceInfo(std::int32_t x, std::int32_t y, const float (&matrix)[16],
                                       const bool (&wanted)[6])
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SelectSurfaceInfo");
    record.Basic().WriteInt(opcode::SelectSurfaceInfo);
    record.Basic().WriteInt(x);
    record.Basic().WriteInt(y);
    for (const float value : matrix)
        record.Basic().WriteFloat(value);
    for (const bool flag : wanted)
        record.Basic().WriteBool(flag);
    record.Commit();
}

void qnvBinRecorder::SelectSurfaceInfo3d(const Point3f& position, const bool (&wanted)[6], float maxAllowedDistance)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SelectSurfaceInfo3d");
    record.Basic().WriteInt(opcode::SelectSurfaceInfo3d);
    record.FloatPoint(position);
    for (const bool flag : wanted)
        record.Basic().WriteBool(flag);
    record.Basic().WriteFloat(maxAllowedDistance);
    record.Commit();
}

void qnvBinRecorder::GetCurrentStockBoundingBox()
{
    WriteOpcodeRecord(opcode::GetCurrentStockBoundingBox, L"Ardeval::qnvBinRecorder::GetCurrentStockBoundingBox");
}

void qnvBinRecorder::SetRenderOptions(const RenderOptions::RenderOptions& options)
{
    // The layout this recorder writes: three flags, then the flag word.
    constexpr std::int32_t kRenderOptionsLayout = 2;
    Record record(*this, L"Ardeval::qnvBinRecorder::SetRenderOptions");
    record.Basic().WriteInt(opcode::SetRenderOptions);
    record.Basic().WriteInt(kRenderOptionsLayout);
    record.Basic().WriteBool(options.meshRenderMode);
    record.Basic().WriteBool(options.showColorEdges);
    record.Basic().WriteBool(options.eliminateTVertices);
    record.Basic().WriteInt(options.renderFlags);
    record.Commit();
}

void qnvBinRecorder::SetConstrainArea(bool enabled, float firstX, float firstY, float secondX, float secondY)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetConstrainArea");
    record.Basic().WriteInt(opcode::SetConstrainArea);
    record.Basic().WriteBool(enabled);
    record.Basic().WriteDouble(double(firstX));
    record.Basic().WriteDouble(double(firstY));
    record.Basic().WriteDouble(double(secondX));
    record.Basic().WriteDouble(double(secondY));
    record.Commit();
}
} // namespace Ardeval
