#pragma once
// A vertex base: the caller's array of points that triangles and polytopes
// read on every query, so that they follow the base when its data pointer
// changes. Vertex k is the three doubles at data + k * stride bytes. A base
// that owns its data (a copy the shape builder made) frees it; the list names
// the complex shapes that use the base, which are refitted when it moves.
#include "collision/shapes/Basics.h"

#include <cstdint>
#include <cstring>
#include <vector>

class DT_Complex;

class DT_VertexBase
{
public:
    // A stride of 0 reads packed points (24 bytes).
    DT_VertexBase(const void* data, int stride);
    ~DT_VertexBase();
    DT_VertexBase(const DT_VertexBase&) = delete;
    DT_VertexBase& operator=(const DT_VertexBase&) = delete;

    DT_Vec3 operator[](std::uint32_t k) const
    {
        double v[3];
        std::memcpy(v, static_cast<const char*>(m_data) + static_cast<std::ptrdiff_t>(k) * m_stride,
                    sizeof v);
        return DT_Vec3(v);
    }

    const void* GetPointer() const { return m_data; }
    int GetStride() const { return m_stride; }
    bool IsOwner() const { return m_owner; }
    // Releases a block the base owned, then takes the new pointer.
    void SetPointer(const void* data, bool owner);
    // Takes ownership of a copy of points (packed, the stride becomes 24).
    void TakeCopy(const DT_Vec3* points, std::size_t count);

    const std::vector<DT_Complex*>& GetComplexList() const { return m_complexList; }
    void AddComplex(DT_Complex* complex) { m_complexList.push_back(complex); }
    // Removes the first occurrence.
    void RemoveComplex(const DT_Complex* complex);

private:
    void Release();

    const void* m_data;
    int m_stride;
    bool m_owner = false;
    std::vector<DT_Complex*> m_complexList;
};
