// Text fields: DefineEditText's optional fields as the flags select them,
// and the field's text as paragraphs of formatted spans (plain text and the
// HTML subset).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/edit_text_html.h"
#include "tests/support/swf_writer.h"

using engine::CharFormat;
using engine::EditText;
using engine::TextAlign;
using engine::TextParagraph;
using testsupport::BitWriter;
using testsupport::Bytes;

namespace {

// The two flag bytes of a DefineEditText record, plus the initial text, which is written only when
// flags1 has 0x80.
struct FieldSpec {
  std::uint8_t flags1 = 0, flags2 = 0;
  std::string initialText;
};

// A DefineEditText body after the character id, with every optional field
// its flags ask for holding recognisable values.
Bytes EditTextBody(const FieldSpec& field) {
  BitWriter out;
  testsupport::WriteRect(out, {-40, 2000, 100, 700});
  out.WriteU8(field.flags1);
  out.WriteU8(field.flags2);
  // Optional fields go in record order: font id (flags1 0x01), font class (flags2 0x80), then
  // height if either font field is present. After those come colour (0x04), max length (0x02) and
  // layout (flags2 0x20), then the variable name and, with flags1 0x80, the initial text.
  if (field.flags1 & 0x01) out.WriteU16(7);  // font id
  if (field.flags2 & 0x80)
    for (char c : std::string("Lib.Font")) out.WriteU8(static_cast<std::uint8_t>(c)), void();
  if (field.flags2 & 0x80) out.WriteU8(0);
  if ((field.flags1 & 0x01) || (field.flags2 & 0x80)) out.WriteU16(360);  // height
  if (field.flags1 & 0x04)
    for (std::uint8_t c : {10, 20, 30, 40}) out.WriteU8(c);
  if (field.flags1 & 0x02) out.WriteU16(99);
  if (field.flags2 & 0x20) {
    // Layout is an align byte, where 2 reads back as kCenter, followed by left margin, right
    // margin, indent and leading. Leading is stored in 16 bits, so -80 must come back signed.
    out.WriteU8(2);  // center
    out.WriteU16(20);
    out.WriteU16(40);
    out.WriteU16(60);
    out.WriteU16(static_cast<std::uint16_t>(-80));
  }
  // The variable name is written in every case, null-terminated like the font class and the
  // initial text.
  for (char c : std::string("myVar")) out.WriteU8(static_cast<std::uint8_t>(c));
  out.WriteU8(0);
  if (field.flags1 & 0x80) {
    for (char c : field.initialText) out.WriteU8(static_cast<std::uint8_t>(c));
    out.WriteU8(0);
  }
  return out.Data();
}

// Uses movie version 10 unless told otherwise; the encoding test passes 5 and 6.
EditText Parse(const Bytes& body, int version = 10) {
  engine::BitReader in(body.data(), body.size());
  return engine::ParseDefineEditText(in, version);
}

TEST(DefineEditText, OptionalFieldsFollowTheirFlags) {
  struct Case {
    const char* name;
    FieldSpec field;
  };
  const Case cases[] = {
      {"nothing optional", {0x00, 0x00, ""}},
      {"font and height", {0x01, 0x00, ""}},
      {"font class and height", {0x00, 0x80, ""}},
      {"colour and max length", {0x06, 0x00, ""}},
      {"layout", {0x00, 0x20, ""}},
      {"everything", {0xFF, 0xFF, "hello"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EditText t = Parse(EditTextBody(c.field));
    EXPECT_EQ(t.bounds.xmin, -40);
    EXPECT_EQ(t.bounds.ymax, 700);
    EXPECT_EQ(t.fontId.has_value(), (c.field.flags1 & 0x01) != 0);
    if (t.fontId) {
      EXPECT_EQ(*t.fontId, 7);
    }
    EXPECT_EQ(t.fontClass, (c.field.flags2 & 0x80) ? "Lib.Font" : "");
    // Without either font field the height falls back to 240.
    EXPECT_EQ(t.fontHeight, ((c.field.flags1 & 0x01) || (c.field.flags2 & 0x80)) ? 360 : 240);
    if (c.field.flags1 & 0x04) {
      EXPECT_EQ(t.color.r, 10);
      EXPECT_EQ(t.color.a, 40);
    } else {
      // Without the colour flag the colour's alpha defaults to 255.
      EXPECT_EQ(t.color.a, 255);
    }
    EXPECT_EQ(t.maxLength.has_value(), (c.field.flags1 & 0x02) != 0);
    if (c.field.flags2 & 0x20) {
      EXPECT_EQ(t.align, TextAlign::kCenter);
      EXPECT_EQ(t.leftMargin, 20);
      EXPECT_EQ(t.rightMargin, 40);
      EXPECT_EQ(t.indent, 60);
      EXPECT_EQ(t.leading, -80);
    } else {
      EXPECT_EQ(t.align, TextAlign::kLeft);
      EXPECT_EQ(t.leading, 0);
    }
    EXPECT_EQ(t.variableName, "myVar");
    EXPECT_EQ(t.initialText, c.field.initialText);
    EXPECT_EQ(t.wordWrap, (c.field.flags1 & 0x40) != 0);
    EXPECT_EQ(t.multiline, (c.field.flags1 & 0x20) != 0);
    EXPECT_EQ(t.border, (c.field.flags2 & 0x08) != 0);
    EXPECT_EQ(t.html, (c.field.flags2 & 0x02) != 0);
    EXPECT_EQ(t.useOutlines, (c.field.flags2 & 0x01) != 0);
  }
}

TEST(DefineEditText, TextEncodingFollowsTheMovieVersion) {
  const Bytes body = EditTextBody({0x80, 0x00, "x"});
  // The same body parses with utf8 set at version 6 and clear at version 5.
  EXPECT_TRUE(Parse(body, 6).utf8);
  EXPECT_FALSE(Parse(body, 5).utf8);
}

TEST(DefineEditText, TruncatedFixedFieldsThrow) {
  // With flags 0x27 and 0x20, the body ends in font id 2, height 2, colour 4, max length 2, layout
  // 9 and variable name 6 bytes. So dropping the last 20 bytes cuts inside the colour, and
  // dropping 8 or 12 cuts inside the layout.
  const Bytes full = EditTextBody({0x27, 0x20, ""});
  // Cut inside the flags, the font id, the colour and the layout.
  for (std::size_t keep : {std::size_t{2}, full.size() - 20, full.size() - 12, full.size() - 8}) {
    SCOPED_TRACE(keep);
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_THROW(Parse(cut), engine::ParseError);
  }
}

// ---- content ----

std::string Utf8(const std::u32string& s) {
  // Not an encoder: code points below 0x80 pass through, and others appear as <U+n> with n in
  // decimal, which keeps the expected strings ASCII.
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else out += "<U+" + std::to_string(static_cast<unsigned>(c)) + ">";
  }
  return out;
}

// Paragraphs as "text|text|..." with spans joined by '/'.
std::string Describe(const std::vector<TextParagraph>& paragraphs) {
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) out += "|";
    for (std::size_t s = 0; s < paragraphs[i].spans.size(); ++s) {
      if (s) out += "/";
      out += Utf8(paragraphs[i].spans[s].text);
    }
  }
  return out;
}

std::vector<TextParagraph> Format(const std::string& text, bool html, bool multiline = true) {
  // Right alignment, face Base, size 200 and alpha 200 are set so the tests can tell the field's
  // defaults from formats that the markup applies.
  EditText field;
  field.html = html;
  field.multiline = multiline;
  field.initialText = text;
  field.align = TextAlign::kRight;
  CharFormat base;
  base.face = "Base";
  base.size = 200;
  base.color = {1, 2, 3, 200};
  return engine::FormatFieldText(field, base);
}

TEST(FieldText, ParagraphsAndSpans) {
  struct Case {
    const char* text;
    bool html;
    const char* expected;
  };
  // In plain text, \r, \n and \r\n each end one paragraph. In HTML, each <p>, <br> and <li> ends
  // one, an unknown tag is dropped while its text stays, and an unclosed tag is dropped to the
  // end. Named and numeric entities decode, while an unknown entity or a bare & stays as text.
  const Case cases[] = {
      {"", false, ""},
      {"one line", false, "one line"},
      {"a\rb\nc\r\nd", false, "a|b|c|d"},
      {"a\r\rb", false, "a||b"},
      {"a\r", false, "a|"},  // a last line break starts an empty last line
      {"<p>a</p>", true, "a"},
      {"<b>x</b>", false, "<b>x</b>"},  // plain text keeps markup as text
      {"<p>one</p><p>two</p>", true, "one|two"},
      {"a<br>b<br/>c", true, "a|b|c"},
      {"plain <b>bold</b> plain", true, "plain /bold/ plain"},
      {"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&bogus; & x", true, "<>&\"'AB&bogus; & x"},
      {"<li>one</li><li>two</li>", true, "one|two"},
      {"<unknown attr=1>kept</unknown>", true, "kept"},
      {"<font color='#ff0000'>red</font>", true, "red"},
      {"unterminated <b", true, "unterminated "},
      {"line\nnext", true, "line|next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Describe(Format(c.text, c.html)), c.expected);
  }
}

// HTML breaks lines only in multiline fields; plain text breaks at its
// line ends in every field.
TEST(FieldText, SingleLineFieldsKeepHtmlOnOneParagraph) {
  struct Case {
    const char* text;
    bool html;
    const char* expected;
  };
  const Case cases[] = {
      {"<p>one</p><p>two</p>", true, "onetwo"},
      {"a<br>b<br/>c", true, "abc"},
      {"<li>one</li><li>two</li>", true, "onetwo"},
      {"line\nnext\r\nlast", true, "linenextlast"},
      {"<p>one</p>", true, "one"},
      {"a\rb", false, "a|b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Describe(Format(c.text, c.html, false)), c.expected);
  }
  // Both paragraphs merge into one, which keeps the first paragraph's alignment and, below, the
  // first <li>'s bullet.
  const auto p = Format("<p align='center'>one</p><p align='right'>two</p>", true, false);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].align, TextAlign::kCenter) << "the first paragraph's settings hold";
  EXPECT_TRUE(Format("<li>one</li><li>two</li>", true, false)[0].bullet);
}

TEST(FieldText, HtmlFormats) {
  // Sizes come out at 20 times the markup's: size 20 gives 400, and '+4' adds to 20 for 480. The
  // textformat values 3, 4, -2 and 5 become 60, 80, -40 and 100, and only the first name in the
  // face list is kept.
  const auto p = Format(
      "<p align='center'><font face=\"Times, serif\" size=\"20\" color=\"#102030\">a<b>b<i>c</i></b><u>d</u>"
      "<font size='+4'>e</font></font>f</p><textformat leftmargin='3' indent='4' leading='-2' rightmargin='5'>"
      "<p>g</p></textformat>",
      true);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].align, TextAlign::kCenter);
  // Six spans, a, b, c, d, e and f, split wherever the format changes.
  ASSERT_EQ(p[0].spans.size(), 6u);
  const CharFormat& a = p[0].spans[0].format;
  EXPECT_EQ(a.face, "Times");
  EXPECT_EQ(a.size, 400);
  EXPECT_EQ(a.color.r, 0x10);
  EXPECT_EQ(a.color.b, 0x30);
  EXPECT_EQ(a.color.a, 200) << "the field colour's alpha stays";
  EXPECT_FALSE(a.bold);
  EXPECT_TRUE(p[0].spans[1].format.bold);
  EXPECT_FALSE(p[0].spans[1].format.italic);
  EXPECT_TRUE(p[0].spans[2].format.bold && p[0].spans[2].format.italic);
  EXPECT_TRUE(p[0].spans[3].format.underline && !p[0].spans[3].format.bold);
  EXPECT_EQ(p[0].spans[4].format.size, 480);
  const CharFormat& f = p[0].spans[5].format;
  EXPECT_EQ(f.face, "Base") << "closing </font> restores the outer format";
  EXPECT_EQ(f.size, 200);
  EXPECT_EQ(p[1].align, TextAlign::kRight) << "a new paragraph starts from the field's alignment";
  EXPECT_EQ(p[1].leftMargin, 60);
  EXPECT_EQ(p[1].indent, 80);
  EXPECT_EQ(p[1].leading, -40);
  EXPECT_EQ(p[1].rightMargin, 100);
}

TEST(FieldText, BulletsAndEmptyParagraphHeights) {
  // The paragraph holding only an empty font tag still counts, giving three paragraphs, and only
  // the <li> paragraph has a bullet.
  const auto p = Format("<li>x</li><p><font size='30'></font></p>y", true);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].bullet);
  EXPECT_FALSE(p[1].bullet);
  EXPECT_FALSE(p[2].bullet);
}

TEST(FieldText, HostileMarkupStaysBounded) {
  std::string deep;
  // Each of the 5000 nested openings raises the size by one, and the result must stay at or below
  // 127 * 20 * 10 = 25400. The 6000 closings are 1000 more than the openings, and the extra ones
  // leave y at the field's own size 200, not bold.
  for (int i = 0; i < 5000; ++i) deep += "<b><font size='+1'>";
  deep += "x";
  for (int i = 0; i < 6000; ++i) deep += "</font></b>";
  deep += "y";
  const auto p = Format(deep, true);
  ASSERT_EQ(p.size(), 1u);
  ASSERT_EQ(p[0].spans.size(), 2u);
  EXPECT_LE(p[0].spans[0].format.size, 127 * 20 * 10);
  EXPECT_FALSE(p[0].spans[1].format.bold) << "extra closing tags stop at the field's own format";
  EXPECT_EQ(p[0].spans[1].format.size, 200);
}

TEST(FieldText, Decoding) {
  struct Case {
    std::string bytes;
    bool utf8;
    std::u32string expected;
  };
  // Without utf8, each byte becomes the code point of the same value. With utf8, malformed input
  // yields U+FFFD: one for a cut-short lead byte and one per byte for the overlong and surrogate
  // forms, with decoding resuming at the next byte. "\xFF" "a" is split because a hex escape
  // swallows every hex digit after it, and a is one.
  const Case cases[] = {
      {"abc", true, U"abc"},
      {"\xC3\xA9", true, U"\u00E9"},
      {"\xC3\xA9", false, U"\u00C3\u00A9"},
      {"\xE4\xB8\xAD\xE6\x96\x87", true, U"\u4E2D\u6587"},
      {"\xF0\x9F\x98\x80", true, U"\U0001F600"},
      {"\xC3", true, U"\uFFFD"},                       // cut short
      {"\xC0\xAF", true, U"\uFFFD\uFFFD"},             // overlong
      {"\xED\xA0\x80", true, U"\uFFFD\uFFFD\uFFFD"},   // surrogate
      {"\xFF" "a", true, U"\uFFFDa"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::DecodeFieldText(c.bytes, c.utf8), c.expected);
}

}  // namespace
