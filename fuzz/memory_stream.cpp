// The memory stream driven by a script of writes, reads, positions, page
// sizes and adopted buffers, checked against a plain model: a byte vector
// and a position. Options: the first page size.
#include "FuzzSupport.h"

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Turns the fuzzer's bytes into a run of stream operations and repeats each one on a byte vector
// with a position, so the two can be compared after every step. One byte picks the operation and
// the next two, read as a word, give its length, target or page size. The script holds a reference
// to the input, which must outlive it.
class Script
{
public:
    explicit Script(const qnfuzz::Input& input) : m_input(input) {}
    bool More() const { return m_next < m_input.size; }
    // Past the end this yields 0 and does not advance, so an operation cut short by the end of the
    // input still runs, with zeros for its missing operands.
    std::uint8_t Byte() { return More() ? m_input.data[m_next++] : 0; }
    std::uint32_t Word() { return static_cast<std::uint32_t>(Byte()) | static_cast<std::uint32_t>(Byte()) << 8; }

private:
    const qnfuzz::Input& m_input;
    std::size_t m_next = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    misc::qnMemoryIOStream stream;
    stream.SetPageSize(input.options);
    std::vector<std::uint8_t> model;
    std::uint64_t position = 0;
    Script script(input);
    std::vector<std::uint8_t> bytes, back;
    while (script.More())
    {
        switch (script.Byte() % 5)
        {
        case 0: // write
        {
            bytes.assign(script.Word() % 2048, 0);
            // The pattern depends on the position, so equal-length writes at different places
            // usually differ: at position 10, byte 3 is 31.
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(i * 7 + position);
            stream.Write(bytes.data(), bytes.size());
            // A write inside the data overwrites without truncating; only the part past the end
            // grows the model. With 10 bytes and position 8, writing 5 gives 13.
            if (model.size() < position + bytes.size())
                model.resize(position + bytes.size());
            std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(position));
            position += bytes.size();
            break;
        }
        case 1: // read
        {
            std::uint64_t length = script.Word() % 4096;
            back.assign(length, 0xEE);
            stream.Read(back.data(), length);
            // The position never exceeds the model's size, so the subtraction cannot wrap. With
            // 100 bytes and position 90, asking for 50 must set length to 10; at the end it must
            // be 0.
            const std::uint64_t expected = std::min<std::uint64_t>(length, model.size() - position);
            if (length != expected ||
                !std::equal(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(expected),
                            model.begin() + static_cast<std::ptrdiff_t>(position)))
                qnfuzz::Broken("a read gives the bytes written there");
            position += expected;
            break;
        }
        case 2: // position, inside or beyond the data
        {
            // Reaches up to 15 past the end; the end itself counts as inside.
            const std::uint64_t wanted = script.Word() % (model.size() + 16);
            try
            {
                stream.SetPosition(wanted);
                if (wanted > model.size())
                    qnfuzz::Broken("a position beyond the data is refused");
                position = wanted;
            }
            catch (const misc::qnException&)
            {
                if (wanted <= model.size())
                    qnfuzz::Broken("a position inside the data is taken");
            }
            break;
        }
        case 3:
            stream.SetPageSize(script.Word());
            break;
        default: // adopt a buffer
        {
            const std::size_t length = script.Word() % 1024;
            // A zero length still allocates one byte.
            auto* adopted = new std::uint8_t[length == 0 ? 1 : length];
            for (std::size_t i = 0; i < length; ++i)
                adopted[i] = static_cast<std::uint8_t>(i);
            // The model takes its copy before the buffer is handed over; nothing here deletes the
            // buffer afterwards.
            model.assign(adopted, adopted + length);
            stream.ResetBuffer(adopted, length);
            position = 0;
            break;
        }
        }
        // Also runs after a refused position, which must therefore leave the old one in place.
        if (stream.GetSize() != model.size() || stream.GetPosition() != position ||
            stream.GetCapacity() < stream.GetSize())
            qnfuzz::Broken("size, position and capacity follow the model");
    }
    return 0;
}
