#pragma once
// Reading STL files, binary and ASCII, into indexed meshes.
//
// Binary STL, little-endian, 84 + 50 n bytes: an 80-byte header, the uint32
// facet count n, then per facet the normal and vertices 1, 2, 3 as float32
// triples and a uint16 attribute word (written 0, ignored). The normal points
// to the side from which the vertices run counter-clockwise. The header may
// carry "COLOR=" and four colour bytes, followed ten bytes later by
// ",MATERIAL=" and twelve material bytes. STL carries no units.
#include "mesh/qnContainerMesh.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

class qnFileName;

namespace cadcam
{
struct STLHeaderColor
{
    bool hasColor = false;
    std::uint8_t colorBytes[4] = {0, 0, 0, 0};
    bool hasMaterial = false;
    std::uint8_t materialBytes[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// Replaces the mesh's points and triangles with the file's content (through
// SetData). A missing file or a directory throws qnSTLParserException 2255;
// an empty file changes nothing. Binary files must hold 84 + 50 n bytes
// (2148 otherwise), a count of 0 throws 3511; an ASCII file that ends inside
// a solid throws 2148. The mesh is left as it was on every failure.
template <typename T>
void ReadMeshFromSTLFile(const qnFileName& fileName, qnContainerMesh<T, qnTPoint3d<T>, qnTPoint3d<T>>& mesh,
                         STLHeaderColor& color, bool useFileNormals, bool mergeVertices);

// In this order: a file of exactly 84 + 50 n bytes for the count n >= 1 at
// byte 80 is binary; a file whose first line starts with "solid" and whose
// next non-blank line (within the first 4 KiB) starts with "facet", "color"
// or "endsolid" is ASCII; files below 160 bytes are ASCII when a line holds
// "solid"; larger files when bytes 80 to 159 (up to a zero byte) hold an STL
// keyword.
bool IsBinarySTLFile(const qnFileName& fileName);
// The first two tests above, on the file's size and count, and on its first bytes.
bool HasBinarySTLSize(std::uint64_t fileSize, std::uint32_t count);
bool StartsAsciiSTL(const char* text, std::size_t size);
// Any of the nine keywords, case-sensitive.
bool ContainsSTLKeyword(const std::string& text);
// "COLOR=" at header positions 0 to 70, the material only for matches at 48 or below.
void ScanSTLHeaderColor(const std::uint8_t* header, STLHeaderColor& color);

// The vertex merge's order: x, then y, then z, a difference below the
// tolerance counting as equal.
template <typename T> bool CompareWithTolerance(const qnTPoint3d<T>& a, const qnTPoint3d<T>& b, T tolerance)
{
    if (!(std::abs(a.x - b.x) < tolerance))
        return a.x < b.x;
    if (!(std::abs(a.y - b.y) < tolerance))
        return a.y < b.y;
    if (!(std::abs(a.z - b.z) < tolerance))
        return a.z < b.z;
    return false;
}

// One block from malloc, handed out front to back; nothing is freed before
// the arena. Running out throws std::bad_alloc.
class qnBumpArena
{
public:
    explicit qnBumpArena(std::size_t size);
    ~qnBumpArena();
    qnBumpArena(const qnBumpArena&) = delete;
    qnBumpArena& operator=(const qnBumpArena&) = delete;

    void* Allocate(std::size_t size)
    {
        const std::size_t align = alignof(std::max_align_t);
        const std::size_t offset = (static_cast<std::size_t>(m_cursor - m_begin) + align - 1) & ~(align - 1);
        if (offset > static_cast<std::size_t>(m_end - m_begin) || size > static_cast<std::size_t>(m_end - m_begin) - offset)
            throw std::bad_alloc();
        m_cursor = m_begin + offset + size;
        return m_begin + offset;
    }
    std::size_t GetUsed() const { return static_cast<std::size_t>(m_cursor - m_begin); }
    std::size_t GetSize() const { return static_cast<std::size_t>(m_end - m_begin); }

private:
    char* m_begin;
    char* m_end;
    char* m_cursor;
};

extern template void ReadMeshFromSTLFile(const qnFileName&, qnContainerMeshF&, STLHeaderColor&, bool, bool);
extern template void ReadMeshFromSTLFile(const qnFileName&, qnContainerMeshD&, STLHeaderColor&, bool, bool);
} // namespace cadcam
