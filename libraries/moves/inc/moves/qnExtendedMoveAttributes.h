#pragma once
// Extended move attributes: small records that travel with tool-path data and
// say what a move cannot (parts of the stock to keep, thread and arc data,
// free texts, a chuck-jaws state change, shortest-path rotation names, a
// customer move). They are held by misc::qnAutoPointer and never copied by
// the move utilities. Each kind's AcceptVisitor, const or not, calls the
// visitor's Visit of its own kind and no other. The meaning of the thread,
// arc and keep-parts values is not fixed here; they are stored unchanged.
#include <cadcam/qn3dLine.h>
#include <cadcam/qnTPoint.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
class qnShortestPathRotationAttribute;
class qnCustomerMoveAttribute;
class qnChuckJawsStateChangeAttribute;
class qnArcAttribute;
class qnThreadAttribute;
class qnAdditionalInfoAttribute;
class qnKeepPartsAttribute;

class qnExtendedMoveAttributeVisitor
{
public:
    virtual void Visit(const qnShortestPathRotationAttribute& attribute) = 0;
    virtual void Visit(const qnCustomerMoveAttribute& attribute) = 0;
    virtual void Visit(const qnChuckJawsStateChangeAttribute& attribute) = 0;
    virtual void Visit(const qnArcAttribute& attribute) = 0;
    virtual void Visit(const qnThreadAttribute& attribute) = 0;
    virtual void Visit(const qnAdditionalInfoAttribute& attribute) = 0;
    virtual void Visit(const qnKeepPartsAttribute& attribute) = 0;
    virtual ~qnExtendedMoveAttributeVisitor();
};

class qnExtendedMoveAttribute
{
public:
    virtual void AcceptVisitor(qnExtendedMoveAttributeVisitor& visitor) = 0;
    virtual void AcceptVisitor(qnExtendedMoveAttributeVisitor& visitor) const = 0;
    virtual ~qnExtendedMoveAttribute();

protected:
    qnExtendedMoveAttribute() = default;
    qnExtendedMoveAttribute(const qnExtendedMoveAttribute&) = default;
    qnExtendedMoveAttribute& operator=(const qnExtendedMoveAttribute&) = default;
};

using qnFloatPoints = std::vector<qnTPoint3d<float>>;
using qnFloatLines = std::vector<qn3dLine<float>>;
using qnTexts = std::vector<misc::qnstring>;

#define QN_MOVE_ATTRIBUTE_ACCEPT                                                                             \
    void AcceptVisitor(qnExtendedMoveAttributeVisitor& visitor) override                                     \
    {                                                                                                        \
        visitor.Visit(*this);                                                                                \
    }                                                                                                        \
    void AcceptVisitor(qnExtendedMoveAttributeVisitor& visitor) const override                               \
    {                                                                                                        \
        visitor.Visit(*this);                                                                                \
    }

class qnKeepPartsAttribute : public qnExtendedMoveAttribute
{
public:
    qnKeepPartsAttribute(const qnFloatPoints& points, const qnFloatLines& lines, const misc::qnstring& text,
                         bool flag);
    // No points.
    qnKeepPartsAttribute(const qnFloatLines& lines, const misc::qnstring& text, bool flag);
    ~qnKeepPartsAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT

    const qnFloatPoints& GetKeepPoints() const { return m_keepPoints; }
    const qnFloatLines& GetKeepLines() const { return m_keepLines; }
    const misc::qnstring& GetText() const { return m_text; }
    bool GetFlag() const { return m_flag; }

private:
    qnFloatPoints m_keepPoints;
    qnFloatLines m_keepLines;
    misc::qnstring m_text;
    bool m_flag;
};

class qnThreadAttribute : public qnExtendedMoveAttribute
{
public:
    qnThreadAttribute() = default;
    ~qnThreadAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT

    void SetFirstValue(double value) { m_firstValue = value; }
    void SetSecondValue(double value) { m_secondValue = value; }
    double GetFirstValue() const { return m_firstValue; }
    double GetSecondValue() const { return m_secondValue; }

private:
    double m_firstValue = 0;
    double m_secondValue = 0;
};

class qnArcAttribute : public qnExtendedMoveAttribute
{
public:
    qnArcAttribute() = default;
    ~qnArcAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT

    void SetFirstVector(float x, float y, float z) { m_firstVector.Set(x, y, z); }
    void SetSecondVector(float x, float y, float z) { m_secondVector.Set(x, y, z); }
    void SetFirstFlag(bool flag) { m_firstFlag = flag; }
    void SetFirstValue(float value) { m_firstValue = value; }
    void SetSecondFlag(bool flag) { m_secondFlag = flag; }
    void SetSecondValue(float value) { m_secondValue = value; }
    const qnTPoint3d<float>& GetFirstVector() const { return m_firstVector; }
    const qnTPoint3d<float>& GetSecondVector() const { return m_secondVector; }
    bool GetFirstFlag() const { return m_firstFlag; }
    float GetFirstValue() const { return m_firstValue; }
    bool GetSecondFlag() const { return m_secondFlag; }
    float GetSecondValue() const { return m_secondValue; }

private:
    qnTPoint3d<float> m_firstVector;
    qnTPoint3d<float> m_secondVector;
    bool m_firstFlag = false;
    float m_firstValue = 0;
    bool m_secondFlag = false;
    float m_secondValue = 0;
};

class qnAdditionalInfoAttribute : public qnExtendedMoveAttribute
{
public:
    qnAdditionalInfoAttribute() = default;
    ~qnAdditionalInfoAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT

    void AddRow(const qnTexts& row) { m_rows.push_back(row); }
    const std::vector<qnTexts>& GetRows() const { return m_rows; }

private:
    std::vector<qnTexts> m_rows;
};

class qnChuckJawsStateChangeAttribute : public qnExtendedMoveAttribute
{
public:
    // The text starts empty.
    qnChuckJawsStateChangeAttribute(const qnTexts& names, std::int32_t state, bool flag);
    ~qnChuckJawsStateChangeAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT

    void SetText(const misc::qnstring& text) { m_text = text; }
    const qnTexts& GetNames() const { return m_names; }
    const misc::qnstring& GetText() const { return m_text; }
    std::int32_t GetState() const { return m_state; }
    bool GetFlag() const { return m_flag; }

private:
    qnTexts m_names;
    misc::qnstring m_text;
    std::int32_t m_state;
    bool m_flag;
};

class qnShortestPathRotationAttribute : public qnExtendedMoveAttribute
{
public:
    qnShortestPathRotationAttribute() = default;
    // Keeps the non-empty texts of the list, in order.
    explicit qnShortestPathRotationAttribute(const qnTexts& names);
    ~qnShortestPathRotationAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT

    const qnTexts& GetNames() const { return m_names; }

private:
    qnTexts m_names;
};

class qnCustomerMoveAttribute : public qnExtendedMoveAttribute
{
public:
    qnCustomerMoveAttribute() = default;
    ~qnCustomerMoveAttribute() override;
    QN_MOVE_ATTRIBUTE_ACCEPT
};

#undef QN_MOVE_ATTRIBUTE_ACCEPT
} // namespace cadcam
