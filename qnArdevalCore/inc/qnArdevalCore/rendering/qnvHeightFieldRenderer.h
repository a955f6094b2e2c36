#pragma once
// The default renderer of the 3-axis stock, default constructible and held
// by the stock through an auto pointer. This form draws nothing; drawing
// comes with the render management.
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>

namespace Ardeval
{
class qnvHeightFieldRenderer : public qnvWorkpieceRenderer
{
};
} // namespace Ardeval
