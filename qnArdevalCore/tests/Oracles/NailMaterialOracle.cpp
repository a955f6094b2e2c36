/*
 * Reads height fields and list surfaces through one common grid, whose material function returns
 * the intervals of a nail on demand. Scan does the work for both box queries: it picks the nails
 * by their coordinates, clips their intervals to the height range and gathers the nails hit and
 * the bounds of the clipped parts. With an oriented box, VerticalSpan narrows that range
 * separately for each nail. The volume functions use every nail and do no clipping.
 */
#include "Oracles/NailMaterialOracle.h"

#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace oracle
{
// Counts the rows offset, offset + stride and so on below the second axis's count: count 10,
// stride 3 and offset 1 give rows 1, 4 and 7, so 3. The stride must be positive for the loop to
// advance.
int NailGrid::Rows() const
{
    int rows = 0;
    for (int g = offset; g < second.count; g += stride)
        ++rows;
    return rows;
}

namespace
{
NailGrid Grid(const ArdevalUtil::qnFieldCoordinateScaling& first, const ArdevalUtil::qnFieldCoordinateScaling& second,
              int stride, int offset, std::function<Intervals(int, int)> material)
{
    NailGrid grid;
    grid.first = first;
    grid.second = second;
    grid.stride = stride;
    grid.offset = offset;
    grid.material = std::move(material);
    return grid;
}
} // namespace

NailGrid FromHeightField(const Ardeval::qnvHeightField2d& field, int stride, int offset)
{
    // The function holds a reference to the field, so the field must outlive the grid, and later
    // changes to its heights show up in later scans.
    return Grid(field.GetScalingX(), field.GetScalingY(), stride, offset,
                [&field](int i, int j)
                {
                    const float h = field.GetHeight(i, j);
                    return h > 0.0f ? Intervals{{0.0f, h}} : Intervals{};
                });
}

NailGrid FromListSurface(const Ardeval::qnvListSurface& surface, int stride, int offset)
{
    return Grid(surface.GetScalingU(), surface.GetScalingV(), stride, offset,
                [&surface](int i, int j)
                {
                    Intervals intervals;
                    const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
                    // A missing nail gives no intervals, and an unpaired last element is left out.
                    // The surface is held by reference here too and must outlive the grid.
                    for (std::size_t k = 0; nail != nullptr && k + 1 < nail->size(); k += 2)
                        intervals.emplace_back((*nail)[k].height, (*nail)[k + 1].height);
                    return intervals;
                });
}

// Clips the line against the three pairs of parallel faces in turn and keeps the overlap. The
// line's parameter starts at z = 0 and so is the height itself: an upright box with centre z 5 and
// half height 2 has u0 = -5 and yields [3, 7]. lo and hi are overwritten even when the result is
// false.
bool VerticalSpan(const Ardeval::qnvBox3& box, double x, double y, double& lo, double& hi)
{
    lo = -1e300;
    hi = 1e300;
    const double e[3] = {box.extent.x, box.extent.y, box.extent.z};
    for (int k = 0; k < 3; ++k)
    {
        const auto a = box.GetAxis(k);
        // Local coordinate u(t) = u0 + t a.z along axis k must stay within [-e, e].
        const double u0 = (x - box.centre.x) * a.x + (y - box.centre.y) * a.y + (0.0 - box.centre.z) * a.z;
        // The line runs parallel to this pair of faces, so dividing by a.z is not possible; it is
        // either between them at every height or misses the box.
        if (std::fabs(a.z) < 1e-12)
        {
            if (std::fabs(u0) > e[k])
                return false;
            continue;
        }
        double t0 = (-e[k] - u0) / a.z, t1 = (e[k] - u0) / a.z;
        // An axis pointing down meets its upper face first, so the two heights are put in order.
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
    }
    return lo <= hi;
}

namespace
{
MaterialInBox Scan(const NailGrid& grid, const Ardeval::qnvAlignedBox3& box, const Ardeval::qnvBox3* orientedBox)
{
    MaterialInBox result;
    const int rows = grid.Rows();
    for (int r = 0; r < rows; ++r)
    {
        // r counts the rows visited and g is the row in the grid: stride 2 and offset 1 turn r = 3
        // into g = 7. Coordinates and material need g, while the result reports r.
        const int g = r * grid.stride + grid.offset;
        const float y = grid.second.GetCoordinate(g);
        if (!(box.min.y <= y && y < box.max.y))
            continue;
        for (int i = 0; i < grid.first.count; ++i)
        {
            const float x = grid.first.GetCoordinate(i);
            if (!(box.min.x <= x && x < box.max.x))
                continue;
            double lo = box.min.z, hi = box.max.z;
            if (orientedBox != nullptr)
            {
                double a, b;
                if (!VerticalSpan(*orientedBox, x, y, a, b))
                    continue;
                lo = std::max(lo, a);
                hi = std::min(hi, b);
            }
            bool any = false;
            for (const std::pair<float, float>& m : grid.material(i, g))
            {
                const double a = std::max<double>(lo, m.first), b = std::min<double>(hi, m.second);
                // Only a true gap is skipped. Material [0, 2] under a box starting at z = 2 meets
                // it at one height, so the nail is listed and 2 enters the bounds.
                if (a > b)
                    continue;
                any = true;
                result.bounds.AddPoint(Ardeval::math::TVector3<float>(x, y, float(a)));
                result.bounds.AddPoint(Ardeval::math::TVector3<float>(x, y, float(b)));
            }
            // Listed once per nail, however many of its intervals reach into the box.
            if (any)
                result.nails.emplace_back(i, r);
        }
    }
    return result;
}
} // namespace

MaterialInBox ScanBox(const NailGrid& grid, const Ardeval::qnvAlignedBox3& box)
{
    return Scan(grid, box, nullptr);
}

MaterialInBox ScanShape(const NailGrid& grid, const Ardeval::qnvAlignedBox3& box,
                        const Ardeval::qnvBox3& orientedBox)
{
    return Scan(grid, box, &orientedBox);
}

double FullVolume(const Ardeval::qnvHeightField2d& field)
{
    const int nx = field.GetCountX(), ny = field.GetCountY();
    double sum = 0.0;
    for (int j = 0; j < ny; ++j)
    {
        for (int i = 0; i < nx; ++i)
        {
            // A corner has the same weight as any other border nail, so 3 by 3 tops of height 1 at
            // spacing 1 give 1 + 8 * 0.5 = 5.
            const double weight = (i == 0 || j == 0 || i == nx - 1 || j == ny - 1) ? 0.5 : 1.0;
            sum += weight * std::max(0.0f, field.GetHeight(i, j));
        }
    }
    return sum * field.GetScalingX().spacing * field.GetScalingY().spacing;
}

// Unlike the height field version, border nails count in full here. The default stride of 1 and
// offset of 0 make the grid rows the surface's own rows.
double FullVolume(const Ardeval::qnvListSurface& surface)
{
    const NailGrid grid = FromListSurface(surface);
    double sum = 0.0;
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
            for (const std::pair<float, float>& m : grid.material(i, j))
                sum += double(m.second) - m.first;
    return sum * surface.GetScalingU().spacing * surface.GetScalingV().spacing;
}

// A positive tolerance lets the inner box stick out by that much on each of the six sides.
bool Contains(const Ardeval::qnvAlignedBox3& outer, const Ardeval::qnvAlignedBox3& inner, float tolerance)
{
    return outer.min.x <= inner.min.x + tolerance && outer.min.y <= inner.min.y + tolerance &&
           outer.min.z <= inner.min.z + tolerance && outer.max.x >= inner.max.x - tolerance &&
           outer.max.y >= inner.max.y - tolerance && outer.max.z >= inner.max.z - tolerance;
}
} // namespace oracle
