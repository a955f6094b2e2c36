#include "collprim/model/qnCollPrimitiveGeo.h"

namespace cc
{
qnCollPrimitiveGeo::~qnCollPrimitiveGeo() = default;
} // namespace cc
