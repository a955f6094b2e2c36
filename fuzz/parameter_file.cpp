// Any text as a parameter file, the side files absent. Options: bit 0 puts
// the section line in front of the text, bit 1 loads it as a simulation
// (which then fails at the missing stock file), else as parameters. Only the
// library's exception may leave, and a refused file changes nothing: the
// engine's snapshot is the same before and after.
#include "FuzzSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::uint8_t> Snapshot(Ardeval::qnvEngine& engine)
{
    misc::qnMemoryIOStream stream;
    engine.SaveSimulation(stream);
    return qnfuzz::BytesOf(stream);
}

Ardeval::qnvEngine& Engine()
{
    static Ardeval::qnvEngine* engine = []
    {
        auto* e = new Ardeval::qnvEngine();
        e->SetPrecision(1.0f);
        e->SetStockCube(cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(6, 6, 3),
                        cadcam::qnTPoint3d<float>(3e38f, 3e38f, 3e38f),
                        cadcam::qnTPoint3d<float>(-3e38f, -3e38f, -3e38f));
        return e;
    }();
    return *engine;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    std::string text = (input.options & 1) != 0 ? "[ArdevalParameter]\r\n" : "";
    text.append(reinterpret_cast<const char*>(input.data), input.size);
    const std::string path = qnfuzz::WriteScratchFile(
        "sim.ini", reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    Ardeval::qnvEngine& engine = Engine();
    const std::vector<std::uint8_t> before = Snapshot(engine);
    try
    {
        if ((input.options & 2) != 0)
            engine.LoadSimulation(misc::qnstring(path));
        else
            engine.LoadParameters(misc::qnstring(path));
    }
    catch (const misc::qnException&)
    {
        if (Snapshot(engine) != before)
            qnfuzz::Broken("a refused parameter file leaves the engine as it was");
    }
    return 0;
}
