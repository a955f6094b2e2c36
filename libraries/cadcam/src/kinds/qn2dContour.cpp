#include "cadcam/qn2dContour.h"

#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qncadcamException.h"

namespace cadcam
{
template <typename T> const typename qn2dContour<T>::box_type& qn2dContour<T>::GetBoundingBox() const
{
    if (m_boxDirty)
    {
        m_box.SetEmpty();
        bool first = true;
        for (const GeometryPointer& member : m_members)
        {
            const box_type& box = member->GetBoundingBox();
            if (first)
                m_box = box;
            else
                m_box.Merge(box);
            first = false;
        }
        m_boxDirty = false;
    }
    return m_box;
}

template <typename T> const typename qn2dContour<T>::point_type& qn2dContour<T>::GetStartPoint() const
{
    if (m_members.empty())
        throw qncadcamException(kEmptyContourDoesntHaveStartEndPoints);
    return m_members.front()->GetStartPoint();
}

template <typename T> const typename qn2dContour<T>::point_type& qn2dContour<T>::GetEndPoint() const
{
    if (m_members.empty())
        throw qncadcamException(kEmptyContourDoesntHaveStartEndPoints);
    return m_members.back()->GetEndPoint();
}

template <typename T> bool qn2dContour<T>::IsContinuous(T tolerance) const
{
    if (m_members.empty())
        return false;
    const qn2dGeometry<T>* previous = nullptr;
    for (const GeometryPointer& member : m_members)
    {
        const qn2dGeometry<T>& current = *member;
        if (!current.IsContinuous(tolerance))
            return false;
        if (previous != nullptr)
        {
            const point_type& end = previous->GetEndPoint();
            const point_type& start = current.GetStartPoint();
            if (tolerance != T(0))
            {
                if (!(tolerance * tolerance >= (end - start).GetLength2()))
                    return false;
            }
            else if (!(end == start))
                return false;
        }
        previous = &current;
    }
    return true;
}

template <typename T> T qn2dContour<T>::GetLength() const
{
    if (m_lengthDirty)
    {
        T length = T(0);
        for (const GeometryPointer& member : m_members)
            length += member->GetLength();
        m_length = length;
        m_lengthDirty = false;
    }
    return m_length;
}

template <typename T> void qn2dContour<T>::Reverse()
{
    if (m_members.empty())
        return;
    SetDirty();
    m_members.reverse();
    for (const GeometryPointer& member : m_members)
        member->Reverse();
}

template <typename T> bool qn2dContour<T>::IsClosed() const
{
    if (m_members.empty())
        throw qncadcamException(kEmptyContourCantBeCheckedForCloseness);
    if (!IsContinuous(T(0)))
        return false;
    return GetStartPoint() == GetEndPoint();
}

template <typename T> qn2dClosedContour<T>::qn2dClosedContour(const qn2dContour<T>& source)
{
    const qn2dContour<T> copy = qnGeometryCopy::CopyContour(source);
    for (const typename qn2dContour<T>::GeometryPointer& member : copy)
        this->AddGeometry(member);
}

template class qn2dContour<float>;
template class qn2dContour<double>;
template class qn2dClosedContour<double>;
} // namespace cadcam
