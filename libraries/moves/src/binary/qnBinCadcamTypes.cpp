#include "moves/qnBinCadcamTypes.h"

#include "moves/qnBinFileVersions.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <misc/qnmiscException.h>

#include <limits>

namespace cadcam
{
namespace
{
constexpr double kDuplicatePoint2 = 1e-24;

template <typename Element, typename ReadElement>
void ReadGrid(misc::qnBIBasicTypes& basic, std::vector<std::vector<Element>>& grid, ReadElement readElement)
{
    std::uint64_t rows = 0;
    std::uint64_t columns = 0;
    basic.ReadSize(rows);
    basic.ReadSize(columns);
    if (rows == 0 || columns == 0)
        throw qncadcamException(kCannotCreate0SizedMatrix);
    // No stream holds that many cells.
    if (rows > std::numeric_limits<std::uint64_t>::max() / columns)
        throw qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
    grid.clear();
    grid.reserve(static_cast<std::size_t>(misc::BoundedReservation(rows, sizeof(std::vector<Element>))));
    for (std::uint64_t r = 0; r < rows; ++r)
    {
        grid.emplace_back();
        std::vector<Element>& row = grid.back();
        row.reserve(static_cast<std::size_t>(misc::BoundedReservation(columns, sizeof(Element))));
        for (std::uint64_t c = 0; c < columns; ++c)
        {
            Element element{};
            readElement(element);
            row.push_back(element);
        }
    }
}

void ReadDoubles(misc::qnBIBasicTypes& basic, std::uint64_t count, std::vector<double>& values)
{
    values.clear();
    values.reserve(static_cast<std::size_t>(misc::BoundedReservation(count, sizeof(double))));
    for (std::uint64_t i = 0; i < count; ++i)
    {
        double value = 0;
        basic.ReadDouble(value);
        values.push_back(value);
    }
}
} // namespace

// ---------------------------------------------------------------- writer

qnBOCadcamTypes::qnBOCadcamTypes(misc::qnBinOutputStream* stream, std::int32_t compactMode)
    : m_stream(stream), m_basic(new misc::qnBOBasicTypes(stream, compactMode)),
      m_helper(new qnBOHelper(stream, compactMode, &m_meshIds)),
      m_tools(new qnBOTools(stream, compactMode, &m_meshIds))
{
}

qnBOCadcamTypes::~qnBOCadcamTypes()
{
    m_tools.reset();
    m_basic.reset();
    m_helper.reset();
}

misc::qnBinOutputStream& qnBOCadcamTypes::WritePoint3d(const qnTPoint3d<float>& point)
{
    misc::qnBOBasicTypes& basic = m_helper->GetBasicWriter();
    basic.WriteFloat(point.x);
    basic.WriteFloat(point.y);
    return basic.WriteFloat(point.z);
}

misc::qnBinOutputStream& qnBOCadcamTypes::WritePoint3d(const qnTPoint3d<double>& point)
{
    misc::qnBOBasicTypes& basic = m_helper->GetBasicWriter();
    basic.WriteDouble(point.x);
    basic.WriteDouble(point.y);
    return basic.WriteDouble(point.z);
}

misc::qnBinOutputStream& qnBOCadcamTypes::WritePoint2d(const qnTPoint2d<float>& point)
{
    misc::qnBOBasicTypes& basic = m_helper->GetBasicWriter();
    basic.WriteFloat(point.x);
    return basic.WriteFloat(point.y);
}

misc::qnBinOutputStream& qnBOCadcamTypes::WritePoint2d(const qnTPoint2d<double>& point)
{
    m_basic->WriteDouble(point.x);
    return m_basic->WriteDouble(point.y);
}

misc::qnBinOutputStream& qnBOCadcamTypes::WriteInt(const std::int32_t& value)
{
    return m_helper->GetBasicWriter().WriteInt(value);
}

misc::qnBinOutputStream& qnBOCadcamTypes::WriteTool(const qnTool& tool)
{
    return m_tools->WriteTool(tool);
}

misc::qnBinOutputStream& qnBOCadcamTypes::WriteFourFlags(const qnFourFlags& flags)
{
    m_basic->WriteBool(flags.Third);
    m_basic->WriteBool(flags.First);
    m_basic->WriteBool(flags.Fourth);
    return m_basic->WriteBool(flags.Second);
}

// ---------------------------------------------------------------- first layer: versions 3 and 4

qnBICadcamTypes::qnBICadcamTypes(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                                 std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64)
    : m_stream(stream), m_basic(stream, compact, wideChars, sizes64),
      m_helper(stream, fileVersion, compact, wideChars, sizes64), m_fileVersion(fileVersion),
      m_toolReader(stream, fileVersion, compact, lostData, wideChars, sizes64, 1)
{
}

qnBICadcamTypes::~qnBICadcamTypes() = default;

std::uint32_t qnBICadcamTypes::GetSupportedVersion()
{
    return binversion::kFirstLayerTop;
}

misc::qnBinInputStream& qnBICadcamTypes::ReadOneInt(std::int32_t& value)
{
    return m_basic.ReadInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadKnotVectors(std::vector<double>& u, std::vector<double>& v)
{
    std::uint64_t uCount = 0;
    std::uint64_t vCount = 0;
    m_basic.ReadSize(uCount);
    m_basic.ReadSize(vCount);
    if (uCount == 0 || vCount == 0)
        throw qncadcamException(kCannotCreate0SizedUvKnotVectors);
    ReadDoubles(m_basic, uCount, u);
    ReadDoubles(m_basic, vCount, v);
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes::ReadMoveCode(std::int32_t& value)
{
    return ReadOneInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadMoveTag(std::int32_t& value)
{
    return ReadOneInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadDoubleGrid(std::vector<std::vector<double>>& grid)
{
    ReadGrid(m_basic, grid, [this](double& value) { m_basic.ReadDouble(value); });
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes::ReadPointGrid(std::vector<std::vector<qnTPoint3d<double>>>& grid)
{
    ReadGrid(m_basic, grid, [this](qnTPoint3d<double>& point) { ReadPoint3d(point); });
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes::ReadPoint4d(qnPoint4d& point)
{
    m_basic.ReadDouble(point.x);
    m_basic.ReadDouble(point.y);
    m_basic.ReadDouble(point.z);
    return m_basic.ReadDouble(point.w);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadPoint4dGrid(std::vector<std::vector<qnPoint4d>>& grid)
{
    ReadGrid(m_basic, grid, [this](qnPoint4d& point) { ReadPoint4d(point); });
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes::ReadPoint3d(qnTPoint3d<double>& point)
{
    m_basic.ReadDouble(point.x);
    m_basic.ReadDouble(point.y);
    return m_basic.ReadDouble(point.z);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadPoint2d(qnTPoint2d<double>& point)
{
    m_basic.ReadDouble(point.x);
    return m_basic.ReadDouble(point.y);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadVector2d(qnTPoint2d<double>& vector)
{
    misc::qnBIBasicTypes& basic = m_helper.GetBasicReader();
    basic.ReadDouble(vector.x);
    return basic.ReadDouble(vector.y);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadTool(qnTool*& tool, std::int32_t units)
{
    m_toolReader.SetDefaultUnits(units);
    return m_toolReader.ReadTool(tool);
}

// ---------------------------------------------------------------- second layer: versions 5 and 6

qnBICadcamTypes1::qnBICadcamTypes1(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                                   std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64)
    : qnBICadcamTypes(stream, fileVersion, compact, lostData, wideChars, sizes64)
{
}

std::uint32_t qnBICadcamTypes1::GetSupportedVersion()
{
    return binversion::kSecondLayerTop;
}

// ---------------------------------------------------------------- third layer: versions 7 to 882

qnBICadcamTypes2::qnBICadcamTypes2(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                                   std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64)
    : qnBICadcamTypes1(stream, fileVersion, compact, lostData, wideChars, sizes64)
{
    CheckFileVersion();
}

void qnBICadcamTypes2::CheckFileVersion()
{
    binversion::CheckFileVersion(m_fileVersion, GetSupportedVersion());
}

std::uint32_t qnBICadcamTypes2::GetSupportedVersion()
{
    return binversion::kCurrentVersion;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadPointList(std::vector<qnTPoint3d<double>>& points)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    points.clear();
    points.reserve(static_cast<std::size_t>(misc::BoundedReservation(count, sizeof(qnTPoint3d<double>))));
    for (std::uint64_t i = 0; i < count; ++i)
    {
        qnTPoint3d<double> point;
        ReadPoint3d(point);
        // A NaN distance compares false, so points with NaN are always kept.
        if (!points.empty() && (point - points.back()).GetLength2() <= kDuplicatePoint2)
            continue;
        points.push_back(point);
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadFrame(qnFrame& frame)
{
    qnTPoint3d<double> v;
    ReadPoint3d(v);
    frame.SetFirst(v.x, v.y, v.z);
    ReadPoint3d(v);
    frame.SetSecond(v.x, v.y, v.z);
    ReadPoint3d(v);
    frame.SetThird(v.x, v.y, v.z);
    ReadPoint3d(v);
    frame.SetFourth(v.x, v.y, v.z);
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadMarkerType(std::int32_t& value)
{
    return ReadOneInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadLinkCode(std::int32_t& value)
{
    return ReadOneInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadUnits(std::int32_t& value)
{
    return m_helper.ReadInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadFitType(std::int32_t& value)
{
    return ReadOneInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadSectionType(std::int32_t& value)
{
    return ReadOneInt(value);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadFourFlags(qnFourFlags& flags)
{
    m_basic.ReadBool(flags.Third);
    m_basic.ReadBool(flags.First);
    m_basic.ReadBool(flags.Fourth);
    return m_basic.ReadBool(flags.Second);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadAxisRecordMode(std::int32_t& value)
{
    return ReadOneInt(value);
}
} // namespace cadcam
