/*
 * Describes an array of points by address and stride, and owns the array only if told to. A stride
 * of 0 means packed points.
 */
#include "collision/shapes/VertexBase.h"

#include <algorithm>

static_assert(sizeof(DT_Vec3) == 3 * sizeof(double), "packed points are three doubles");

DT_VertexBase::DT_VertexBase(const void* data, int stride)
    : m_data(data), m_stride(stride == 0 ? static_cast<int>(sizeof(DT_Vec3)) : stride)
{
}

DT_VertexBase::~DT_VertexBase()
{
    Release();
}

void DT_VertexBase::Release()
{
    // An owned array must come from new DT_Vec3[], whatever pointer type it was handed over as.
    if (m_owner)
        delete[] static_cast<const DT_Vec3*>(m_data);
    m_owner = false;
}

void DT_VertexBase::SetPointer(const void* data, bool owner)
{
    Release();
    m_data = data;
    m_owner = owner;
}

void DT_VertexBase::TakeCopy(const DT_Vec3* points, std::size_t count)
{
    // Copying precedes the release in SetPointer, so points may lie in the array currently owned.
    DT_Vec3* copy = new DT_Vec3[count];
    std::copy(points, points + count, copy);
    SetPointer(copy, true);
    m_stride = static_cast<int>(sizeof(DT_Vec3));
}

void DT_VertexBase::RemoveComplex(const DT_Complex* complex)
{
    const auto it = std::find(m_complexList.begin(), m_complexList.end(), complex);
    if (it != m_complexList.end())
        m_complexList.erase(it);
}
