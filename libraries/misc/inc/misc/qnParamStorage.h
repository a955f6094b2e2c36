#pragma once
// Abstract store of named, typed parameters addressed by company, product
// and section. Writes and plain reads throw qnParamStorageException; reads
// with a default never throw for a storage failure.
#include "misc/qnException.h"
#include "misc/qnstring.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace misc
{
class qnParamStorageException : public qnException
{
public:
    enum Kind : std::int32_t
    {
        OpenFailed = 0,
        ReadFailed = 1,
        WriteFailed = 2,
        DeleteFailed = 3
    };

    // Message: the kind's text, the detail, then ")". The root code is always 0.
    qnParamStorageException(std::int32_t kind, const qnstring& detail);
    qnParamStorageException(const qnParamStorageException& other);
    ~qnParamStorageException() override;
    QN_EXCEPTION_COPY_OPERATIONS(qnParamStorageException)

    std::int32_t GetKind() const { return m_kind; }
    const qnstring& GetDetail() const { return m_detail; }

private:
    std::int32_t m_kind;
    qnstring m_detail;
};

class qnParamStorage
{
public:
    // Pairs of (name found, empty text), in the storage's enumeration order.
    using NameList = std::vector<std::pair<qnstring, qnstring>>;

    qnParamStorage(const qnstring& company, const qnstring& product, const qnstring& section);
    virtual ~qnParamStorage();

    virtual void SetCompany(const qnstring& company);
    virtual const qnstring& GetCompany() const;
    virtual void SetProduct(const qnstring& product);
    virtual const qnstring& GetProduct() const;
    virtual void SetSection(const qnstring& section);
    virtual const qnstring& GetSection() const;

    virtual void SetBool(const qnstring& name, bool value) = 0;
    virtual bool GetBool(const qnstring& name) = 0;
    virtual bool GetBool(const qnstring& name, bool defaultValue) = 0;
    virtual void SetFloat(const qnstring& name, float value) = 0;
    virtual float GetFloat(const qnstring& name) = 0;
    virtual float GetFloat(const qnstring& name, float defaultValue) = 0;
    virtual void SetDouble(const qnstring& name, double value) = 0;
    virtual double GetDouble(const qnstring& name) = 0;
    virtual double GetDouble(const qnstring& name, double defaultValue) = 0;
    virtual void SetString(const qnstring& name, const qnstring& value) = 0;
    virtual qnstring GetString(const qnstring& name) = 0;
    virtual qnstring GetString(const qnstring& name, const qnstring& defaultValue) = 0;
    virtual void SetInt(const qnstring& name, std::int32_t value) = 0;
    virtual std::int32_t GetInt(const qnstring& name) = 0;
    virtual std::int32_t GetInt(const qnstring& name, std::int32_t defaultValue) = 0;
    virtual void SetUInt(const qnstring& name, std::uint32_t value) = 0;
    virtual std::uint32_t GetUInt(const qnstring& name) = 0;
    virtual std::uint32_t GetUInt(const qnstring& name, std::uint32_t defaultValue) = 0;
    virtual void SetInt64(const qnstring& name, std::int64_t value) = 0;
    virtual std::int64_t GetInt64(const qnstring& name) = 0;
    virtual std::int64_t GetInt64(const qnstring& name, std::int64_t defaultValue) = 0;
    virtual void SetUInt64(const qnstring& name, std::uint64_t value) = 0;
    virtual std::uint64_t GetUInt64(const qnstring& name) = 0;
    virtual std::uint64_t GetUInt64(const qnstring& name, std::uint64_t defaultValue) = 0;
    // The long kinds hold and store exactly 32 bits.
    virtual void SetLong(const qnstring& name, std::int32_t value) = 0;
    virtual std::int32_t GetLong(const qnstring& name) = 0;
    virtual std::int32_t GetLong(const qnstring& name, std::int32_t defaultValue) = 0;
    virtual void SetULong(const qnstring& name, std::uint32_t value) = 0;
    virtual std::uint32_t GetULong(const qnstring& name) = 0;
    virtual std::uint32_t GetULong(const qnstring& name, std::uint32_t defaultValue) = 0;
    virtual void SetShort(const qnstring& name, std::int16_t value) = 0;
    virtual std::int16_t GetShort(const qnstring& name) = 0;
    virtual std::int16_t GetShort(const qnstring& name, std::int16_t defaultValue) = 0;
    virtual void SetUShort(const qnstring& name, std::uint16_t value) = 0;
    virtual std::uint16_t GetUShort(const qnstring& name) = 0;
    virtual std::uint16_t GetUShort(const qnstring& name, std::uint16_t defaultValue) = 0;
    virtual void SetChar(const qnstring& name, std::int8_t value) = 0;
    virtual std::int8_t GetChar(const qnstring& name) = 0;
    virtual std::int8_t GetChar(const qnstring& name, std::int8_t defaultValue) = 0;
    virtual void SetUChar(const qnstring& name, std::uint8_t value) = 0;
    virtual std::uint8_t GetUChar(const qnstring& name) = 0;
    virtual std::uint8_t GetUChar(const qnstring& name, std::uint8_t defaultValue) = 0;

    // Sections directly below the current one, and the parameters in it.
    virtual NameList GetSectionNames() = 0;
    virtual NameList GetParameterNames() = 0;
    virtual void DeleteSection(const qnstring& name) = 0;
    virtual void DeleteParameter(const qnstring& name) = 0;

    // Hands out a buffer from new[] that the caller frees with delete[]; returns its size.
    virtual std::uint32_t GetBinary(const qnstring& name, unsigned char*& data) = 0;
    virtual void SetBinary(const qnstring& name, const unsigned char* data, std::uint32_t size) = 0;

    virtual bool GetFlag() = 0;

private:
    qnstring m_company;
    qnstring m_product;
    qnstring m_section;
};
} // namespace misc
