#pragma once
// The abstract collision object: placed by a row-major 4 x 4 matrix (a local
// point p sits at M (p, 1)), with a reference placement that relative
// placements are applied after, a shared base matrix, an axis-aligned box,
// cloning and two visitors. Objects live in misc::qnAutoPointer; two pointers
// name the same object when they share one count record. Objects are not
// copied: Copy always refuses, Clone makes a new object. Flags and name are
// the caller's (the factory sets them, Clone copies them). Exists for double.
#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <tools/qnHomogeneousMatrix.h>

#include <cstdint>

namespace collision
{
template <typename T> class qnCollGroup;
template <typename T> class qnCollObjectVisitor;

template <typename T> class qnCollObject
{
public:
    using Matrix = cadcam::qnHomogeneousMatrix<T>;
    using MatrixPointer = misc::qnAutoPointer<Matrix>;
    using ObjectPointer = misc::qnAutoPointer<qnCollObject>;
    using Box = cadcam::qn3dBoundingBox<T>;

    virtual ~qnCollObject();

    virtual void SetTransformation(const Matrix& m) = 0;
    // m applied after the reference placement.
    virtual void SetRelativeTransformation(const Matrix& m) = 0;
    virtual void RestoreReferenceTransformation() = 0;
    virtual Matrix GetTransformation() const = 0;
    // The present placement becomes the reference.
    virtual void StoreReferenceTransformation() = 0;
    virtual const Matrix& GetReferenceTransformation() const = 0;
    // Shares the pointer (which may be empty).
    virtual void SetBaseTransformation(const MatrixPointer& base) = 0;
    virtual Box GetBoundingBox() const = 0;
    virtual ObjectPointer Clone() const = 0;
    virtual void AcceptVisitor(qnCollObjectVisitor<T>& visitor) = 0;
    virtual void AcceptVisitor(qnCollObjectVisitor<T>& visitor) const = 0;
    // Always throws misc::qnException "Please use instead Clone function".
    virtual void Copy(const qnCollObject& source);

    std::int32_t GetFlags() const { return m_flags; }
    void SetFlags(std::int32_t flags) { m_flags = flags; }
    const misc::qnstring& GetName() const { return m_name; }
    void SetName(const misc::qnstring& name) { m_name = name; }

protected:
    qnCollObject() = default;
    qnCollObject(const qnCollObject&) = delete;
    qnCollObject& operator=(const qnCollObject&) = delete;

private:
    std::int32_t m_flags = 0;
    misc::qnstring m_name;
};

// Group visits come from a group's AcceptVisitor, leaf visits from every
// other object's, the non-const AcceptVisitor calling the first of each pair.
template <typename T> class qnCollObjectVisitor
{
public:
    virtual ~qnCollObjectVisitor() = default;
    virtual void Visit(qnCollGroup<T>& group) = 0;
    virtual void Visit(const qnCollGroup<T>& group) = 0;
    virtual void Visit(qnCollObject<T>& leaf) = 0;
    virtual void Visit(const qnCollObject<T>& leaf) = 0;
};

// Whether two pointers share one count record (empty ones never do).
template <typename T> bool IsSameObject(const misc::qnAutoPointer<T>& a, const misc::qnAutoPointer<T>& b)
{
    return a.GetData() != nullptr && a.GetData() == b.GetData();
}

extern template class qnCollObject<double>;
} // namespace collision
