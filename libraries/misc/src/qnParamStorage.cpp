/*
 * Builds the message of a parameter storage exception from its kind and a detail text, and keeps
 * the company, product and section names of a storage. The kind selects the opening words from a
 * constant table, and the detail follows in parentheses.
 */
#include "misc/qnParamStorage.h"

#include "misc/qnMessageCatalogue.h"

namespace misc
{
namespace
{
// Keep the codes ascending, since Find searches by halving. The texts end with an open parenthesis
// that ComposeMessage closes.
constexpr qnCatalogueEntry kKindTexts[] = {
    {0, L"Couldn't open parameter storage: ("},
    {1, L"Couldn't read parameter value: ("},
    {2, L"Couldn't write parameter value: ("},
    {3, L"Couldn't delete parameter/section from the parameter storage: ("},
};
constexpr qnMessageCatalogue kKindCatalogue(kKindTexts, sizeof(kKindTexts) / sizeof(kKindTexts[0]));

// Kind 1 with the detail "Width" gives "Couldn't read parameter value: (Width)"; a kind outside
// the table, such as 9, gets the general text.
qnstring ComposeMessage(std::int32_t kind, const qnstring& detail)
{
    const wchar_t* text = kKindCatalogue.Find(kind);
    qnstring message(text != nullptr ? text : L"Unhandled parameter storage exception: (");
    message += detail;
    message += L")";
    return message;
}
} // namespace

qnParamStorageException::qnParamStorageException(std::int32_t kind, const qnstring& detail)
    : qnException(0, qnstring(), nullptr), m_kind(kind), m_detail(detail)
{
    SetMessage(ComposeMessage(kind, detail));
}

qnParamStorageException::qnParamStorageException(const qnParamStorageException& other)
    : qnException(other), m_kind(other.m_kind), m_detail(other.m_detail)
{
}

qnParamStorageException::~qnParamStorageException() = default;

qnParamStorage::qnParamStorage(const qnstring& company, const qnstring& product, const qnstring& section)
    : m_company(company), m_product(product), m_section(section)
{
}

qnParamStorage::~qnParamStorage() = default;

void qnParamStorage::SetCompany(const qnstring& company)
{
    m_company = company;
}

const qnstring& qnParamStorage::GetCompany() const
{
    return m_company;
}

void qnParamStorage::SetProduct(const qnstring& product)
{
    m_product = product;
}

const qnstring& qnParamStorage::GetProduct() const
{
    return m_product;
}

void qnParamStorage::SetSection(const qnstring& section)
{
    m_section = section;
}

const qnstring& qnParamStorage::GetSection() const
{
    return m_section;
}
} // namespace misc
