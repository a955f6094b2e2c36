// Tool entries and axis records, and their records in the cadcam reader.
#include "moves/qnAxisRecord.h"
#include "moves/qnBinCadcamTypes.h"
#include "moves/qnBinFileVersions.h"
#include "moves/qnExtendedMoveAttributes.h"
#include "moves/qnToolEntry.h"

#include <cadcam/qncadcamException.h>
#include <toolapprox/qnCasting2TypedExtrudedToolChecker.h>
#include <tools/qnTool.h>
#include <tools/qnToolMeshHelpers.h>
#include <tools/qnTypedToGenericExtrudedConverter.h>

#include <algorithm>
#include <new>

namespace cadcam
{
namespace
{
// The largest number of axes a record holds: its count is 16 bits wide.
constexpr std::uint64_t kMaxAxisCount = 0xFFFFu;
// Mode given to a record when AxisRecordHasMode is false for the file version, since such a file
// stores no mode number to read.
constexpr std::int32_t kModeOfOldFiles = 8;
constexpr std::uint64_t kRecordsPerPoolChunk = 256;

// Copies the string itself, so that two records never share one text object; a null text stays
// null.
std::unique_ptr<misc::qnstring> CopyText(const std::unique_ptr<misc::qnstring>& text)
{
    return text ? std::make_unique<misc::qnstring>(*text) : nullptr;
}

std::unique_ptr<misc::qnstring> MakeText(const misc::qnstring& text)
{
    // An empty text is held as null, so calling a text setter with an empty string removes the
    // text held before.
    return text.empty() ? nullptr : std::make_unique<misc::qnstring>(text);
}

// Decides which object an entry keeps. A null tool, or one the checker refuses, is kept as passed
// in. A tool the checker accepts is replaced by the result of ConvertToGenericExtrudedTool, so the
// entry then holds a different object from the one the caller supplied.
qnToolEntry::ToolPointer HeldTool(const qnToolEntry::ToolPointer& tool)
{
    if (!tool)
        return tool;
    qnToolCaster::qnCasting2TypedExtrudedToolChecker checker(false);
    tool->AcceptVisitor(checker);
    if (checker.HasFailed())
        return tool;
    return qnToolEntry::ToolPointer(ConvertToGenericExtrudedTool(*tool));
}
} // namespace

qnToolEntry::qnToolEntry() = default;

qnToolEntry::qnToolEntry(const ToolPointer& tool, const misc::qnstring& firstText,
                         const misc::qnstring& secondText, std::int32_t integerValue, double realValue,
                         const Meshes& meshes)
    : m_tool(HeldTool(tool)), m_firstText(firstText), m_secondText(secondText), m_integerValue(integerValue),
      m_realValue(realValue), m_meshes(meshes)
{
}

qnToolEntry::qnToolEntry(const qnToolEntry& other) = default;
// Copies take over the members as they are; the conversion in HeldTool runs just in the
// constructor that receives a tool.
qnToolEntry& qnToolEntry::operator=(const qnToolEntry& other) = default;
qnToolEntry::~qnToolEntry() = default;

qnAxisRecord::qnAxisRecord(std::uint64_t axisCount)
{
    // The null source leaves no values to copy, so the fill below gives each axis a defined 0. It
    // runs to GetCount(), the size the array itself reports.
    m_values.SetValues(axisCount, nullptr);
    std::fill(m_values.GetValues(), m_values.GetValues() + m_values.GetCount(), 0.0f);
}

// Binds the value array to the heap from the registry before CopyFields sizes it. The public copy
// constructor delegates here with the shared registry instance.
qnAxisRecord::qnAxisRecord(const qnAxisRecord& source, misc::qnThreadHeapRegistry& heaps)
    : m_values(heaps.GetThreadHeap())
{
    CopyFields(source);
}

qnAxisRecord::qnAxisRecord(const qnAxisRecord& source)
    : qnAxisRecord(source, misc::qnThreadHeapRegistry::Instance())
{
}

qnAxisRecord& qnAxisRecord::operator=(const qnAxisRecord& source)
{
    // Without this test SetValues would be handed the record's own buffer as its source.
    if (this != &source)
        CopyFields(source);
    return *this;
}

qnAxisRecord::~qnAxisRecord() = default;

void qnAxisRecord::AddAttribute(const AttributePointer& attribute)
{
    m_attributes.push_back(attribute);
}

void qnAxisRecord::CopyFields(const qnAxisRecord& source)
{
    // Copy construction and assignment both go through this method, so a field added to the record
    // must be added here too, or copies silently keep its default or former value.
    m_values.SetValues(source.GetAxisCount(), source.GetAxisValues());
    m_firstFlag = source.m_firstFlag;
    m_secondFlag = source.m_secondFlag;
    m_thirdFlag = source.m_thirdFlag;
    m_firstValue = source.m_firstValue;
    m_secondValue = source.m_secondValue;
    m_thirdValue = source.m_thirdValue;
    m_mode = source.m_mode;
    m_attributes = source.m_attributes;
    m_firstText = CopyText(source.m_firstText);
    m_secondText = CopyText(source.m_secondText);
}

float qnAxisRecord::GetAxisValue(std::size_t index) const
{
    // Valid indexes run from 0 to count - 1: with 5 axes, 4 is accepted and 5 throws. An empty
    // record refuses index 0.
    if (index >= GetAxisCount())
        throw qncadcamException(kIndexOutOfBounds);
    return m_values[index];
}

void qnAxisRecord::SetAxisValue(std::size_t index, float value)
{
    if (index >= GetAxisCount())
        throw qncadcamException(kIndexOutOfBounds);
    m_values.GetValues()[index] = value;
}

void qnAxisRecord::SetFirstText(const misc::qnstring& text)
{
    m_firstText = MakeText(text);
}

void qnAxisRecord::SetSecondText(const misc::qnstring& text)
{
    m_secondText = MakeText(text);
}

// Nodes are sized for one record, and Append asks for the same size.
qnAxisRecordList::qnAxisRecordList() : m_pool(new qnMemoryPool(sizeof(qnAxisRecord), kRecordsPerPoolChunk)) {}

qnAxisRecordList::~qnAxisRecordList()
{
    // The list holds raw pointers to records placed in pool memory, so nothing but Clear would run
    // their destructors.
    Clear();
}

void qnAxisRecordList::Append(const qnAxisRecord& record)
{
    // The first record fixes the axis count for the list: after one with 5 axes, one with 6 throws
    // and the list stays unchanged. After Clear the next record sets the count anew.
    if (!m_records.empty() && m_records.front()->GetAxisCount() != record.GetAxisCount())
        throw qncadcamException(kInvalidNumberOfAxes);
    // The slot is taken before the record is built, so a vector that fails to grow cannot leave a
    // built record that no entry points to.
    m_records.push_back(nullptr);
    try
    {
        // Pool nodes go back only all together, so a failed copy just leaves its node unused.
        void* node = m_pool->Alloc(sizeof(qnAxisRecord));
        m_records.back() = new (node) qnAxisRecord(record);
    }
    catch (...)
    {
        // Removes the null slot again, because Clear calls the destructor through each pointer
        // without a null test.
        m_records.pop_back();
        throw;
    }
}

void qnAxisRecordList::Clear()
{
    // Records were built with placement new, so their destructors are called by hand, and before
    // ReleaseAll takes back the memory they stand in.
    for (qnAxisRecord* record : m_records)
        record->~qnAxisRecord();
    m_records.clear();
    m_pool->ReleaseAll();
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadToolEntry(qnToolEntry& entry)
{
    qnTool* read = nullptr;
    ReadTool(read, 1);
    // The raw pointer is wrapped before the next read, so that the tool has an owner if a later
    // field throws.
    const qnToolEntry::ToolPointer tool(read);
    std::wstring firstText;
    if (binversion::ToolEntryHasFirstText(m_fileVersion))
        m_basic.ReadWString(firstText);
    std::int32_t integerValue = 0;
    m_basic.ReadInt(integerValue);
    double realValue = 0;
    m_basic.ReadDouble(realValue);
    std::wstring secondText;
    m_basic.ReadWString(secondText);
    qnToolEntry::Meshes meshes;
    if (binversion::ToolEntryHasMeshes(m_fileVersion))
    {
        std::uint64_t count = 0;
        m_basic.ReadSize(count);
        for (std::uint64_t i = 0; i < count; ++i)
        {
            std::int32_t key = 0;
            m_basic.ReadInt(key);
            qnToolEntry::MeshPointer mesh;
            // Newer files hold the mesh in a form that reads straight into the float type; older
            // ones hold a units number followed by a double mesh, which is converted below.
            if (binversion::MeshHasId(m_fileVersion))
            {
                m_helper.ReadMesh(mesh);
            }
            else
            {
                std::int32_t units = 0;
                ReadUnits(units);
                misc::qnAutoPointer<qnTMesh<double>> old;
                m_helper.ReadMesh(old);
                // The float mesh starts in the units the old mesh reports, so the coordinates are
                // converted between meshes of equal units before the units read from the file are
                // applied.
                mesh = qnToolEntry::MeshPointer(new qnTMesh<float>(old->GetUnits()));
                ConvertMeshToFloat(*old, *mesh);
                mesh->ChangeUnits(static_cast<measures::qnUnitsFactory::Units>(units), true);
            }
            // If a key occurs twice, the later mesh replaces the earlier one.
            meshes[key] = mesh;
        }
    }
    // The entry is assigned after the last field is read, so an exception on the way leaves the
    // caller's entry as it was.
    entry = qnToolEntry(tool, firstText, secondText, integerValue, realValue, meshes);
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadAxisRecord(qnAxisRecord& record)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    // Checked before anything is taken or read: a wider count would wrap in the record.
    if (count > kMaxAxisCount)
        throw qncadcamException(kIndexOutOfBounds);
    // Starting from a fresh record drops old attributes, which AddAttribute would otherwise add
    // to, and leaves fields that this file version lacks at their defaults.
    record = qnAxisRecord(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        float value = 0;
        if (binversion::AxisValuesAreFloats(m_fileVersion))
        {
            m_basic.ReadFloat(value);
        }
        else
        {
            double wide = 0;
            m_basic.ReadDouble(wide);
            // Older files store axis values as doubles; the record keeps floats, so digits beyond
            // float precision are lost here.
            value = static_cast<float>(wide);
        }
        record.SetAxisValue(static_cast<std::size_t>(i), value);
    }
    std::wstring text;
    m_basic.ReadWString(text);
    record.SetFirstText(text);
    if (binversion::AxisRecordHasSecondText(m_fileVersion))
    {
        m_basic.ReadWString(text);
        record.SetSecondText(text);
    }
    bool flag = false;
    m_basic.ReadBool(flag);
    record.SetFirstFlag(flag);
    float value = 0;
    m_basic.ReadFloat(value);
    record.SetFirstValue(value);
    m_basic.ReadFloat(value);
    record.SetSecondValue(value);
    m_basic.ReadFloat(value);
    record.SetThirdValue(value);
    std::int32_t mode = kModeOfOldFiles;
    if (binversion::AxisRecordHasMode(m_fileVersion))
        ReadAxisRecordMode(mode);
    record.SetMode(mode);
    if (binversion::AxisRecordHasAttributes(m_fileVersion))
    {
        std::uint64_t attributes = 0;
        m_basic.ReadSize(attributes);
        for (std::uint64_t i = 0; i < attributes; ++i)
        {
            qnExtendedMoveAttribute* attribute = nullptr;
            ReadMoveAttribute(attribute);
            record.AddAttribute(qnAxisRecord::AttributePointer(attribute));
        }
        // This flag sits inside the attribute block: it follows the attributes in the stream and
        // is not looked for in versions without them.
        if (binversion::AxisRecordHasSecondFlag(m_fileVersion))
        {
            m_basic.ReadBool(flag);
            record.SetSecondFlag(flag);
        }
    }
    if (binversion::AxisRecordHasThirdFlag(m_fileVersion))
    {
        m_basic.ReadBool(flag);
        record.SetThirdFlag(flag);
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadAxisRecordList(qnAxisRecordList& list)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        // A new record for each turn; Append copies it into the pool. The list is not cleared
        // first, so records already in it stay and their axis count binds the ones read here.
        qnAxisRecord record;
        ReadAxisRecord(record);
        list.Append(record);
    }
    return *m_stream;
}
} // namespace cadcam
