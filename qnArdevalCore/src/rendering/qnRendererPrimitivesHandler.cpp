/*
 * Turns the triangles and edges of one sub-volume into render groups on a target renderer.
 * HandlePrimitives triangulates, then passes the lists to RenderTriangles and RenderEdges, which
 * ask the target through a visitor whether it takes self-contained records or indexed vertices.
 * Vertex attributes are computed once per sent vertex and serve both as data for the renderer and
 * as the source of an optional colouring by one data channel. An empty list deletes the group, so
 * stale geometry does not stay on screen.
 */
#include <qnArdevalCore/rendering/qnRendererPrimitivesHandler.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvGEDistanceProxy.h>
#include <qnArdevalCore/rendering/qnvVertexAttributes.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>
#include <Brenvik/CubeTrianglesBuilder.h>

#include <misc/qnException.h>

#include <vector>

namespace Ardeval
{
namespace
{
using namespace ArdevalUtil;

// Red, green and blue of the channel colouring; GetDataChannelColor wraps a value onto these five
// rows.
const float kPalette[5][3] = {
    {0.82f, 0.067f, 0.255f}, {0.0f, 0.695f, 0.349f}, {0.0f, 0.682f, 0.859f},
    {0.953f, 0.467f, 0.201f}, {1.0f, 0.769f, 0.145f},
};

const wchar_t* const kUnknownRenderer = L"Unknown renderer in qnvExtFieldRenderManager::RenderEdges!";

void Unpack(std::uint32_t packed, float (&rgba)[4])
{
    for (int c = 0; c < 4; ++c)
        rgba[c] = static_cast<float>((packed >> (8 * c)) & 0xFFu) / 255.0f;
}

void Copy3(const float (&from)[3], float (&to)[3])
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

// The per-vertex records in their send order, and the attribute arrays of
// the mask over them.
struct AttributeScratch
{
    // Filled only when some attribute is requested; otherwise it stays empty while Fill still runs
    // with a zero mask.
    std::vector<qnvVertexAttributes> records;
    qnvTriangleAttributeArrays arrays;
    // Kept apart from arrays because the colour channel is filled after the mask's attributes but
    // before those are handed over; sharing the storage would overwrite them.
    qnvTriangleAttributeArrays colourArrays;

    static void Fill(qnvTriangleAttributeArrays& arrays, std::uint32_t mask,
                     const std::vector<qnvVertexAttributes>& records, qnvTriangleAttributes& out)
    {
        FillTriangleAttributes(arrays, mask, records, out);
    }
};

// Finds out which interface a renderer offers: Accept calls back one of the overloads, which
// stores the pointer. A renderer known only by its base type ends in an exception, so callers test
// records and otherwise use indexed.
class Dispatcher final : public qnvAbstractRendererVisitor
{
public:
    qnvIndexedAbstractRenderer* indexed = nullptr;
    qnvAbstractRenderer* records = nullptr;

    void Visit(qnvIndexedAbstractRenderer& renderer) override { indexed = &renderer; }
    void Visit(qnvAbstractRenderer& renderer) override { records = &renderer; }
    void Visit(qnvAbstractRendererBase&) override { throw misc::qnException(0, kUnknownRenderer); }
};
} // namespace

// A colour channel has to be exactly one of the six attribute bits. A combination such as 3, or a
// value beyond 32, becomes 0, which switches the channel colouring off.
qnRendererPrimitivesHandler::Options qnRendererPrimitivesHandler::MakeOptions(const RenderOptions::RenderOptions& o)
{
    Options options;
    const std::int32_t channel = static_cast<std::int32_t>(o.value);
    const bool valid = channel == 1 || channel == 2 || channel == 4 || channel == 8 || channel == 16 || channel == 32;
    options.colorChannel = valid ? channel : 0;
    options.drawEdges = o.showColorEdges;
    options.attributeMask = o.renderFlags;
    return options;
}

// The debug switch behind m_fill is read once here, so flipping it later does not affect this
// handler. Stock, target and moves are kept as pointers and must outlive it.
qnRendererPrimitivesHandler::qnRendererPrimitivesHandler(qnvExtFieldWorkpiece& stock,
                                                         qnvAbstractRendererBase* target,
                                                         const RenderOptions::RenderOptions& options,
                                                         const qnvMoveList* moves)
    : m_target(target), m_fill(qnvEngineDebug::GetInstance()->m_OpenGLCalls.value), m_options(MakeOptions(options)),
      m_moves(moves), m_stock(&stock)
{
}

void qnRendererPrimitivesHandler::HandlePrimitives(qnvCollectTriangle& ct)
{
    // With filling switched off nothing is touched, and m_handled keeps its value.
    if (!m_fill)
        return;
    m_handled = true;
    qnvExtFieldRenderManager& manager = m_stock->GetRenderManager();
    qnvExtFieldRenderManager::RenderInstance& instance = manager.GetRenderSubVolumes();
    const std::int32_t i = ct.subVolumeIndex[0], j = ct.subVolumeIndex[1], k = ct.subVolumeIndex[2];
    // This hand-over replaces a refined version of the sub-volume, so the factor goes back to 1
    // and the refined triangles are reset before the new ones are sent.
    instance.subVolumes[std::size_t(ct.linearIndex)].refineFactor = 1;
    manager.ResetRefinedTriangles(i, j, k);
    if (m_target == nullptr)
        misc::ThrowNullPointerAccess();
    // The cycles have to be triangulated before the triangle list is read.
    ct.builder.TriangulateCycleCollection();
    RenderTriangles(ct.builder.GetTriangleList(), *m_target, instance.GetTriangleGroupId(i, j, k));
    const std::int32_t e = instance.GetEdgeGroupId(i, j, k);
    if (!m_options.drawEdges)
    {
        // With edges switched off, the edge group is deleted only if edges had been drawn before.
        if (instance.edgesDrawn)
            m_target->DeleteGroup(e);
    }
    else
    {
        ct.builder.TriangulateCycleCollection();
        RenderEdges(ct.builder.GetEdgeList(), *m_target, e);
    }
    qnvExtFieldRenderManager::ReadRenderSettings(instance);
    instance.RedrawSubVolumeDebug(i, j, k);
}

// Works in two forms. A record renderer gets three full corners per triangle; an indexed one gets
// each distinct vertex once plus an index list. In both, the attribute records follow the order of
// the sent vertices, because the renderer and the channel colouring look them up by vertex number.
void qnRendererPrimitivesHandler::RenderTriangles(const Brenvik::BuildCubeTrianglesTriangleList& list,
                                                  qnvAbstractRendererBase& target, std::int32_t group)
{
    if (!m_fill)
        return;
    const std::size_t k = list.GetTriangleCount();
    if (k == 0)
    {
        target.DeleteGroup(group);
        return;
    }
    Dispatcher dispatcher;
    target.Accept(dispatcher);

    // Six attribute bits exist, so higher flags are dropped. With mask 0x02 and channel 4 the
    // request becomes 0x06, while the renderer still receives the attributes of 0x02 alone.
    const std::uint32_t mask = static_cast<std::uint32_t>(m_options.attributeMask) & 0x3Fu;
    const std::uint32_t channel = static_cast<std::uint32_t>(m_options.colorChannel);
    // The records are computed for the colour channel too; only the mask's
    // arrays are sent.
    const std::uint32_t request = mask | channel;
    GlobalChunkIdLookup lookup;
    if (request != 0)
        lookup = m_stock->GetChunkDetection().GetGlobalChunkIdLookup();

    // Needed for attribute bit 0x01 alone; it stays null for other requests or when the stock has
    // no shared engine data.
    qnvGEDistanceProxy* proxy = nullptr;
    if ((request & 0x01u) != 0 && m_stock->GetEngineSharedData().Get() != nullptr)
        proxy = m_stock->GetEngineSharedData()->GetActiveDistanceProxy().Get();

    AttributeScratch scratch;
    // Computes the attributes of one vertex. A vertex without vertex data gets a neutral record
    // when attributes are requested, so the record count still matches the vertex count.
    auto compute = [&](const Brenvik::CubeTriangleVertex& v) {
        qnvVertexAttributes record;
        if (request != 0 && v.vertexData != nullptr)
        {
            // The stock's vertex data stays as the preparation left it: a
            // deviation computed here serves this hand-over only.
            qnvVertexData data = *v.vertexData;
            FillVertexAttributes(v.edge() == 99, v.position, v.normal, data, request, proxy, m_moves, &lookup,
                                 record);
        }
        else if (request != 0)
            record = qnvVertexAttributes{0.0f, 0, false, 0, 0, 0};
        return record;
    };

    if (dispatcher.records != nullptr)
    {
        // Corners are not shared here, so corner c of triangle t has the number 3t + c in the
        // records as well.
        std::vector<qnvRenderTriangle> triangles(k);
        for (std::size_t t = 0; t < k; ++t)
        {
            qnvRenderTriangle& out = triangles[t];
            for (std::int32_t c = 0; c < 3; ++c)
            {
                const Brenvik::CubeTriangleVertex& v = GetVertex(list[t], c);
                Copy3(v.position, out.position[c]);
                Copy3(v.normal, out.normal[c]);
                Unpack(v.colour, out.color[c]);
                out.vertexIndex[c] = static_cast<std::uint32_t>(v.index);
                if (request != 0)
                    scratch.records.push_back(compute(v));
            }
            out.context = nullptr;
        }
        qnvTriangleAttributes attributes;
        AttributeScratch::Fill(scratch.arrays, mask, scratch.records, attributes);
        if (channel != 0)
        {
            qnvTriangleAttributes colours;
            AttributeScratch::Fill(scratch.colourArrays, channel, scratch.records, colours);
            // The channel colour replaces the vertex's own colour. Corner 1 of triangle 2 reads
            // entry 7 of the attribute arrays.
            for (std::size_t t = 0; t < k; ++t)
                for (std::uint32_t c = 0; c < 3; ++c)
                    GetDataChannelColor(m_options.colorChannel, colours, static_cast<std::uint32_t>(3 * t) + c,
                                        triangles[t].color[c]);
        }
        dispatcher.records->SetTriangles(group, triangles.data(), k);
        dispatcher.records->SetTriangles(group, triangles.data(), k, &attributes);
        return;
    }

    // Vertex ids need not start at zero, so the table covers just the span in use: ids 100 to 104
    // take five slots, with id 102 in slot 2.
    const std::uint32_t lowest = list.GetLowestLocalId();
    const std::uint32_t highest = list.GetHighestLocalId();
    std::vector<std::int64_t> remap(std::size_t(highest - lowest) + 1u, -1);
    std::vector<qnvTriangleVertex> vertices;
    std::vector<std::uint32_t> indices;
    vertices.reserve(k * 3);
    indices.reserve(k * 3);
    for (std::size_t t = 0; t < k; ++t)
        for (std::int32_t c = 0; c < 3; ++c)
        {
            const Brenvik::CubeTriangleVertex& v = GetVertex(list[t], c);
            std::int64_t& slot = remap[std::size_t(static_cast<std::uint32_t>(v.index) - lowest)];
            // -1 marks an id not met yet. Ids 102, 100, 101 and then 101, 100, 103 give the
            // indices 0, 1, 2 and 2, 1, 3, with four vertices stored.
            if (slot == -1)
            {
                slot = static_cast<std::int64_t>(vertices.size());
                qnvTriangleVertex out;
                Unpack(v.colour, out.color);
                Copy3(v.position, out.position);
                Copy3(v.normal, out.normal);
                vertices.push_back(out);
                // Appended together with its vertex, so a record and its vertex share one number.
                if (request != 0)
                    scratch.records.push_back(compute(v));
            }
            indices.push_back(static_cast<std::uint32_t>(slot));
        }
    // The records sit at their vertex numbers; the rest of the 3k entries stay zero.
    if (request != 0)
        scratch.records.resize(k * 3, qnvVertexAttributes{0.0f, 0, false, 0, 0, 0});
    qnvTriangleAttributes attributes;
    AttributeScratch::Fill(scratch.arrays, mask, scratch.records, attributes);
    if (channel != 0)
    {
        qnvTriangleAttributes colours;
        AttributeScratch::Fill(scratch.colourArrays, channel, scratch.records, colours);
        // A shared vertex is coloured several times, which does no harm because the colour depends
        // on its index alone.
        for (std::uint32_t index : indices)
            GetDataChannelColor(m_options.colorChannel, colours, index, vertices[index].color);
    }
    dispatcher.indexed->SetTriangles(group, vertices.data(), vertices.size(), true, indices.data(), indices.size());
    dispatcher.indexed->SetTriangles(group, vertices.data(), vertices.size(), true, indices.data(), indices.size(),
                                     &attributes);
}

// Sends the edge segments as lines in one colour, again as records or as vertex pairs according to
// the renderer's interface.
void qnRendererPrimitivesHandler::RenderEdges(const Brenvik::BuildCubeTrianglesEdgeList& edges,
                                              qnvAbstractRendererBase& target, std::int32_t group)
{
    if (!m_fill)
        return;
    const std::size_t count = static_cast<std::size_t>(edges.GetCount());
    if (count == 0)
    {
        target.DeleteGroup(group);
        return;
    }
    Dispatcher dispatcher;
    target.Accept(dispatcher);
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The debug switch keeps the white set above. Otherwise the colour comes from the stock's
    // visualizer, and a missing one raises an exception.
    if (!qnvEngineDebug::GetInstance()->m_UseEdgesDbgColor.value)
    {
        const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_stock->GetEngineSharedData();
        if (visualizer.IsNull())
            misc::ThrowNullPointerAccess();
        Unpack(visualizer->GetSharpEdgeColorWord(), colour);
    }
    if (dispatcher.records != nullptr)
    {
        std::vector<qnvRenderLine> lines(count);
        for (std::size_t s = 0; s < count; ++s)
        {
            for (int a = 0; a < 3; ++a)
            {
                lines[s].position[0][a] = edges[s].start[a];
                lines[s].position[1][a] = edges[s].end[a];
            }
            for (int c = 0; c < 4; ++c)
                lines[s].color[0][c] = lines[s].color[1][c] = colour[c];
            lines[s].context = nullptr;
        }
        dispatcher.records->SetLines(group, lines.data(), count);
        return;
    }
    // Lines go out without indices, so segment s must occupy vertices 2s and 2s + 1; segment 3
    // uses 6 and 7.
    std::vector<qnvLineVertex> vertices(2 * count);
    for (std::size_t s = 0; s < count; ++s)
        for (int end = 0; end < 2; ++end)
        {
            qnvLineVertex& v = vertices[2 * s + std::size_t(end)];
            for (int c = 0; c < 4; ++c)
                v.color[c] = colour[c];
            for (int a = 0; a < 3; ++a)
                v.position[a] = end == 0 ? edges[s].start[a] : edges[s].end[a];
        }
    dispatcher.indexed->SetLines(group, vertices.data(), vertices.size(), false, nullptr, 0);
}

// Maps the value of one attribute at vertex n to a palette colour. The array of that channel must
// have been filled before the call.
void qnRendererPrimitivesHandler::GetDataChannelColor(std::int32_t channel, const qnvTriangleAttributes& a,
                                                      std::uint32_t n, float (&rgba)[4])
{
    // An unlisted channel leaves 0 and so takes the first palette colour.
    std::int32_t v = 0;
    switch (channel)
    {
    case 1:
        // Scaled to hundredths and truncated toward zero: 0.079 gives 7 and then palette row 2.
        v = static_cast<std::int32_t>(a.attribute0[n] * 100.0f);
        break;
    case 2:
        v = a.attribute1[n];
        break;
    case 4:
        // Shifted by one, so 1 takes the first row and 0 becomes -1, which wraps to the last.
        v = static_cast<std::int32_t>(a.attribute2[n]) - 1;
        break;
    case 8:
        v = a.attribute3[n];
        break;
    case 16:
        v = a.attribute4[n];
        break;
    case 32:
        v = a.attribute5[n];
        break;
    default:
        break;
    }
    // The remainder is negative for a negative value in C++, so 5 is added before wrapping again:
    // -3 gives 2 and -1 gives 4.
    const std::int32_t entry = ((v % 5) + 5) % 5;
    rgba[0] = kPalette[entry][0];
    rgba[1] = kPalette[entry][1];
    rgba[2] = kPalette[entry][2];
    rgba[3] = 1.0f;
}

// The range check guards the fixed array of three corners. The returned reference lives as long as
// the triangle.
const Brenvik::CubeTriangleVertex& qnRendererPrimitivesHandler::GetVertex(const Brenvik::CubeTriangle& triangle,
                                                                          std::int32_t index)
{
    if (index < 0 || index > 2)
        throw misc::qnException(0, L"Index out of range!");
    return triangle.vertices[index];
}
} // namespace Ardeval
