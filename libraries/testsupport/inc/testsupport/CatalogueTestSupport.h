#pragma once
// Checks of an error catalogue written as X(code, name, text) rows: codes
// strictly ascending, names unique, the name of a text that stands more than
// once ending in its code, and the exception's lookup giving every row's
// text. Tests build the rows with QN_CATALOGUE_ROW.
#include <misc/qnMessageCatalogue.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace catalogue_test
{
struct Row
{
    std::int32_t code;
    std::string name;
    std::wstring text;
};

#define QN_CATALOGUE_ROW(code, name, text) catalogue_test::Row{code, #name, text},

inline void ExpectWellFormed(const std::vector<Row>& rows, const misc::qnMessageCatalogue& catalogue)
{
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(catalogue.Size(), rows.size());
    std::map<std::wstring, int> uses;
    for (const Row& row : rows)
        ++uses[row.text];
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        if (i > 0)
        {
            EXPECT_LT(rows[i - 1].code, row.code);
        }
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(row.name.compare(0, 1, "k"), 0);
        const std::string code = std::to_string(row.code);
        const bool endsInCode = row.name.size() > code.size() &&
                                row.name.compare(row.name.size() - code.size(), code.size(), code) == 0;
        if (uses[row.text] > 1)
        {
            EXPECT_TRUE(endsInCode);
        }
        const wchar_t* found = catalogue.Find(row.code);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::wstring(found), row.text);
    }
}
} // namespace catalogue_test
