// Writes the triangulator check's stocks below the samples folder given as
// the only argument; the exit code says whether every file was written.
#include "TriangulatorTestSamples.h"

#include <misc/qnException.h>

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <samples folder>\n";
        return 2;
    }
    try
    {
        TriangulatorSamples::WriteTriangulatorTestSamples(argv[1]);
        TriangulatorSamples::WriteChunkStockWhenMissing(argv[1]);
    }
    catch (const misc::qnException& e)
    {
        const misc::qnstring message = e.GetFullMessage();
        std::cerr << "sample generation failed: " << std::string(message.begin(), message.end()) << "\n";
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "sample generation failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
