#pragma once
// The render targets: producers of render data (render managers, primitives
// handlers) hand their triangles and lines over one group at a time, each
// group named by an int32 id that the producer took from the process-wide
// group allocator. The non-indexed kind (qnvAbstractRenderer) takes
// self-contained triangle and line records; the indexed kind
// (qnvIndexedAbstractRenderer) takes vertex arrays with optional 32-bit
// index arrays, ready for GL. A producer finds the kind through Accept and
// a qnvAbstractRendererVisitor; a target of neither kind reaches the visitor's
// Visit for qnvAbstractRendererBase, where producers throw their "Unknown
// renderer in <operation>!" text.
//
// Hand-over of a triangle group: the SetTriangles overload without
// attributes, then the one with attributes, same geometry, id and counts
// (the first keeps an empty body here, so a target implementing only the
// second receives each group once); an empty group goes as DeleteGroup.
// Arrays belong to the caller and live for the call only. No operation
// takes a lock: one thread hands over to one target at a time.
//
// Vertex records are packed for GL: qnvTriangleVertex is 40 bytes (colour at
// 0, position at 16, normal at 28), qnvLineVertex 28 bytes (colour at 0,
// position at 16). Triangles are lists of three vertices (or indices) each,
// lines of two.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ArdevalUtil
{
struct qnvTriangleVertex
{
    float color[4];
    float position[3];
    float normal[3];
};

struct qnvLineVertex
{
    float color[4];
    float position[3];
};

struct qnvRenderTriangle
{
    float position[3][3];
    float normal[3][3];
    float color[3][4];
    // The producer's own numbers of the corners in the vertices it triangulated.
    std::uint32_t vertexIndex[3];
    // The producer's data, valid during the call only.
    void* context;
};

struct qnvRenderLine
{
    float position[2][3];
    float color[2][4];
    void* context;
};

// Per-vertex data of a SetTriangles call: count entries in each array that
// the producer was asked for (bit k of the mask asks for attribute k), null
// arrays otherwise; count 0 with no bit asked.
struct qnvTriangleAttributes
{
    std::uint32_t count;
    float* attribute0;
    std::int32_t* attribute1;
    std::uint8_t* attribute2;
    std::int32_t* attribute3;
    std::int32_t* attribute4;
    std::int32_t* attribute5;
};

// The storage behind a qnvTriangleAttributes record: arrays of entryCount
// zeroed entries for the bits of mask (0x01 to 0x20), none for the others.
class qnvTriangleAttributeArrays
{
public:
    static constexpr std::uint32_t AllBits = 0x3F;

    qnvTriangleAttributeArrays() = default;
    qnvTriangleAttributeArrays(std::uint32_t mask, std::uint32_t entryCount) { Reset(mask, entryCount); }

    void Reset(std::uint32_t mask, std::uint32_t entryCount);
    // The record over the arrays; valid until the next Reset.
    qnvTriangleAttributes Get();

private:
    std::uint32_t m_mask = 0;
    std::uint32_t m_count = 0;
    std::vector<float> m_attribute0;
    std::vector<std::int32_t> m_attribute1;
    std::vector<std::uint8_t> m_attribute2;
    std::vector<std::int32_t> m_attribute3;
    std::vector<std::int32_t> m_attribute4;
    std::vector<std::int32_t> m_attribute5;
};

class qnvAbstractRendererBase;
class qnvAbstractRenderer;
class qnvIndexedAbstractRenderer;

class qnvAbstractRendererVisitor
{
public:
    virtual void Visit(qnvIndexedAbstractRenderer& renderer) = 0;
    virtual void Visit(qnvAbstractRenderer& renderer) = 0;
    virtual void Visit(qnvAbstractRendererBase& renderer) = 0;

protected:
    ~qnvAbstractRendererVisitor() = default;
};

class qnvAbstractRendererBase
{
public:
    qnvAbstractRendererBase() = default;
    virtual ~qnvAbstractRendererBase();

    virtual void SetGroupVisibility(std::int32_t groupId, bool visible) = 0;
    virtual void DeleteGroup(std::int32_t groupId) = 0;
    virtual void SetMode(std::int32_t mode) { m_mode = mode; }
    virtual void Accept(qnvAbstractRendererVisitor& visitor);

    // -1 until SetMode.
    std::int32_t GetMode() const { return m_mode; }

private:
    std::int32_t m_mode = -1;
};

class qnvAbstractRenderer : public qnvAbstractRendererBase
{
public:
    void Accept(qnvAbstractRendererVisitor& visitor) override;
    virtual void SetTriangles(std::int32_t groupId, const qnvRenderTriangle* triangles, std::size_t count,
                              const qnvTriangleAttributes* attributes) = 0;
    virtual void SetTriangles(std::int32_t groupId, const qnvRenderTriangle* triangles, std::size_t count);
    virtual void SetLines(std::int32_t groupId, const qnvRenderLine* lines, std::size_t count) = 0;
};

class qnvIndexedAbstractRenderer : public qnvAbstractRendererBase
{
public:
    void Accept(qnvAbstractRendererVisitor& visitor) override;
    virtual void SetTriangles(std::int32_t groupId, const qnvTriangleVertex* vertices, std::size_t vertexCount,
                              bool indexed, const std::uint32_t* indices, std::size_t indexCount,
                              const qnvTriangleAttributes* attributes) = 0;
    virtual void SetTriangles(std::int32_t groupId, const qnvTriangleVertex* vertices, std::size_t vertexCount,
                              bool indexed, const std::uint32_t* indices, std::size_t indexCount);
    virtual void SetLines(std::int32_t groupId, const qnvLineVertex* vertices, std::size_t vertexCount,
                          bool indexed, const std::uint32_t* indices, std::size_t indexCount) = 0;
};

static_assert(sizeof(qnvTriangleVertex) == 40 && offsetof(qnvTriangleVertex, color) == 0 &&
                  offsetof(qnvTriangleVertex, position) == 16 && offsetof(qnvTriangleVertex, normal) == 28,
              "triangle vertices go to GL byte for byte");
static_assert(sizeof(qnvLineVertex) == 28 && offsetof(qnvLineVertex, color) == 0 &&
                  offsetof(qnvLineVertex, position) == 16,
              "line vertices go to GL byte for byte");
} // namespace ArdevalUtil
