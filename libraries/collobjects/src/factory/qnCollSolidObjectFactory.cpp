#include "collobjects/factory/qnCollSolidObjectFactory.h"

#include "collobjects/factory/qnCollSolidConverter.h"
#include "collobjects/objects/qnCollGroup.h"

#include <collision/api/ObjectApi.h>
#include <collision/api/ShapeApi.h>

#include <mesh/qnTMesh.h>

#include <cmath>

qnSolidAdaptersException::qnSolidAdaptersException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, L"Unknown error.", previous)
{
    switch (code)
    {
    case 6300:
        SetMessage(L"At least one of the objects is invalid.");
        break;
    case 6301:
        SetMessage(L"At least one of the objects is not convex.");
        break;
    case 6302:
        SetMessage(L"At least one of the objects is rotated, and must not be.");
        break;
    default:
        break;
    }
}

namespace solid
{
namespace
{
using Matrix = collision::qnCollObject<double>::Matrix;
using MatrixPointer = collision::qnCollObject<double>::MatrixPointer;

// Dispatches a 3D object to its converter; construction does the whole
// conversion.
class qnCollSolidObjectCreator : public cadcam::qn3dObjectVisitor<double>
{
public:
    qnCollSolidObjectCreator(const cadcam::qn3dObject<double>& object, const Matrix* base,
                             const misc::qnstring& name)
        : m_name(name)
    {
        if (base != nullptr)
            m_base = MatrixPointer(new Matrix(*base));
        object.AcceptVisitor(*this);
        if (m_result.IsNull())
            misc::ThrowNullPointerAccess();
        m_result->SetName(m_name);
        if (base != nullptr)
            m_result->SetBaseTransformation(m_base);
    }

    void Visit(cadcam::qn3dShape<double>& shape) override { VisitShape(shape); }
    void Visit(const cadcam::qn3dShape<double>& shape) override { VisitShape(shape); }
    void Visit(cadcam::qnTMesh<double>& mesh) override { VisitMesh(mesh); }
    void Visit(const cadcam::qnTMesh<double>& mesh) override { VisitMesh(mesh); }
    void Visit(cadcam::qnTOrderedPntCloud<double>& cloud) override { m_converter.Convert(cloud); }
    void Visit(const cadcam::qnTOrderedPntCloud<double>& cloud) override { m_converter.Convert(cloud); }
    void Visit(cadcam::qn3dGeometry<double>& geometry) override { VisitGeometry(geometry); }
    void Visit(const cadcam::qn3dGeometry<double>& geometry) override { VisitGeometry(geometry); }

    const ObjectPointer& GetResult() const { return m_result; }

private:
    void VisitShape(const cadcam::qn3dShape<double>& shape)
    {
        qnCollSolidShapeCreator creator{misc::qnstring()};
        shape.AcceptVisitor(creator);
        m_result = creator.GetResult();
    }
    void VisitMesh(const cadcam::qnTMesh<double>& mesh)
    {
        m_result = MakeSolidObject(m_converter.Convert(mesh), m_name);
    }
    void VisitGeometry(const cadcam::qn3dGeometry<double>& geometry)
    {
        qnCollSolid3dGeometryCreator creator;
        geometry.AcceptVisitor(creator);
        m_result = creator.GetResult();
    }

    qnCollSolidConverter m_converter;
    ObjectPointer m_result;
    MatrixPointer m_base;
    misc::qnstring m_name;
};

qnCollSolidObject& SolidOperand(const ObjectPointer& object)
{
    auto* solid = dynamic_cast<qnCollSolidObject*>(&*object);
    if (solid == nullptr)
        throw qnSolidAdaptersException(6300);
    return *solid;
}

bool SameRotation(const Matrix& a, const Matrix& b)
{
    Matrix ra = a;
    Matrix rb = b;
    for (Matrix* m : {&ra, &rb})
    {
        for (int i = 0; i < 3; ++i)
            (*m)(i, 3) = 0.0;
        for (int j = 0; j < 4; ++j)
            (*m)(3, j) = j == 3 ? 1.0 : 0.0;
    }
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(ra.m[i] - rb.m[i]) <= 1e-6))
            return false;
    return true;
}

ObjectPointer Combine(const ObjectPointer& a, const ObjectPointer& b,
                      DT_ShapeHandle (*combine)(DT_ShapeHandle, DT_ShapeHandle))
{
    if (a.IsNull() || b.IsNull())
        misc::ThrowNullPointerAccess();
    qnCollSolidObject& first = SolidOperand(a);
    qnCollSolidObject& second = SolidOperand(b);
    const qnCollShapePointer sharedA = first.GetSharedShape();
    const qnCollShapePointer sharedB = second.GetSharedShape();
    DT_ShapeHandle sa = sharedA.IsNull() ? nullptr : sharedA->Get();
    DT_ShapeHandle sb = sharedB.IsNull() ? nullptr : sharedB->Get();
    if (sa == nullptr || sb == nullptr)
        throw qnSolidAdaptersException(6300);
    const Matrix ta = first.GetTransformation();
    const Matrix tb = second.GetTransformation();
    if (!SameRotation(ta, tb))
        throw qnSolidAdaptersException(6302);
    DT_ShapeHandle combined = combine(sa, sb);
    if (combined == nullptr)
        throw qnSolidAdaptersException(6301);

    auto* object = new qnCollSolidComplexObject();
    ObjectPointer result(object);
    object->SetShape(combined,
                     DT_CreateObject(static_cast<collision::qnCollObject<double>*>(object), combined));
    object->AddSharedComponent(sharedA);
    object->AddSharedComponent(sharedB);
    Matrix placement = ta;
    for (int i = 0; i < 3; ++i)
        placement(i, 3) = ta(i, 3) + tb(i, 3);
    object->SetTransformation(placement);
    object->SetFlags(first.GetFlags() | second.GetFlags());
    object->SetName(first.GetName() + L" + " + second.GetName());
    return result;
}
} // namespace

ObjectPointer qnCollSolidObjectFactory::CreateObject(const cadcam::qn3dGeometry<double>& geometry,
                                                     const misc::qnstring& name)
{
    qnCollSolid3dGeometryCreator creator;
    geometry.AcceptVisitor(creator);
    creator.GetResult()->SetName(name);
    return creator.GetResult();
}

ObjectPointer qnCollSolidObjectFactory::CreateObject(const cadcam::qn2dGeometry<double>& geometry,
                                                     const misc::qnstring& name)
{
    qnCollSolid2dGeometryCreator creator;
    geometry.AcceptVisitor(creator);
    creator.GetResult()->SetName(name);
    return creator.GetResult();
}

ObjectPointer qnCollSolidObjectFactory::CreateObject(const cadcam::qn3dObject<double>& object,
                                                     const Matrix& base, const misc::qnstring& name)
{
    return qnCollSolidObjectCreator(object, &base, name).GetResult();
}

ObjectPointer qnCollSolidObjectFactory::CreateObject(const cadcam::qn3dObject<double>& object,
                                                     const misc::qnstring& name)
{
    return qnCollSolidObjectCreator(object, nullptr, name).GetResult();
}

ObjectPointer qnCollSolidObjectFactory::CreateGroup(const std::list<ObjectPointer>& objects,
                                                    const misc::qnstring& name)
{
    auto* group = new collision::qnCollGroup<double>();
    ObjectPointer result(group);
    group->SetName(name);
    for (const ObjectPointer& object : objects)
        group->AddObject(object);
    return result;
}

ObjectPointer qnCollSolidObjectFactory::CreateGroup(const std::vector<ShapePointer>& shapes,
                                                    const misc::qnstring& name)
{
    auto* group = new collision::qnCollGroup<double>();
    ObjectPointer result(group);
    group->SetName(name);
    std::uint32_t number = 0;
    for (const ShapePointer& shape : shapes)
    {
        ++number;
        qnCollSolidShapeCreator creator(name + L" [shape " + misc::UIntToString(number) + L"]");
        shape->AcceptVisitor(creator);
        group->AddObject(creator.GetResult());
    }
    return result;
}

ObjectPointer qnCollSolidObjectFactory::CreateMinkowskiSum(const ObjectPointer& a, const ObjectPointer& b)
{
    return Combine(a, b, &DT_NewMinkowski);
}

ObjectPointer qnCollSolidObjectFactory::CreateConvexHull(const ObjectPointer& a, const ObjectPointer& b)
{
    return Combine(a, b, &DT_NewHull);
}

misc::qnAutoPointer<collision::qnCollObjectFactory<double>> CreateSolidObjectFactory()
{
    return misc::qnAutoPointer<collision::qnCollObjectFactory<double>>(new qnCollSolidObjectFactory());
}
} // namespace solid
