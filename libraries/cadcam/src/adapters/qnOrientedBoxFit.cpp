#include "cadcam/qnOrientedBoxFit.h"

#include <misc/qnException.h>
#include <misc/qnRangeException.h>

#include <Wm5ContBox3.h>

#include <cstdint>
#include <new>

namespace cadcam
{
PointArray::~PointArray()
{
    delete[] m_points;
}

void PointArray::Resize(std::size_t n)
{
    delete[] m_points;
    m_points = nullptr;
    m_count = 0;
    // A request no address space can hold fails here, before any allocator
    // (or a sanitizer's) sees it.
    if (n > static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(Wm5::Vector3<float>))
        throw std::bad_alloc();
    m_points = new Wm5::Vector3<float>[n];
    m_count = n;
}

void PointArray::SetPoint(std::uint64_t index, const qnTPoint3d<float>& point)
{
    if (index >= m_count)
        throw misc::qnIdxRangeException<std::uint64_t>(m_count == 0 ? 0 : m_count - 1, index);
    m_points[index] = Wm5::Vector3<float>(point.x, point.y, point.z);
}

qnTPoint3d<float> PointArray::GetPoint(std::uint64_t index) const
{
    if (index >= m_count)
        throw misc::qnIdxRangeException<std::uint64_t>(m_count == 0 ? 0 : m_count - 1, index);
    const Wm5::Vector3<float>& p = m_points[index];
    return qnTPoint3d<float>(p.X(), p.Y(), p.Z());
}

void PointArray::Assign(const std::vector<qnTPoint3d<float>>& points)
{
    Resize(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        SetPoint(i, points[i]);
}

namespace
{
template <typename T>
void SetFitted(const Wm5::Box3<T>& fitted, geoDef::qnTBoxBase<T>& box, geoDef::qnTijkCoordSystem3d<T>& frame)
{
    using V = mathdef::qnTVector3<T>;
    const auto toVector = [](const Wm5::Vector3<T>& v) { return V(v.X(), v.Y(), v.Z()); };
    frame.SetOrigin(toVector(fitted.Center));
    frame.SetI(toVector(fitted.Axis[0]));
    frame.SetJ(toVector(fitted.Axis[1]));
    frame.SetK(toVector(fitted.Axis[2]));
    box.SetFirstExtent(fitted.Extent[0]);
    box.SetSecondExtent(fitted.Extent[1]);
    box.SetThirdExtent(fitted.Extent[2]);
}

[[noreturn]] void ThrowEmpty()
{
    throw misc::qnException(0, misc::MakeErrorMessage("cadcam::FitOrientedBox",
                                                      L"Can't fit an oriented box to an empty point set."));
}
} // namespace

void FitOrientedBox(const std::vector<qnTPoint3d<float>>& points, geoDef::qnTBoxBase<float>& box,
                    geoDef::qnTijkCoordSystem3d<float>& frame)
{
    // Wild Magic divides by the count: an empty cloud would give NaN everywhere.
    if (points.empty())
        ThrowEmpty();
    PointArray array;
    array.Assign(points);
    SetFitted(Wm5::ContOrientedBox<float>(static_cast<int>(array.GetCount()), array.GetData()), box, frame);
}

void FitOrientedBox(const std::vector<qnTPoint3d<double>>& points, geoDef::qnTBoxBase<double>& box,
                    geoDef::qnTijkCoordSystem3d<double>& frame)
{
    if (points.empty())
        ThrowEmpty();
    std::vector<Wm5::Vector3<double>> array;
    array.reserve(points.size());
    for (const qnTPoint3d<double>& p : points)
        array.emplace_back(p.x, p.y, p.z);
    SetFitted(Wm5::ContOrientedBox<double>(static_cast<int>(array.size()), array.data()), box, frame);
}
} // namespace cadcam
