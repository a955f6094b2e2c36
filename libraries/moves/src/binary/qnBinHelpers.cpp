#include "moves/qnBinHelpers.h"

#include "moves/qnBinFileVersions.h"

#include <mesh/qnMeshEquality.h>
#include <mesh/qnTriangleCollector.h>
#include <misc/qnException.h>

namespace cadcam
{
namespace
{
using measures::qnUnitsFactory;

[[noreturn]] void RefuseIndex()
{
    throw misc::qnException(0, misc::qnstring(L"cadcam::qnBIHelper::ReadMeshContents: triangle vertex index "
                                              L"out of range"));
}
} // namespace

// ---------------------------------------------------------------- writer

qnBOHelper::qnBOHelper(misc::qnBinOutputStream* stream, std::int32_t compactMode, qnMeshIdCounters* meshIds)
    : m_stream(stream), m_basic(stream, compactMode), m_doubleWriter(stream), m_floatWriter(stream),
      m_ids(meshIds != nullptr ? meshIds : &m_ownIds)
{
}

qnBOHelper::~qnBOHelper()
{
    m_doubleMeshes.byId.clear();
    m_floatMeshes.byId.clear();
}

template <typename T> void qnBOHelper::WritePoints(const std::vector<qnTPoint3d<T>>& points)
{
    m_basic.WriteUInt64(static_cast<std::uint64_t>(points.size()));
    for (const auto& p : points)
    {
        WriteReal(p.x);
        WriteReal(p.y);
        WriteReal(p.z);
    }
}

template <typename T> void qnBOHelper::WriteTriangles(const typename qnTMesh<T>::TriangleVector& triangles)
{
    m_basic.WriteUInt64(static_cast<std::uint64_t>(triangles.size()));
    for (const auto& t : triangles)
    {
        for (std::uint32_t index : t.indices)
            m_basic.WriteUInt64(static_cast<std::uint64_t>(index));
        WriteReal(t.normal.x);
        WriteReal(t.normal.y);
        WriteReal(t.normal.z);
    }
}

misc::qnBinOutputStream& qnBOHelper::WritePointList(const std::vector<qnTPoint3d<float>>& points)
{
    WritePoints(points);
    return *m_stream;
}

misc::qnBinOutputStream& qnBOHelper::WritePointList(const std::vector<qnTPoint3d<double>>& points)
{
    WritePoints(points);
    return *m_stream;
}

misc::qnBinOutputStream& qnBOHelper::WriteTriangleList(const qnTMesh<float>::TriangleVector& triangles)
{
    WriteTriangles<float>(triangles);
    return *m_stream;
}

misc::qnBinOutputStream& qnBOHelper::WriteTriangleList(const qnTMesh<double>::TriangleVector& triangles)
{
    WriteTriangles<double>(triangles);
    return *m_stream;
}

template <typename T>
void qnBOHelper::WriteMeshRecord(const misc::qnAutoPointer<qnTMesh<T>>& mesh, WrittenMeshes<T>& written,
                                 MeshId& nextId)
{
    if (mesh.IsNull())
    {
        m_basic.WriteUInt64(0);
        return;
    }
    const std::uint64_t hash = MeshContentHash(*mesh);
    const auto candidates = written.byHash.find(hash);
    if (candidates != written.byHash.end())
        for (MeshId id : candidates->second)
            // Equal triangles in another unit are another mesh: sharing them
            // would replay an inch mesh as a millimetre one.
            if (written.byId.at(id)->GetUnits() == mesh->GetUnits() && IsMeshEqual(*written.byId.at(id), *mesh))
            {
                m_basic.WriteUInt64(id);
                return;
            }
    const MeshId id = nextId;
    m_basic.WriteUInt64(id);
    m_basic.WriteInt(static_cast<std::int32_t>(mesh->GetUnits()));
    WritePoints(mesh->GetPoints());
    WriteTriangles<T>(mesh->GetTriangles());
    // Registered once the record is complete, so a failed write is never referred to.
    ++nextId;
    written.byId[id] = mesh;
    written.byHash[hash].push_back(id);
}

misc::qnBinOutputStream& qnBOHelper::WriteMesh(const misc::qnAutoPointer<qnTMesh<float>>& mesh)
{
    WriteMeshRecord(mesh, m_floatMeshes, m_ids->nextFloat);
    return *m_stream;
}

misc::qnBinOutputStream& qnBOHelper::WriteMesh(const misc::qnAutoPointer<qnTMesh<double>>& mesh)
{
    WriteMeshRecord(mesh, m_doubleMeshes, m_ids->nextDouble);
    return *m_stream;
}

misc::qnBinOutputStream& qnBOHelper::WriteContourElements(const qn2dContour<double>& contour)
{
    return m_doubleWriter.WriteContourBody(contour);
}

misc::qnBinOutputStream& qnBOHelper::WriteContour(const qn2dContour<double>& contour)
{
    m_doubleWriter.GetBasicWriter().WriteInt(static_cast<std::int32_t>(qnBIO2dGeometry::ContourTag));
    return m_doubleWriter.WriteContourBody(contour);
}

misc::qnBinOutputStream& qnBOHelper::WriteInt(const std::int32_t& value)
{
    return m_basic.WriteInt(value);
}

// ---------------------------------------------------------------- reader

qnBIHelper::qnBIHelper(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                       bool wideChars, bool sizes64)
    : m_stream(stream), m_basic(stream, compact, wideChars, sizes64),
      m_doubleReader(stream, fileVersion, sizes64), m_floatReader(stream, fileVersion, sizes64),
      m_fileVersion(fileVersion)
{
}

qnBIHelper::~qnBIHelper() = default;

std::uint32_t qnBIHelper::GetSupportedVersion()
{
    return binversion::kCurrentVersion;
}

misc::qnBinInputStream& qnBIHelper::ReadInt(std::int32_t& value)
{
    return m_basic.ReadInt(value);
}

template <typename T> void qnBIHelper::ReadContourRecord(qnBI2dGeometry<T>& reader, qn2dContour<T>& contour)
{
    reader.SetExpectedType(qnBIO2dGeometry::ContourTag);
    typename qnBI2dGeometry<T>::GeometryPointer record;
    reader.ReadGeometry(record);
    contour = static_cast<const qn2dContour<T>&>(*record);
}

misc::qnBinInputStream& qnBIHelper::ReadContour(qn2dContour<float>& contour)
{
    ReadContourRecord(m_floatReader, contour);
    return *m_stream;
}

misc::qnBinInputStream& qnBIHelper::ReadContour(qn2dContour<double>& contour)
{
    ReadContourRecord(m_doubleReader, contour);
    return *m_stream;
}

misc::qnBinInputStream& qnBIHelper::ReadPolyLine(qn2dPolyLine<double>& polyLine)
{
    if (binversion::HelperPolyLineIsUntagged(m_fileVersion))
    {
        std::uint32_t count = 0;
        m_basic.ReadUInt(count);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            qnTPoint2d<double> point;
            m_basic.ReadDouble(point.x);
            m_basic.ReadDouble(point.y);
            polyLine.AddPoint(point);
        }
        return *m_stream;
    }
    m_doubleReader.SetExpectedType(qnBIO2dGeometry::PolyLineTag);
    qnBI2dGeometry<double>::GeometryPointer record;
    m_doubleReader.ReadGeometry(record);
    polyLine = static_cast<const qn2dPolyLine<double>&>(*record);
    return *m_stream;
}

misc::qnBinInputStream& qnBIHelper::ReadMatrix4x4(qnHomogeneousMatrix<double>& matrix)
{
    for (double& value : matrix.m)
        m_basic.ReadDouble(value);
    return *m_stream;
}

template <typename T> void qnBIHelper::ReadPoint(qnTPoint3d<T>& point)
{
    ReadReal(point.x);
    ReadReal(point.y);
    ReadReal(point.z);
}

template <typename T> void qnBIHelper::ReadTriangleSoup(qnTMesh<T>& mesh, bool storedNormals)
{
    std::uint64_t count = 0;
    if (storedNormals)
        m_basic.ReadSize(count);
    else
    {
        std::uint32_t narrow = 0;
        m_basic.ReadUInt(narrow);
        count = narrow;
    }
    qnTriangleCollector<T> collector(qnMeshPrecision<T>::value);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        qnTPoint3d<T> p0;
        qnTPoint3d<T> p1;
        qnTPoint3d<T> p2;
        ReadPoint(p0);
        ReadPoint(p1);
        ReadPoint(p2);
        qnTPoint3d<T> normal;
        if (storedNormals)
            ReadPoint(normal);
        else
            normal = (p2 - p1).Cross(p0 - p1);
        collector.AddTriangle(p0, p1, p2, normal);
    }
    mesh.SetFromCollector(collector);
}

template <typename T> void qnBIHelper::ReadContents(qnTMesh<T>& mesh)
{
    if (binversion::MeshIsTriangleSoupWithoutNormals(m_fileVersion))
    {
        ReadTriangleSoup(mesh, false);
        return;
    }
    if (binversion::MeshIsTriangleSoup(m_fileVersion))
    {
        ReadTriangleSoup(mesh, true);
        return;
    }
    if (binversion::MeshHasUnit(m_fileVersion))
    {
        std::int32_t unit = 0;
        m_basic.ReadInt(unit);
        mesh.ChangeUnits(static_cast<qnUnitsFactory::Units>(unit), false);
    }
    using PointVector = typename qnTMesh<T>::PointVector;
    using TriangleVector = typename qnTMesh<T>::TriangleVector;
    std::uint64_t pointCount = 0;
    m_basic.ReadSize(pointCount);
    typename qnTMesh<T>::PointVectorPtr points(new PointVector());
    points->reserve(static_cast<std::size_t>(misc::BoundedReservation(pointCount, sizeof(qnTPoint3d<T>))));
    for (std::uint64_t i = 0; i < pointCount; ++i)
    {
        qnTPoint3d<T> p;
        ReadPoint(p);
        points->push_back(p);
    }
    std::uint64_t triangleCount = 0;
    m_basic.ReadSize(triangleCount);
    typename qnTMesh<T>::TriangleVectorPtr triangles(new TriangleVector());
    triangles->reserve(static_cast<std::size_t>(
        misc::BoundedReservation(triangleCount, sizeof(typename TriangleVector::value_type))));
    for (std::uint64_t i = 0; i < triangleCount; ++i)
    {
        typename TriangleVector::value_type t;
        for (std::uint32_t& index : t.indices)
        {
            std::uint64_t stored = 0;
            m_basic.ReadSize(stored);
            if (stored >= pointCount)
                RefuseIndex();
            index = static_cast<std::uint32_t>(stored);
        }
        ReadPoint(t.normal);
        triangles->push_back(t);
    }
    mesh.SetData(points, triangles);
}

misc::qnBinInputStream& qnBIHelper::ReadMeshContents(qnTMesh<float>& mesh)
{
    ReadContents(mesh);
    return *m_stream;
}

misc::qnBinInputStream& qnBIHelper::ReadMeshContents(qnTMesh<double>& mesh)
{
    ReadContents(mesh);
    return *m_stream;
}

template <typename T>
void qnBIHelper::ReadMeshRecord(misc::qnAutoPointer<qnTMesh<T>>& mesh,
                                std::map<MeshId, misc::qnAutoPointer<qnTMesh<T>>>& read)
{
    MeshId id = 0;
    const bool hasId = binversion::MeshHasId(m_fileVersion);
    if (hasId)
    {
        m_basic.ReadUInt64(id);
        if (id == 0)
        {
            mesh.Reset();
            return;
        }
        const auto known = read.find(id);
        if (known != read.end())
        {
            mesh = known->second;
            return;
        }
    }
    misc::qnAutoPointer<qnTMesh<T>> fresh(new qnTMesh<T>(qnUnitsFactory::Millimeters));
    ReadContents(*fresh);
    if (hasId)
        read[id] = fresh;
    mesh = fresh;
}

misc::qnBinInputStream& qnBIHelper::ReadMesh(misc::qnAutoPointer<qnTMesh<float>>& mesh)
{
    ReadMeshRecord(mesh, m_floatMeshes);
    return *m_stream;
}

misc::qnBinInputStream& qnBIHelper::ReadMesh(misc::qnAutoPointer<qnTMesh<double>>& mesh)
{
    ReadMeshRecord(mesh, m_doubleMeshes);
    return *m_stream;
}
} // namespace cadcam
