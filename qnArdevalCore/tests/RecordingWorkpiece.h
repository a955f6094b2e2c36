#pragma once
// A stock model for tests of the workpiece base: Initialize records its
// arguments and publishes a field over the box (SetWorld), AddVolume records
// the geometries it is given, the memory estimate and the volume are what the
// test sets, the box queries answer "empty". Nothing is stored in nails.
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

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
        x = GetXYScalings()[0];
        y = GetXYScalings()[1];
        z = zScaling;
    }
    void ResetTriangulator() override {}
    SubVolumes GetSubVolumes() override
    {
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
        const Scaling xy[2] = {Scaling(2, size.x, size.x, box.min.x), Scaling(2, size.y, size.y, box.min.y)};
        zScaling = Scaling(2, size.z, size.z, box.min.z);
        SetWorld(xy, precision, box, box, size);
    }
    using Ardeval::qnvWorkpiece::AddVolume;
    void AddVolume(const Ardeval::qnvInitStockGeometry& geometry, float tolerance) override
    {
        calls.push_back("AddVolume");
        added.push_back(&geometry);
        UpdateTolerance(tolerance);
    }
    float GetMinSpacing() const override { return 1.0f; }
    bool IsShapeEmpty(const Ardeval::qnvAlignedBox3&, const Ardeval::qnvBox3&,
                      const Ardeval::FieldInterleaving&) override
    {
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
        calls.push_back("GetVolume");
        return volume;
    }
    void GetStockBoundingBox(Point& min, Point& max) override
    {
        min = GetFieldBox().min;
        max = GetFieldBox().max;
    }
    std::uint64_t EstimateMemory(float, const Box& stockBox, const Box&) override
    {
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
    bool snapToBorder = true;
    Scaling zScaling;
    Box estimatedBox;
    std::uint64_t estimate = 0;
    float volume = 0.0f;
    Triangulation triangulation;
};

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
} // namespace stocktest
