#pragma once
// The shape classes of the collision library. Every shape lives in its own
// coordinates; a complex shape (GetType 0) is a set of convex parts under a
// box tree, a convex shape (GetType 1) is known only through its support
// mapping: Support(v) is a point p of the shape with v.p maximal (a zero
// direction gives some point of the shape), SupportValue(v) that maximum.
// Callers test bit 0 of GetType only. Every operation is const, allocates
// nothing and may run on several threads at once. Shapes carry no margin:
// GetBBox widens the placed box by the margin it is given.
#include "collision/shapes/Basics.h"

class DT_Shape
{
public:
    virtual ~DT_Shape() = default;
    // 0 complex, 1 convex.
    virtual int GetType() const = 0;
    // The box of the shape placed by xform, widened by margin on every side.
    virtual DT_BBox GetBBox(const DT_Xform& xform, double margin) const = 0;
};

class DT_Convex : public DT_Shape
{
public:
    int GetType() const override { return 1; }
    // The exact box of the placed shape: per axis i, o_i -/+ SupportValue(-/+ basis row i), widened.
    DT_BBox GetBBox(const DT_Xform& xform, double margin) const override;

    virtual double SupportValue(const DT_Vec3& v) const { return Dot(v, Support(v)); }
    virtual DT_Vec3 Support(const DT_Vec3& v) const = 0;
    // The box of the shape rotated by basis, without translation or margin.
    virtual DT_BBox GetRotatedBBox(const DT_Basis& basis) const;
    virtual DT_BBox GetLocalBBox() const;

    // The segment source + l * (target - source), l in [0, param]. A hit sets
    // param to the l of the first point of the shape on it and normal to an
    // outward normal there (not normalised; zero when source lies inside);
    // a miss leaves both untouched. The default is the GJK ray cast.
    virtual bool RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const;
    // The smallest l in [0, 1] at which other, translated by source + l *
    // (target - source), touches this shape; normal is an outward normal of
    // this - other there (zero when they overlap at source). A miss leaves
    // param and normal untouched; param is not read.
    virtual bool CastShape(const DT_Convex& other, const DT_Vec3& source, const DT_Vec3& target,
                           double& param, DT_Vec3& normal) const;
};
