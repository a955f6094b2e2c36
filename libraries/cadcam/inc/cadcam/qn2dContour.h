#pragma once
#include "cadcam/qn2dGeometry.h"

#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <list>
#include <utility>

namespace cadcam
{
// A chain of shared 2D geometries in travel order. Copies share the members;
// Reverse changes them in place, so every contour that shares them sees it.
// Length and box are cached; only changes of the member list refresh them.
template <typename T> class qn2dContour : public qn2dGeometry<T>
{
    friend struct qnGeometryRecords;

public:
    using typename qn2dGeometry<T>::point_type;
    using typename qn2dGeometry<T>::box_type;
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<T>>;
    using Members = std::list<GeometryPointer>;
    using const_iterator = typename Members::const_iterator;

    qn2dContour() = default;
    qn2dContour(const qn2dContour& other) = default;
    qn2dContour& operator=(const qn2dContour& other) = default;
    // Takes the members over without touching their counts; the source is left empty.
    qn2dContour(qn2dContour&& other) noexcept
        : qn2dGeometry<T>(other), m_members(std::move(other.m_members)), m_length(other.m_length),
          m_lengthDirty(other.m_lengthDirty), m_box(other.m_box), m_boxDirty(other.m_boxDirty)
    {
        other.SetDirty();
    }
    qn2dContour& operator=(qn2dContour&& other) noexcept
    {
        if (this == &other)
            return *this;
        m_members = std::move(other.m_members);
        m_length = other.m_length;
        m_lengthDirty = other.m_lengthDirty;
        m_box = other.m_box;
        m_boxDirty = other.m_boxDirty;
        other.m_members.clear();
        other.SetDirty();
        return *this;
    }
    ~qn2dContour() override = default;

    void AddGeometry(const GeometryPointer& geometry)
    {
        m_members.push_back(geometry);
        SetDirty();
    }
    const_iterator InsertGeometry(const_iterator position, const GeometryPointer& geometry)
    {
        const_iterator it = m_members.insert(position, geometry);
        SetDirty();
        return it;
    }
    // Take the member's share over; the argument is left empty.
    void AddGeometry(GeometryPointer&& geometry)
    {
        m_members.push_back(std::move(geometry));
        SetDirty();
    }
    const_iterator InsertGeometry(const_iterator position, GeometryPointer&& geometry)
    {
        const_iterator it = m_members.insert(position, std::move(geometry));
        SetDirty();
        return it;
    }
    const_iterator RemoveGeometry(const_iterator position)
    {
        const_iterator it = m_members.erase(position);
        SetDirty();
        return it;
    }
    void Clear()
    {
        m_members.clear();
        SetDirty();
    }

    const Members& GetGeometries() const { return m_members; }
    const_iterator begin() const { return m_members.begin(); }
    const_iterator end() const { return m_members.end(); }
    std::size_t size() const { return m_members.size(); }
    // The number of members, as the profile checks count elements.
    std::size_t GetCount() const { return m_members.size(); }
    bool empty() const { return m_members.empty(); }

    void AcceptVisitor(qn2dGeometryVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
    const box_type& GetBoundingBox() const override;
    // Of the first and the last member; an empty contour throws qncadcamException 2229.
    const point_type& GetStartPoint() const override;
    const point_type& GetEndPoint() const override;
    // Every member continuous and every joint within the tolerance (exact for 0).
    bool IsContinuous(T tolerance) const override;
    T GetLength() const override;
    // Reverses the member order, then every member in place.
    void Reverse() override;
    // Continuous at tolerance 0 and ending exactly on its start.
    virtual bool IsClosed() const;
    // The signed area of the contour polygonised at 0.01 is 0 or more; an
    // open contour throws qncadcamException 2192.
    bool IsCounterClockwise() const;
    // double only. Ends that nearly meet are moved to their midpoint, a wider
    // gap gets a closing line; an exactly closed contour stays as it is.
    void Close();

    bool IsLengthDirty() const { return m_lengthDirty; }
    bool IsBoxDirty() const { return m_boxDirty; }

protected:
    void SetDirty()
    {
        m_lengthDirty = true;
        m_boxDirty = true;
    }

private:
    Members m_members;
    mutable T m_length = T(0);
    mutable bool m_lengthDirty = true;
    mutable box_type m_box;
    mutable bool m_boxDirty = true;
};

// A contour meant to be closed. Only const visitors see it as a kind of its
// own; non-const visitors visit it as a contour. It does not check closedness.
template <typename T> class qn2dClosedContour : public qn2dContour<T>
{
public:
    qn2dClosedContour() = default;
    // Takes over a deep copy of the source's members.
    explicit qn2dClosedContour(const qn2dContour<T>& source);
    qn2dClosedContour(const qn2dClosedContour& other) = default;
    qn2dClosedContour& operator=(const qn2dClosedContour& other) = default;
    ~qn2dClosedContour() override = default;

    using qn2dContour<T>::AcceptVisitor;
    void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const override { visitor.Visit(*this); }
};

extern template class qn2dContour<float>;
extern template class qn2dContour<double>;
extern template class qn2dClosedContour<double>;
} // namespace cadcam
