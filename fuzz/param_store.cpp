// The parameter store's values file, whatever it holds: listing, every read,
// a write and a delete on top of it. A file the store cannot parse is
// neither read nor overwritten. Options: unused.
#include "FuzzSupport.h"

#include <misc/qnException.h>
#include <misc/qnRegistryParamStorage.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
// A file that cannot be opened gives an empty string, so a missing file and an empty one compare
// equal.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    // Runs once per process, on the first input, and before any storage is constructed. The final
    // 1 replaces a value inherited from the environment.
    static const bool storeSet = ::setenv("QN_PARAM_STORE_DIR", qnfuzz::ScratchFolder().c_str(), 1) == 0;
    if (!storeSet)
        qnfuzz::Broken("the store folder can be set");
    std::unique_ptr<misc::qnWinRegParamStorage> storage;
    try
    {
        storage = std::make_unique<misc::qnWinRegParamStorage>(misc::qnstring(L"Kolvane"), misc::qnstring(L"Tarvoss"),
                                                               misc::qnstring(L"OpenmpParams"));
    }
    catch (const misc::qnException&)
    {
        qnfuzz::Broken("the key opens");
    }
    const std::string values = storage->GetKeyFolder() + "/.values";
    {
        // The inner block closes the stream, so the bytes are flushed to disk before the reads
        // below.
        std::ofstream out(values, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(input.data), static_cast<std::streamsize>(input.size));
    }
    // Each name goes through every typed getter, whatever its value looks like. The four getters
    // that take a default stand outside the try, so an exception from them ends the run.
    for (const auto& entry : storage->GetParameterNames())
    {
        const misc::qnstring& name = entry.first;
        storage->GetInt(name, 0);
        storage->GetDouble(name, 0.0);
        storage->GetBool(name, false);
        storage->GetString(name, misc::qnstring());
        try
        {
            // Starting from null keeps the delete[] valid when the call allocates nothing.
            unsigned char* bytes = nullptr;
            storage->GetBinary(name, bytes);
            delete[] bytes;
        }
        catch (const misc::qnException&)
        {
        }
    }
    const std::string before = FileBytes(values);
    // Separates a refused SetInt from an exception thrown after it succeeded: once this is true
    // the file may rightly differ from the earlier bytes, so the comparison is skipped.
    bool written = false;
    try
    {
        storage->SetInt(L"fuzz", 7);
        written = true;
        if (storage->GetInt(L"fuzz") != 7)
            qnfuzz::Broken("a written value reads back");
        storage->DeleteParameter(L"fuzz");
    }
    catch (const misc::qnException&)
    {
        if (!written && FileBytes(values) != before)
            qnfuzz::Broken("a refused write leaves the file as it was");
    }
    std::remove(values.c_str());
    return 0;
}
