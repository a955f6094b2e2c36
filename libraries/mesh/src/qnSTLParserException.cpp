/*
 * Builds the messages of the parser exceptions from tables that pair a code with a text. The
 * general exception looks its text up while its base is being constructed; the STL exception
 * passes through that constructor with a fixed code, then puts its own text and code in place. A
 * code found in neither table gets a fallback text.
 */
#include "mesh/qnSTLParserException.h"

namespace misc
{
namespace
{
constexpr qnCatalogueEntry kParserTexts[] = {
    {0, L"Unknown exception"},
    {6250, L"Parser not implemented"},
    {6251, L"Unknown keyword!"},
};
constexpr qnMessageCatalogue kParserCatalogue(kParserTexts, sizeof(kParserTexts) / sizeof(kParserTexts[0]));

// The keyword matters for 6251 alone: with "foo" the text is "foo - Unknown keyword!", without one
// just "Unknown keyword!". For other codes it is ignored.
qnstring ParserMessage(std::int32_t code, const qnstring& keyword)
{
    const wchar_t* text = kParserCatalogue.Find(code);
    if (text == nullptr)
        return qnstring(L"Unknown exception.");
    if (code == 6251 && !keyword.empty())
        return keyword + L" - " + text;
    return qnstring(text);
}
} // namespace

qnParserException::qnParserException(std::int32_t code, const qnException* previous, const qnstring& keyword)
    : qnException(code, ParserMessage(code, keyword), previous)
{
}

// Takes over the other exception through the base copy constructor; no table is consulted.
qnParserException::qnParserException(const qnException& other) : qnException(other) {}
} // namespace misc

namespace cadcam
{
namespace
{
// Sorted by code; 3507 keeps its line feed after "any of".
constexpr misc::qnCatalogueEntry kSTLCatalogue[] = {
    {2148, L"Unexpected end of input stream occured when reading .stl file"},
    {2255, L"File not found !"},
    {3501, L"Invalid .stl file format!"},
    {3502, L"Keyword 'facet' with wrong parameters found"},
    {3503, L"Not detected 'outer loop' keyword"},
    {3504, L"Keyword 'vertex' with wrong parameters found"},
    {3505, L"Found keyword 'endloop' or 'end loop' followed by other string"},
    {3506, L"Found keyword 'endfacet' or 'end facet' followed by other string"},
    {3507, L"Found word 'end' but not detected any of \n keywords' : 'end solid', 'end loop' ,'end facet' "},
    {3508, L"Error opening input file!"},
    {3509, L"Error reading triangle from file!"},
    {3510, L"Invalid Syntax"},
    {3511, L"Invalid number of triangles found in .stl file!"},
    {6250, L"Parser not implemented"},
    {6251, L"Unknown keyword found while parsing .stl file"},
};
// The count follows from the array, so a new entry needs no second change.
constexpr misc::qnMessageCatalogue kCatalogue(kSTLCatalogue, sizeof(kSTLCatalogue) / sizeof(kSTLCatalogue[0]));
} // namespace

const misc::qnMessageCatalogue& qnSTLParserException::Catalogue()
{
    return kCatalogue;
}

// The base is built with 6251 and so first holds the general text, which the body replaces: 2255
// ends as "File not found !". A code that is not in the table is still stored, with the fallback
// text.
qnSTLParserException::qnSTLParserException(std::int32_t code, const misc::qnException* previous)
    : misc::qnParserException(6251, previous, misc::qnstring())
{
    const wchar_t* text = kCatalogue.Find(code);
    SetMessage(misc::qnstring(text != nullptr ? text : L"Unknown exception."));
    SetCode(code);
}

qnSTLParserException::qnSTLParserException(const misc::qnException& other) : misc::qnParserException(other) {}
} // namespace cadcam
