// The ASCII STL parser fed byte by byte, as the reader does, with the line
// tracking of the syntax checker. Options: bit 0 double precision.
#include "FuzzSupport.h"

#include <mesh/qnASTLParser.h>
#include <misc/qnException.h>

#include <cmath>

namespace
{
template <typename T> class CountingParser : public cadcam::qnASTLParser<T>
{
public:
    using point_type = typename cadcam::qnASTLParser<T>::point_type;
    void OutputTriangle(const point_type&, const point_type&, const point_type&, const point_type&) override
    {
        ++facets;
    }
    std::size_t facets = 0;
};

template <typename T> void Feed(const qnfuzz::Input& input)
{
    CountingParser<T> parser;
    try
    {
        for (std::size_t i = 0; i < input.size; ++i)
            parser.PutChar(input.data[i]);
    }
    catch (const misc::qnException&)
    {
        if (parser.CurrentLine().size() > input.size + 1)
            qnfuzz::Broken("a line holds no more than the input");
        return;
    }
    parser.IsAtPossibleEnd();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    qnfuzz::WithPrecision(input.options & 1, [&](auto zero) { Feed<decltype(zero)>(input); });
    return 0;
}
