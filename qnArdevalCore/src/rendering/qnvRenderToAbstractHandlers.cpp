/*
 * Buffers line points and coloured triangle vertices, then hands them as one group to a renderer
 * whose concrete kind is found by a visitor. Adding fills block lists; ForwardToRendererAndClear
 * builds a small dispatch object, and the target's Accept calls back into ToIndexed or ToRecords,
 * which convert the buffer, submit it and empty it. Both triangle routes run through Collect,
 * which colours the vertices with the current visualizer and gathers attribute records on request.
 * Points must stay paired and vertices in threes, with vertex data parallel to them, because the
 * conversions find their elements by index arithmetic alone.
 */
#include <qnArdevalCore/rendering/qnvRenderToAbstractHandlers.h>

#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/rendering/qnvVertexAttributes.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnBasicEdgeVertexDataFilter.h>

#include <misc/qnException.h>

#include <algorithm>
#include <vector>

namespace Ardeval
{
using namespace ArdevalUtil;

namespace
{
// Spelled out per channel so that the four divisions go as one vector division.
void Unpack(std::uint32_t packed, float (&rgba)[4])
{
    // Red sits in the lowest byte and alpha in the highest: 0xFF0000FF gives red 255 / 255 = 1,
    // green 0, blue 0 and alpha 1.
    const float r = static_cast<float>(packed & 0xFFu);
    const float g = static_cast<float>((packed >> 8) & 0xFFu);
    const float b = static_cast<float>((packed >> 16) & 0xFFu);
    const float a = static_cast<float>(packed >> 24);
    rgba[0] = r / 255.0f;
    rgba[1] = g / 255.0f;
    rgba[2] = b / 255.0f;
    rgba[3] = a / 255.0f;
}

void Copy3(const float (&from)[3], float (&to)[3])
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// A stored vertex: colour zero, the position, the vertex data's normal.
// Written in place: a vertex assembled float by float on the stack and
// copied as a whole stalls on every vertex.
inline void StoreVertex(const cadcam::qnTPoint3d<float>& point, const qnvVertexData& data, qnvTriangleVertex& v)
{
    // The zero colour is a placeholder. Real colours are worked out in Collect at forwarding time,
    // so they follow the visualizer that is set then and not the one set when the triangle was
    // added.
    for (int a = 0; a < 4; ++a)
        v.color[a] = 0.0f;
    for (int a = 0; a < 3; ++a)
    {
        v.position[a] = point[std::size_t(a)];
        v.normal[a] = data.normal[a];
    }
}

// Accepts exactly one of the six low bits, the same bits the 0x3F mask keeps. Zero and
// combinations fail: 4 passes, 6 (2 and 4 together) does not.
bool IsColoringAttribute(std::int32_t attribute)
{
    return attribute == 1 || attribute == 2 || attribute == 4 || attribute == 8 || attribute == 16 ||
           attribute == 32;
}
} // namespace

qnvRenderToAbstractHandlerBase::qnvRenderToAbstractHandlerBase()
    : m_visualizer(nullptr), m_defaultVisualizer(new qnvVertexDataVisualizer())
{
    // Assigned in the body, where m_defaultVisualizer is constructed whatever the declaration
    // order of the members. Collect dereferences m_visualizer without a null check, so it must
    // point at something from the start.
    m_visualizer = m_defaultVisualizer.get();
}

// Defaulted here, where the included header makes qnvVertexDataVisualizer a complete type, as
// deleting the owned default visualizer requires.
qnvRenderToAbstractHandlerBase::~qnvRenderToAbstractHandlerBase() = default;

// ---- lines -----------------------------------------------------------------

struct LinesDispatch final : qnvAbstractRendererVisitor
{
    LinesDispatch(qnvRenderLinesToAbstractHandler& h, std::int32_t g) : handler(&h), group(g) {}
    // The target's Accept picks the overload, which settles the output format without a cast. The
    // dispatch object lives on the caller's stack for that one call, so plain pointers to the
    // handler are enough.
    void Visit(qnvIndexedAbstractRenderer& target) override { handler->ToIndexed(target, group); }
    void Visit(qnvAbstractRenderer& target) override { handler->ToRecords(target, group); }
    void Visit(qnvAbstractRendererBase&) override
    {
        // Reached when the target is neither of the two known kinds. The exception leaves before
        // any conversion, so the stored points are still there.
        throw misc::qnException(0,
                                L"Unknown renderer in qnvRenderLinesToAbstractHandler::ForwardToRendererAndClear!");
    }

    qnvRenderLinesToAbstractHandler* handler;
    std::int32_t group;
};

void qnvRenderLinesToAbstractHandler::AddLine(const Point& start, const Point& end)
{
    m_points.PushBack(start);
    try
    {
        m_points.PushBack(end);
    }
    catch (...)
    {
        // Takes the start point back when storing the end fails. A lone point would shift every
        // later pair by one, since line k is read from points 2k and 2k + 1.
        m_points.PopBack();
        throw;
    }
}

void qnvRenderLinesToAbstractHandler::ForwardToRendererAndClear(qnvAbstractRendererBase& target, std::int32_t group)
{
    LinesDispatch dispatch(*this, group);
    target.Accept(dispatch);
}

void qnvRenderLinesToAbstractHandler::ToRecords(qnvAbstractRenderer& target, std::int32_t group)
{
    const std::size_t m = m_points.size() / 2;
    // With nothing stored the group is deleted instead of being set to zero lines.
    if (m == 0)
        target.DeleteGroup(group);
    else
    {
        std::vector<qnvRenderLine> lines(m);
        for (std::size_t k = 0; k < m; ++k)
            for (int e = 0; e < 2; ++e)
            {
                // Line k owns two neighbouring points: for k = 2, e = 0 reads point 4 and e = 1
                // reads point 5.
                const Point& p = m_points[2 * k + std::size_t(e)];
                lines[k].position[e][0] = p.x;
                lines[k].position[e][1] = p.y;
                lines[k].position[e][2] = p.z;
                for (float& c : lines[k].color[e])
                    c = 0.0f;
                lines[k].context = nullptr;
            }
        target.SetLines(group, lines.data(), m);
    }
    // Runs only once the target call has returned; if that throws, the points are kept.
    m_points.Clear();
}

void qnvRenderLinesToAbstractHandler::ToIndexed(qnvIndexedAbstractRenderer& target, std::int32_t group)
{
    const std::size_t m = m_points.size() / 2;
    if (m == 0)
        target.DeleteGroup(group);
    else
    {
        // One flat vertex per end point, so 3 lines become 6 vertices in stored order. No index
        // array is passed; consecutive vertices form the segments.
        std::vector<qnvLineVertex> vertices(2 * m);
        for (std::size_t n = 0; n < 2 * m; ++n)
        {
            const Point& p = m_points[n];
            for (float& c : vertices[n].color)
                c = 0.0f;
            vertices[n].position[0] = p.x;
            vertices[n].position[1] = p.y;
            vertices[n].position[2] = p.z;
        }
        target.SetLines(group, vertices.data(), vertices.size(), false, nullptr, 0);
    }
    m_points.Clear();
}

// ---- triangles ---------------------------------------------------------------

struct TrianglesDispatch final : qnvAbstractRendererVisitor
{
    TrianglesDispatch(qnvRenderTrianglesToAbstractHandler& h, std::int32_t g, const RenderOptions::RenderOptions& o)
        : handler(&h), group(g), options(&o)
    {
    }
    void Visit(qnvIndexedAbstractRenderer& target) override { handler->ToIndexed(target, group, *options); }
    void Visit(qnvAbstractRenderer& target) override { handler->ToRecords(target, group, *options); }
    void Visit(qnvAbstractRendererBase&) override
    {
        throw misc::qnException(0, L"Unknown renderer in qnvExtFieldRenderManager::RenderEdges!");
    }

    qnvRenderTrianglesToAbstractHandler* handler;
    std::int32_t group;
    // Points at the caller's options, which outlive the dispatch object because Accept returns
    // before ForwardToRendererAndClear does.
    const RenderOptions::RenderOptions* options;
};

// Drops alpha and reserves -1 for white: 0x80FFFFFF gives -1, 0xFF0000FF gives 255. Other codes
// use 24 bits at most and so can't be negative or collide with -1.
std::int32_t qnvRenderTrianglesToAbstractHandler::ColorCode(std::uint32_t packed)
{
    const std::uint32_t rgb = packed & 0x00FFFFFFu;
    return rgb == 0x00FFFFFFu ? -1 : static_cast<std::int32_t>(rgb);
}

void qnvRenderTrianglesToAbstractHandler::AddTriangle(const Point& p0, const qnvVertexData& d0, const Point& p1,
                                                      const qnvVertexData& d1, const Point& p2,
                                                      const qnvVertexData& d2)
{
    const Point* points[3] = {&p0, &p1, &p2};
    const qnvVertexData* data[3] = {&d0, &d1, &d2};
    if (m_filter != nullptr)
    {
        // One accepted corner keeps the whole triangle, and the loop stops asking the filter at
        // that corner. A triangle is dropped only when all three are refused, and then nothing has
        // been stored yet.
        bool accepted = false;
        for (int c = 0; c < 3 && !accepted; ++c)
        {
            qnvNailPoint record;
            for (int a = 0; a < 3; ++a)
            {
                record.position[a] = (*points[c])[std::size_t(a)];
                record.normal[a] = data[c]->normal[a];
            }
            // Refers to the caller's vertex data without copying it; the record lasts for this one
            // filter call.
            record.vertexData = data[c];
            accepted = m_filter->Accept(&record);
        }
        if (!accepted)
            return;
    }
    // Most triangles fit in the current blocks: written in place at once.
    qnvTriangleVertex* const run = m_vertices.AppendRun(3);
    if (run != nullptr)
    {
        qnvVertexData* const copies = m_data.AppendRun(3);
        if (copies != nullptr)
        {
            for (int c = 0; c < 3; ++c)
            {
                StoreVertex(*points[c], *data[c], run[c]);
                copies[c] = *data[c];
            }
            return;
        }
        // The vertex run succeeded but the data run did not. Giving the three vertices back keeps
        // both lists equally long before the slower path below appends them again.
        m_vertices.Resize(m_vertices.size() - 3);
    }
    const std::size_t before = m_vertices.size();
    try
    {
        // Written in place: a vertex assembled float by float on the stack
        // and copied as a whole stalls on every vertex.
        for (int c = 0; c < 3; ++c)
        {
            StoreVertex(*points[c], *data[c], m_vertices.Append());
        }
        for (int c = 0; c < 3; ++c)
            m_data.PushBack(*data[c]);
    }
    catch (...)
    {
        // Both lists return to the one earlier length, whichever append failed. Starting from 6, a
        // failure on the third data entry leaves 9 vertices and 8 data entries, and both are cut
        // back to 6.
        m_vertices.Resize(before);
        m_data.Resize(before);
        throw;
    }
}

void qnvRenderTrianglesToAbstractHandler::ForwardToRendererAndClear(qnvAbstractRendererBase& target,
                                                                    std::int32_t group,
                                                                    const RenderOptions::RenderOptions& options)
{
    TrianglesDispatch dispatch(*this, group, options);
    target.Accept(dispatch);
}

void qnvRenderTrianglesToAbstractHandler::Clear()
{
    m_vertices.Clear();
    m_data.Clear();
}

// Colours every stored vertex and computes its attributes when the mask asks
// for any; emit(i, packed colour, stored vertex) puts vertex i into the output.
template <typename Emit>
void qnvRenderTrianglesToAbstractHandler::Collect(const RenderOptions::RenderOptions& options, const Emit& emit)
{
    // Keeps the six attribute bits, so flags of 0x47 give a mask of 0x07. ToRecords and ToIndexed
    // compute the same mask for their reserve and for FillTriangleAttributes; the three must
    // agree.
    const std::uint32_t mask = static_cast<std::uint32_t>(options.renderFlags) & 0x3Fu;
    const qnvVertexDataVisualizer& visualizer = *m_visualizer;
    qnvGEDistanceProxy* proxy = visualizer.GetActiveDistanceProxy().Get();
    const qnvMoveList* moves =
        visualizer.GetSimulationList() != nullptr ? &visualizer.GetSimulationList()->moveList : nullptr;
    const std::size_t n = m_vertices.size();
    constexpr std::size_t kBlock = qnvBlockList<qnvTriangleVertex>::kBlock;
    m_blockColors.resize(kBlock);
    // Block by block: the stored vertices of a block lie side by side.
    for (std::size_t start = 0; start < n; start += kBlock)
    {
        // The last block may be partly filled: with a block size of 4, 9 vertices would go as 4, 4
        // and 1. The pointers below cover count elements, so m_data has to be laid out in the same
        // blocks as m_vertices.
        const std::size_t count = std::min(kBlock, n - start);
        const qnvTriangleVertex* const vertices = &m_vertices[start];
        qnvVertexData* const data = &m_data[start];
        visualizer.ComputeVertexColors(vertices, data, count, m_blockColors.data());
        for (std::size_t j = 0; j < count; ++j)
        {
            const qnvTriangleVertex& v = vertices[j];
            if (mask != 0)
            {
                qnvVertexAttributes record;
                FillVertexAttributes(false, v.position, v.normal, data[j], mask, proxy, moves, nullptr, record);
                // Appended in vertex order, so record i belongs to vertex i. This holds only
                // because callers empty m_records before calling Collect.
                m_records.push_back(record);
            }
            emit(start + j, m_blockColors[j], v);
        }
    }
}

void qnvRenderTrianglesToAbstractHandler::ToRecords(qnvAbstractRenderer& target, std::int32_t group,
                                                    const RenderOptions::RenderOptions& options)
{
    const std::size_t t = m_vertices.size() / 3;
    if (t == 0)
    {
        target.DeleteGroup(group);
        Clear();
        return;
    }
    const std::uint32_t mask = static_cast<std::uint32_t>(options.renderFlags) & 0x3Fu;
    std::vector<qnvRenderTriangle>& triangles = m_recordOutput;
    std::vector<std::int32_t>& codes = m_codes;
    triangles.resize(t);
    // Sized in full before Collect, since the triangles keep pointers into this array and a later
    // reallocation would leave them dangling.
    codes.resize(m_packedColors ? 3 * t : 0);
    m_records.clear();
    m_records.reserve(mask != 0 ? 3 * t : 0);
    Collect(options, [&](std::size_t i, std::uint32_t packed, const qnvTriangleVertex& v) {
        qnvRenderTriangle& out = triangles[i / 3];
        const std::size_t c = i % 3;
        Copy3(v.position, out.position[c]);
        Copy3(v.normal, out.normal[c]);
        out.vertexIndex[c] = 0xFFFFFFFFu;
        if (m_packedColors)
        {
            // The output vector is reused from call to call and resize keeps old elements, so
            // colour and context are written in both branches.
            for (float& f : out.color[c])
                f = 0.0f;
            codes[i] = ColorCode(packed);
            // Each corner stores the same address, that of the triangle's first code: for i = 7, c
            // is 1 and the pointer goes to codes[6], with the other two codes following it.
            out.context = &codes[i - c];
        }
        else
        {
            Unpack(packed, out.color[c]);
            out.context = nullptr;
        }
    });
    qnvTriangleAttributes attributes;
    FillTriangleAttributes(m_arrays, mask, m_records, attributes);
    const std::int32_t channel = static_cast<std::int32_t>(options.value);
    // Replaces the visualizer's colours by those of one attribute channel, but only if that
    // attribute was computed. Channel 4 with mask 6 recolours; with mask 3 there is no data for it
    // and the colours stay.
    if (IsColoringAttribute(channel) && (mask & static_cast<std::uint32_t>(channel)) != 0)
        for (std::size_t i = 0; i < 3 * t; ++i)
            qnRendererPrimitivesHandler::GetDataChannelColor(channel, attributes, static_cast<std::uint32_t>(i),
                                                             triangles[i / 3].color[i % 3]);
    target.SetTriangles(group, triangles.data(), t);
    target.SetTriangles(group, triangles.data(), t, &attributes);
    m_records.clear();
    Clear();
}

void qnvRenderTrianglesToAbstractHandler::ToIndexed(qnvIndexedAbstractRenderer& target, std::int32_t group,
                                                    const RenderOptions::RenderOptions& options)
{
    const std::size_t t = m_vertices.size() / 3;
    if (t == 0)
    {
        target.DeleteGroup(group);
        Clear();
        return;
    }
    const std::uint32_t mask = static_cast<std::uint32_t>(options.renderFlags) & 0x3Fu;
    std::vector<qnvTriangleVertex>& vertices = m_vertexOutput;
    vertices.resize(3 * t);
    m_records.clear();
    m_records.reserve(mask != 0 ? 3 * t : 0);
    qnvTriangleVertex* const out = vertices.data();
    Collect(options, [out](std::size_t i, std::uint32_t packed, const qnvTriangleVertex& v) {
        // Copy first, then colour: the stored vertex carries the zero placeholder, which would
        // wipe out an unpacked colour if the order were reversed.
        out[i] = v;
        Unpack(packed, out[i].color);
    });
    qnvTriangleAttributes attributes;
    // Has to follow Collect, which fills m_records. Records and arrays are then left alone until
    // the target calls have returned.
    FillTriangleAttributes(m_arrays, mask, m_records, attributes);
    target.SetTriangles(group, vertices.data(), vertices.size(), false, nullptr, 0);
    target.SetTriangles(group, vertices.data(), vertices.size(), false, nullptr, 0, &attributes);
    m_records.clear();
    Clear();
}
} // namespace Ardeval
