#pragma once
// The axis record of the cadcam reader: one float per axis with texts, three
// flags, three floats, a mode and a list of extended move attributes; and the
// list of such records, whose first record fixes the number of axes.
//
// A record made for n axes takes its values from the ordinary heap; a copy
// takes them from the private heap of the copying thread, and storage always
// goes back to where it came from. Copies and assignments share the
// attribute objects and copy the texts; a text set empty is none. A record
// holds at most 65535 values (misc::qnIdxRangeException beyond). Neither a
// record nor a list is guarded against use from two threads at once.
#include <misc/qnAutoPointer.h>
#include <misc/qnMemoryPool.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cadcam
{
class qnExtendedMoveAttribute;

class qnAxisRecord
{
public:
    using AttributePointer = misc::qnAutoPointer<qnExtendedMoveAttribute>;
    using Attributes = std::vector<AttributePointer>;

    // That many values, all 0; no storage at all for 0 axes.
    explicit qnAxisRecord(std::uint64_t axisCount = 0);
    // Values from the calling thread's heap of the registry.
    qnAxisRecord(const qnAxisRecord& source, misc::qnThreadHeapRegistry& heaps);
    qnAxisRecord(const qnAxisRecord& source);
    // The values take the source's count, from the storage this record already uses.
    qnAxisRecord& operator=(const qnAxisRecord& source);
    ~qnAxisRecord();

    std::uint16_t GetAxisCount() const { return m_values.GetCount(); }
    // Null for a record of 0 axes.
    const float* GetAxisValues() const { return m_values.GetValues(); }
    float GetAxisValue(std::size_t index) const;
    // An index outside the values throws qncadcamException 2052.
    void SetAxisValue(std::size_t index, float value);
    // Empty for the ordinary heap.
    const misc::qnAutoPointer<misc::qnPrivateHeap>& GetValueHeap() const { return m_values.GetHeap(); }

    // Null when the record has no such text.
    const misc::qnstring* GetFirstText() const { return m_firstText.get(); }
    const misc::qnstring* GetSecondText() const { return m_secondText.get(); }
    void SetFirstText(const misc::qnstring& text);
    void SetSecondText(const misc::qnstring& text);

    bool GetFirstFlag() const { return m_firstFlag; }
    bool GetSecondFlag() const { return m_secondFlag; }
    bool GetThirdFlag() const { return m_thirdFlag; }
    void SetFirstFlag(bool value) { m_firstFlag = value; }
    void SetSecondFlag(bool value) { m_secondFlag = value; }
    void SetThirdFlag(bool value) { m_thirdFlag = value; }
    float GetFirstValue() const { return m_firstValue; }
    float GetSecondValue() const { return m_secondValue; }
    float GetThirdValue() const { return m_thirdValue; }
    void SetFirstValue(float value) { m_firstValue = value; }
    void SetSecondValue(float value) { m_secondValue = value; }
    void SetThirdValue(float value) { m_thirdValue = value; }
    std::int32_t GetMode() const { return m_mode; }
    void SetMode(std::int32_t mode) { m_mode = mode; }

    const Attributes& GetAttributes() const { return m_attributes; }
    // Out of line: the attribute type is only declared here, and the list may
    // have to destroy its old pointers when it grows.
    void AddAttribute(const AttributePointer& attribute);

private:
    void CopyFields(const qnAxisRecord& source);

    std::unique_ptr<misc::qnstring> m_firstText;
    std::unique_ptr<misc::qnstring> m_secondText;
    misc::qnHeapFloatArray m_values;
    bool m_firstFlag = false;
    bool m_secondFlag = false;
    float m_firstValue = 0;
    float m_secondValue = 0;
    float m_thirdValue = 0;
    std::int32_t m_mode = 0;
    bool m_thirdFlag = false;
    Attributes m_attributes;
};

// Records in insertion order, each a copy made by the appending thread, in
// nodes of a memory pool that the list owns.
class qnAxisRecordList
{
public:
    qnAxisRecordList();
    ~qnAxisRecordList();
    qnAxisRecordList(const qnAxisRecordList&) = delete;
    qnAxisRecordList& operator=(const qnAxisRecordList&) = delete;

    // A record whose axis count differs from the first record's throws
    // qncadcamException 2156 "Invalid number of axes" and changes nothing.
    void Append(const qnAxisRecord& record);
    void Clear();

    std::size_t GetCount() const { return m_records.size(); }
    bool IsEmpty() const { return m_records.empty(); }
    const qnAxisRecord& operator[](std::size_t index) const { return *m_records[index]; }

private:
    misc::qnAutoPointer<qnMemoryPool> m_pool;
    std::vector<qnAxisRecord*> m_records;
};
} // namespace cadcam
