/*
 * Boost serialization of geometry in two layers: the free functions in boost::serialization, which
 * the library finds by overload, either move the values themselves or forward to the static
 * functions of qnGeometryRecords, which work on the members directly. Lines, arcs and contours
 * have one function for both directions, while meshes, triangles and clamped values are split into
 * save and load because reading has to check or rebuild. Reading a contour recurses through its
 * elements, and the chain of contours being read is kept as a helper in the archive. The depth
 * limit in the contour reader and the auto pointer check for elements both work on that one chain.
 */
#pragma once
// Archive records of the geometry members of persisted objects: 3D points,
// quaternions, frames, boxes, clamped values, the 2D kinds reachable through
// auto pointers of cadcam::qn2dGeometry<float> (line, arc, contour: each with
// its export key), triangles and meshes. All have class version 0. Caches
// and their flags are written and restored as they are, never recomputed.
//
// Reading refuses what later users of the objects could not survive: a
// triangle index of 2^31 or more (qnmiscException 2157) or at or beyond the
// mesh's point count (misc::qnIdxRangeException), a mesh without triangle
// array ("Accessing QN_NULL pointer"), a contour nested deeper than 1000
// levels or one that contains itself ("cadcam::qn2dContour: ...").
// 2D points are two 4-byte floats, as the archive's cadcam writer puts them.
#include "qnArdevalCore/persistence/qnAutoPointerRecord.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnClampedValue.h>
#include <cadcam/qnTPoint.h>
#include <mesh/qnTMesh.h>
#include <misc/qnRangeException.h>
#include <misc/qnmiscException.h>
#include <moves/qnSerializationProgress.h>
#include <qnArdevalMath/Quaternion.h>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdint>
#include <vector>

namespace cadcam
{
// Nesting of contours beyond this is refused while reading.
constexpr std::size_t kMaxContourNesting = 1000;

struct qnGeometryRecords
{
    using Line = qn2dLine<float>;
    using Arc = qn2dArc<float>;
    using Contour = qn2dContour<float>;
    using Mesh = qnContainerMesh<float, qnTPoint3d<float>, qnTPoint3d<float>>;

    // The contours an input archive is inside, outermost first.
    struct ContourChain
    {
        // Plain pointers, not owners: each contour pushes itself before its members are read and
        // is popped when that read ends. The size is therefore the current nesting depth.
        std::vector<const qn2dGeometry<float>*> open;
        static void* Key()
        {
            // Only the address of this variable matters, its value is not used. The archive finds
            // the helper by this key, so the contour reader and the element check have to pass the
            // same one to see the same chain.
            static char key;
            return &key;
        }
    };

    // The coordinates go out as bare floats, so no class record of a point type stands before
    // them. Sending the point itself to the archive would change the file layout.
    template <class Archive> static void Point2d(Archive& archive, qnTPoint2d<float>& point)
    {
        archive & point.x;
        archive & point.y;
    }

    template <class Archive> static void Serialize(Archive& archive, Line& line)
    {
        // Besides storing the empty base part, base_object registers the relation of the two
        // classes with the library, which reading a line through a pointer to qn2dGeometry<float>
        // depends on.
        archive& boost::serialization::base_object<qn2dGeometry<float>>(line);
        Point2d(archive, line.m_start);
        Point2d(archive, line.m_end);
        archive & line.m_box;
        archive & line.m_boxDirty;
    }

    // A fracted mesh of any precision: the members in their order.
    template <class Archive, typename Fracted> static void Serialize(Archive& archive, Fracted& mesh)
    {
        // This overload accepts any type. Line, Arc and Contour do not end up here because their
        // own overloads are more specialised and win.
        archive & mesh.m_triangles;
        archive & mesh.m_box;
        archive & mesh.m_precision;
        archive & mesh.m_reserved;
        archive & mesh.m_units;
    }

    template <class Archive> static void Serialize(Archive& archive, Arc& arc)
    {
        // The statement order here is the file layout for both directions. Moving a member, or
        // adding one without a new class version, makes stored arcs read wrong values from that
        // place on.
        archive& boost::serialization::base_object<qn2dGeometry<float>>(arc);
        Point2d(archive, arc.m_center);
        archive & arc.m_radius;
        archive & arc.m_startAngle;
        archive & arc.m_sweepAngle;
        Point2d(archive, arc.m_startPoint);
        archive & arc.m_startPointDirty;
        Point2d(archive, arc.m_endPoint);
        archive & arc.m_endPointDirty;
        archive & arc.m_box;
        archive & arc.m_boxDirty;
        archive & arc.m_reversed;
    }

    template <class Archive> static void Serialize(Archive& archive, Contour& contour)
    {
        archive& boost::serialization::base_object<qn2dGeometry<float>>(contour);
        // A plain run time condition: both branches are compiled for each archive type, so output
        // archives need get_helper as well, although they do not call it.
        if (Archive::is_loading::value)
        {
            auto& chain = archive.template get_helper<ContourChain>(ContourChain::Key());
            // Tested before the push, so 1000 open contours are allowed: a contour that finds 999
            // open becomes the 1000th, the next one finds 1000 and throws. The limit bounds the
            // recursion and with it the stack used by a deeply nested file.
            if (chain.open.size() >= kMaxContourNesting)
                throw misc::qnException(0, misc::qnstring(L"cadcam::qn2dContour: contour nesting deeper than 1000 levels"));
            chain.open.push_back(&contour);
            // Takes the contour off the chain on a normal end and also when reading a member
            // throws. Without it the helper would keep the address of a contour that may be gone.
            // It ends with this branch, so the length and box below are read with the contour
            // already off the chain.
            struct Pop
            {
                ContourChain& chain;
                ~Pop() { chain.open.pop_back(); }
            } pop{chain};
            // Elements the contour held before are dropped, so that it ends up with the stored
            // ones only.
            contour.m_members.clear();
            archive & contour.m_members;
        }
        else
        {
            archive & contour.m_members;
        }
        archive & contour.m_length;
        archive & contour.m_lengthDirty;
        archive & contour.m_box;
        archive & contour.m_boxDirty;
    }

    template <class Archive> static void Save(Archive& archive, const Mesh& mesh)
    {
        if (!mesh.m_triangles || !mesh.m_points)
            misc::ThrowNullPointerAccess();
        const auto progress = archive.GetProgressWrapper();
        // Progress is reported only when no section is open yet. A mesh written as part of
        // something larger leaves the counting to the section around it.
        const bool section = progress && !progress->IsInSection();
        if (section)
            progress->BeginSection(mesh.m_triangles->size(), 100);
        archive << *mesh.m_points;
        archive << *mesh.m_triangles;
        if (section)
            progress->Advance(mesh.m_triangles->size());
        archive << mesh.m_precision;
        if (section)
            progress->EndSection();
    }

    template <class Archive> static void Load(Archive& archive, Mesh& mesh)
    {
        // The arrays are filled in place and not created here, so the target mesh has to bring
        // both of them, even if empty.
        if (!mesh.m_triangles || !mesh.m_points)
            misc::ThrowNullPointerAccess();
        const auto progress = archive.GetProgressWrapper();
        const bool section = progress && !progress->IsInSection();
        if (section)
            progress->BeginSection(mesh.m_triangles->size(), 100);
        archive >> *mesh.m_points;
        auto& triangles = *mesh.m_triangles;
        archive >> triangles;
        // The points have to be read before the triangles, as their count is the bound for the
        // index check.
        const std::size_t points = mesh.m_points->size();
        // With 4 points the indices 0 to 3 pass and 4 throws with 3 as the upper bound. With no
        // points any triangle throws, the bound then being -1, hence the signed type.
        for (std::size_t t = 0; t < triangles.size(); ++t)
            for (const std::uint32_t index : triangles[t].indices)
                if (index >= points)
                {
                    // Drops the offending triangle and all that follow it before throwing: if
                    // triangle 5 is bad, 0 to 4 remain. Whoever still holds the mesh finds no
                    // index beyond its points.
                    triangles.resize(t);
                    throw misc::qnIdxRangeException<std::int64_t>(static_cast<std::int64_t>(points) - 1, index);
                }
        if (section)
            progress->Advance(triangles.size());
        archive >> mesh.m_precision;
        if (section)
            progress->EndSection();
    }
};
} // namespace cadcam

namespace misc
{
// An element that is one of the contours being read would contain itself.
template <> struct qnAutoPointerObjectCheck<cadcam::qn2dGeometry<float>>
{
    // Compares addresses. The chain stores base class pointers, so both sides have the same type,
    // and a null object matches nothing.
    template <class Archive> static void Check(Archive& archive, const cadcam::qn2dGeometry<float>* object)
    {
        using Chain = cadcam::qnGeometryRecords::ContourChain;
        const auto& chain = archive.template get_helper<Chain>(Chain::Key());
        for (const cadcam::qn2dGeometry<float>* open : chain.open)
            if (open == object)
                throw qnException(0, qnstring(L"cadcam::qn2dContour: contour contains itself"));
    }
};

// Values only: read directly after their first record.
template <> struct qnPlainValueRecord<cadcam::qnTPoint3d<float>> : std::true_type
{
};
template <> struct qnPlainValueRecord<MATH::Quaternion<float>> : std::true_type
{
};
template <> struct qnPlainValueRecord<MATH::Frame<float>> : std::true_type
{
};
} // namespace misc

namespace boost
{
namespace serialization
{
template <class Archive> void serialize(Archive& archive, cadcam::qnTPoint3d<float>& point, const unsigned int)
{
    archive & point.x;
    archive & point.y;
    archive & point.z;
}

template <class Archive> void serialize(Archive& archive, MATH::Quaternion<float>& q, const unsigned int)
{
    // The file order is w, x, y, z, and each reader of a frame relies on it.
    archive & q.w;
    archive & q.x;
    archive & q.y;
    archive & q.z;
}

template <class Archive> void serialize(Archive& archive, MATH::Frame<float>& frame, const unsigned int)
{
    archive & frame.position;
    archive & frame.orientation;
}

template <class Archive> void serialize(Archive& archive, cadcam::qn3dBoundingBox<float>& box, const unsigned int)
{
    archive & box.min;
    archive & box.max;
}

template <class Archive> void serialize(Archive& archive, cadcam::qn2dBoundingBox<float>& box, const unsigned int)
{
    // Corners of a 2D box are bare floats, unlike those of the 3D box, which go through the point
    // serializer.
    cadcam::qnGeometryRecords::Point2d(archive, box.min);
    cadcam::qnGeometryRecords::Point2d(archive, box.max);
}

template <class Archive> void save(Archive& archive, const misc::qnClampedValue<float>& value, const unsigned int)
{
    archive << value.GetMin();
    archive << value.GetMax();
    archive << value.GetValue();
}

template <class Archive> void load(Archive& archive, misc::qnClampedValue<float>& value, const unsigned int)
{
    float minimum = 0;
    float maximum = 0;
    float current = 0;
    archive >> minimum;
    archive >> maximum;
    archive >> current;
    // Assigned in one step after all three reads, so a read that throws leaves the old value and
    // range in place.
    value = misc::qnClampedValue<float>(minimum, maximum, current);
}

template <class Archive>
void serialize(Archive& archive, misc::qnClampedValue<float>& value, const unsigned int version)
{
    split_free(archive, value, version);
}

// Stores nothing but has to exist, because the line, arc and contour records each serialize this
// base part.
template <class Archive> void serialize(Archive&, cadcam::qn2dGeometry<float>&, const unsigned int) {}

template <class Archive> void serialize(Archive& archive, cadcam::qn2dLine<float>& line, const unsigned int)
{
    cadcam::qnGeometryRecords::Serialize(archive, line);
}

template <class Archive> void serialize(Archive& archive, cadcam::qn2dArc<float>& arc, const unsigned int)
{
    cadcam::qnGeometryRecords::Serialize(archive, arc);
}

template <class Archive> void serialize(Archive& archive, cadcam::qn2dContour<float>& contour, const unsigned int)
{
    cadcam::qnGeometryRecords::Serialize(archive, contour);
}

// Indices are sizes on file: 2^31 and above cannot be an index of ours.
template <class Archive>
void save(Archive& archive, const cadcam::qnTTriangle<float, cadcam::qnTPoint3d<float>, cadcam::qnTPoint3d<float>>& triangle,
          const unsigned int)
{
    for (const std::uint32_t index : triangle.indices)
        archive << static_cast<std::uint64_t>(index);
    archive << triangle.normal;
}

template <class Archive>
void load(Archive& archive, cadcam::qnTTriangle<float, cadcam::qnTPoint3d<float>, cadcam::qnTPoint3d<float>>& triangle,
          const unsigned int)
{
    for (std::uint32_t& index : triangle.indices)
    {
        std::uint64_t wide = 0;
        archive >> wide;
        // Checked on the wide value, before narrowing: 0x7FFFFFFF passes and 0x80000000 is
        // refused, while 0x100000005 would otherwise turn into index 5 unnoticed. The comparison
        // with the point count follows in the mesh's Load, since a triangle alone does not know
        // it.
        if (wide >= 0x80000000u)
            throw ::qnmiscException(misc::kConversionFrom64BitDataTo32BitDataFailed);
        index = static_cast<std::uint32_t>(wide);
    }
    archive >> triangle.normal;
}

template <class Archive>
void serialize(Archive& archive, cadcam::qnTTriangle<float, cadcam::qnTPoint3d<float>, cadcam::qnTPoint3d<float>>& triangle,
               const unsigned int version)
{
    split_free(archive, triangle, version);
}

template <class Archive>
void save(Archive& archive, const cadcam::qnGeometryRecords::Mesh& mesh, const unsigned int)
{
    cadcam::qnGeometryRecords::Save(archive, mesh);
}

template <class Archive> void load(Archive& archive, cadcam::qnGeometryRecords::Mesh& mesh, const unsigned int)
{
    cadcam::qnGeometryRecords::Load(archive, mesh);
}

template <class Archive>
void serialize(Archive& archive, cadcam::qnGeometryRecords::Mesh& mesh, const unsigned int version)
{
    split_free(archive, mesh, version);
}

template <class Archive> void serialize(Archive& archive, cadcam::qnTMesh<float>& mesh, const unsigned int)
{
    // The units are not part of this record. They travel as construction data, so a mesh read into
    // an existing object keeps the units it has.
    archive& base_object<cadcam::qnGeometryRecords::Mesh>(mesh);
}

// A mesh through a pointer is constructed in its units before its record is read.
template <class Archive>
void save_construct_data(Archive& archive, const cadcam::qnTMesh<float>* mesh, const unsigned int)
{
    const std::int32_t units = static_cast<std::int32_t>(mesh->GetUnits());
    archive << units;
}

template <class Archive>
void load_construct_data(Archive& archive, cadcam::qnTMesh<float>* mesh, const unsigned int)
{
    // The library passes raw storage here, so the mesh must be built by placement new and not be
    // touched before. The units come first in the stream because the constructor needs them.
    misc::qnConstructLoaded(archive, [&]() {
        std::int32_t units = 0;
        archive >> units;
        ::new (mesh) cadcam::qnTMesh<float>(static_cast<measures::qnUnitsFactory::Units>(units));
    });
}
} // namespace serialization
} // namespace boost

// These strings are written to files to name the class behind a base pointer, so changing one
// makes stored elements of that kind unreadable. The macro only declares the key; a source file
// has to instantiate the export.
BOOST_CLASS_EXPORT_KEY2(cadcam::qn2dArc<float>, "cadcam::qn2dArc<float>")
BOOST_CLASS_EXPORT_KEY2(cadcam::qn2dLine<float>, "cadcam::qn2dLine<float>")
BOOST_CLASS_EXPORT_KEY2(cadcam::qn2dContour<float>, "cadcam::qn2dContour<float>")
