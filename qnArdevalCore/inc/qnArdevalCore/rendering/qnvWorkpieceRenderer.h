#pragma once
// The renderer a stock model owns (installed by the data-model factory and
// held through an auto pointer). A renderer draws the stock's nails, grid
// position x scale + offset per component giving the world position: the
// whole stock, or the nail-index window [xFrom, xTo] x [yFrom, yTo] of a
// sub-volume, or the quick form of that window, which by default is the
// same drawing. The base draws nothing.
namespace Ardeval
{
class qnvWorkpiece;
class qnvVertexDataVisualizer;

class qnvWorkpieceRenderer
{
public:
    virtual ~qnvWorkpieceRenderer() = default;

    // The stock's visualiser of the last drawing call (null before one); the
    // grid spacing and origin the sub-volume renderers keep (zero at first).
    qnvVertexDataVisualizer* GetVisualizer() const { return m_visualizer; }
    const float (&GetGridSpacing() const)[3] { return m_gridSpacing; }
    const float (&GetGridOrigin() const)[3] { return m_gridOrigin; }

    // True for the height-field renderers, which keep their own buffers.
    virtual bool IsHeightFieldRenderer() const { return false; }
    virtual void Render(qnvWorkpiece& /*stock*/, const float (&/*offset*/)[3], const float (&/*scale*/)[3]) {}
    // The whole stock in immediate mode.
    virtual void RenderBottomFace(qnvWorkpiece& /*stock*/, const float (&/*offset*/)[3],
                               const float (&/*scale*/)[3])
    {
    }
    virtual void RenderSubRange(qnvWorkpiece& /*stock*/, const float (&/*offset*/)[3], const float (&/*scale*/)[3],
                           int /*xFrom*/, int /*xTo*/, int /*yFrom*/, int /*yTo*/)
    {
    }
    virtual void FastRenderSub(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3], int xFrom,
                               int xTo, int yFrom, int yTo)
    {
        RenderSubRange(stock, offset, scale, xFrom, xTo, yFrom, yTo);
    }

protected:
    qnvVertexDataVisualizer* m_visualizer = nullptr;
    float m_gridSpacing[3] = {0.0f, 0.0f, 0.0f};
    float m_gridOrigin[3] = {0.0f, 0.0f, 0.0f};
};

// Stands where a stock model has no renderer of its own: answers false and
// draws nothing.
class qnvWorkpieceRendererNotImplemented final : public qnvWorkpieceRenderer
{
public:
    ~qnvWorkpieceRendererNotImplemented() override = default;
    bool IsHeightFieldRenderer() const override { return false; }
    void Render(qnvWorkpiece&, const float (&)[3], const float (&)[3]) override {}
    void RenderBottomFace(qnvWorkpiece&, const float (&)[3], const float (&)[3]) override {}
    void RenderSubRange(qnvWorkpiece&, const float (&)[3], const float (&)[3], int, int, int, int) override {}
    void FastRenderSub(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3], int xFrom, int xTo,
                       int yFrom, int yTo) override
    {
        RenderSubRange(stock, offset, scale, xFrom, xTo, yFrom, yTo);
    }
};
} // namespace Ardeval
