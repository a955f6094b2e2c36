#pragma once
// View helpers over the current GL state: the viewing ray through the middle
// of the viewport, and the projection of points to window coordinates and
// back. They run on the thread that holds the selected context; every call
// goes through the checked entry points.
#include <cadcam/qnTPoint.h>

namespace ArdevalUtil
{
// The ray through the window point ((width - x) / 2, (height - y) / 2) of
// the viewport: origin on the near plane, unit direction toward the far
// plane (the zero vector when both points agree). Throws what CheckGLError
// throws when reading the matrices or the viewport left an error.
void GetViewRay(cadcam::qnTPoint3d<float>& origin, cadcam::qnTPoint3d<float>& direction);
cadcam::qnTPoint3d<float> GetViewDirection();

// Window x, y (pixels) and depth of an object point; GLU's result (0 on
// failure or without the entry points).
int ProjectToWindow(const cadcam::qnTPoint3d<float>& point, cadcam::qnTPoint3d<float>& window);
int UnProjectFromWindow(const cadcam::qnTPoint3d<float>& window, cadcam::qnTPoint3d<float>& point);
} // namespace ArdevalUtil
