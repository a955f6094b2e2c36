/*
 * Fits a measurement zoom box to a picked point or to a given box and keeps it inside the stock's
 * world box. The visitors only resolve the stock type; both types share the same helpers, which
 * first check that a world box exists, then set the box and then constrain it. A failed check
 * throws before the zoom box is changed.
 */
#include <qnArdevalCore/chunks/qnvWorkpieceZoomVisitor.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
void ThrowWithoutWorldBox(const qnvWorkpiece& stock)
{
    if (!stock.HasWorldBox())
        throw misc::qnException(0, L"Undefined workpiece constraints");
}

void FitToPoint(const qnvWorkpiece& stock, const cadcam::qnTPoint3d<float>& point, qnvMeasurementZoomBox& box)
{
    ThrowWithoutWorldBox(stock);
    SnapBoxToPoint(point, box);
    ConstrainZoomBox(stock, box);
}

void FitToBox(const qnvWorkpiece& stock, const cadcam::qn3dBoundingBox<float>& source, qnvMeasurementZoomBox& box)
{
    ThrowWithoutWorldBox(stock);
    box.leftBottom = source.min;
    box.rightTop = source.max;
    ConstrainZoomBox(stock, box);
}
} // namespace

// On each axis the face nearer to the point moves onto it. A side 0..10 becomes 3..10 for a point
// at 3 and 0..12 for one at 12; at equal distance the upper face moves.
void SnapBoxToPoint(const cadcam::qnTPoint3d<float>& point, qnvMeasurementZoomBox& box)
{
    for (int a = 0; a < 3; ++a)
    {
        const float c = point[a];
        if (std::fabs(c - box.rightTop[a]) > std::fabs(c - box.leftBottom[a]))
            box.leftBottom[a] = c;
        else
            box.rightTop[a] = c;
    }
}

void ConstrainZoomBox(const qnvWorkpiece& stock, qnvMeasurementZoomBox& box)
{
    const cadcam::qnTPoint3d<float>& wmin = stock.GetWorldBoxMin();
    const cadcam::qnTPoint3d<float>& wmax = stock.GetWorldBoxMax();
    const float p = stock.GetPrecision();
    for (int a = 0; a < 3; ++a)
    {
        float lo = std::max(box.leftBottom[a], wmin[a]);
        float hi = std::min(box.rightTop[a], wmax[a]);
        // A side shorter than the precision is widened evenly, and what the world box cuts off at
        // one end is added at the other. With world 0..100 and precision 1, a side 99.8..100 first
        // gets 99.4 as its lower end, the upper end stays at 100, and the last step moves the
        // lower end to 99. If the world itself is narrower than the precision, the side ends up
        // spanning the world.
        const float d = p - (hi - lo);
        if (d > 0.0f)
        {
            lo = std::max(wmin[a], lo - d / 2.0f);
            hi = std::min(wmax[a], hi + (p - (hi - lo)));
            lo = std::max(wmin[a], lo - (p - (hi - lo)));
        }
        box.leftBottom[a] = lo;
        box.rightTop[a] = hi;
    }
}

void WorkpieceZoomVisitor<cadcam::qnTPoint3d<float>>::Visit(qnvExtFieldWorkpiece& stock)
{
    FitToPoint(stock, *m_point, *m_box);
}

void WorkpieceZoomVisitor<cadcam::qnTPoint3d<float>>::Visit(qnvFieldWorkpiece& stock)
{
    FitToPoint(stock, *m_point, *m_box);
}

void WorkpieceZoomVisitor<cadcam::qn3dBoundingBox<float>>::Visit(qnvExtFieldWorkpiece& stock)
{
    FitToBox(stock, *m_source, *m_box);
}

void WorkpieceZoomVisitor<cadcam::qn3dBoundingBox<float>>::Visit(qnvFieldWorkpiece& stock)
{
    FitToBox(stock, *m_source, *m_box);
}
} // namespace Ardeval
