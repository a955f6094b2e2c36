#pragma once
// The parameter storage on the per-user registry. Here the registry is a
// file-backed store: key Software\<company>\<product>\<section> is the folder
// <base>/<company>/<product>/<section> (sections may nest with '\'), where
// <base> is $QN_PARAM_STORE_DIR, else ${XDG_CONFIG_HOME:-~/.config}. A key's
// values live in one file in its folder, each with its bytes and registry
// type, rewritten atomically (mode 0600). Every value this class writes is of
// type REG_BINARY; a string is two values, "<name>wrps_string_length" (4-byte
// count of UTF-16 code units) and "<name>" (the UTF-16LE code units).
#include "misc/qnParamStorage.h"

#include <cstdint>
#include <string>

namespace misc
{
class qnWinRegParamStorage : public qnParamStorage
{
public:
    static constexpr std::uint32_t kRegBinary = 3;
    static constexpr std::uint32_t kRegDword = 4;

    // Opens (creating when missing) the key; kind 0 when it cannot be opened.
    qnWinRegParamStorage(const qnstring& company, const qnstring& product, const qnstring& section);
    ~qnWinRegParamStorage() override;

    void SetCompany(const qnstring& company) override;
    void SetProduct(const qnstring& product) override;
    void SetSection(const qnstring& section) override;

    void SetBool(const qnstring& name, bool value) override;
    bool GetBool(const qnstring& name) override;
    bool GetBool(const qnstring& name, bool defaultValue) override;
    void SetFloat(const qnstring& name, float value) override;
    float GetFloat(const qnstring& name) override;
    float GetFloat(const qnstring& name, float defaultValue) override;
    void SetDouble(const qnstring& name, double value) override;
    double GetDouble(const qnstring& name) override;
    double GetDouble(const qnstring& name, double defaultValue) override;
    void SetString(const qnstring& name, const qnstring& value) override;
    qnstring GetString(const qnstring& name) override;
    qnstring GetString(const qnstring& name, const qnstring& defaultValue) override;
    void SetInt(const qnstring& name, std::int32_t value) override;
    std::int32_t GetInt(const qnstring& name) override;
    std::int32_t GetInt(const qnstring& name, std::int32_t defaultValue) override;
    void SetUInt(const qnstring& name, std::uint32_t value) override;
    std::uint32_t GetUInt(const qnstring& name) override;
    std::uint32_t GetUInt(const qnstring& name, std::uint32_t defaultValue) override;
    void SetInt64(const qnstring& name, std::int64_t value) override;
    std::int64_t GetInt64(const qnstring& name) override;
    std::int64_t GetInt64(const qnstring& name, std::int64_t defaultValue) override;
    void SetUInt64(const qnstring& name, std::uint64_t value) override;
    std::uint64_t GetUInt64(const qnstring& name) override;
    std::uint64_t GetUInt64(const qnstring& name, std::uint64_t defaultValue) override;
    void SetLong(const qnstring& name, std::int32_t value) override;
    std::int32_t GetLong(const qnstring& name) override;
    std::int32_t GetLong(const qnstring& name, std::int32_t defaultValue) override;
    void SetULong(const qnstring& name, std::uint32_t value) override;
    std::uint32_t GetULong(const qnstring& name) override;
    std::uint32_t GetULong(const qnstring& name, std::uint32_t defaultValue) override;
    void SetShort(const qnstring& name, std::int16_t value) override;
    std::int16_t GetShort(const qnstring& name) override;
    std::int16_t GetShort(const qnstring& name, std::int16_t defaultValue) override;
    void SetUShort(const qnstring& name, std::uint16_t value) override;
    std::uint16_t GetUShort(const qnstring& name) override;
    std::uint16_t GetUShort(const qnstring& name, std::uint16_t defaultValue) override;
    void SetChar(const qnstring& name, std::int8_t value) override;
    std::int8_t GetChar(const qnstring& name) override;
    std::int8_t GetChar(const qnstring& name, std::int8_t defaultValue) override;
    void SetUChar(const qnstring& name, std::uint8_t value) override;
    std::uint8_t GetUChar(const qnstring& name) override;
    std::uint8_t GetUChar(const qnstring& name, std::uint8_t defaultValue) override;

    NameList GetSectionNames() override;
    NameList GetParameterNames() override;
    void DeleteSection(const qnstring& name) override;
    void DeleteParameter(const qnstring& name) override;

    std::uint32_t GetBinary(const qnstring& name, unsigned char*& data) override;
    void SetBinary(const qnstring& name, const unsigned char* data, std::uint32_t size) override;

    bool GetFlag() override { return false; }

    // Writes a value of any registry type into the key held, as another
    // program sharing the store may; kind 2 on failure.
    void SetTypedValue(const qnstring& name, std::uint32_t type, const void* data, std::uint32_t size);
    // The folder of the key held; empty when no key is held.
    const std::string& GetKeyFolder() const { return m_keyFolder; }

private:
    void OpenKey();
    void WriteScalar(const qnstring& name, const void* bytes, std::uint32_t width);
    void ReadScalar(const qnstring& name, void* bytes, std::uint32_t width);
    template <typename T> T ReadScalarOr(const qnstring& name, T defaultValue);

    std::string m_keyFolder; // empty: no key held
};
} // namespace misc
