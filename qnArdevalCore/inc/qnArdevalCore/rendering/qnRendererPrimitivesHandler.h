#pragma once
// The primitives handler that draws: every finished sub-volume of the
// three-direction stock's render preparation goes to the render target as
// the sub-volume's triangle group and edge group, in the form the target
// takes (indexed or records). It can pass per-vertex data to the target
// (the attribute mask of the render options) and colour the vertices from
// a five-colour palette by one data channel.
//
// The colour channel is the options' value as a whole number when it is
// 1, 2, 4, 8, 16 or 32, else 0 (none); draw edges is show colour edges; the
// attribute mask is the render flags. A colour channel outside the mask is
// computed for the colours but not sent.
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>

#include <qnArdevalUtil/qnRenderOptions.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>

namespace Brenvik
{
class BuildCubeTrianglesTriangleList;
class BuildCubeTrianglesEdgeList;
struct CubeTriangle;
struct CubeTriangleVertex;
} // namespace Brenvik

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvMoveList;

class qnRendererPrimitivesHandler final : public qnPrimitivesHandler
{
public:
    struct Options
    {
        std::int32_t colorChannel = 0;
        bool drawEdges = true;
        std::int32_t attributeMask = 0;
    };
    static Options MakeOptions(const RenderOptions::RenderOptions& options);

    // "OpenGLCalls" is read here: off, the handler sends nothing.
    qnRendererPrimitivesHandler(qnvExtFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase* target,
                                const RenderOptions::RenderOptions& options, const qnvMoveList* moves);

    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override;
    void RenderTriangles(const Brenvik::BuildCubeTrianglesTriangleList& list,
                         ArdevalUtil::qnvAbstractRendererBase& target, std::int32_t group);
    void RenderEdges(const Brenvik::BuildCubeTrianglesEdgeList& edges, ArdevalUtil::qnvAbstractRendererBase& target,
                     std::int32_t group);

    bool IsHandled() const { return m_handled; }
    ArdevalUtil::qnvAbstractRendererBase* GetTarget() const { return m_target; }
    const Options& GetOptions() const { return m_options; }

    // Palette entry ((v mod 5) + 5) mod 5 of the channel's value at index n.
    static void GetDataChannelColor(std::int32_t channel, const ArdevalUtil::qnvTriangleAttributes& attributes,
                                    std::uint32_t index, float (&rgba)[4]);
    // Throws "Index out of range!" for an index other than 0, 1 or 2.
    static const Brenvik::CubeTriangleVertex& GetVertex(const Brenvik::CubeTriangle& triangle, std::int32_t index);

private:
    ArdevalUtil::qnvAbstractRendererBase* m_target;
    bool m_fill;
    Options m_options;
    const qnvMoveList* m_moves;
    qnvExtFieldWorkpiece* m_stock;
    bool m_handled = false;
};
} // namespace Ardeval
