#pragma once
// Hand-built tool records for the tool reader tests: solid definitions,
// arbor and holder records and the typed revolved base, field by field.
#include "BinaryTestSupport.h"

#include <moves/qnBinTools.h>
#include <tools/qnTool.h>

#include <memory>
#include <utility>
#include <vector>

namespace tooltest
{
using bintest::Bytes;
using testsupport::ByteBuilder;
using Points = std::vector<std::pair<double, double>>;

// Tag 4, the count, then one line per pair of consecutive points.
inline ByteBuilder& ContourOfLines(ByteBuilder& b, const Points& points)
{
    b.ContourHeader(points.size() - 1);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        b.LineRecord(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second);
    return b;
}

// Units, kind 0 and the profile.
inline ByteBuilder& RevolvedSolid(ByteBuilder& b, std::int32_t units, const Points& points)
{
    b.Int32(units).Int32(0);
    return ContourOfLines(b, points);
}

inline Points Cylinder(double diameter, double height)
{
    return {{0, 0}, {diameter / 2, 0}, {diameter / 2, height}, {0, height}};
}

// Diameter, flute and shoulder length, cylinder arbor and holder, the shoulder with its units.
inline ByteBuilder& TypedBase(ByteBuilder& b, std::int32_t units, double diameter, double flute,
                              double shoulder, double shoulderDiameter, double shoulderBase)
{
    b.Doubles({diameter, flute, shoulder});
    RevolvedSolid(b, units, Cylinder(10, 50));
    RevolvedSolid(b, units, Cylinder(40, 40));
    return b.Int32(units).Doubles({shoulderDiameter, shoulderBase});
}

// A tool reader of a file version over its own bytes.
struct ToolReader
{
    explicit ToolReader(const Bytes& bytes, std::uint32_t version = 882, std::int32_t defaultUnits = 1)
        : stream(bintest::StreamOf(bytes)),
          reader(stream.get(), version, false, &notes, true, true, defaultUnits)
    {
    }
    // The tool record, owned.
    std::unique_ptr<cadcam::qnTool> Read()
    {
        cadcam::qnTool* tool = nullptr;
        reader.ReadTool(tool);
        return std::unique_ptr<cadcam::qnTool>(tool);
    }
    std::uint64_t Remaining() const { return bintest::Remaining(*stream); }
    std::vector<std::int32_t> NoteCodes() const
    {
        std::vector<std::int32_t> codes;
        for (const cadcam::qnLostDataNote& note : notes)
            codes.push_back(note.Code);
        return codes;
    }

    std::vector<cadcam::qnLostDataNote> notes;
    std::unique_ptr<misc::qnMemoryIOStream> stream;
    cadcam::qnBITools reader;
};

inline Bytes WriteTool(const cadcam::qnTool& tool)
{
    misc::qnMemoryIOStream stream;
    cadcam::qnBOTools writer(&stream, 0);
    writer.WriteTool(tool);
    return testsupport::StreamBytes(stream);
}
} // namespace tooltest
