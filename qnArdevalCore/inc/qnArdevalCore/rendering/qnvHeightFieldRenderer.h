#pragma once
// The default renderer of the 3-axis stock, default constructible and held
// by the stock through an auto pointer. It keeps its own buffers once it
// draws (hence its answer to the query); this form draws nothing yet.
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>

namespace Ardeval
{
class qnvHeightFieldRenderer : public qnvWorkpieceRenderer
{
public:
    bool IsHeightFieldRenderer() const override { return true; }
    void Render(qnvWorkpiece&, const float (&)[3], const float (&)[3]) override {}
    void DrawImmediate(qnvWorkpiece&, const float (&)[3], const float (&)[3]) override {}
    void RenderSub(qnvWorkpiece&, const float (&)[3], const float (&)[3], int, int, int, int) override {}
    void FastRenderSub(qnvWorkpiece&, const float (&)[3], const float (&)[3], int, int, int, int) override {}
};
} // namespace Ardeval
