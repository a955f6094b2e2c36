#pragma once
// The renderer a stock model owns (installed by the data-model factory and
// held through an auto pointer). The stock core only keeps and releases it;
// drawing comes with the render management.
namespace Ardeval
{
class qnvWorkpieceRenderer
{
public:
    virtual ~qnvWorkpieceRenderer() = default;
};
} // namespace Ardeval
