// The typed-extruded casting check over every tool kind: the nine turning
// inserts pass, every other kind fails, with or without the exception.
#include "ToolCases.h"

#include <toolapprox/qnCasting2TypedExtrudedToolChecker.h>

namespace casting2_typed_extruded_tool_checker_tests
{
namespace
{
using namespace approxtest;

TEST(Casting2TypedExtrudedToolChecker, OnlyTurningInsertsAreCastable)
{
    const std::wstring refused = L"cadcam::qnToolCaster::qnCasting2TypedExtrudedToolChecker::Default: "
                                 L"qnCasting2TypedExtrudedToolChecker: Illegal casting";
    std::size_t castable = 0;
    for (const ToolKindCase& c : AllToolKinds())
    {
        SCOPED_TRACE(c.name);
        const ToolPointer tool = c.make();
        // The suffix has 13 characters. Asking for more than 13 keeps the subtraction from
        // wrapping around on short names and requires some text in front of it.
        const bool insert =
            c.name.size() > 13 && c.name.compare(c.name.size() - 13, 13, " turning tool") == 0;
        castable += insert ? 1 : 0;

        cadcam::qnToolCaster::qnCasting2TypedExtrudedToolChecker quiet(false);
        // Built with false, the checker throws nothing for a refused tool, so HasFailed is the
        // only sign of the refusal.
        EXPECT_EQ(ErrorMessage([&] { tool->AcceptVisitor(quiet); }), L"");
        EXPECT_EQ(quiet.HasFailed(), !insert);

        cadcam::qnToolCaster::qnCasting2TypedExtrudedToolChecker loud(true);
        EXPECT_EQ(ErrorMessage([&] { tool->AcceptVisitor(loud); }), insert ? L"" : refused);
        // The failure is recorded even when the checker also throws, so a caller may read it after
        // catching.
        EXPECT_EQ(loud.HasFailed(), !insert);
    }
    // The count notices an insert kind that drops out of the table, which the checks inside the
    // loop cannot see.
    EXPECT_EQ(castable, 9u);
}
} // namespace
} // namespace casting2_typed_extruded_tool_checker_tests
