#pragma once
// The XML interchange file of one catalogue, both ways: the exact texts the export
// writes and the line rules by which the import reads them back. The file declares
// itself as XML but is line-oriented: every `drecord` and `record` element stands alone
// on its line, values carry the stored-text escaping and `<`, `>` and `&` are written
// as they are, so it is read with these rules and never with an XML parser.
//
// Lines end with one LF; no value holds a CR, an LF or a double quote, so a value runs
// from the double quote after `name=` to the next double quote.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vx::porter {

inline constexpr std::string_view kLineEnd = "\n";

// The attributes of the two elements, in the order they are written. The `record`
// names are also the `paths` columns they come from and go to; the `drecord` names are
// those of the `disks` columns (the label is not carried).
inline constexpr std::array<std::string_view, 5> kDiskAttributes = {"disk", "dname", "dtype", "dd", "dpath"};
inline constexpr std::array<std::string_view, 10> kRecordAttributes = {"ppath", "name", "itype", "disk", "size",
                                                                      "dcr",   "dmd",  "vis",   "mt",   "mc"};

// The fixed parts of the file: the declaration and the opening of the `disks` section;
// the end of `disks` and the opening of `paths`; the end of the file.
std::string_view headText();
std::string_view disksEndText();
std::string_view tailText();

// A value as the file carries it, appended to `out`: CR and LF removed, then the
// stored-text escaping (apostrophe, double quote, per cent sign). True when a CR or an
// LF was removed: the value does not come back as it was.
bool appendValue(std::string& out, std::string_view value);
// The value with CR and LF removed and nothing else changed, appended to `out`; true
// when one was removed.
bool appendWithoutLineBreaks(std::string& out, std::string_view value);
// A number as a whole number in decimal digits: no point, no exponent, rounded to the
// nearest whole number.
void appendWholeNumber(std::string& out, double value);

// One `drecord` write (it begins with a line end) and one `record` write (it does not),
// from values already prepared with appendValue / appendWholeNumber.
void appendDiskElement(std::string& out, const std::array<std::string, 5>& values);
void appendRecordElement(std::string& out, const std::array<std::string, 10>& values);

// What a read line holds.
enum class LineKind {
    Nothing,   // blank, a section tag, the declaration, text of no interest
    Database,  // the root's start tag: its trimmed text begins with "<database"
    Disk,      // a `drecord` element
    Record,    // a `record` element
    End,       // the root's end tag "</database>"
};

// The attribute values of one element line, by position in kDiskAttributes or
// kRecordAttributes. Views into the line.
struct ElementValues {
    std::array<std::string_view, 10> value{};
    std::array<bool, 10> present{};
};

// Classifies a line by its trimmed start.
LineKind lineKind(std::string_view line);
// The root's start tag of this format: `<database version="2">`.
bool isVersionLine(std::string_view line);

// Reads the attributes of a Disk or Record line: each `name="value"` after the element
// name, in any order (blanks around "=" allowed; names of other attributes passed
// over). False when the element is malformed: a value without its closing double quote,
// an attribute without a quoted value, or one of the element's attributes missing.
bool readElement(std::string_view line, LineKind kind, ElementValues& out);

// The number a text begins with (leading blanks, a sign, digits, a fraction, an
// exponent), 0 when it begins with none.
double leadingNumber(std::string_view text);
// The same brought into the 32-bit range, rounded to the nearest whole number.
std::int32_t leadingInt32(std::string_view text);
// The same as a 64-bit whole number, read exactly when the text begins with whole digits
// (above 2^53 a double would round them to a neighbour); none when the number lies
// outside the 64-bit range, where leadingInt32 would bring it into range and so make
// different numbers one.
std::optional<std::int64_t> leadingInt64(std::string_view text);

} // namespace vx::porter
