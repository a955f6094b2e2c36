// State-machine specifications in the compact and the full form, the names
// file, and machines stepping through what was loaded. Options: bit 0 the
// full form, bit 1 the payload is a names file for a small built-in machine.
#include "FuzzSupport.h"

#include <misc/qnAsciiFSM.h>
#include <misc/qnException.h>

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace
{
// The syntax checker reports on the standard output: none of that here.
class NullBuffer : public std::streambuf
{
protected:
    int overflow(int c) override { return c; }
};

void Silence()
{
    static NullBuffer null;
    std::cout.rdbuf(&null);
}

void Step(misc::qnAsciiFSM& machine, const qnfuzz::Input& input)
{
    const std::uint32_t states = static_cast<std::uint32_t>(machine.GetBlocks().size() / 16);
    for (std::size_t i = 0; i < input.size && i < 4096; ++i)
    {
        const std::uint16_t state = machine.ProcessSymbol(input.data[i]);
        if (state >= states)
            qnfuzz::Broken("a step stays inside the table");
    }
}

// A compact machine of two states over every byte, for the names-file path.
std::string SmallMachine()
{
    std::string bytes;
    auto u8 = [&](std::uint32_t v) { bytes.push_back(static_cast<char>(v & 0xFF)); };
    auto u16 = [&](std::uint32_t v) { u8(v); u8(v >> 8); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    u32(2); u16(0); u16(1); u16(1);       // states, initial, reserved, error
    u32(0);                               // groups
    u32(1); u16(0); u16('a'); u16(0);     // 'a' keeps state 0
    u32(1); u16(0); u16('a'); u8(1); u8(0); // and runs action 0
    u32(1); bytes += "{A}"; u8(0);
    return bytes;
}

void CheckNames(const qnfuzz::Input& input)
{
    const std::string path = qnfuzz::WriteScratchFile("names.bin", input.data, input.size);
    std::istringstream spec(SmallMachine());
    misc::qnSyntaxChecker checker(spec, misc::qnstring(path));
    checker.SetFunction("A", [](misc::qnFunctionalAsciiFSM*) {});
    for (std::size_t i = 0; i < input.size && i < 64; ++i)
        checker.ProcessSymbol(input.data[i]); // every byte but 'a' reports, naming through the file
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Silence();
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const bool compact = (input.options & 1) == 0;
    try
    {
        if (input.options & 2)
        {
            CheckNames(input);
            return 0;
        }
        std::istringstream in(std::string(reinterpret_cast<const char*>(input.data), input.size));
        misc::qnFunctionalAsciiFSM machine(in, compact, [](misc::qnFunctionalAsciiFSM*) {});
        if (machine.GetBlocks().size() != static_cast<std::size_t>(machine.GetStateCount()) * 16)
            qnfuzz::Broken("one block entry per state and block");
        Step(machine, input);
    }
    catch (const misc::qnException&)
    {
    }
    return 0;
}
