#pragma once

// The stock hash the cutting benches print and compare.

#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cstddef>
#include <cstdint>

// FNV-1a over every end of every nail: height, normal, deviation, stamp,
// chunk id, flags, auxiliary id and user value.
class NailHash
{
public:
    void Add(const void* data, std::size_t size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k)
            m_hash = (m_hash ^ bytes[k]) * 1099511628211ull;
    }
    void Add(const Ardeval::qnvSurfaceElement& e)
    {
        const Ardeval::qnvVertexData& d = e.vertexData;
        Add(&e.height, sizeof e.height);
        Add(d.normal, sizeof d.normal);
        Add(&d.deviation, sizeof d.deviation);
        Add(&d.stamp, sizeof d.stamp);
        Add(&d.chunkId, sizeof d.chunkId);
        const unsigned char flags[3] = {static_cast<unsigned char>(d.flag0),
                                        static_cast<unsigned char>(d.flag1),
                                        static_cast<unsigned char>(d.flag2)};
        Add(flags, sizeof flags);
        Add(&d.auxId, sizeof d.auxId);
        const std::uint64_t user = e.GetUserValue();
        Add(&user, sizeof user);
    }
    // A nail of the three-direction stock: its count, then its ends.
    void AddNail(const Ardeval::qnvSurfaceElement* e, std::size_t n)
    {
        const std::uint64_t count = n;
        Add(&count, sizeof count);
        for (std::size_t k = 0; k < n; ++k)
            Add(e[k]);
    }
    std::uint64_t Get() const { return m_hash; }

private:
    std::uint64_t m_hash = 1469598103934665603ull;
};
