/*
 * Builds one-line JSON objects. JsonString quotes text as a JSON string literal, checking UTF-8 by
 * hand and escaping what JSON may not carry raw. JsonObject appends each key and value to a body
 * string, opening the brace with the first key; Line closes the object. Fields appear in the order
 * they are added, and duplicate keys are not checked.
 */
#include "cli/json_line.h"

#include <cstdint>
#include <cstdio>

namespace cli {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
  // Accepts a lead byte only in the ranges C2-DF, E0-EF or F0-F4. Overlong forms are rejected
  // through `min`, and surrogates and values above 10FFFF are rejected too. For example, E2 82 AC
  // gives 0x02, then 0x82, then 0x20AC, a 3-byte sequence.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
  else return 0;
  // A sequence cut off by the end of the text counts as invalid.
  if (i + length > text.size()) return 0;
  // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and 0x07
  // for four.
  std::uint32_t code = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = Utf8SequenceLength(text, i);
    // One bad byte becomes one U+FFFD, and scanning resumes at the very next byte, so the
    // following valid text survives.
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (length > 1) {
      // A valid multi-byte sequence is copied as it is, not escaped.
      out.append(text.substr(i, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
    i += length;
  }
  return out + "\"";
}

void JsonObject::Key(std::string_view key) {
  // The first key opens the object, and every later key is preceded by a comma.
  body_ += body_.empty() ? "{" : ",";
  body_ += JsonString(key) + ":";
}

JsonObject& JsonObject::Text(std::string_view key, std::string_view value) {
  Key(key);
  body_ += JsonString(value);
  return *this;
}

JsonObject& JsonObject::NullableText(std::string_view key, const std::optional<std::string>& value) {
  if (value) return Text(key, std::string_view(*value));
  Key(key);
  body_ += "null";
  return *this;
}

JsonObject& JsonObject::Integer(std::string_view key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::NullableInteger(std::string_view key, const std::optional<long long>& value) {
  if (value) return Integer(key, *value);
  Key(key);
  body_ += "null";
  return *this;
}

JsonObject& JsonObject::Real(std::string_view key, double value, int decimals) {
  Key(key);
  char text[64];
  // Prints exactly `decimals` digits after the point: 2.5 with 2 decimals becomes 2.50.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  body_ += text;
  return *this;
}

JsonObject& JsonObject::Texts(std::string_view key, const std::vector<std::string>& values) {
  Key(key);
  body_ += "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) body_ += ',';
    body_ += JsonString(values[i]);
  }
  body_ += "]";
  return *this;
}

// An object with no fields yields "{}" and a line feed.
std::string JsonObject::Line() const { return (body_.empty() ? "{" : body_) + "}\n"; }

}  // namespace cli
