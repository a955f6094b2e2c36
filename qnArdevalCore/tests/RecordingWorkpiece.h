/*
 * Test doubles for a workpiece and its triangulators: requests come in through the base class
 * interfaces, and the answers are fixed or read from public members that a test sets beforehand.
 * Much of what is asked is kept in public vectors and fields, which the test reads afterwards. The
 * workpiece gets its extent only from Initialize, which hands the x and y grids to the base class
 * and keeps the z grid itself. The triangulators never look at the workpiece they are given.
 */
#pragma once
// A stock model for tests of the workpiece base: Initialize records its
// arguments and publishes a field over the box (SetWorld), AddVolume records
// the geometries it is given, the memory estimate and the volume are what the
// test sets, the box queries answer "empty". Nothing is stored in nails.
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <array>
#include <string>
#include <vector>

namespace stocktest
{
class RecordingWorkpiece : public Ardeval::qnvWorkpiece
{
public:
    void Accept(Ardeval::qnvWorkpieceVisitor&) override {}
    void Accept(Ardeval::qnvWorkpieceConstVisitor&) const override {}
    bool SupportsFiveAxis() const override { return false; }
    void GetFieldScaling(Scaling& x, Scaling& y, Scaling& z) const override
    {
        // x and y come back from the base class, while z is this class's own member, because
        // SetWorld receives only the two horizontal grids. Before Initialize, z is just a
        // default-constructed scaling.
        x = GetXYScalings()[0];
        y = GetXYScalings()[1];
        z = zScaling;
    }
    void ResetTriangulator() override {}
    SubVolumes GetSubVolumes() override
    {
        // The result is a newly allocated empty list on every call, not a null one.
        calls.push_back("GetSubVolumes");
        return SubVolumes(new std::vector<Ardeval::qnvStockSubVolume>());
    }
    void ReleaseIntersectionBuffers() override {}
    void Initialize(const Box& box, float precision, bool snap) override
    {
        calls.push_back("Initialize");
        initializedBox = box;
        initializedPrecision = precision;
        snapToBorder = snap;
        const Point size = box.max - box.min;
        // Two nails per axis, one on each border, so the spacing equals the length. A box from x =
        // 10 to x = 40 gives size 30 and Scaling(2, 30, 30, 10), with nails at 10 and 40.
        const Scaling xy[2] = {Scaling(2, size.x, size.x, box.min.x), Scaling(2, size.y, size.y, box.min.y)};
        zScaling = Scaling(2, size.z, size.z, box.min.z);
        SetWorld(xy, precision, box, box, size);
    }
    using Ardeval::qnvWorkpiece::AddVolume;
    void AddVolume(const Ardeval::qnvInitStockGeometry& geometry, float tolerance) override
    {
        calls.push_back("AddVolume");
        // Only the address is kept: the geometry must outlive any use of the entry, and one added
        // twice is listed twice.
        added.push_back(&geometry);
        UpdateTolerance(tolerance);
    }
    float GetMinSpacing() const override { return 1.0f; }
    bool IsShapeEmpty(const Ardeval::qnvAlignedBox3&, const Ardeval::qnvBox3&,
                      const Ardeval::FieldInterleaving&) override
    {
        // The answer ignores the box and the interleaving, and it must agree with the material box
        // queries below, which return the empty box.
        return true;
    }
    bool IsOrientedBoxEmpty(const Ardeval::qnvBox3&, const Ardeval::FieldInterleaving&) override
    {
        return true;
    }
    bool IsBoxEmpty(const Ardeval::qnvAlignedBox3&, const Ardeval::FieldInterleaving&) override
    {
        return true;
    }
    Ardeval::qnvAlignedBox3 GetMaterialBox(const Ardeval::qnvAlignedBox3&, const Ardeval::qnvBox3&,
                                           const Ardeval::FieldInterleaving&) override
    {
        return Ardeval::qnvAlignedBox3::Empty();
    }
    Ardeval::qnvAlignedBox3 GetMaterialBoxInOrientedBox(const Ardeval::qnvBox3&,
                                                        const Ardeval::FieldInterleaving&) override
    {
        return Ardeval::qnvAlignedBox3::Empty();
    }
    Ardeval::qnvAlignedBox3 GetMaterialBoxInBox(const Ardeval::qnvAlignedBox3&,
                                                const Ardeval::FieldInterleaving&) override
    {
        return Ardeval::qnvAlignedBox3::Empty();
    }
    BoxPair GetMaterialBoxes(const Ardeval::qnvAlignedBox3&, const Ardeval::qnvBox3&,
                             const Ardeval::FieldInterleaving&) override
    {
        return BoxPair(Ardeval::qnvAlignedBox3::Empty(), Ardeval::qnvAlignedBox3::Empty());
    }
    BoxPair GetMaterialBoxesInOrientedBox(const Ardeval::qnvBox3&, const Ardeval::FieldInterleaving&) override
    {
        return BoxPair(Ardeval::qnvAlignedBox3::Empty(), Ardeval::qnvAlignedBox3::Empty());
    }
    float GetVolume() override
    {
        // Logged, unlike the box queries, so a test can count how often the volume was asked for.
        calls.push_back("GetVolume");
        return volume;
    }
    void GetStockBoundingBox(Point& min, Point& max) override
    {
        // Gives the base class's field box even though the material queries report nothing there.
        min = GetFieldBox().min;
        max = GetFieldBox().max;
    }
    std::uint64_t EstimateMemory(float, const Box& stockBox, const Box&) override
    {
        // Holds the stock box of the latest call only; the call itself is not added to calls.
        estimatedBox = stockBox;
        return estimate;
    }
    std::uint64_t EstimateSubVolumeMemory() override { return 0; }
    void ResetDeviation() override {}
    void SetDeviation(float) override {}
    Triangulation GetTriangulation(int) override { return triangulation; }

    using Ardeval::qnvWorkpiece::SetModelKind;

    std::vector<std::string> calls;
    std::vector<const Ardeval::qnvInitStockGeometry*> added;
    Box initializedBox;
    float initializedPrecision = 0.0f;
    // Starts as true, so only a false value proves that Initialize passed its argument on.
    bool snapToBorder = true;
    Scaling zScaling;
    Box estimatedBox;
    std::uint64_t estimate = 0;
    float volume = 0.0f;
    Triangulation triangulation;
};

// Counts invalidations and answers both mesh requests with an empty pointer, so code using it must
// cope with getting no mesh.
class CountingTriangulator : public Ardeval::qnvTriangulator
{
public:
    misc::qnAutoPointer<Mesh> GetMesh(Ardeval::qnvWorkpiece&) override { return misc::qnAutoPointer<Mesh>(); }
    misc::qnAutoPointer<Mesh> GetSubMesh(Ardeval::qnvWorkpiece&, int, int, int, int) override
    {
        return misc::qnAutoPointer<Mesh>();
    }
    void Invalidate() override { ++invalidations; }
    int invalidations = 0;
};

// Answers every mesh request with the same two-point, one-triangle mesh in
// grid units and records each call with its arguments.
class RecordingTriangulator : public Ardeval::qnvTriangulator
{
public:
    struct Call
    {
        std::string what;
        // Order is x0, x1, y0, y1. Requests for the whole field store -1 in all four, which tells
        // them apart from a sub range starting at 0.
        std::array<int, 4> range;
        std::array<float, 3> offset;
        std::array<float, 3> scale;
    };

    misc::qnAutoPointer<Mesh> GetMesh(Ardeval::qnvWorkpiece&) override
    {
        // The empty braces zero offset and scale, since this request carries neither.
        calls.push_back({"mesh", {-1, -1, -1, -1}, {}, {}});
        return MakeMesh();
    }
    misc::qnAutoPointer<Mesh> GetSubMesh(Ardeval::qnvWorkpiece&, int x0, int x1, int y0, int y1) override
    {
        calls.push_back({"sub mesh", {x0, x1, y0, y1}, {}, {}});
        return MakeMesh();
    }
    Ardeval::qnvLightMesh* Triangulate(Ardeval::qnSTLWriterPrimitivesHandler*, Ardeval::qnvWorkpiece&,
                                       const float (&offset)[3], const float (&scale)[3]) override
    {
        // The values are copied one by one because the parameters are references to the caller's
        // arrays, which may be gone when the test reads the record.
        calls.push_back({"draw", {-1, -1, -1, -1}, {offset[0], offset[1], offset[2]}, {scale[0], scale[1], scale[2]}});
        // Drawing is only recorded: the primitives handler is not called and no light mesh is
        // created.
        return nullptr;
    }
    Ardeval::qnvLightMesh* TriangulateSub(Ardeval::qnSTLWriterPrimitivesHandler*, Ardeval::qnvWorkpiece&,
                                          const float (&offset)[3], const float (&scale)[3], int x0, int x1, int y0,
                                          int y1) override
    {
        calls.push_back({"draw sub", {x0, x1, y0, y1}, {offset[0], offset[1], offset[2]}, {scale[0], scale[1], scale[2]}});
        return nullptr;
    }

    // Points (1, 2, 3) and (4, 0, 1) in grid units with normals (0.6, 0, 0.8) and (0, 0, 1).
    static misc::qnAutoPointer<Mesh> MakeMesh()
    {
        using P = cadcam::qnTPoint3d<float>;
        // Built anew for each request, so a caller that changes its mesh leaves the next answer
        // untouched.
        misc::qnAutoPointer<Mesh> mesh(new Mesh(measures::qnUnitsFactory::Units(1), 1e-6f));
        Ardeval::qnvVertexData a, b;
        // Only x and z are set, giving unit length (0.36 + 0.64 = 1). The y of this normal and the
        // whole normal of b rely on the defaults of qnvVertexData.
        a.normal[0] = 0.6f;
        a.normal[2] = 0.8f;
        mesh->GetPoints().emplace_back(a, P(1, 2, 3));
        mesh->GetPoints().emplace_back(b, P(4, 0, 1));
        // Index 1 is repeated because there are only two points, so the triangle has no area and
        // its normal has to be given explicitly.
        mesh->GetTriangles().emplace_back(0, 1, 1, P(0.6f, 0, 0.8f));
        return mesh;
    }

    // In order of arrival, with mesh and draw requests mixed; nothing here clears it between
    // calls.
    std::vector<Call> calls;
};
} // namespace stocktest
