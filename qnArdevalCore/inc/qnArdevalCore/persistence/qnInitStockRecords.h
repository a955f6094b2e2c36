#pragma once
// Archive records of the initial stock kinds: cube, cylinder, mesh,
// offsetted mesh and revolved profile. Each is written through an
// auto pointer of the base as its constructor arguments, then the base's
// empty record; loading constructs the kind from them, so its own checks
// hold for stored values too (a zero cylinder axis is refused, a stored
// axis is normalised again). A mesh stock of class version 0 carries no
// mesh and loads with a new empty millimetre mesh. The offsetted mesh
// carries its fracted mesh through an auto pointer: the triangles (each its
// three corners as a fixed array, its offset, and its tag as an 8-byte size
// value, refused from 2^31 on with qnmiscException 2157), the box, the
// precision, a reserved float and the units.
#include "qnArdevalCore/persistence/qnGeometryRecords.h"

#include "qnArdevalCore/collision/qnTFractedMesh.h"

#include "qnArdevalCore/stock/qnvInitStockGeometry.h"

namespace boost
{
namespace serialization
{
template <class Archive> void serialize(Archive&, Ardeval::qnvInitStockGeometry&, const unsigned int) {}

// Only the kinds are stored through pointers; a plain geometry would come back with an empty box.
template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvInitStockGeometry* geometry, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        ::new (geometry) Ardeval::qnvInitStockGeometry(Ardeval::qnvInitStockGeometry::Box());
    });
}

#define QNV_INIT_STOCK_BASE_RECORD(Kind)                                                                       \
    template <class Archive> void serialize(Archive& archive, Kind& stock, const unsigned int)                \
    {                                                                                                          \
        archive& base_object<Ardeval::qnvInitStockGeometry>(stock);                                            \
    }
QNV_INIT_STOCK_BASE_RECORD(Ardeval::qnvInitStockCube)
QNV_INIT_STOCK_BASE_RECORD(Ardeval::qnvInitStockCylinder)
QNV_INIT_STOCK_BASE_RECORD(Ardeval::qnvInitStockMesh)
QNV_INIT_STOCK_BASE_RECORD(Ardeval::qnvInitStockOffsettedMesh)
QNV_INIT_STOCK_BASE_RECORD(Ardeval::qnvInitStockRevolved)
#undef QNV_INIT_STOCK_BASE_RECORD

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvInitStockCube* cube, const unsigned int)
{
    archive << cube->GetFirstCorner();
    archive << cube->GetSecondCorner();
}

template <class Archive> void load_construct_data(Archive& archive, Ardeval::qnvInitStockCube* cube, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        cadcam::qnTPoint3d<float> first;
        cadcam::qnTPoint3d<float> second;
        archive >> first;
        archive >> second;
        ::new (cube) Ardeval::qnvInitStockCube(first, second);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvInitStockCylinder* cylinder, const unsigned int)
{
    archive << cylinder->GetRadius();
    archive << cylinder->GetHeight();
    archive << cylinder->GetAxis();
    archive << cylinder->GetBasePoint();
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvInitStockCylinder* cylinder, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        float radius = 0;
        float height = 0;
        cadcam::qnTPoint3d<float> axis;
        cadcam::qnTPoint3d<float> base;
        archive >> radius;
        archive >> height;
        archive >> axis;
        archive >> base;
        ::new (cylinder) Ardeval::qnvInitStockCylinder(radius, height, axis, base);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvInitStockMesh* stock, const unsigned int)
{
    archive << stock->GetMesh();
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvInitStockMesh* stock, const unsigned int version)
{
    misc::qnConstructLoaded(archive, [&]() {
        misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
        if (version >= 1)
            archive >> mesh;
        if (mesh.IsNull())
            mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Millimeters));
        ::new (stock) Ardeval::qnvInitStockMesh(mesh);
    });
}

template <class Archive>
void save(Archive& archive, const cadcam::qnTFractedMesh<float>::FractedTriangle& triangle, const unsigned int)
{
    archive << triangle.corners;
    archive << triangle.offset;
    const std::uint64_t tag = static_cast<std::uint32_t>(triangle.tag);
    archive << tag;
}

template <class Archive>
void load(Archive& archive, cadcam::qnTFractedMesh<float>::FractedTriangle& triangle, const unsigned int)
{
    archive >> triangle.corners;
    archive >> triangle.offset;
    std::uint64_t tag = 0;
    archive >> tag;
    if (tag >= 0x80000000u)
        throw ::qnmiscException(misc::kConversionFrom64BitDataTo32BitDataFailed);
    triangle.tag = static_cast<std::int32_t>(tag);
}

template <class Archive>
void serialize(Archive& archive, cadcam::qnTFractedMesh<float>::FractedTriangle& triangle, const unsigned int version)
{
    split_free(archive, triangle, version);
}

template <class Archive> void serialize(Archive& archive, cadcam::qnTFractedMesh<float>& mesh, const unsigned int)
{
    cadcam::qnGeometryRecords::Serialize(archive, mesh);
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvInitStockOffsettedMesh* stock, const unsigned int)
{
    archive << stock->GetOffsettedMesh();
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvInitStockOffsettedMesh* stock, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        misc::qnAutoPointer<cadcam::qnTFractedMesh<float>> mesh;
        archive >> mesh;
        ::new (stock) Ardeval::qnvInitStockOffsettedMesh(mesh);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvInitStockRevolved* stock, const unsigned int)
{
    archive << stock->GetContour();
    archive << stock->GetArcTolerance();
    archive << stock->GetTurningAxis();
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvInitStockRevolved* stock, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        cadcam::qn2dContour<float> contour;
        double tolerance = 0;
        std::int32_t axis = 0;
        archive >> contour;
        archive >> tolerance;
        archive >> axis;
        ::new (stock) Ardeval::qnvInitStockRevolved(contour, tolerance, axis);
    });
}
} // namespace serialization
} // namespace boost
