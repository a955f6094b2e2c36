#pragma once
// The 3-axis stocks of the cutting benches: boxes `top` high of nails x
// nails at a spacing, one per (spacing, nails), kept between runs, and the
// refill that restores their tops before every run, and the checksum of
// every nail that tells two builds' cuts apart.
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace benchstock
{
inline Ardeval::qnvFieldWorkpiece& Stock(float spacing, int nails, float top)
{
    using Point = Ardeval::qnvFieldWorkpiece::Point;
    static std::map<std::pair<float, int>, std::unique_ptr<Ardeval::qnvFieldWorkpiece>> stocks;
    std::unique_ptr<Ardeval::qnvFieldWorkpiece>& stock = stocks[{spacing, nails}];
    if (!stock)
    {
        stock = std::make_unique<Ardeval::qnvFieldWorkpiece>();
        const float side = float(nails - 1) * spacing;
        stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(side, side, top)), 0.0f,
                                      Ardeval::qnvFieldWorkpiece::Box(), spacing,
                                      Ardeval::qnvFieldWorkpiece::Box());
    }
    return *stock;
}

inline void Refill(Ardeval::qnvFieldWorkpiece& stock, float top)
{
    for (Ardeval::qnvSurfaceElement& e : stock.GetHeightField().GetElements())
    {
        e.height = top;
        e.vertexData = Ardeval::qnvVertexData();
    }
    stock.MarkAllNailsChanged();
}

// FNV-1a, folded to 32 bits so that a benchmark counter holds it exactly.
struct Fnv1a
{
    std::uint64_t hash = 14695981039346656037ull;

    void Add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k)
            hash = (hash ^ bytes[k]) * 1099511628211ull;
    }
    std::uint32_t Folded() const { return std::uint32_t(hash ^ (hash >> 32)); }
};

// Every nail's height and vertex data, field by field (no padding bytes).
inline std::uint32_t NailChecksum(Ardeval::qnvFieldWorkpiece& stock)
{
    Fnv1a fnv;
    for (const Ardeval::qnvSurfaceElement& e : stock.GetHeightField().GetElements())
    {
        const Ardeval::qnvVertexData& v = e.vertexData;
        fnv.Add(&e.height, sizeof e.height);
        fnv.Add(v.normal, sizeof v.normal);
        fnv.Add(&v.deviation, sizeof v.deviation);
        fnv.Add(&v.stamp, sizeof v.stamp);
        fnv.Add(&v.chunkId, sizeof v.chunkId);
        fnv.Add(&v.auxId, sizeof v.auxId);
        const std::uint8_t flags[3] = {v.flag0, v.flag1, v.flag2};
        fnv.Add(flags, sizeof flags);
    }
    return fnv.Folded();
}
} // namespace benchstock
