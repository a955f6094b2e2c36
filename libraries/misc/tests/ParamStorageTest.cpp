#include "ParamStoreFixture.h"

#include <misc/qnRegistryParamStorage.h>
#include <misc/qnmiscException.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace param_storage_test
{
using misc::qnParamStorageException;
using misc::qnstring;
using misc::qnWinRegParamStorage;

namespace
{
std::unique_ptr<qnWinRegParamStorage> OpenStorage(const wchar_t* section = L"OpenmpParams")
{
    return std::make_unique<qnWinRegParamStorage>(qnstring(L"Kolvane"), qnstring(L"Tarvoss"), qnstring(section));
}

template <typename Operation> qnParamStorageException Caught(Operation operation)
{
    try
    {
        operation();
    }
    catch (const qnParamStorageException& e)
    {
        return e;
    }
    ADD_FAILURE() << "no qnParamStorageException";
    return qnParamStorageException(-1, qnstring(L"nothing thrown"));
}

std::vector<unsigned char> Binary(qnWinRegParamStorage& storage, const wchar_t* name)
{
    unsigned char* data = nullptr;
    const std::uint32_t size = storage.GetBinary(qnstring(name), data);
    std::vector<unsigned char> bytes(data, data + size);
    delete[] data;
    return bytes;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

TEST(ParamStorageExceptionTest, MessageByKind)
{
    struct Case
    {
        std::int32_t kind;
        const wchar_t* detail;
        const wchar_t* message;
    } cases[] = {
        {0, L"d", L"Couldn't open parameter storage: (d)"},
        {1, L"", L"Couldn't read parameter value: ()"},
        {2, L"x y", L"Couldn't write parameter value: (x y)"},
        {3, L"gone", L"Couldn't delete parameter/section from the parameter storage: (gone)"},
        {4, L"d", L"Unhandled parameter storage exception: (d)"},
        {-1, L"d", L"Unhandled parameter storage exception: (d)"},
    };
    for (const Case& c : cases)
    {
        const qnParamStorageException e(c.kind, qnstring(c.detail));
        EXPECT_EQ(e.GetMessage(), c.message);
        EXPECT_EQ(e.GetCode(), 0);
        EXPECT_EQ(e.GetKind(), c.kind);
        EXPECT_EQ(e.GetDetail(), c.detail);
    }
}

TEST(ParamStorageExceptionTest, CopiesKeepKindDetailAndMessage)
{
    const qnParamStorageException original(3, qnstring(L"detail"));
    const misc::qnAutoPointer<misc::qnException> clone = original.Clone();
    const auto* typed = dynamic_cast<const qnParamStorageException*>(clone.Get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetKind(), 3);
    EXPECT_EQ(typed->GetDetail(), L"detail");
    EXPECT_EQ(typed->GetMessage(), original.GetMessage());
    try
    {
        const misc::qnException& root = original;
        root.Throw();
    }
    catch (const qnParamStorageException& e)
    {
        EXPECT_EQ(e.GetKind(), 3);
        EXPECT_EQ(e.GetMessage(), original.GetMessage());
    }
}

class RegistryStorageTest : public ParamStoreFixture
{
};

TEST_F(RegistryStorageTest, EveryKindRoundTrips)
{
    auto storage = OpenStorage();
    storage->SetBool(L"bool", true);
    storage->SetFloat(L"float", -1.5f);
    storage->SetDouble(L"double", 1e300);
    storage->SetInt(L"int", std::numeric_limits<std::int32_t>::min());
    storage->SetUInt(L"uint", 0xFFFFFFFFu);
    storage->SetInt64(L"int64", std::numeric_limits<std::int64_t>::min());
    storage->SetUInt64(L"uint64", 0xFEDCBA9876543210ull);
    storage->SetLong(L"long", -7);
    storage->SetULong(L"ulong", 4000000000u);
    storage->SetShort(L"short", -32768);
    storage->SetUShort(L"ushort", 65535);
    storage->SetChar(L"char", -128);
    storage->SetUChar(L"uchar", 255);
    storage->SetString(L"string", qnstring(L"Gr\u00FC\u00DFe \U0001F600"));

    // A second storage on the same key reads what the first one wrote.
    auto reader = OpenStorage();
    EXPECT_TRUE(reader->GetBool(L"bool"));
    EXPECT_EQ(reader->GetFloat(L"float"), -1.5f);
    EXPECT_EQ(reader->GetDouble(L"double"), 1e300);
    EXPECT_EQ(reader->GetInt(L"int"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(reader->GetUInt(L"uint"), 0xFFFFFFFFu);
    EXPECT_EQ(reader->GetInt64(L"int64"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(reader->GetUInt64(L"uint64"), 0xFEDCBA9876543210ull);
    EXPECT_EQ(reader->GetLong(L"long"), -7);
    EXPECT_EQ(reader->GetULong(L"ulong"), 4000000000u);
    EXPECT_EQ(reader->GetShort(L"short"), -32768);
    EXPECT_EQ(reader->GetUShort(L"ushort"), 65535);
    EXPECT_EQ(reader->GetChar(L"char"), -128);
    EXPECT_EQ(reader->GetUChar(L"uchar"), 255);
    EXPECT_EQ(reader->GetString(L"string"), L"Gr\u00FC\u00DFe \U0001F600");
    EXPECT_EQ(reader->GetDouble(L"double", 0.0), 1e300);

    // Raw layout: little-endian bytes of the kind's width.
    EXPECT_EQ(Binary(*reader, L"bool"), std::vector<unsigned char>{1});
    EXPECT_EQ(Binary(*reader, L"ulong"), (std::vector<unsigned char>{0x00, 0x28, 0x6B, 0xEE}));
    EXPECT_EQ(Binary(*reader, L"short"), (std::vector<unsigned char>{0x00, 0x80}));
    EXPECT_EQ(Binary(*reader, L"float"), (std::vector<unsigned char>{0x00, 0x00, 0xC0, 0xBF}));
    EXPECT_EQ(Binary(*reader, L"int64").size(), 8u);

    // Overwriting replaces the value in place.
    storage->SetInt(L"int", 5);
    EXPECT_EQ(reader->GetInt(L"int"), 5);
    EXPECT_EQ(reader->GetParameterNames().size(), 15u);
}

TEST_F(RegistryStorageTest, StringLayout)
{
    auto storage = OpenStorage();
    storage->SetString(L"P", qnstring(L"ab"));
    EXPECT_EQ(Binary(*storage, L"Pwrps_string_length"), (std::vector<unsigned char>{2, 0, 0, 0}));
    EXPECT_EQ(Binary(*storage, L"P"), (std::vector<unsigned char>{0x61, 0, 0x62, 0}));
    const misc::qnParamStorage::NameList names = storage->GetParameterNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].first, L"Pwrps_string_length");
    EXPECT_EQ(names[1].first, L"P");
    EXPECT_TRUE(names[0].second.empty());

    storage->SetString(L"E", qnstring());
    EXPECT_EQ(Binary(*storage, L"Ewrps_string_length"), (std::vector<unsigned char>{0, 0, 0, 0}));
    EXPECT_TRUE(Binary(*storage, L"E").empty());
    EXPECT_EQ(storage->GetString(L"E"), L"");

    // Characters beyond the basic plane take two code units.
    storage->SetString(L"S", qnstring(L"\U0001F600"));
    EXPECT_EQ(Binary(*storage, L"Swrps_string_length"), (std::vector<unsigned char>{2, 0, 0, 0}));

    // A zero character ends the text read back.
    storage->SetString(L"Z", qnstring(std::wstring(L"ab\0cd", 5)));
    EXPECT_EQ(storage->GetString(L"Z"), L"ab");
}

TEST_F(RegistryStorageTest, TypeAndSizeMismatches)
{
    auto storage = OpenStorage();
    storage->SetInt(L"four", 0x01020304);
    storage->SetShort(L"two", 7);
    storage->SetBool(L"one", true);
    const std::uint32_t dword = 3;
    storage->SetTypedValue(L"dword", qnWinRegParamStorage::kRegDword, &dword, 4);

    // A 4-byte value read as a 2-byte kind: the query reports more data.
    const qnParamStorageException tooBig = Caught([&] { storage->GetShort(L"four"); });
    EXPECT_EQ(tooBig.GetKind(), 1);
    EXPECT_TRUE(StartsWith(tooBig.GetDetail(), L"Couldn't read registry value:four [")) << tooBig.GetDetail();

    const struct
    {
        const char* what;
        std::function<void()> read;
    } mismatches[] = {
        {"2 bytes as 4", [&] { storage->GetInt(L"two"); }},
        {"2 bytes as 8", [&] { storage->GetDouble(L"two"); }},
        {"4 bytes as 8", [&] { storage->GetUInt64(L"four"); }},
        {"DWORD as ULONG", [&] { storage->GetULong(L"dword"); }},
        {"1 byte as 2", [&] { storage->GetUShort(L"one"); }},
    };
    for (const auto& m : mismatches)
    {
        const qnParamStorageException e = Caught(m.read);
        EXPECT_EQ(e.GetKind(), 1) << m.what;
        EXPECT_TRUE(StartsWith(e.GetDetail(), L"Parameter type/length mismatch:")) << m.what << e.GetDetail();
        EXPECT_TRUE(StartsWith(e.GetMessage(), L"Couldn't read parameter value: (Parameter type/length mismatch:"));
    }
    EXPECT_EQ(storage->GetULong(L"dword", 99u), 99u);
    EXPECT_EQ(storage->GetInt(L"two", -1), -1);
    EXPECT_EQ(storage->GetShort(L"four", 11), 11);
    EXPECT_EQ(storage->GetShort(L"two", 11), 7);

    // The binary read takes any size but only REG_BINARY.
    EXPECT_EQ(Binary(*storage, L"two").size(), 2u);
    const qnParamStorageException binary = Caught([&] { Binary(*storage, L"dword"); });
    EXPECT_TRUE(StartsWith(binary.GetDetail(), L"Parameter type/length mismatch:dword"));

    // A string whose parts do not fit together.
    storage->SetShort(L"Bwrps_string_length", 1);
    storage->SetInt(L"Cwrps_string_length", 3);
    storage->SetInt(L"C", 0);
    for (const wchar_t* name : {L"B", L"C", L"missing"})
    {
        const qnParamStorageException e = Caught([&] { storage->GetString(qnstring(name)); });
        EXPECT_EQ(e.GetKind(), 1) << name;
        EXPECT_TRUE(StartsWith(e.GetDetail(), qnstring(L"Couldn't read string parameter:") + name)) << e.GetDetail();
        EXPECT_EQ(storage->GetString(qnstring(name), qnstring(L"fallback")), L"fallback");
    }
}

TEST_F(RegistryStorageTest, BooleanReadsAnyNonZeroByte)
{
    auto storage = OpenStorage();
    storage->SetUChar(L"b", 7);
    EXPECT_TRUE(storage->GetBool(L"b"));
    storage->SetBool(L"b", false);
    EXPECT_FALSE(storage->GetBool(L"b", true));
}

TEST_F(RegistryStorageTest, MissingValueCreatesOnlyTheKey)
{
    auto storage = OpenStorage();
    EXPECT_EQ(storage->GetULong(L"ThreadCount", 0xFFFFFFFFu), 0xFFFFFFFFu);
    const std::filesystem::path key = Root() / "Kolvane" / "Tarvoss" / "OpenmpParams";
    EXPECT_TRUE(std::filesystem::is_directory(key));
    EXPECT_TRUE(std::filesystem::is_empty(key));
    EXPECT_TRUE(storage->GetParameterNames().empty());

    const qnParamStorageException e = Caught([&] { storage->GetULong(L"ThreadCount"); });
    EXPECT_EQ(e.GetMessage(), L"Couldn't read parameter value: (Couldn't read registry value:ThreadCount "
                              L"[No such file or directory].)");
}

TEST_F(RegistryStorageTest, ValuesFileIsPrivateAndReplacedWhole)
{
    auto storage = OpenStorage();
    storage->SetInt(L"a", 1);
    storage->SetInt(L"b", 2);
    const std::filesystem::path key = Root() / "Kolvane" / "Tarvoss" / "OpenmpParams";
    struct stat st;
    ASSERT_EQ(::stat((key / ".values").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(key.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(key))
        EXPECT_TRUE(entry.path().filename() == ".values" || entry.path().filename() == ".lock")
            << entry.path();

    // A damaged file is neither read nor overwritten.
    std::ofstream(key / ".values", std::ios::binary | std::ios::trunc) << "garbage";
    EXPECT_EQ(storage->GetInt(L"a", -1), -1);
    EXPECT_EQ(Caught([&] { storage->SetInt(L"c", 3); }).GetKind(), 2);
    std::ifstream in(key / ".values", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "garbage");
}

TEST_F(RegistryStorageTest, NothingIsWrittenWithoutTheLock)
{
    auto storage = OpenStorage();
    storage->SetInt(L"kept", 1);
    storage->SetString(L"text", qnstring(L"old"));
    const std::filesystem::path key = Root() / "Kolvane" / "Tarvoss" / "OpenmpParams";
    std::filesystem::remove(key / ".lock");
    std::filesystem::create_directory(key / ".lock"); // cannot be opened as the lock file
    std::ifstream before(key / ".values", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(before), {});

    struct Case
    {
        const char* what;
        std::function<void()> write;
        std::int32_t kind;
        const wchar_t* detail;
    };
    const unsigned char raw[2] = {1, 2};
    const Case cases[] = {
        {"scalar", [&] { storage->SetInt(L"kept", 2); }, 2,
         L"Couldn't write registry value:kept [Is a directory]."},
        {"string", [&] { storage->SetString(L"text", qnstring(L"new")); }, 2,
         L"Couldn't write string parameter:text [Is a directory]."},
        {"binary", [&] { storage->SetBinary(L"raw", raw, 2); }, 2,
         L"Couldn't write binary parameter:raw [Is a directory]."},
        {"delete", [&] { storage->DeleteParameter(L"kept"); }, 3, L"Is a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const qnParamStorageException e = Caught(c.write);
        EXPECT_EQ(c.kind, e.GetKind());
        EXPECT_EQ(std::wstring(c.detail), std::wstring(e.GetDetail()));
    }
    std::ifstream after(key / ".values", std::ios::binary);
    EXPECT_EQ(bytes, std::string(std::istreambuf_iterator<char>(after), {}))
        << "the values stay as they were";
    EXPECT_EQ(1, storage->GetInt(L"kept"));
    EXPECT_EQ(L"old", storage->GetString(L"text"));
}

TEST_F(RegistryStorageTest, ChangingThePathCreatesEachKey)
{
    auto storage = OpenStorage();
    storage->SetCompany(L"Other");
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Other" / "Tarvoss" / "OpenmpParams"));
    storage->SetProduct(L"Prod");
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Other" / "Prod" / "OpenmpParams"));
    storage->SetSection(L"A\\B");
    EXPECT_TRUE(std::filesystem::is_directory(Root() / "Other" / "Prod" / "A" / "B"));
    EXPECT_EQ(storage->GetSection(), L"A\\B");
    storage->SetInt(L"v", 1);
    EXPECT_TRUE(std::filesystem::exists(Root() / "Other" / "Prod" / "A" / "B" / ".values"));

    // A key removed meanwhile is made again by the next operation that opens first.
    std::filesystem::remove_all(Root() / "Other");
    storage->SetInt(L"v", 2);
    EXPECT_EQ(storage->GetInt(L"v"), 2);
}

TEST_F(RegistryStorageTest, KeyThatCannotBeOpened)
{
    std::ofstream(Root() / "blocker") << "a file where a folder should be";
    UseStore(Root() / "blocker" / "store");
    const std::wstring expected = L"Couldn't open parameter storage: (Couldn't open registry for the key: "
                                  L"HKEY_CURRENT_USER\\Software\\Kolvane\\Tarvoss\\OpenmpParams [Not a directory].)";
    const qnParamStorageException e = Caught([] { OpenStorage(); });
    EXPECT_EQ(e.GetKind(), 0);
    EXPECT_EQ(e.GetMessage(), expected);

    // An open storage whose key becomes unreachable: defaults, kind 0 for
    // operations that open first, the invalid handle for the others.
    UseStore(Root() / "store");
    auto storage = OpenStorage();
    storage->SetInt(L"v", 1);
    UseStore(Root() / "blocker" / "store");
    EXPECT_EQ(storage->GetInt(L"v", 9), 9);
    EXPECT_EQ(storage->GetString(L"v", qnstring(L"d")), L"d");
    EXPECT_EQ(Caught([&] { storage->SetInt(L"v", 2); }).GetKind(), 0);
    const qnParamStorageException held = Caught([&] { storage->GetString(L"v"); });
    EXPECT_EQ(held.GetDetail(), L"Couldn't read string parameter:v [Bad file descriptor].");
    EXPECT_TRUE(storage->GetParameterNames().empty());
}

TEST_F(RegistryStorageTest, NamesThatWouldLeaveTheStoreAreRefused)
{
    for (const wchar_t* section : {L"..", L"a\\..\\..", L"a/b", L"."})
    {
        const qnParamStorageException e = Caught([&] { OpenStorage(section); });
        EXPECT_EQ(e.GetKind(), 0) << section;
        EXPECT_NE(e.GetDetail().find(L"[Invalid argument]."), std::wstring::npos) << e.GetDetail();
    }
    EXPECT_FALSE(std::filesystem::exists(Root().parent_path() / "Kolvane"));
}

TEST_F(RegistryStorageTest, SectionsListAndDelete)
{
    OpenStorage(L"S\\A")->SetInt(L"x", 1);
    OpenStorage(L"S\\B\\C")->SetInt(L"y", 2);
    auto storage = OpenStorage(L"S");
    storage->SetInt(L"z", 3);

    misc::qnParamStorage::NameList names = storage->GetSectionNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].first, L"A");
    EXPECT_EQ(names[1].first, L"B");

    // A section with sections below it is refused and left intact.
    const qnParamStorageException refused = Caught([&] { storage->DeleteSection(L"B"); });
    EXPECT_EQ(refused.GetKind(), 3);
    EXPECT_EQ(refused.GetMessage(),
              L"Couldn't delete parameter/section from the parameter storage: (Directory not empty)");
    EXPECT_EQ(OpenStorage(L"S\\B\\C")->GetInt(L"y"), 2);

    storage->DeleteSection(L"A");
    names = storage->GetSectionNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].first, L"B");
    EXPECT_EQ(Caught([&] { storage->DeleteSection(L"A"); }).GetDetail(), L"No such file or directory");
    storage->DeleteSection(L"B\\C");
    storage->DeleteSection(L"B");
    EXPECT_TRUE(storage->GetSectionNames().empty());
    EXPECT_EQ(storage->GetInt(L"z"), 3);

    storage->DeleteParameter(L"z");
    EXPECT_TRUE(storage->GetParameterNames().empty());
    EXPECT_EQ(Caught([&] { storage->DeleteParameter(L"z"); }).GetKind(), 3);
    EXPECT_FALSE(storage->GetFlag());
}
} // namespace param_storage_test
