#pragma once
// What the boost archive fuzz target loads and its seeds save: a drawing
// that holds every kind of item the archive reads (classes with their class
// information and a base class, strings of both widths, maps, vectors, the
// format's 32-bit unsigned long, 64-bit integers, floats, chars, bools,
// shorts). No pointers: boost's own pointer loading indexes its class table
// by the class id as read, and the library's formats load no pointers.
#include <binary/ArchiveSamples.h>

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace qnfuzz
{
struct Drawing
{
    archivesample::Circle circle;
    archivesample::Shape shape;
    std::vector<std::int32_t> values;
    std::vector<std::wstring> names;
    char letter = 0;
    unsigned char byte = 0;
    bool flag = false;
    short small = 0;
    unsigned long long large = 0;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& circle& shape& values& names& letter& byte& flag& small& large;
    }
};
} // namespace qnfuzz

