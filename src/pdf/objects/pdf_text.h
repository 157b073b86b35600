#pragma once

// PDF syntax helpers shared by the objects, the file writer and the content
// builder.

#include <cstdint>
#include <string>

namespace pdf {

class TPDFObject;

// A real number in fixed-point form with at most `precision` decimals:
// no exponent, no trailing zeros after the point, no "-0", at least one
// digit before the point ("0.5", "612", "-0.3333"). The value times
// 10^precision is rounded in extended precision to the nearest 64-bit
// integer, ties to even. With precision < 1 the nearest integer is written.
// A value that is not a number gives "0"; one too large for that form is
// written as the nearest integer (clamped to the signed 64-bit range).
std::string FormatPdfNumber(double value, std::int32_t precision);
// The same text appended to `out`: no string of its own for each number
// of a long content stream.
void AppendPdfNumber(std::string& out, double value, std::int32_t precision);

// The frame of an indirect object: "n g obj", a line feed, the payload's
// text, a line feed unless the text ends with one, "endobj" and a line feed.
// Throws what the payload's serialisation throws.
std::string FormatIndirectObject(std::int32_t number, std::int32_t generation,
                                 const TPDFObject& payload);

}  // namespace pdf
