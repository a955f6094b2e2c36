#include "tools/qnTurningSolidDefinition.h"

#include "tools/qnSolidDefinitionCloner.h"

#include <cadcam/qnTurningParameterChecks.h>
#include <cadcam/qncadcamException.h>

#include <misc/qnException.h>

#include <cstdint>

namespace cadcam
{
namespace
{
namespace checks = TurningParameterChecks;

using Units = measures::qnUnitsFactory::Units;

// A default length: millimetres or inches.
struct DefaultLength
{
    double mm;
    double inch;
    double For(bool metric) const { return metric ? mm : inch; }
};

constexpr DefaultLength kHeight{10.0, 0.39};
constexpr DefaultLength kC{100.0, 3.94};
constexpr DefaultLength kD{20.0, 0.79};
constexpr DefaultLength kE{30.0, 1.18};
constexpr DefaultLength kF{26.0, 1.02};
constexpr DefaultLength kG{70.0, 2.76};
constexpr DefaultLength kRoundD{8.0, 0.31};
constexpr DefaultLength kSmall{3.0, 0.12};
constexpr DefaultLength kGroove{6.0, 0.24};

bool IsPolygonInsert(int insertType)
{
    return insertType >= 1 && insertType <= 3;
}
bool IsRoundInsert(int insertType)
{
    return insertType >= 4 && insertType <= 7;
}

void CheckPair(int insertType, int type)
{
    checks::CheckInsertKind(static_cast<std::uint32_t>(insertType), static_cast<std::uint32_t>(type));
}

void Positive(double x)
{
    checks::CheckLinearParameter(x);
}
void Zero(double x)
{
    checks::CheckDefaultParameter(x);
}

[[noreturn]] void ThrowNotImplemented(const char* method)
{
    throw misc::qnException(0, misc::MakeErrorMessage(method, "This method has not been implemented yet."));
}

// Which parameters the scheme reads as angles; all others are lengths.
struct AngleSet
{
    bool d = false;
    bool e = false;
    bool f = false;
    bool g = false;
    bool i = false;
};

AngleSet AnglesOf(int insertType, int type)
{
    AngleSet angles;
    if (insertType == 0)
    {
        angles.e = type == 1 || type == 3;
        angles.f = type == 3;
    }
    else if (IsPolygonInsert(insertType))
    {
        angles.e = type == 0 || type == 2 || type == 6;
        angles.f = type == 0 || type == 2;
        angles.g = type == 1 || type == 3 || type == 9;
        angles.d = type == 5 || type == 8;
    }
    else if (insertType == 8)
    {
        angles.e = type == 0 || type == 1;
    }
    else
    {
        angles.e = type == 0 || type == 1;
        angles.i = type == 8;
    }
    return angles;
}
} // namespace

void qnTurningSolidRecord::ApplyDefaults()
{
    CheckPair(insertType, type);
    const bool metric = units == 1;
    const double height0 = kHeight.For(metric);
    const double c0 = kC.For(metric), d0 = kD.For(metric), e0 = kE.For(metric), f0 = kF.For(metric),
                 g0 = kG.For(metric);
    shank = 0;
    hand = 1;
    height = height0;
    a = b = c = d = e = f = g = h = i = 0.0;

    if (insertType == 0)
    {
        a = c0, b = e0, c = f0, d = e0;
        switch (type)
        {
        case 0:
            e = height0, f = height0;
            break;
        case 1:
            e = 60.0;
            break;
        case 2:
            d = 0.0;
            break;
        case 3:
            e = 60.0, f = 30.0;
            break;
        case 8:
            b = g0, e = height0, f = height0, g = height0;
            break;
        default:
            break;
        }
    }
    else if (IsPolygonInsert(insertType))
    {
        a = c0, b = e0, c = f0, d = e0;
        switch (type)
        {
        case 0:
            e = 55.0, f = 35.0;
            break;
        case 1:
            e = d0, f = d0, g = 35.0;
            break;
        case 2:
            e = 60.0, f = 30.0;
            break;
        case 3:
        case 9:
            e = d0, f = d0, g = 30.0;
            break;
        case 4:
            c = e0, d = 0.0;
            break;
        case 5:
            c = e0, d = 60.0;
            break;
        case 6:
            e = 50.0;
            break;
        case 8:
            d = 30.0, e = d0, f = d0;
            break;
        case 10:
            e = d0, f = d0;
            break;
        default:
            break;
        }
    }
    else if (IsRoundInsert(insertType))
    {
        if (type == 8)
        {
            a = c0, b = g0, c = f0, d = e0, e = d0, f = d0;
            g = kSmall.For(metric), h = kSmall.For(metric), i = 20.0;
        }
        else
        {
            a = c0, b = e0, c = e0, d = kRoundD.For(metric), e = 45.0;
            if (type == 1)
                f = f0;
        }
    }
    else
    {
        a = c0;
        if (type == 2)
            b = height0, c = d0, d = kGroove.For(metric);
        else
            b = e0, c = f0, d = kGroove.For(metric), e = 45.0;
    }
}

void qnTurningSolidRecord::Initialize(int defaultUnits)
{
    insertType = 0;
    type = 0;
    units = defaultUnits;
    ApplyDefaults();
    Validate();
}

void qnTurningSolidRecord::Validate() const
{
    CheckPair(insertType, type);
    checks::CheckShank(shank);
    checks::CheckHand(static_cast<std::uint32_t>(hand));
    checks::CheckHeight(height);

    if (insertType == 0)
    {
        Positive(a), Positive(b), Positive(c);
        Zero(h), Zero(i);
        checks::CheckAGreaterThanB(a, b);
        switch (type)
        {
        case 0:
            Positive(d), Positive(e), Positive(f);
            Zero(g);
            checks::CheckDGreaterThanC(d, c);
            checks::CheckCGreaterThanF(c, f);
            checks::CheckBGreaterThanE(b, e);
            break;
        case 1:
            Positive(d);
            checks::CheckAngleEUpTo90(e);
            Zero(f), Zero(g);
            checks::CheckDGreaterThanC(d, c);
            break;
        case 2:
            Zero(d), Zero(e), Zero(f), Zero(g);
            break;
        case 3:
            Positive(d);
            checks::CheckAngleEUpTo90(e);
            checks::CheckAngleFUpTo360(f);
            Zero(g);
            checks::CheckDGreaterThanC(d, c);
            break;
        case 8:
            Positive(d), Positive(e), Positive(f);
            Positive(g);
            checks::CheckDGreaterThanC(d, c);
            checks::CheckCGreaterThanF(c, f);
            checks::CheckBGreaterThanE(b, e);
            checks::CheckELessThanAMinusB(e, a, b);
            checks::CheckGLessThanAMinusB(g, a, b);
            break;
        default:
            break;
        }
    }
    else if (IsPolygonInsert(insertType))
    {
        Positive(a), Positive(b), Positive(c);
        checks::CheckAGreaterThanB(a, b);
        switch (type)
        {
        case 0:
        case 2:
            Positive(d);
            checks::CheckAngleEUpTo90(e);
            checks::CheckAngleFUpTo360(f);
            Zero(g), Zero(h), Zero(i);
            checks::CheckDGreaterThanC(d, c);
            break;
        case 1:
        case 3:
        case 9:
            Positive(d), Positive(e), Positive(f);
            checks::CheckAngleFUpTo360Second(g);
            Zero(h), Zero(i);
            checks::CheckDGreaterThanC(d, c);
            checks::CheckCGreaterThanF(c, f);
            checks::CheckBGreaterThanE(b, e);
            break;
        case 4:
            Zero(d), Zero(e), Zero(f), Zero(g), Zero(h), Zero(i);
            break;
        case 5:
            checks::CheckAngleDUpTo90(d);
            Zero(e), Zero(f), Zero(g), Zero(h), Zero(i);
            break;
        case 6:
            Positive(d);
            checks::CheckAngleEUpTo90(e);
            Zero(f), Zero(g), Zero(h), Zero(i);
            checks::CheckDGreaterThanC(d, c);
            break;
        case 8:
            Positive(f), Positive(e);
            checks::CheckAngleDUpTo360(d);
            Zero(g), Zero(h), Zero(i);
            checks::CheckCGreaterThanF(c, f);
            checks::CheckBGreaterThanE(b, e);
            break;
        case 10:
            Positive(d), Positive(e), Positive(f);
            Zero(g), Zero(h), Zero(i);
            checks::CheckDGreaterThanC(d, c);
            checks::CheckCGreaterThanF(c, f);
            checks::CheckBGreaterThanE(b, e);
            break;
        default:
            break;
        }
    }
    else if (insertType == 8)
    {
        Positive(a), Positive(b), Positive(c);
        Positive(d);
        Zero(f), Zero(g), Zero(h), Zero(i);
        switch (type)
        {
        case 0:
            checks::CheckAngleEUpTo90(e);
            checks::CheckAGreaterThanB(a, b);
            checks::CheckCGreaterThanD(c / 2.0, d / 2.0);
            break;
        case 1:
            checks::CheckAngleEUpTo90(e);
            checks::CheckAGreaterThanB(a, b);
            checks::CheckCGreaterThanD(c, d);
            break;
        case 2:
            Zero(e);
            checks::CheckAGreaterThanD(a, d);
            break;
        default:
            break;
        }
    }
    else
    {
        Positive(a), Positive(b), Positive(c);
        Positive(d);
        checks::CheckAGreaterThanB(a, b);
        switch (type)
        {
        case 0:
            checks::CheckAngleEUpTo90(e);
            Zero(f), Zero(g), Zero(h), Zero(i);
            checks::CheckCGreaterThanD(c / 2.0, d / 2.0);
            break;
        case 1:
            checks::CheckAngleEUpTo90(e);
            Positive(f);
            Zero(g), Zero(h), Zero(i);
            checks::CheckCGreaterThanD(c, d);
            checks::CheckFBetweenDAndC(f, d, c);
            break;
        case 8:
            Positive(e), Positive(f), Positive(g), Positive(h);
            checks::CheckAngleIUpTo90(i);
            checks::CheckDGreaterThanC(d, c);
            checks::CheckCGreaterThanF(c, f);
            checks::CheckELessThanAMinusB(e, a, b);
            break;
        default:
            break;
        }
    }
}

qnTurningSolidDefinition<double>::qnTurningSolidDefinition(const qnTurningSolidRecord& record)
    : qnSolidDefinition<double>(static_cast<Units>(record.units)), m_record(record)
{
    m_record.Validate();
}

qnTurningSolidDefinition<double>::qnTurningSolidDefinition(Units units) : qnTurningSolidDefinition(units, 0)
{
}

qnTurningSolidDefinition<double>::qnTurningSolidDefinition(Units units, int insertType)
    : qnSolidDefinition<double>(units)
{
    m_record.insertType = insertType;
    m_record.type = 0;
    m_record.units = units;
    m_record.ApplyDefaults();
    m_record.Validate();
}

qnTurningSolidDefinition<double>::~qnTurningSolidDefinition() = default;

void qnTurningSolidDefinition<double>::Scale(const Units&, const double& factor)
{
    CheckPair(m_record.insertType, m_record.type);
    const AngleSet angles = AnglesOf(m_record.insertType, m_record.type);
    auto scale = [factor](double& value, bool isAngle)
    {
        if (!isAngle)
            value *= factor;
    };
    m_record.height *= factor;
    scale(m_record.a, false);
    scale(m_record.b, false);
    scale(m_record.c, false);
    scale(m_record.d, angles.d);
    scale(m_record.e, angles.e);
    scale(m_record.f, angles.f);
    scale(m_record.g, angles.g);
    scale(m_record.h, false);
    scale(m_record.i, angles.i);
}

qn2dBoundingBox<double> qnTurningSolidDefinition<double>::GetPlanarBoundingBox() const
{
    ThrowNotImplemented("cadcam::qnTurningSolidDefinition<double>::GetPlanarBoundingBox");
}

qn3dBoundingBox<double> qnTurningSolidDefinition<double>::GetBoundingBox3d() const
{
    ThrowNotImplemented("cadcam::qnTurningSolidDefinition<double>::GetBoundingBox3d");
}

qnTurningSolidDefinition<double>::ContourPointer qnTurningSolidDefinition<double>::GetPlanarContour() const
{
    ThrowNotImplemented("cadcam::qnTurningSolidDefinition<double>::GetPlanarContour");
}

int qnTurningSolidDefinition<double>::CheckInsertSize(double diameter) const
{
    if (!IsRoundInsert(m_record.insertType))
        throw qncadcamException(kInvalidQnTurningSolidDefinitionInsertType);
    if (m_record.type == 8)
        checks::CheckGAndHBelowHalfDiameter(m_record.g, m_record.h, diameter);
    return m_record.type;
}

qnHolderDefinition<double> MakeTurningHolder(int insertType, measures::qnUnitsFactory::Units units)
{
    return qnHolderDefinition<double>(qnTurningSolidDefinition<double>(units, insertType));
}

template <typename T>
qnTurningSolidDefinitionExtractor<T>::qnTurningSolidDefinitionExtractor()
    : m_result(measures::qnUnitsFactory::Millimeters)
{
}

template <typename T> void qnTurningSolidDefinitionExtractor<T>::Visit(const qnWireSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleWireSolidDefinition);
}

template <typename T>
void qnTurningSolidDefinitionExtractor<T>::Visit(const qnTurningSolidDefinition<T>& solid)
{
    m_result = solid;
}

template <typename T> void qnTurningSolidDefinitionExtractor<T>::Visit(const qnMeshSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleMeshSolidDefinition);
}

template <typename T> void qnTurningSolidDefinitionExtractor<T>::Visit(const qnExtrudedSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleExtrudedSolidDefinition);
}

template <typename T> void qnTurningSolidDefinitionExtractor<T>::Visit(const qnRevolvedSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleRevolvedSolidDefinition);
}

template <typename T> void qnTurningSolidDefinitionExtractor<T>::Visit(const qnSolidDefinition<T>&)
{
    throw qncadcamException(kCouldntHandleSolidDefinition);
}

template class qnTurningSolidDefinitionExtractor<double>;

template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnTurningSolidDefinition<T>& solid)
{
    *m_target = SolidPointer(new qnTurningSolidDefinition<T>(solid));
}

template void qnSolidDefinitionCloner<double>::Visit(const qnTurningSolidDefinition<double>&);
} // namespace cadcam
