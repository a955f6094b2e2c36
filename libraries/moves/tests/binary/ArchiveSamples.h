#pragma once
// Classes for the boost archive tests and its fuzz target: a base with a wide
// string and a derived class holding a map of narrow strings, the format's
// 32-bit unsigned long and the plain numbers.
#include <moves/qnBoostArchives.h>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace archivesample
{
struct Shape
{
    virtual ~Shape() = default;
    std::int32_t id = 0;
    std::wstring name;
    template <class Archive> void serialize(Archive& ar, unsigned) { ar& id& name; }
};

struct Circle : Shape
{
    double radius = 0;
    float weight = 0;
    std::map<std::int32_t, std::string> tags;
    misc::qnArchiveULong count;
    std::int64_t big = 0;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& boost::serialization::base_object<Shape>(*this);
        ar& radius& weight& tags& count& big;
    }
};
} // namespace archivesample
