#include <misc/qnStringTokenizer.h>

#include <gtest/gtest.h>

namespace string_tokenizer_test
{
using misc::qnStringTokenizer;

namespace
{
std::vector<std::wstring> Tokens(qnStringTokenizer& t, const std::wstring& text)
{
    t.Tokenize(misc::qnstring(text));
    std::vector<std::wstring> out;
    for (std::uint64_t i = 0; i < t.GetTokenCount(); ++i)
        out.push_back(t.GetToken(i));
    return out;
}
} // namespace

TEST(StringTokenizer, CharacterSetModeAndQuotes)
{
    struct Case
    {
        const wchar_t* separators;
        const wchar_t* text;
        std::vector<std::wstring> tokens;
    };
    const Case cases[] = {
        {L",", L"1,1,0,0", {L"1", L"1", L"0", L"0"}},
        {L",", L",,1,,2,", {L"1", L"2"}},
        {L",", L"\"a,b\",c", {L"a,b", L"c"}},
        {L" ", L"x\"y z\"w", {L"xy zw"}},
        {L",", L"", {}},
        {L",;", L",;,;", {}},
        {L",;", L"a;b,c", {L"a", L"b", L"c"}},
        {L",", L"a,\"b,c", {L"a", L"b,c"}}, // an open quote runs to the end
        {L",", L"\"\",x", {L"x"}},          // quotes alone leave no token
    };
    for (const Case& c : cases)
    {
        qnStringTokenizer t(misc::qnstring(c.separators), misc::qnstring(L"\""), 1);
        EXPECT_EQ(c.tokens, Tokens(t, c.text)) << "text " << misc::qnstring(c.text);
    }
}

TEST(StringTokenizer, SetSeparatorsSwitchesToCharactersAndRetokenizingReplaces)
{
    // As the parameter-file reader does: constructed with " ", then only ",".
    qnStringTokenizer t(misc::qnstring(L" "), misc::qnstring(L"\""), 0);
    t.SetSeparators(misc::qnstring(L","));
    EXPECT_EQ((std::vector<std::wstring>{L"1 2", L"3"}), Tokens(t, L"1 2,3"));
    EXPECT_EQ((std::vector<std::wstring>{L"x"}), Tokens(t, L"x"));
}

TEST(StringTokenizer, WholeSeparatorMode)
{
    qnStringTokenizer t(misc::qnstring(L"::"), misc::qnstring(L"'"), 0);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b:c", L"d"}), Tokens(t, L"a::b:c::::d::"));
    EXPECT_EQ((std::vector<std::wstring>{L"x::y", L"z"}), Tokens(t, L"'x::y'::z"));
}
} // namespace string_tokenizer_test
