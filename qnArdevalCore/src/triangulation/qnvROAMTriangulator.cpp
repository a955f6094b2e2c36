#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
std::int32_t qnvROAMTriangulator::RoundUpToPatchGrid(std::int32_t n, std::int32_t p)
{
    if (p == 2)
        return std::max(n, 2);
    const std::int32_t q = n / (p - 1);
    if (q == 0)
        return p;
    const std::int32_t r = (p - 1) * q;
    return r + 1 < n ? r + p : r + 1;
}

void qnvROAMTriangulator::GetFieldSizes(std::int32_t nailsX, std::int32_t nailsY, std::int32_t p,
                                        std::int32_t& fieldSizeX, std::int32_t& fieldSizeY)
{
    if (nailsX < nailsY)
    {
        fieldSizeY = RoundUpToPatchGrid(nailsY, p);
        fieldSizeX = RoundUpToPatchGrid(
            static_cast<std::int32_t>(float(nailsX) / float(nailsY) * float(fieldSizeY)), p);
    }
    else
    {
        fieldSizeX = RoundUpToPatchGrid(nailsX, p);
        fieldSizeY = nailsX > 0 ? RoundUpToPatchGrid(
                                      static_cast<std::int32_t>(float(nailsY) / float(nailsX) * float(fieldSizeX)), p)
                                : RoundUpToPatchGrid(0, p);
    }
}

qnvROAMTriangulator::Layout qnvROAMTriangulator::DeriveLayout(std::int32_t, std::int32_t, std::int32_t patchVertices,
                                                              std::int32_t fieldSizeX, std::int32_t fieldSizeY,
                                                              std::int32_t, std::int32_t varianceDepthReduction)
{
    Layout layout;
    const std::int32_t cells = patchVertices - 1;
    std::int32_t log2 = 0;
    while ((1 << (log2 + 1)) <= cells)
        ++log2;
    const std::int32_t varianceDepth = std::max(0, 2 * log2 - varianceDepthReduction);
    // Every node of the variance tree splits while its legs span a cell.
    layout.varianceNodeCount = (1 << (varianceDepth + 1)) - 1;
    layout.patchesX = (fieldSizeX - 1) / cells;
    layout.patchesY = (fieldSizeY - 1) / cells;
    layout.patchCount = layout.patchesX * layout.patchesY;
    return layout;
}

namespace
{
qnvFieldWorkpiece* AsFieldWorkpiece(qnvWorkpiece& stock)
{
    struct Finder final : qnvWorkpieceVisitor
    {
        void Visit(qnvExtFieldWorkpiece&) override {}
        void Visit(qnvFieldWorkpiece& w) override { found = &w; }
        qnvFieldWorkpiece* found = nullptr;
    } finder;
    stock.Accept(finder);
    return finder.found;
}

misc::qnAutoPointer<qnvTriangulator::Mesh> MeshTop(qnvFieldWorkpiece& stock, int i0, int i1, int j0, int j1)
{
    using Mesh = qnvTriangulator::Mesh;
    using P = cadcam::qnTPoint3d<float>;
    misc::qnAutoPointer<Mesh> mesh(new Mesh(measures::qnUnitsFactory::Units(1), 1e-6f));
    i0 = std::max(i0, 0);
    j0 = std::max(j0, 0);
    i1 = std::min(i1, stock.GetNailCountX() - 1);
    j1 = std::min(j1, stock.GetNailCountY() - 1);
    if (i1 <= i0 || j1 <= j0)
        return mesh;
    const int w = i1 - i0 + 1;
    auto& points = mesh->GetPoints();
    auto& triangles = mesh->GetTriangles();
    points.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(j1 - j0 + 1));
    for (int j = j0; j <= j1; ++j)
    {
        for (int i = i0; i <= i1; ++i)
        {
            const qnvSurfaceElement& e = stock.GetNail(i, j);
            points.emplace_back(e.vertexData, P(float(i), float(j), e.height));
        }
    }
    const auto index = [&](int i, int j) { return static_cast<std::uint32_t>((i - i0) + (j - j0) * w); };
    const auto add = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        const P u = points[b].point - points[a].point, v = points[c].point - points[a].point;
        triangles.emplace_back(a, b, c, P(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x));
    };
    for (int j = j0; j < j1; ++j)
    {
        for (int i = i0; i < i1; ++i)
        {
            add(index(i, j), index(i + 1, j), index(i + 1, j + 1));
            add(index(i, j), index(i + 1, j + 1), index(i, j + 1));
        }
    }
    return mesh;
}
} // namespace

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvROAMTriangulator::GetMesh(qnvWorkpiece& stock)
{
    qnvFieldWorkpiece* field = AsFieldWorkpiece(stock);
    if (field == nullptr)
        return misc::qnAutoPointer<Mesh>();
    return MeshTop(*field, 0, field->GetNailCountX() - 1, 0, field->GetNailCountY() - 1);
}

misc::qnAutoPointer<qnvTriangulator::Mesh> qnvROAMTriangulator::GetSubMesh(qnvWorkpiece& stock, int xFrom, int xTo,
                                                                          int yFrom, int yTo)
{
    qnvFieldWorkpiece* field = AsFieldWorkpiece(stock);
    if (field == nullptr)
        return misc::qnAutoPointer<Mesh>();
    return MeshTop(*field, xFrom, xTo, yFrom, yTo);
}

qnvLightMesh* qnvROAMTriangulator::Triangulate(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                               const float (&offset)[3], const float (&scale)[3])
{
    return TriangulateSub(writer, stock, offset, scale, 0, stock.GetNailCountX() - 1, 0, stock.GetNailCountY() - 1);
}

qnvLightMesh* qnvROAMTriangulator::TriangulateSub(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                                  const float (&offset)[3], const float (&scale)[3], int xFrom,
                                                  int xTo, int yFrom, int yTo)
{
    qnvFieldWorkpiece* field = AsFieldWorkpiece(stock);
    if (field == nullptr || writer == nullptr)
        return nullptr;
    const misc::qnAutoPointer<Mesh> mesh = MeshTop(*field, xFrom, xTo, yFrom, yTo);
    qnvSTLExport& out = writer->GetWriter();
    out.SetScale(scale[0], scale[1], scale[2]);
    out.SetOffset(offset[0], offset[1], offset[2]);
    const auto& points = mesh->GetPoints();
    for (const auto& t : mesh->GetTriangles())
        out.AddTriangle(points[t.indices[0]].point, points[t.indices[1]].point, points[t.indices[2]].point);
    return nullptr;
}
} // namespace Ardeval
