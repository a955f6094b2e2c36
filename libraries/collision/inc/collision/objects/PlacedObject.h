#pragma once
// A placed object: a shape (not owned; it must outlive the object) under a
// placement {basis, origin, type bits 1 translation, 2 rotation, 4 scaling},
// thickened by a margin on every side, with the client's pointer that
// responses and casts report. The object keeps its box (the shape's box
// under the placement, widened by the margin) and one broad-phase proxy per
// scene it belongs to, and moves those proxies whenever its placement or
// margin changes. Non-finite placements, zero quaternions and negative or
// NaN margins are refused (the object stays as it was). The pair queries
// dispatch on the shape kinds (complex or convex) and see each convex operand
// placed and, for a positive margin, widened by a sphere.
#include "collision/api/CollisionTypes.h"
#include "collision/broadphase/BroadPhase.h"
#include "collision/shapes/Basics.h"

#include <cstdint>
#include <vector>

class DT_Convex;
struct DT_ObjectScene;
class DT_PartReporter;
struct DT_RespTable;
class DT_Shape;
struct DT_ShapeCastReporter;

// The placement of 16 values in column-major order (element of row r and
// column c at 4c + r): the upper 3x3 block and the fourth column, type 7.
DT_Xform DT_XformFromMatrix(const double m[16]);

// A struct, as the C interface declares it.
struct DT_PlacedObject
{
public:
    DT_PlacedObject(void* clientObject, const DT_Shape& shape);
    // Leaves every scene and response table that still holds it.
    ~DT_PlacedObject();
    DT_PlacedObject(const DT_PlacedObject&) = delete;
    DT_PlacedObject& operator=(const DT_PlacedObject&) = delete;

    void* GetClientObject() const { return m_clientObject; }
    // The class the latest response lookup of a pair with this object found.
    std::uint32_t GetResponseClass() const { return m_responseClass; }
    void SetResponseClass(std::uint32_t responseClass) { m_responseClass = responseClass; }
    const DT_Shape& GetShape() const { return m_shape; }
    double GetMargin() const { return m_margin; }
    const DT_Xform& GetXform() const { return m_xform; }
    const DT_BBox& GetBBox() const { return m_box; }

    void SetPosition(const DT_Vec3& position);
    // The rotation of the quaternion (x, y, z, w) of any nonzero length;
    // clears the scaling.
    void SetOrientation(const double q[4]);
    // Scales the columns of the current basis: repeated calls compound.
    void SetScaling(const DT_Vec3& scaling);
    // An equal margin changes nothing.
    void SetMargin(double margin);
    // Elements 3, 7, 11 and 15 are ignored.
    void SetMatrix(const double m[16]);
    // Elements 3, 7 and 11 are 0, element 15 is 1.
    void GetMatrix(double m[16]) const;

    // The proxies in the order the scenes received the object.
    const std::vector<BP_ProxyHandle>& GetProxies() const { return m_proxies; }
    void AddProxy(BP_ProxyHandle proxy) { m_proxies.push_back(proxy); }
    // The first equal entry.
    void RemoveProxy(BP_ProxyHandle proxy);
    // The tables that hold a class for the object.
    void AddTable(DT_RespTable* table) { m_tables.push_back(table); }
    void RemoveTable(DT_RespTable* table);

    // The segment source + l (target - source), l in [0, maxParam], without the
    // margin: on a hit param is the first l on the shape and normal an outward
    // normal there (both untouched on a miss).
    bool RayCast(const DT_Vec3& source, const DT_Vec3& target, double maxParam, double& param,
                 DT_Vec3& normal) const;
    // The convex cast shape moving from source to target: counts and reports
    // each part it passes through (the whole shape of a convex object, without
    // the margin) to the reporter's callback; returns the callback's first
    // nonzero result, else 0.
    int ShapeCast(const DT_Convex& castShape, const DT_Vec3& source, const DT_Vec3& target,
                  DT_ShapeCastReporter& reporter) const;

    // The exact queries of a pair: v is the pair's separating axis, kept from
    // call to call; each report names a's part and point first.
    static int Intersect(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                         DT_PartReporter& reporter);
    static int CommonPoint(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                           DT_PartReporter& reporter);
    static int PenetrationDepth(const DT_PlacedObject& a, const DT_PlacedObject& b, DT_Vec3& v,
                                DT_PartReporter& reporter);
    // The squared distance, DBL_MAX when the pair lies farther apart than
    // sqrt(max2) (pa and pb untouched then); pa lies on a, pb on b.
    static double ClosestPoints(const DT_PlacedObject& a, const DT_PlacedObject& b, double max2, DT_Vec3& pa,
                                DT_Vec3& pb);

private:
    void UpdateBounds();

    void* m_clientObject;
    std::uint32_t m_responseClass = 0;
    const DT_Shape& m_shape;
    double m_margin = 0.0;
    DT_Xform m_xform;
    std::vector<BP_ProxyHandle> m_proxies;
    std::vector<DT_RespTable*> m_tables;
    DT_BBox m_box;
};
