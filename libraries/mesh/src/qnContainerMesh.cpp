/*
 * Turns container failures into exceptions, compiles the mesh containers for float and double, and
 * builds on them a mesh that keeps a lazily computed bounding box. Operations that change the mesh
 * forward to the container and mark the box stale. The next GetBoundingBox rebuilds it under a
 * spin lock, and later readers take it without locking. Copying a mesh takes the box together with
 * its stale flag, so a valid box is not computed again.
 */
#include "mesh/qnContainerMeshImpl.h"
#include "mesh/qnTMesh.h"

#include <misc/qnException.h>
#include <misc/qnRangeException.h>

namespace cadcam
{
namespace detail
{
// Both arguments are std::size_t, so swapping them still compiles: the limit comes first, then the
// offending index.
void ThrowIndexRange(std::size_t maxIndex, std::size_t index)
{
    throw misc::qnIdxRangeException<std::size_t>(maxIndex, index);
}

void ThrowInfinityPoints()
{
    throw misc::qnException(3514, misc::qnstring(L"Operation failed because meshes have infinity points"));
}

void ThrowVertexIndexBeyondPoints()
{
    throw misc::qnException(3513, misc::qnstring(L"Triangle vertex index beyond the mesh points"));
}

void ThrowUnitsMismatch()
{
    throw misc::qnException(3512, misc::qnstring(L"Could not merge two meshes with different units type"));
}

void ThrowPrecisionMismatch()
{
    throw misc::qnException(3515,
                            misc::qnstring(L"Could not merge two meshes with different point coordinates precision"));
}
} // namespace detail

template class qnContainerMesh<float, qnTPoint3d<float>, qnTPoint3d<float>>;
template class qnContainerMesh<double, qnTPoint3d<double>, qnTPoint3d<double>>;
template class qnTriangleCollector<float>;
template class qnTriangleCollector<double>;

// ---------------------------------------------------------------- qnTMesh

namespace
{
// Holds the spin lock for one scope, so an exception or an early return still releases it. The
// word must outlive the guard.
class BoxLockGuard
{
public:
    explicit BoxLockGuard(volatile std::int32_t* word) : m_word(word) { misc::SpinLock(m_word); }
    ~BoxLockGuard() { misc::SpinUnlock(m_word); }
    // A copy would release the same word a second time.
    BoxLockGuard(const BoxLockGuard&) = delete;
    BoxLockGuard& operator=(const BoxLockGuard&) = delete;

private:
    volatile std::int32_t* m_word;
};
} // namespace

template <typename T> qnTMesh<T>::qnTMesh(const qnTMesh& other) : Container(other), qn3dObject<T>(other)
{
    // Read under the lock: the source may be computing its box on another thread.
    const BoxLockGuard lock(&other.m_boxLock);
    m_box = other.m_box;
    // Relaxed order is enough here: the lock orders the read of the source, and no other thread
    // can see the new object yet.
    m_stale.store(other.m_stale.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

template <typename T> qnTMesh<T>::qnTMesh(const Container& other) : Container(other) {}

template <typename T>
qnTMesh<T>::qnTMesh(const PointVector& points, const TriangleVector& triangles, Units units)
    : Container(points, triangles, units, qnMeshPrecision<T>::value)
{
}

template <typename T> qnTMesh<T>::qnTMesh(Units units) : Container(units, qnMeshPrecision<T>::value) {}

template <typename T>
qnTMesh<T>::qnTMesh(const PointVectorPtr& points, const TriangleVectorPtr& triangles, Units units)
    : Container(points, triangles, units, qnMeshPrecision<T>::value)
{
}

template <typename T> qnTMesh<T>::~qnTMesh() = default;

template <typename T> qnTMesh<T>& qnTMesh<T>::operator=(const qnTMesh& other)
{
    if (this == &other)
        return *this;
    this->CopyFrom(other);
    // Only the source is locked. The target's points were just replaced without a lock, so no
    // other thread may use the target during the assignment.
    const BoxLockGuard lock(&other.m_boxLock);
    m_box = other.m_box;
    m_stale.store(other.m_stale.load(std::memory_order_relaxed), std::memory_order_release);
    return *this;
}

template <typename T> qnTMesh<T>& qnTMesh<T>::operator=(const Container& other)
{
    if (static_cast<const Container*>(this) != &other)
        this->CopyFrom(other);
    // A plain container brings no box along, so the old one cannot be kept.
    MarkStale();
    return *this;
}

template <typename T> void qnTMesh<T>::Scale(const Units& newUnits, const double& factor)
{
    Container::Scale(newUnits, factor);
    // Marked after the change: with the mark first, a box request in between could store the old
    // extent and clear the flag.
    MarkStale();
}

template <typename T> void qnTMesh<T>::Merge(const Container& other)
{
    Container::Merge(other);
    MarkStale();
}

template <typename T> void qnTMesh<T>::Append(const Container& other)
{
    Container::Append(other);
    MarkStale();
}

template <typename T> void qnTMesh<T>::SetData(PointVectorPtr points, TriangleVectorPtr triangles)
{
    Container::SetData(points, triangles);
    MarkStale();
}

template <typename T> void qnTMesh<T>::SetFromCollector(const qnTriangleCollector<T>& collector)
{
    Container::SetFromCollector(collector);
    MarkStale();
}

template <typename T> typename qnTMesh<T>::PointIterator qnTMesh<T>::GetPointsBegin()
{
    // The caller writes after this returns, so the mark covers only writes made before the next
    // GetBoundingBox. That call clears the flag, and writing through an iterator kept from earlier
    // does not set it again.
    MarkStale();
    return Container::GetPointsBegin();
}

template <typename T> typename qnTMesh<T>::PointIterator qnTMesh<T>::GetPointsEnd()
{
    MarkStale();
    return Container::GetPointsEnd();
}

template <typename T> void qnTMesh<T>::SetPoint(std::size_t index, const point_type& point, bool recalculateNormals)
{
    Container::SetPoint(index, point, recalculateNormals);
    MarkStale();
}

template <typename T>
void qnTMesh<T>::SetPointPosition(std::size_t index, const position_type& position, bool recalculateNormals)
{
    Container::SetPointPosition(index, position, recalculateNormals);
    MarkStale();
}

template <typename T> void qnTMesh<T>::Clear()
{
    Container::Clear();
    MarkStale();
}

template <typename T> typename qnTMesh<T>::PointVector& qnTMesh<T>::GetPoints()
{
    // The rule for the iterators holds for this reference too: fetch it again for changes made
    // after a box was read.
    MarkStale();
    return Container::GetPoints();
}

template <typename T> typename qnTMesh<T>::TriangleVector& qnTMesh<T>::GetTriangles()
{
    MarkStale();
    return Container::GetTriangles();
}

template <typename T> void qnTMesh<T>::AcceptVisitor(qn3dObjectVisitor<T>& visitor)
{
    visitor.Visit(*this);
}

template <typename T> void qnTMesh<T>::AcceptVisitor(qn3dObjectVisitor<T>& visitor) const
{
    visitor.Visit(*this);
}

// The result refers to the member itself, so a later rebuild or SetBoundingBox changes what the
// caller sees; copy the box to keep it.
template <typename T> const typename qnTMesh<T>::box_type& qnTMesh<T>::GetBoundingBox() const
{
    if (!m_stale.load(std::memory_order_acquire))
        return m_box;
    const BoxLockGuard lock(&m_boxLock);
    // Checked again under the lock, since another thread may have rebuilt the box while this one
    // waited.
    if (m_stale.load(std::memory_order_relaxed))
    {
        box_type box;
        const PointVector& points = *this->m_points;
        // A corner index beyond the points is left to the checked corner
        // access to report; the box never reads past the points.
        for (const triangle_type& t : *this->m_triangles)
        {
            // Walks triangle corners, not the point list, so unused points do not widen the box.
            // With points (0,0,0), (1,0,0), (0,1,0), (9,9,9) and the one triangle 0, 1, 2, the box
            // ends at (1,1,0).
            for (const auto index : t.indices)
            {
                if (index < points.size())
                    box.AddPoint(points[index]);
            }
        }
        m_box = box;
        // Must follow the write to m_box: a reader whose acquire load sees false then also sees
        // the finished box.
        m_stale.store(false, std::memory_order_release);
    }
    return m_box;
}

template <typename T> void qnTMesh<T>::SetBoundingBox(const box_type& box)
{
    const BoxLockGuard lock(&m_boxLock);
    // Taken as given, without a look at the points; it holds until the next MarkStale.
    m_box = box;
    m_stale.store(false, std::memory_order_release);
}

template class qnTMesh<float>;
template class qnTMesh<double>;
} // namespace cadcam
