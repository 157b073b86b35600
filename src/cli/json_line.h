#pragma once

// One JSON object per line, as batch reports write them: other tools read
// them with any JSON parser, a line at a time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// Builds {"key":value,...} in the order the fields are added.
class JsonObject {
 public:
  JsonObject& Text(std::string_view key, std::string_view value);
  JsonObject& NullableText(std::string_view key, const std::optional<std::string>& value);  // null when absent
  JsonObject& Integer(std::string_view key, long long value);
  JsonObject& NullableInteger(std::string_view key, const std::optional<long long>& value);  // null when absent
  JsonObject& Real(std::string_view key, double value, int decimals);
  JsonObject& Texts(std::string_view key, const std::vector<std::string>& values);
  // The object followed by a line feed.
  std::string Line() const;

 private:
  void Key(std::string_view key);
  std::string body_;
};

}  // namespace cli
