#pragma once
// The owning list every builder of primitives writes into, in the order
// added. Its makers turn degenerate dimensions into the right kind (equal
// cone radii into a cylinder, a torus without major radius into a sphere, a
// tube reaching across the axis into a barrel) and it places the hole of a
// hollow tool over its topmost primitives, from the top down. Copies clone
// every primitive. A maker that throws appends nothing; what was appended
// before stays.
#include "collprim/model/qnCollPrimitiveGeo.h"
#include "collprim/model/qnCollTolerance.h"

#include <memory>
#include <vector>

namespace cc
{
class CollisionInteriorGeometry;

class qnCollPrimitiveList
{
public:
    explicit qnCollPrimitiveList(const qnTolerance& tolerance);
    qnCollPrimitiveList(const qnCollPrimitiveList& other);
    qnCollPrimitiveList& operator=(const qnCollPrimitiveList&) = delete;
    ~qnCollPrimitiveList();

    void AddPrimitive(std::unique_ptr<qnCollPrimitiveGeo> primitive);
    int GetCount() const { return static_cast<int>(m_primitives.size()); }
    qnCollPrimitiveGeo* GetPrimitive(int i) const { return m_primitives[static_cast<size_t>(i)].get(); }
    void Clear() { m_primitives.clear(); }
    const qnTolerance& GetTolerance() const { return m_tolerance; }

    void AddCylinder(double radius, double height, double offset, int mode);
    // Radii within 1e-6 of each other give a cylinder of R1.
    void AddCone(double R1, double R2, double H, double offset, int mode);
    void AddSphere(double radius, double offset);
    // Major radius (outer - tube) of at least 1e-6: a torus; within 1e-6 of 0:
    // a sphere of the tube radius; below -1e-6: 7003 "torus majorRad == 0".
    void AddTorus(double outerRadius, double tubeRadius, double offset);
    void AddBarrel(double topRadius, double maxRadius, double H, double rho, double offset);
    void AddBarrelAdvanced(double topRadius, double maxRadius, double H, double centreRadius,
                           double centreHeight, double offset);
    void AddLens(double D, double R, double offset, int mode, double flatRadius, double extraLength1,
                 double extraLength2);
    void AddTruncatedBarrel(double offset, double H, double topRadius, double maxRadius, double rho,
                            double lowerHeight, double upperHeight, int mode);
    void AddTruncatedBarrelAdvanced(double offset, double H, double topRadius, double maxRadius,
                                    double centreRadius, double centreHeight, double lowerHeight,
                                    double upperHeight, int mode);
    void AddTruncatedSphere(double radius, double offset, double lowerHeight, double upperHeight, int mode);
    // As AddTorus; a tube across the axis gives a barrel or a truncated barrel.
    void AddTruncatedTorus(double outerRadius, double tubeRadius, double offset, double lowerHeight,
                           double upperHeight, int mode);
    void AddInteriorCone(double r1, double r2, double H);
    void AddInteriorCylinder(double r, double H);
    // Places the hole of depth h from the top down; takes the interior over.
    // A hole deeper than the primitives throws.
    void ApplyInterior(std::unique_ptr<CollisionInteriorGeometry> interior, double h);

    // The first primitive of the largest GetHeight; null for an empty list.
    qnCollPrimitiveGeo* GetHighest() const;

private:
    std::vector<std::unique_ptr<qnCollPrimitiveGeo>> m_primitives;
    qnTolerance m_tolerance;
};
} // namespace cc
