/*
 * Gives slices of a ball, a corner torus and two forms of barrel one shared way of being placed
 * and checked. A parameter block owns the slice, the profile tool and a cached motion, and each
 * derived block adds the dimensions of its full shape. The common primitive class carries the
 * placement and check interface and reaches the concrete kind's block through Params(); small
 * virtual hooks tell it where the full shape is widest, which early rejections apply and what the
 * kind is called. A derived block has to pass its full shape to SetShape before the slice can be
 * used. A new placement sets the block's changed flags, which tell it that the cached motion is
 * out of date.
 */
#pragma once
// The slices of a ball, a corner torus (and, with the barrel tools, of the
// barrels) between two heights of the full shape's own frame, the lower cut
// sitting at the primitive's offset. Every check goes to the swept-profile
// library with the slice: at rest a distance above 1e-12 is free, else
// {true, [0, 1]}; moving, the slice's contact interval. The torus (and the
// barrels) reject triangles by the slab at rest and by the base plane when
// moving; the torus also points below the base plane. No motion is split.
#include "collprim/core/qnDynamicPosVector.h"
#include "collprim/model/qnCollPrimitiveGeo.h"
#include "collprim/model/qnCollPrimitiveGeoParams.h"
#include "collprim/swept/ProfToolSlice.h"

#include <geoDef/qnGeoDef.h>
#include <sweepdist/prof/Bewegung.h>

#include <memory>

namespace prof
{
// A forward declaration is enough because the block holds the tool through a pointer. Code that
// destroys such a pointer needs the complete type, which is why destructors are declared here and
// defined elsewhere.
class Werkzeug;
}

namespace cc
{
class CollisionTruncatedGeoParams : public qnCollPrimitiveGeoParams
{
public:
    // The block is the sole owner of its slice and tool, so assignment is ruled out here. The
    // primitives that hold a block by value lose their assignment with it; copies are made by
    // construction, as for Clone.
    CollisionTruncatedGeoParams& operator=(const CollisionTruncatedGeoParams&) = delete;
    ~CollisionTruncatedGeoParams() override;

    // Also marks the motion changed, so that the slice's motion follows.
    void SetPosition(const qnCollPosition& position) override;

    // Cut heights are measured in the full shape's frame, not from the reference point. With
    // offset 10, lower 2 and upper 5 the frame sits at 10 - 2 = 8 along the axis, so the lower cut
    // lies at 10 and the upper one at 8 + 5 = 13.
    double GetLowerHeight() const { return m_lowerHeight; }
    double GetUpperHeight() const { return m_upperHeight; }
    double GetLowerRadius() const { return m_lowerRadius; }
    double GetUpperRadius() const { return m_upperRadius; }
    int GetMode() const { return m_mode; }
    // Dereferences without a test for null, as GetProfTool does, so SetShape must have run before
    // either is called.
    const ProfToolSlice& GetSlice() const { return *m_slice; }
    const prof::Werkzeug& GetProfTool() const { return *m_profTool; }
    // The motion of the slice's frame (offset - lower height along the axis),
    // standing still at the position when the primitive is at rest.
    const prof::Bewegung& GetProfMotion();

protected:
    // Takes the cut data but no shape: the derived constructor has to follow up with SetShape. The
    // cut radii must already be known here, before any member of the derived block exists.
    CollisionTruncatedGeoParams(double offset, const qnTolerance& tolerance, double lowerHeight,
                                double upperHeight, double lowerRadius, double upperRadius, int mode);
    // Has to be written by hand because the unique_ptr members cannot be copied; source and copy
    // each need a slice and a tool of their own.
    CollisionTruncatedGeoParams(const CollisionTruncatedGeoParams& other);
    // Takes the full shape and cuts the slice from it.
    void SetShape(std::unique_ptr<prof::Werkzeug> shape);

private:
    std::unique_ptr<ProfToolSlice> m_slice;
    // Declared after m_slice and therefore destroyed before it; keep that in mind before
    // reordering the two.
    std::unique_ptr<prof::Werkzeug> m_profTool;
    double m_lowerHeight;
    double m_upperHeight;
    double m_lowerRadius;
    double m_upperRadius;
    int m_mode;
    // One cached motion serves both rest and movement, so a change of position makes it stale just
    // as a change of motion does. GetProfMotion is non-const because it may have to refresh this
    // value.
    prof::Bewegung m_profMotion;
};

class qnCollPrimitiveTruncatedGeo : public qnCollPrimitiveGeo
{
public:
    ~qnCollPrimitiveTruncatedGeo() override;

    void SetMotion(const qnCollMotion& motion) override;
    void SetPosition(const qnCollPosition& position) override;
    // sqrt(m^2 + (upper + offset - lower)^2), m the largest radius of the slice.
    double GetBoundingRadius() const override;
    double GetOffset() const override;
    // upper + offset.
    double GetHeight() const override;
    // Describes the placement only while IsMoving() is true: when a near standstill is turned into
    // a position, the parameter block leaves the motion stored earlier in place.
    const qnCollMotion& GetMotion() const override;
    const qnCollPosition& GetPosition() const override;
    bool IsMoving() const override;
    const qnCollTolerances& GetTolerances() const override;
    const qnTolerance& GetTolerance() const override;
    bool UpdatePreCalc(int steps) override;
    const qnDynamicPosVector& GetPreCalc() override;
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;

    virtual double GetLowerHeight() const;
    virtual double GetUpperHeight() const;
    virtual double GetLowerRadius() const;
    virtual double GetUpperRadius() const;

protected:
    qnCollPrimitiveTruncatedGeo() = default;
    // Protected, so that a copy is made through a concrete kind and cannot lose its parameter
    // block.
    qnCollPrimitiveTruncatedGeo(const qnCollPrimitiveTruncatedGeo& other);

    // Must not be called from this class's constructors or destructor: the concrete kind's block
    // is built after this base and destroyed before it, and the call would be to a pure virtual
    // function.
    virtual CollisionTruncatedGeoParams& Params() = 0;
    virtual const CollisionTruncatedGeoParams& Params() const = 0;
    // The height of the widest section of the full shape and its radius.
    virtual double WidestHeight() const = 0;
    // The slice reaches this radius only if WidestHeight() lies between the cuts. If the full
    // shape is widest at height 5 and the slice runs from 0 to 3, its largest radius is found at a
    // cut instead.
    virtual double WidestRadius() const = 0;
    // This hook and RejectsTriangles switch the cheap tests that run ahead of the profile library.
    // Return true only where a rejected point or triangle cannot touch the slice, since the
    // library then gets no chance to correct the answer.
    virtual bool RejectsPointsBelowBase() const = 0;
    virtual bool RejectsTriangles() const = 0;
    virtual const wchar_t* KindName() const = 0;

private:
    // GetPreCalc returns a reference, so a vector has to live in the object even though the motion
    // is not split.
    qnDynamicPosVector m_subMotions;
};

class qnCollTruncatedSphereParams : public CollisionTruncatedGeoParams
{
public:
    qnCollTruncatedSphereParams(double offset, double radius, double lowerHeight, double upperHeight,
                                double lowerRadius, double upperRadius, int mode,
                                const qnTolerance& tolerance);
    qnCollTruncatedSphereParams(const qnCollTruncatedSphereParams& other);
    ~qnCollTruncatedSphereParams() override;

    const geoDef::qnTSphereBase<double>& GetSphere() const { return m_sphere; }

private:
    geoDef::qnTSphereBase<double> m_sphere;
};

class qnCollTruncatedSphere : public qnCollPrimitiveTruncatedGeo
{
public:
    // Takes no cut radii although the parameter block asks for them, so they must be derived
    // before m_params is built. A ball of radius 5 cut 3 away from its centre has the cut radius
    // sqrt(25 - 9) = 4.
    qnCollTruncatedSphere(double offset, double radius, double lowerHeight, double upperHeight, int mode,
                          const qnTolerance& tolerance);
    qnCollTruncatedSphere(const qnCollTruncatedSphere& other);
    ~qnCollTruncatedSphere() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;

    // Hands out the block as const; changes of placement go through SetPosition and SetMotion.
    const qnCollTruncatedSphereParams& GetParams() const { return m_params; }
    double GetRadius() const { return m_params.GetSphere().GetRadius(); }

private:
    CollisionTruncatedGeoParams& Params() override { return m_params; }
    const CollisionTruncatedGeoParams& Params() const override { return m_params; }
    double WidestHeight() const override;
    double WidestRadius() const override;
    bool RejectsPointsBelowBase() const override { return false; }
    // A ball slice takes neither early rejection, so its triangles and points go straight to the
    // profile library.
    bool RejectsTriangles() const override { return false; }
    const wchar_t* KindName() const override { return L"qnCollTruncatedSphere"; }

    qnCollTruncatedSphereParams m_params;
};

class qnCollTruncatedTorusParams : public CollisionTruncatedGeoParams
{
public:
    qnCollTruncatedTorusParams(double offset, double outerRadius, double tubeRadius, double lowerHeight,
                               double upperHeight, double lowerRadius, double upperRadius, int mode,
                               const qnTolerance& tolerance);
    qnCollTruncatedTorusParams(const qnCollTruncatedTorusParams& other);
    ~qnCollTruncatedTorusParams() override;

    // {tube radius, tube-centre radius}.
    const geoDef::qnTTorusBase<double>& GetTorus() const { return m_torus; }
    // The tube radius comes first in the stored pair, the reverse of the constructor's order,
    // where the outer radius leads.
    double GetTubeRadius() const { return m_torus.GetFirstRadius(); }
    double GetCentreRadius() const { return m_torus.GetSecondRadius(); }

private:
    geoDef::qnTTorusBase<double> m_torus;
};

class qnCollTruncatedTorus : public qnCollPrimitiveTruncatedGeo
{
public:
    qnCollTruncatedTorus(double offset, double outerRadius, double tubeRadius, double lowerHeight,
                         double upperHeight, int mode, const qnTolerance& tolerance);
    qnCollTruncatedTorus(const qnCollTruncatedTorus& other);
    ~qnCollTruncatedTorus() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;

    const qnCollTruncatedTorusParams& GetParams() const { return m_params; }
    // The outer radius is not stored but put together again: outer 10 with tube 2 is held as tube
    // 2 and centre radius 8, and 8 + 2 gives 10.
    double GetOuterRadius() const { return m_params.GetCentreRadius() + m_params.GetTubeRadius(); }
    double GetTubeRadius() const { return m_params.GetTubeRadius(); }

private:
    CollisionTruncatedGeoParams& Params() override { return m_params; }
    const CollisionTruncatedGeoParams& Params() const override { return m_params; }
    double WidestHeight() const override;
    double WidestRadius() const override;
    bool RejectsPointsBelowBase() const override { return true; }
    bool RejectsTriangles() const override { return true; }
    const wchar_t* KindName() const override { return L"qnCollTruncatedTorus"; }

    qnCollTruncatedTorusParams m_params;
};

class qnCollTruncatedBarrelParams : public CollisionTruncatedGeoParams
{
public:
    // Unlike the ball and torus blocks this one is not given the cut radii. m_barrel is
    // initialised after the base class, so RadiusAt is not ready while the base constructor's
    // arguments are evaluated.
    qnCollTruncatedBarrelParams(double offset, double H, double topRadius, double maxRadius, double rho,
                                double lowerHeight, double upperHeight, int mode,
                                const qnTolerance& tolerance);
    qnCollTruncatedBarrelParams(const qnCollTruncatedBarrelParams& other);
    ~qnCollTruncatedBarrelParams() override;

    const geoDef::TBarrelBase<double>& GetBarrel() const { return m_barrel; }
    // The arc's centre lies rho beyond the axis, hence the sum. With H 20, top radius 8, maximum
    // radius 10 and rho 40 the arc radius is 50 and the centre height 20 - sqrt(2500 - 48^2) = 20
    // - 14 = 6. The root needs a top radius no larger than the maximum radius.
    double GetArcRadius() const { return m_barrel.GetMaxRadius() + m_barrel.GetRho(); }
    // H - sqrt(R_arc^2 - (r_top + rho)^2).
    double GetArcCentreHeight() const;
    // The full barrel's radius at height h: -rho where the root's argument is
    // within 1e-6 of 0.
    double RadiusAt(double h) const;

private:
    geoDef::TBarrelBase<double> m_barrel;
};

class qnCollTruncatedBarrel : public qnCollPrimitiveTruncatedGeo
{
public:
    qnCollTruncatedBarrel(double offset, double H, double topRadius, double maxRadius, double rho,
                          double lowerHeight, double upperHeight, int mode, const qnTolerance& tolerance);
    qnCollTruncatedBarrel(const qnCollTruncatedBarrel& other);
    ~qnCollTruncatedBarrel() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;

    const qnCollTruncatedBarrelParams& GetParams() const { return m_params; }

private:
    CollisionTruncatedGeoParams& Params() override { return m_params; }
    const CollisionTruncatedGeoParams& Params() const override { return m_params; }
    // The arc is farthest from the axis level with its own centre, so the centre height is also
    // the height of the widest section.
    double WidestHeight() const override { return m_params.GetArcCentreHeight(); }
    double WidestRadius() const override { return m_params.GetBarrel().GetMaxRadius(); }
    bool RejectsPointsBelowBase() const override { return false; }
    bool RejectsTriangles() const override { return true; }
    const wchar_t* KindName() const override { return L"qnCollTruncatedBarrel"; }

    qnCollTruncatedBarrelParams m_params;
};

class qnCollTruncatedBarrelAdvancedParams : public CollisionTruncatedGeoParams
{
public:
    // The arc centre is passed in directly, where qnCollTruncatedBarrel derives its height from H
    // and the top radius.
    qnCollTruncatedBarrelAdvancedParams(double offset, double H, double topRadius, double maxRadius,
                                        double centreRadius, double centreHeight, double lowerHeight,
                                        double upperHeight, int mode, const qnTolerance& tolerance);
    qnCollTruncatedBarrelAdvancedParams(const qnCollTruncatedBarrelAdvancedParams& other);
    ~qnCollTruncatedBarrelAdvancedParams() override;

    // {H, r_top, R_max, -c_r}.
    const geoDef::TBarrelBase<double>& GetBarrel() const { return m_barrel; }
    double GetCentreRadius() const { return m_cr; }
    double GetCentreHeight() const { return m_cz; }
    // The centre radius is signed, negative for a centre beyond the axis: maximum radius 10 and
    // centre radius -40 give 10 + 40 = 50, the same arc as a plain barrel with rho 40.
    double GetArcRadius() const { return m_barrel.GetMaxRadius() - m_cr; }
    double RadiusAt(double h) const;

private:
    geoDef::TBarrelBase<double> m_barrel;
    // Held a second time with the opposite sign as the barrel's rho; the two must stay in step,
    // because GetArcRadius reads this one.
    double m_cr;
    double m_cz;
};

class qnCollTruncatedBarrelAdvanced : public qnCollPrimitiveTruncatedGeo
{
public:
    qnCollTruncatedBarrelAdvanced(double offset, double H, double topRadius, double maxRadius,
                                  double centreRadius, double centreHeight, double lowerHeight,
                                  double upperHeight, int mode, const qnTolerance& tolerance);
    qnCollTruncatedBarrelAdvanced(const qnCollTruncatedBarrelAdvanced& other);
    ~qnCollTruncatedBarrelAdvanced() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;

    const qnCollTruncatedBarrelAdvancedParams& GetParams() const { return m_params; }

private:
    CollisionTruncatedGeoParams& Params() override { return m_params; }
    const CollisionTruncatedGeoParams& Params() const override { return m_params; }
    // Needs no root, since the centre height is stored as given.
    double WidestHeight() const override { return m_params.GetCentreHeight(); }
    double WidestRadius() const override { return m_params.GetBarrel().GetMaxRadius(); }
    bool RejectsPointsBelowBase() const override { return false; }
    bool RejectsTriangles() const override { return true; }
    const wchar_t* KindName() const override { return L"qnCollTruncatedBarrelAdvanced"; }

    qnCollTruncatedBarrelAdvancedParams m_params;
};

// The radius of the torus's outer surface at height z above its bottom:
// outer - tube where the root's argument is within 1e-6 of 0.
double TorusRadiusAtHeight(double z, double outerRadius, double tubeRadius);
} // namespace cc
