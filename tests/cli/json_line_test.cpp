/*
 * Tests cli::JsonString, which quotes text as a JSON string with escapes and replaces bytes that
 * are not valid UTF-8, and cli::JsonObject, a builder whose calls append fields in call order and
 * whose Line() closes the object and adds a newline.
 */
#include "cli/json_line.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonLine, EscapesWhatJsonNeedsAndKeepsUtf8) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain.swf", "\"plain.swf\""},
      {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\""},
      {"tab\tline\nret\r", "\"tab\\tline\\nret\\r\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xac", "\"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x8e\xac\""},
      {"bad\xff\xc3(", "\"bad\\ufffd\\ufffd(\""},   // not UTF-8
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate is not UTF-8 either
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // over-long form
  };
  for (const auto& c : cases) EXPECT_EQ(cli::JsonString(c.text), c.json) << c.text;
}

TEST(JsonLine, ObjectKeepsFieldOrderAndWritesNulls) {
  const std::string line = cli::JsonObject()
                               .Text("path", "a.swf")
                               .NullableInteger("frames", std::nullopt)
                               .Integer("pages", 3)
                               .Real("seconds", 1.23456, 3)
                               .Texts("warnings", {"one", "two \"2\""})
                               .Texts("none", {})
                               .NullableText("error", std::nullopt)
                               .NullableText("output", std::string("a.pdf"))
                               .Line();
  EXPECT_EQ(line,
            "{\"path\":\"a.swf\",\"frames\":null,\"pages\":3,\"seconds\":1.235,\"warnings\":[\"one\",\"two "
            "\\\"2\\\"\"],\"none\":[],\"error\":null,\"output\":\"a.pdf\"}\n");
  EXPECT_EQ(cli::JsonObject().Line(), "{}\n");
}

}  // namespace
