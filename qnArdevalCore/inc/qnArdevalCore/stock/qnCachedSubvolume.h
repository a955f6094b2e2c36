#pragma once
// The nail points of a cube of cells of the three-direction stock, cached for
// the cube-topology surface extraction: per nail direction (Z, X, Y) the
// rectangle of nails crossing the cube, each nail's points with heights in
// the cube. Everything lives in one arena block of the size estimated up
// front; the arena throws std::bad_alloc when it runs out and frees nothing
// before the sub-volume goes.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace Ardeval
{
class qnvSubvolumeArena
{
public:
    explicit qnvSubvolumeArena(std::size_t bytes);
    ~qnvSubvolumeArena();
    qnvSubvolumeArena(const qnvSubvolumeArena&) = delete;
    qnvSubvolumeArena& operator=(const qnvSubvolumeArena&) = delete;

    void* Allocate(std::size_t bytes, std::size_t alignment);
    std::size_t GetCapacity() const { return static_cast<std::size_t>(m_end - m_block); }
    std::size_t GetUsed() const { return static_cast<std::size_t>(m_current - m_block); }

private:
    char* m_block;
    char* m_current;
    char* m_end;
};

template <typename T> struct qnvArenaAllocator
{
    using value_type = T;
    qnvSubvolumeArena* arena;

    explicit qnvArenaAllocator(qnvSubvolumeArena* a) : arena(a) {}
    template <typename U> qnvArenaAllocator(const qnvArenaAllocator<U>& o) : arena(o.arena) {}
    T* allocate(std::size_t n) { return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) {}
    template <typename U> bool operator==(const qnvArenaAllocator<U>& o) const { return arena == o.arena; }
    template <typename U> bool operator!=(const qnvArenaAllocator<U>& o) const { return arena != o.arena; }
};

class qnCachedSubvolume
{
public:
    using Points = std::vector<qnvNailPoint, qnvArenaAllocator<qnvNailPoint>>;
    using Nails = std::vector<Points, qnvArenaAllocator<Points>>;

    struct DirectionBlock
    {
        explicit DirectionBlock(qnvSubvolumeArena* arena) : nails(qnvArenaAllocator<Points>(arena)) {}
        Nails nails;
        // The rectangle's first nail on the two grid axes, and nails per side.
        std::int32_t startU = 0;
        std::int32_t startV = 0;
        std::int32_t nailsPerSide = 0;
        ArdevalUtil::qnFieldCoordinateScaling scaling;
    };

    explicit qnCachedSubvolume(std::size_t bytes);

    qnvSubvolumeArena& GetArena() { return m_arena; }
    // 0 Z, 1 X, 2 Y.
    DirectionBlock& GetBlock(int k) { return k == 0 ? m_z : k == 1 ? m_x : m_y; }
    const DirectionBlock& GetBlock(int k) const { return k == 0 ? m_z : k == 1 ? m_x : m_y; }

private:
    qnvSubvolumeArena m_arena;
    DirectionBlock m_z;
    DirectionBlock m_x;
    DirectionBlock m_y;
};
} // namespace Ardeval
