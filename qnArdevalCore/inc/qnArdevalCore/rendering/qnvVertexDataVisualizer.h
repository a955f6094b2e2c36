#pragma once
// The engine's vertex-data visualiser, which the engine shares with its
// current stock. The stock core only keeps and releases it; colouring comes
// with the scene output.
namespace Ardeval
{
class qnvVertexDataVisualizer
{
public:
    virtual ~qnvVertexDataVisualizer() = default;
};
} // namespace Ardeval
