// The writers of the display settings: stock mesh, tool and sharp-edge
// colours, qualities, render mode, workpiece and target visibility, the
// deviation offset, the label colours, the draw mode, zoom steps and the
// forced redraw.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"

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
} // namespace Ardeval
