/*
 * Turns a field's initial text into paragraphs of formatted spans. DecodeFieldText yields code
 * points, from UTF-8 or one per byte. FormatFieldText then either splits plain text at CR, LF and
 * CR LF using the base format, or hands it to HtmlReader. HtmlReader walks tags and entities and
 * keeps a stack of character formats for font, b, i and u. It feeds characters and breaks to a
 * ParagraphBuilder, which groups runs of equal format into spans, caps the character count and
 * closes finished paragraphs into a list. FieldBaseFormat builds the starting format from the
 * field and its font.
 */
#include "engine/parse/edit_text_html.h"

#include "engine/parse/font.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace engine {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string Lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Appends paragraphs as plain text breaks them: CR, LF and CR LF. With
// `breaks` false every break request is ignored and the text stays one
// paragraph (HTML in a single-line field).
class ParagraphBuilder {
 public:
  explicit ParagraphBuilder(const EditText& field, bool breaks = true) : breaks_(breaks) {
    // The first paragraph takes the field's layout. defaultAlign_ is kept so that a <p> without an
    // align attribute can go back to it.
    current_.align = defaultAlign_ = field.align;
    current_.leftMargin = field.leftMargin;
    current_.rightMargin = field.rightMargin;
    current_.indent = field.indent;
    current_.leading = field.leading;
  }

  TextParagraph& Current() { return current_; }

  void Append(char32_t c, const CharFormat& format) {
    // Characters past kMaxFieldCharacters are dropped; breaks are not counted.
    if (count_ >= kMaxFieldCharacters) return;
    ++count_;
    // A new span starts only when the format differs from the last span's, so "ab" in one format
    // is a single span.
    if (current_.spans.empty() || !(current_.spans.back().format == format))
      current_.spans.push_back(TextSpan{{}, format});
    current_.spans.back().text.push_back(c);
  }

  // Ends the current paragraph; the next one starts with the same layout.
  void Break(const CharFormat& format) {
    if (breaks_) Close(format);
  }

  bool CurrentEmpty() const { return current_.spans.empty(); }
  bool Breaks() const { return breaks_; }
  TextAlign DefaultAlign() const { return defaultAlign_; }

  // Ends the text. Plain text that ends with a line break ends with an
  // empty line (`keepEmptyLast`), as Flash shows it; markup's closing
  // tags end a paragraph without starting one.
  std::vector<TextParagraph> Finish(const CharFormat& format, bool keepEmptyLast = false) {
    // The result always holds at least one paragraph. Plain "a\n" closes "a" at the break, then
    // keepEmptyLast closes an empty one, giving two. HTML "<p>a</p>" closes at </p>; the empty
    // remainder is dropped, giving one.
    if (keepEmptyLast || !current_.spans.empty() || done_.empty()) Close(format);
    return std::move(done_);
  }

 private:
  void Close(const CharFormat& format) {
    // An empty paragraph takes the format current at the close for its line metrics; otherwise it
    // takes its first span's format.
    if (current_.spans.empty()) current_.lineFormat = format;
    else current_.lineFormat = current_.spans.front().format;
    done_.push_back(current_);
    // Only the spans and the bullet are reset; alignment, margins, indent and leading carry into
    // the next paragraph.
    current_.spans.clear();
    current_.bullet = false;
  }

  TextParagraph current_;
  std::vector<TextParagraph> done_;
  std::size_t count_ = 0;
  TextAlign defaultAlign_ = TextAlign::kLeft;
  bool breaks_ = true;
};

struct Tag {
  std::string name;  // lower case, without '/'
  bool closing = false;
  std::map<std::string, std::string> attributes;  // lower-case names
};

// Parses the tag whose '<' is at `pos`; returns the position after '>'.
std::size_t ReadTag(const std::u32string& s, std::size_t pos, Tag& tag) {
  std::size_t i = pos + 1;
  auto skipSpace = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  };
  // Names and attribute values are narrowed to ASCII; any other character becomes '?'.
  auto narrow = [](char32_t c) { return c < 128 ? static_cast<char>(c) : '?'; };
  skipSpace();
  if (i < s.size() && s[i] == '/') {
    tag.closing = true;
    ++i;
  }
  // The name also stops at '/', so "<br/>" yields "br"; the attribute loop then skips the '/'.
  while (i < s.size() && s[i] != '>' && s[i] != '/' && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '\n')
    tag.name.push_back(narrow(s[i++]));
  tag.name = Lower(tag.name);
  while (i < s.size() && s[i] != '>') {
    skipSpace();
    std::string name;
    while (i < s.size() && s[i] != '=' && s[i] != '>' && s[i] != ' ' && s[i] != '/') name.push_back(narrow(s[i++]));
    // A stray character such as '/' or '=' gives an empty name and is skipped one at a time, so
    // the loop always moves forward.
    if (name.empty()) {
      if (i < s.size() && s[i] != '>') ++i;
      continue;
    }
    skipSpace();
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      skipSpace();
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char32_t quote = s[i++];
        std::u32string raw;
        while (i < s.size() && s[i] != quote) raw.push_back(s[i++]);
        if (i < s.size()) ++i;
        for (char32_t c : raw) value.push_back(narrow(c));
      } else {
        while (i < s.size() && s[i] != '>' && s[i] != ' ') value.push_back(narrow(s[i++]));
      }
    }
    // A repeated attribute overwrites the earlier value.
    tag.attributes[Lower(name)] = value;
  }
  // A tag with no '>' takes the rest of the text.
  return i < s.size() ? i + 1 : s.size();
}

// Decodes the entity at `pos` ('&'); returns the position after it, or
// pos + 1 with '&' itself when it is not one.
std::size_t ReadEntity(const std::u32string& s, std::size_t pos, char32_t& out) {
  std::size_t end = pos + 1;
  while (end < s.size() && end - pos < 12 && s[end] != ';') ++end;
  out = '&';
  if (end >= s.size() || s[end] != ';') return pos + 1;
  std::string name;
  for (std::size_t i = pos + 1; i < end; ++i) name.push_back(s[i] < 128 ? static_cast<char>(s[i]) : '?');
  static const std::map<std::string, char32_t> kNamed = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
  if (auto it = kNamed.find(Lower(name)); it != kNamed.end()) {
    out = it->second;
    return end + 1;
  }
  // Numeric forms: "&#65;" and "&#x41;" both give 'A'. Zero, values above 0x10FFFF and trailing
  // non-digits fail, and '&' is kept as a literal.
  if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string digits = name.substr(hex ? 2 : 1);
    char* stop = nullptr;
    const long value = std::strtol(digits.c_str(), &stop, hex ? 16 : 10);
    if (!digits.empty() && stop && *stop == '\0' && value > 0 && value <= 0x10FFFF) {
      out = static_cast<char32_t>(value);
      return end + 1;
    }
  }
  return pos + 1;
}

bool ParseColor(const std::string& text, Rgba& color) {
  std::string digits = text;
  if (!digits.empty() && digits[0] == '#') digits.erase(0, 1);
  // Only exactly six hex digits, with an optional '#', are accepted; otherwise the color is left
  // unchanged.
  if (digits.size() != 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return false;
  const unsigned long v = std::strtoul(digits.c_str(), nullptr, 16);
  color.r = static_cast<std::uint8_t>(v >> 16);
  color.g = static_cast<std::uint8_t>(v >> 8);
  color.b = static_cast<std::uint8_t>(v);
  return true;
}

// A number of pixels as twips; false when `text` is not a number.
bool ParsePixels(const std::string& text, double& twips) {
  char* stop = nullptr;
  const double v = std::strtod(text.c_str(), &stop);
  if (text.empty() || stop == text.c_str()) return false;
  // strtod stops at the first non-number, so "12px" parses as 12. The value is clamped to ±8192
  // pixels, then 12 pixels gives 240 twips.
  twips = std::clamp(v, -8192.0, 8192.0) * 20.0;
  return true;
}

TextAlign ParseAlign(const std::string& text, TextAlign fallback) {
  const std::string a = Lower(text);
  if (a == "left") return TextAlign::kLeft;
  if (a == "right") return TextAlign::kRight;
  if (a == "center") return TextAlign::kCenter;
  if (a == "justify") return TextAlign::kJustify;
  return fallback;
}

class HtmlReader {
 public:
  // Flash breaks lines at <p>, <br> and <li> (and at line ends in the
  // markup) only in multiline fields; a single-line field shows its HTML
  // as one paragraph with the first paragraph's settings.
  HtmlReader(const EditText& field, const CharFormat& base) : builder_(field, field.multiline) {
    // The base format is the bottom of the stack, and Pop never removes it, so formats_.back() is
    // always valid.
    formats_.push_back(base);
  }

  std::vector<TextParagraph> Read(const std::u32string& s) {
    for (std::size_t i = 0; i < s.size();) {
      const char32_t c = s[i];
      if (c == '<') {
        Tag tag;
        i = ReadTag(s, i, tag);
        Handle(tag);
      } else if (c == '&') {
        char32_t decoded;
        i = ReadEntity(s, i, decoded);
        builder_.Append(decoded, formats_.back());
      } else if (c == '\r' || c == '\n') {
        // A line end in the markup is a paragraph break, CR LF counting once.
        if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        ++i;
        builder_.Break(formats_.back());
      } else {
        builder_.Append(c, formats_.back());
        ++i;
      }
    }
    return builder_.Finish(formats_.back());
  }

 private:
  void Push(const CharFormat& f) {
    // Past kMaxHtmlNesting the top format is repeated, so every closing tag still pops one entry.
    if (formats_.size() < static_cast<std::size_t>(kMaxHtmlNesting)) formats_.push_back(f);
    else formats_.push_back(formats_.back());
  }
  void Pop() {
    if (formats_.size() > 1) formats_.pop_back();
  }

  void Handle(const Tag& tag) {
    const std::string& n = tag.name;
    if (n == "br") {
      // A closing </br> does nothing.
      if (!tag.closing) builder_.Break(formats_.back());
      return;
    }
    if (n == "p" || n == "li") {
      if (tag.closing) {
        builder_.Break(formats_.back());
        return;
      }
      // An opening <p> or <li> first ends a paragraph that already has text. In a single-line
      // field it returns there, so the first paragraph's settings stay.
      if (!builder_.CurrentEmpty()) {
        if (!builder_.Breaks()) return;
        builder_.Break(formats_.back());
      }
      TextParagraph& p = builder_.Current();
      if (n == "li") p.bullet = true;
      // Each paragraph takes its own alignment, else the field's.
      p.align = builder_.DefaultAlign();
      if (auto it = tag.attributes.find("align"); it != tag.attributes.end()) p.align = ParseAlign(it->second, p.align);
      return;
    }
    if (n == "textformat") {
      if (tag.closing) return;
      TextParagraph& p = builder_.Current();
      double v;
      // <textformat> changes the current paragraph's layout, and later paragraphs inherit it
      // through Close.
      if (auto it = tag.attributes.find("leftmargin"); it != tag.attributes.end() && ParsePixels(it->second, v)) p.leftMargin = v;
      if (auto it = tag.attributes.find("rightmargin"); it != tag.attributes.end() && ParsePixels(it->second, v)) p.rightMargin = v;
      if (auto it = tag.attributes.find("indent"); it != tag.attributes.end() && ParsePixels(it->second, v)) p.indent = v;
      if (auto it = tag.attributes.find("leading"); it != tag.attributes.end() && ParsePixels(it->second, v)) p.leading = v;
      return;
    }
    // An opening tag pushes a copy of the top format with its change. A closing tag pops the top,
    // whatever tag pushed it.
    if (n == "font" || n == "b" || n == "i" || n == "u") {
      if (tag.closing) {
        Pop();
        return;
      }
      CharFormat f = formats_.back();
      if (n == "b") f.bold = true;
      if (n == "i") f.italic = true;
      if (n == "u") f.underline = true;
      if (n == "font") ApplyFont(tag, f);
      Push(f);
    }
    // Other tags (a, img, span, ...) leave the text as it is.
  }

  static void ApplyFont(const Tag& tag, CharFormat& f) {
    if (auto it = tag.attributes.find("face"); it != tag.attributes.end() && !it->second.empty()) {
      // A list of faces: the first one names the font.
      f.face = it->second.substr(0, it->second.find(','));
    }
    if (auto it = tag.attributes.find("color"); it != tag.attributes.end()) ParseColor(it->second, f.color);
    // Only the exact value "1" turns kerning on.
    if (auto it = tag.attributes.find("kerning"); it != tag.attributes.end()) f.kerning = it->second == "1";
    if (auto it = tag.attributes.find("letterspacing"); it != tag.attributes.end()) {
      double v;
      if (ParsePixels(it->second, v)) f.letterSpacing = v;
    }
    if (auto it = tag.attributes.find("size"); it != tag.attributes.end() && !it->second.empty()) {
      double v;
      if (ParsePixels(it->second, v)) {
        const char sign = it->second[0];
        // A leading sign makes the size relative: "+2" adds 40 twips, while "14" sets 280. The
        // result is clamped to 20 to 25400 twips.
        f.size = (sign == '+' || sign == '-') ? f.size + v : v;
        f.size = std::clamp(f.size, 20.0, 127.0 * 20 * 10);
      }
    }
  }

  ParagraphBuilder builder_;
  std::vector<CharFormat> formats_;
};

}  // namespace

std::u32string DecodeFieldText(const std::string& bytes, bool utf8) {
  std::u32string out;
  const std::size_t n = bytes.size();
  // Decoding stops once kMaxFieldCharacters code points are produced.
  for (std::size_t i = 0; i < n && out.size() < kMaxFieldCharacters;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // Without UTF-8 each byte becomes the code point of the same value, which is Latin-1.
    if (!utf8 || b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    // The lead byte sets the continuation count: C2–DF take 1, E0–EF take 2, F0–F7 take 3. Bytes
    // 80–C1 get -1, and F8 and above are forced to -1 on the next line.
    int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (b >= 0xF8) extra = -1;
    // i + extra is the index of the last continuation byte, so a sequence cut off by the end is
    // replaced.
    if (extra < 0 || i + extra >= n) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07.
    char32_t c = b & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(bytes[i + k]);
      if ((cont & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      c = (c << 6) | (cont & 0x3F);
    }
    const char32_t minimum = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    // Overlong forms, values above U+10FFFF and surrogates become U+FFFD. Only the lead byte is
    // consumed, so each following continuation byte then becomes its own U+FFFD.
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::vector<TextParagraph> FormatFieldText(const EditText& field, const CharFormat& base) {
  const std::u32string text = DecodeFieldText(field.initialText, field.utf8);
  if (field.html) return HtmlReader(field, base).Read(text);
  ParagraphBuilder builder(field);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      builder.Break(base);
    } else {
      builder.Append(c, base);
    }
  }
  // keepEmptyLast makes "a\n" end with an empty paragraph, and makes empty text give one empty
  // paragraph.
  return builder.Finish(base, true);
}

std::string TrimmedFontName(std::string name) {
  while (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

CharFormat FieldBaseFormat(const EditText& field, const Font* font) {
  CharFormat f;
  f.size = field.fontHeight;
  f.color = field.color;
  if (font) {
    f.face = TrimmedFontName(font->name);
    // In HTML fields bold and italic start off, so only the markup's <b> and <i> tags set them.
    f.bold = font->bold && !field.html;
    f.italic = font->italic && !field.html;
  } else if (!field.fontClass.empty()) {
    // Without a font, the font class name is used as the face.
    f.face = field.fontClass;
  }
  return f;
}

}  // namespace engine
