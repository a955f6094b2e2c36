// Any text as a parameter file, the side files absent. Options: bit 0 puts
// the section line in front of the text, bit 1 loads it as a simulation
// (which then fails at the missing stock file), else as parameters. Only the
// library's exception may leave, and a refused file changes nothing: the
// engine's snapshot is the same before and after.
#include "EngineFuzzSupport.h"

#include <misc/qnException.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    std::string text = (input.options & 1) != 0 ? "[ArdevalParameter]\r\n" : "";
    text.append(reinterpret_cast<const char*>(input.data), input.size);
    const std::string path = qnfuzz::WriteScratchFile(
        "sim.ini", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    Ardeval::qnvEngine& engine = qnfuzz::SharedEngine();
    const std::vector<std::uint8_t> before = qnfuzz::SnapshotOf(engine);
    try
    {
        if ((input.options & 2) != 0)
            engine.LoadSimulation(misc::qnstring(path));
        else
            engine.LoadParameters(misc::qnstring(path));
    }
    catch (const misc::qnException&)
    {
        if (qnfuzz::SnapshotOf(engine) != before)
            qnfuzz::Broken("a refused parameter file leaves the engine as it was");
    }
    return 0;
}
