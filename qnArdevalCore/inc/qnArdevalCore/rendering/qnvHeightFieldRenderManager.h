#pragma once
// The render manager of the 3-axis stock, as far as the stock reaches it: the
// stock builds one by default construction and owns it. This form holds no
// render data; display lists and renderer dispatch come with the render
// management.
namespace Ardeval
{
class qnvHeightFieldRenderManager
{
public:
    qnvHeightFieldRenderManager() = default;
    qnvHeightFieldRenderManager(const qnvHeightFieldRenderManager&) = delete;
    qnvHeightFieldRenderManager& operator=(const qnvHeightFieldRenderManager&) = delete;
};
} // namespace Ardeval
