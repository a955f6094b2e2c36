/*
 * Initialises the extended move attributes from their constructor arguments and gives the
 * attribute classes their out-of-line destructors. The arguments are taken over unchecked, except
 * in the shortest-path rotation attribute, which filters its names.
 */
#include "moves/qnExtendedMoveAttributes.h"

namespace cadcam
{
qnExtendedMoveAttributeVisitor::~qnExtendedMoveAttributeVisitor() = default;
qnExtendedMoveAttribute::~qnExtendedMoveAttribute() = default;

qnKeepPartsAttribute::qnKeepPartsAttribute(const qnFloatPoints& points, const qnFloatLines& lines,
                                           const misc::qnstring& text, bool flag)
    : m_keepPoints(points), m_keepLines(lines), m_text(text), m_flag(flag)
{
}

// m_keepPoints is left to its default initialisation here, so use the other constructor when
// points have to be kept as well.
qnKeepPartsAttribute::qnKeepPartsAttribute(const qnFloatLines& lines, const misc::qnstring& text, bool flag)
    : m_keepLines(lines), m_text(text), m_flag(flag)
{
}

qnKeepPartsAttribute::~qnKeepPartsAttribute() = default;
qnThreadAttribute::~qnThreadAttribute() = default;
qnArcAttribute::~qnArcAttribute() = default;
qnAdditionalInfoAttribute::~qnAdditionalInfoAttribute() = default;

qnChuckJawsStateChangeAttribute::qnChuckJawsStateChangeAttribute(const qnTexts& names, std::int32_t state,
                                                                 bool flag)
    : m_names(names), m_state(state), m_flag(flag)
{
}

qnChuckJawsStateChangeAttribute::~qnChuckJawsStateChangeAttribute() = default;

qnShortestPathRotationAttribute::qnShortestPathRotationAttribute(const qnTexts& names)
{
    // Empty names are dropped, while order and duplicates stay: "A", "", "A" gives "A", "A". The
    // result can be an empty list.
    for (const misc::qnstring& name : names)
        if (!name.empty())
            m_names.push_back(name);
}

qnShortestPathRotationAttribute::~qnShortestPathRotationAttribute() = default;
qnCustomerMoveAttribute::~qnCustomerMoveAttribute() = default;
} // namespace cadcam
