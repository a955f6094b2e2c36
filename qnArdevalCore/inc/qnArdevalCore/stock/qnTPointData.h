#pragma once
// A mesh vertex that carries per-vertex data: the data, then the position.
// Meshes over it (the triangulations of the stock models) reach the
// position through the specialised qnMeshPointTraits below. Copying with an
// offset gives the same record with the offset subtracted from the point.
#include <cadcam/qnTPoint.h>

namespace cadcam
{
template <typename TPoint> struct qnMeshPointTraits;

template <typename T, typename TData> class qnTPointData
{
public:
    TData data;
    qnTPoint3d<T> point;

    qnTPointData() : point(T(0), T(0), T(0)) {}
    qnTPointData(const TData& data_, const qnTPoint3d<T>& point_) : data(data_), point(point_) {}
    qnTPointData(const qnTPointData& other, const qnTPoint3d<T>& offset)
        : data(other.data), point(other.point - offset)
    {
    }
    qnTPointData(const qnTPointData&) = default;
    qnTPointData& operator=(const qnTPointData&) = default;
    virtual ~qnTPointData() = default;

    // Euclidean distance of the point from p.
    virtual T DistanceTo(const qnTPoint3d<T>& p) const { return (point - p).GetLength(); }
};

// p's data at the position p - q.
template <typename T, typename TData>
qnTPointData<T, TData> Difference(const qnTPointData<T, TData>& p, const qnTPointData<T, TData>& q)
{
    return qnTPointData<T, TData>(p.data, p.point - q.point);
}

// p's data at the position p x q.
template <typename T, typename TData>
qnTPointData<T, TData> Cross(const qnTPointData<T, TData>& p, const qnTPointData<T, TData>& q)
{
    return qnTPointData<T, TData>(p.data, p.point.Cross(q.point));
}

template <typename T, typename TData> struct qnMeshPointTraits<qnTPointData<T, TData>>
{
    template <typename U> static const qnTPoint3d<U>& Position(const qnTPointData<T, TData>& p)
    {
        return p.point;
    }
    template <typename U> static void SetPosition(qnTPointData<T, TData>& p, const qnTPoint3d<U>& position)
    {
        p.point = position;
    }
    template <typename U> static qnTPointData<T, TData> FromPosition(const qnTPoint3d<U>& position)
    {
        qnTPointData<T, TData> p;
        p.point = position;
        return p;
    }
};
} // namespace cadcam
