#pragma once
// The geometry writer and reader helpers that the cadcam-types and tool
// writers and readers embed: 3D point and triangle lists, meshes, contours
// and polylines.
//
// Mesh record: a MeshId (8 bytes, 0 for no mesh); the first record of an id
// in a stream carries the whole mesh (unit int, point list, triangle list),
// later ones the id alone. The writer gives out ids 1, 2, ... per precision
// from counters that all helpers writing into one stream share, so output
// does not depend on where meshes live in memory; a mesh equal in content and
// unit to one written before (IsMeshEqual, first match in ascending id order)
// is written as that one's id, found through a content hash. The reader accepts
// any non-zero id and keeps what it read per precision for the stream's life.
//
// Mesh contents by file version: up to 9 a uint count of triangles given by
// three points each (normal (p2 - p1) x (p0 - p1)); up to 100 a size count of
// triangles with three points and a stored normal, both through a triangle
// collector (1e-6 float, 1e-12 double); up to 111 point and triangle lists;
// from 112 the unit first (2141 for a unit other than 1 or 2). A triangle
// index outside the point list is refused, so no mesh read can index past
// its points.
#include "moves/qnBin2dGeometry.h"
#include "moves/qnBinBasicTypes.h"

#include <mesh/qnTMesh.h>
#include <tools/qnHomogeneousMatrix.h>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

namespace cadcam
{
using MeshId = std::uint64_t;

// The next mesh id of each precision within one stream.
struct qnMeshIdCounters
{
    MeshId nextFloat = 1;
    MeshId nextDouble = 1;
};

class qnBOHelper
{
public:
    // Meshes take their ids from `meshIds` (not owned) or, when it is null,
    // from counters of the helper's own.
    qnBOHelper(misc::qnBinOutputStream* stream, std::int32_t compactMode,
               qnMeshIdCounters* meshIds = nullptr);
    ~qnBOHelper();
    qnBOHelper(const qnBOHelper&) = delete;
    qnBOHelper& operator=(const qnBOHelper&) = delete;

    misc::qnBinOutputStream& WritePointList(const std::vector<qnTPoint3d<float>>& points);
    misc::qnBinOutputStream& WritePointList(const std::vector<qnTPoint3d<double>>& points);
    // Indices as 8-byte sizes, then the normal.
    misc::qnBinOutputStream& WriteTriangleList(const qnTMesh<float>::TriangleVector& triangles);
    misc::qnBinOutputStream& WriteTriangleList(const qnTMesh<double>::TriangleVector& triangles);
    misc::qnBinOutputStream& WriteMesh(const misc::qnAutoPointer<qnTMesh<float>>& mesh);
    misc::qnBinOutputStream& WriteMesh(const misc::qnAutoPointer<qnTMesh<double>>& mesh);
    // The element count, then every element's record.
    misc::qnBinOutputStream& WriteContourElements(const qn2dContour<double>& contour);
    // Tag 4 and the contour body.
    misc::qnBinOutputStream& WriteContour(const qn2dContour<double>& contour);
    // In the helper's compact mode.
    misc::qnBinOutputStream& WriteInt(const std::int32_t& value);

    misc::qnBOBasicTypes& GetBasicWriter() { return m_basic; }
    qnBO2dGeometry<double>& GetDoubleWriter() { return m_doubleWriter; }
    qnBO2dGeometry<float>& GetFloatWriter() { return m_floatWriter; }

    // The meshes written so far, by id. They stay referenced while the helper lives.
    template <typename T> struct WrittenMeshes
    {
        std::map<MeshId, misc::qnAutoPointer<qnTMesh<T>>> byId;
        // Content hash at writing time -> ids in ascending order.
        std::unordered_map<std::uint64_t, std::vector<MeshId>> byHash;
    };
    const WrittenMeshes<float>& GetWrittenFloatMeshes() const { return m_floatMeshes; }
    const WrittenMeshes<double>& GetWrittenDoubleMeshes() const { return m_doubleMeshes; }

private:
    template <typename T> void WritePoints(const std::vector<qnTPoint3d<T>>& points);
    template <typename T> void WriteTriangles(const typename qnTMesh<T>::TriangleVector& triangles);
    template <typename T>
    void WriteMeshRecord(const misc::qnAutoPointer<qnTMesh<T>>& mesh, WrittenMeshes<T>& written,
                         MeshId& nextId);
    void WriteReal(float value) { m_basic.WriteFloat(value); }
    void WriteReal(double value) { m_basic.WriteDouble(value); }

    misc::qnBinOutputStream* m_stream;
    misc::qnBOBasicTypes m_basic;
    qnBO2dGeometry<double> m_doubleWriter;
    qnBO2dGeometry<float> m_floatWriter;
    WrittenMeshes<double> m_doubleMeshes;
    WrittenMeshes<float> m_floatMeshes;
    qnMeshIdCounters m_ownIds;
    qnMeshIdCounters* m_ids;
};

class qnBIHelper
{
public:
    qnBIHelper(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact, bool wideChars,
               bool sizes64);
    qnBIHelper(const qnBIHelper&) = delete;
    qnBIHelper& operator=(const qnBIHelper&) = delete;

    // The newest file version it reads: 882.
    virtual std::uint32_t GetSupportedVersion();
    virtual misc::qnBinInputStream& ReadInt(std::int32_t& value);
    // A contour record (tag 4 demanded), copied into the target.
    virtual misc::qnBinInputStream& ReadContour(qn2dContour<float>& contour);
    virtual misc::qnBinInputStream& ReadContour(qn2dContour<double>& contour);
    // Up to version 48 untagged pairs of doubles, later a polyline record.
    virtual misc::qnBinInputStream& ReadPolyLine(qn2dPolyLine<double>& polyLine);
    virtual ~qnBIHelper();

    // 16 doubles, row after row.
    misc::qnBinInputStream& ReadMatrix4x4(qnHomogeneousMatrix<double>& matrix);
    // Above version 788 by id, otherwise a whole mesh. The target is replaced
    // only when the record was read in full.
    misc::qnBinInputStream& ReadMesh(misc::qnAutoPointer<qnTMesh<float>>& mesh);
    misc::qnBinInputStream& ReadMesh(misc::qnAutoPointer<qnTMesh<double>>& mesh);
    // The contents of a mesh in the layout of the file version, into a mesh
    // that is still empty.
    misc::qnBinInputStream& ReadMeshContents(qnTMesh<float>& mesh);
    misc::qnBinInputStream& ReadMeshContents(qnTMesh<double>& mesh);

    std::uint32_t GetFileVersion() const { return m_fileVersion; }
    misc::qnBIBasicTypes& GetBasicReader() { return m_basic; }
    qnBI2dGeometry<double>& GetDoubleReader() { return m_doubleReader; }
    qnBI2dGeometry<float>& GetFloatReader() { return m_floatReader; }
    const std::map<MeshId, misc::qnAutoPointer<qnTMesh<float>>>& GetReadFloatMeshes() const
    {
        return m_floatMeshes;
    }
    const std::map<MeshId, misc::qnAutoPointer<qnTMesh<double>>>& GetReadDoubleMeshes() const
    {
        return m_doubleMeshes;
    }

private:
    template <typename T>
    void ReadMeshRecord(misc::qnAutoPointer<qnTMesh<T>>& mesh,
                        std::map<MeshId, misc::qnAutoPointer<qnTMesh<T>>>& read);
    template <typename T> void ReadContents(qnTMesh<T>& mesh);
    template <typename T> void ReadTriangleSoup(qnTMesh<T>& mesh, bool storedNormals);
    template <typename T> void ReadPoint(qnTPoint3d<T>& point);
    template <typename T> void ReadContourRecord(qnBI2dGeometry<T>& reader, qn2dContour<T>& contour);
    void ReadReal(float& value) { m_basic.ReadFloat(value); }
    void ReadReal(double& value) { m_basic.ReadDouble(value); }

    misc::qnBinInputStream* m_stream;
    misc::qnBIBasicTypes m_basic;
    qnBI2dGeometry<double> m_doubleReader;
    qnBI2dGeometry<float> m_floatReader;
    std::uint32_t m_fileVersion;
    std::map<MeshId, misc::qnAutoPointer<qnTMesh<double>>> m_doubleMeshes;
    std::map<MeshId, misc::qnAutoPointer<qnTMesh<float>>> m_floatMeshes;
};
} // namespace cadcam
