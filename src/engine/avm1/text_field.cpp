/*
 * Keeps a text field's characters as UTF-32 in text_, with runs_ holding each stretch's end index
 * and TextFormatValues, and converts between that model, script TextFormat objects and the HTML
 * subset. The constructor either loads the tag's formatted paragraphs or, with no tag, sets one
 * default run. SetText, SetHtmlText and SetFormat rewrite text_ and runs_ and then call Changed,
 * which marks the state touched and drops the cached build. Build then renders Html() into a new
 * EditText once per change. BindVariable reads a bound variable through the Vm and pushes it into
 * the field only when the shown text differs.
 */
#include "engine/avm1/text_field.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "engine/avm1/display_instance.h"
#include "engine/avm1/movie_scripts.h"
#include "engine/avm1/vm.h"
#include "platform/utf16.h"

namespace engine::avm1 {

namespace {

// Only a set value overrides: an unset `from` leaves `into` as it was.
template <class T>
void Take(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

// A value the two sides disagree on becomes unset, so bold true against bold false reads as null
// to scripts.
template <class T>
void Keep(std::optional<T>& mine, const std::optional<T>& other) {
  if (mine != other) mine.reset();
}

// Any alignment not listed, kLeft included, reads as "left".
const char* AlignName(TextAlign align) {
  switch (align) {
    case TextAlign::kRight: return "right";
    case TextAlign::kCenter: return "center";
    case TextAlign::kJustify: return "justify";
    default: return "left";
  }
}

// Goes UTF-8 to UTF-16 to UTF-32 and stops at kMaxScriptFieldCharacters code points.
std::u32string Decode(std::string_view utf8) {
  const std::u16string wide = platform::Utf8ToUtf16(utf8);
  std::u32string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size() && out.size() < kMaxScriptFieldCharacters; ++i) {
    char32_t c = wide[i];
    // A high surrogate joins the unit after it: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A high surrogate in the last unit is kept alone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    // Line ends are paragraph ends in a field.
    if (c == '\n') c = '\r';
    out.push_back(c);
  }
  return out;
}

// With escape set, the four characters the HTML subset treats as markup become entities; every
// other code point is written as UTF-8.
std::string Encode(std::u32string_view text, bool escape) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    if (escape && c == '<') out += "&lt;";
    else if (escape && c == '>') out += "&gt;";
    else if (escape && c == '&') out += "&amp;";
    else if (escape && c == '"') out += "&quot;";
    else platform::AppendUtf8(out, c);
  }
  return out;
}

// %g keeps at most six significant digits: 12 gives "12", 0.5 gives "0.5", 1234567 gives
// "1.23457e+06".
std::string Number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

// Every field comes out set, with url, target and blockIndent set to empty or zero. Format can
// therefore only null the fields on which runs really differ. Twip measures are divided by
// kTwipsPerPixel.
TextFormatValues FromFormats(const CharFormat& c, const TextParagraph& p) {
  TextFormatValues v;
  v.font = c.face.empty() ? "Times New Roman" : c.face;
  v.size = c.size / kTwipsPerPixel;
  // Packs the channels as 0xRRGGBB, so r 0x12, g 0x34, b 0x56 gives 0x123456. Alpha is dropped.
  v.color = (static_cast<std::uint32_t>(c.color.r) << 16) | (c.color.g << 8) | c.color.b;
  v.bold = c.bold;
  v.italic = c.italic;
  v.underline = c.underline;
  v.kerning = c.kerning;
  v.letterSpacing = c.letterSpacing / kTwipsPerPixel;
  v.url = "";
  v.target = "";
  v.align = AlignName(p.align);
  v.leftMargin = p.leftMargin / kTwipsPerPixel;
  v.rightMargin = p.rightMargin / kTwipsPerPixel;
  v.indent = p.indent / kTwipsPerPixel;
  v.leading = p.leading / kTwipsPerPixel;
  v.blockIndent = 0;
  v.bullet = p.bullet;
  return v;
}

}  // namespace

void TextFormatValues::Merge(const TextFormatValues& o) {
  // EachField hands the same-named fields of *this and o together, so each field merges on its
  // own.
  EachField([](const char*, auto& mine, const auto& over) { Take(mine, over); }, *this, o);
}

void TextFormatValues::Intersect(const TextFormatValues& o) {
  EachField([](const char*, auto& mine, const auto& other) { Keep(mine, other); }, *this, o);
}

// A non-object gives all fields unset. A member that reads undefined or null also stays unset, so
// it leaves that field alone when merged.
TextFormatValues ReadTextFormat(Vm& vm, const Value& format) {
  TextFormatValues v;
  if (!format.IsObject()) return v;
  auto get = [&](const char* name) {
    const Value value = vm.GetMember(format, name);
    return value.IsNullish() ? std::optional<Value>() : std::optional<Value>(value);
  };
  auto text = [&](const char* name, std::optional<std::string>& out) {
    if (auto value = get(name)) out = vm.ToStdString(*value);
  };
  auto number = [&](const char* name, std::optional<double>& out) {
    if (auto value = get(name)) {
      const double n = vm.ToNumber(*value);
      // NaN or an infinite number leaves the field unset rather than storing it.
      if (std::isfinite(n)) out = n;
    }
  };
  auto flag = [&](const char* name, std::optional<bool>& out) {
    if (auto value = get(name)) out = vm.ToBoolean(*value);
  };
  TextFormatValues::EachField(
      [&](const char* name, auto& out) {
        using Field = std::decay_t<decltype(out)>;
        if constexpr (std::is_same_v<Field, std::optional<std::string>>) text(name, out);
        else if constexpr (std::is_same_v<Field, std::optional<double>>) number(name, out);
        else if constexpr (std::is_same_v<Field, std::optional<bool>>) flag(name, out);
        else if (auto value = get(name)) out = static_cast<std::uint32_t>(vm.ToInt32(*value)) & 0xFFFFFF;  // color
      },
      v);
  return v;
}

Value MakeTextFormat(Vm& vm, const TextFormatValues& v) {
  // Builds through the script-visible global TextFormat with no arguments. Unset fields keep
  // whatever that constructor left.
  const Value format = vm.Construct(vm.GetMember(Value::Obj(vm.Global()), "TextFormat"), Args());
  auto set = [&](const char* name, const Value& value) { vm.SetMember(format, name, value); };
  auto text = [&](const char* name, const std::optional<std::string>& s) {
    if (s) set(name, Value::Str(vm.NewString(*s)));
  };
  auto number = [&](const char* name, const std::optional<double>& n) {
    if (n) set(name, Value::Number(*n));
  };
  auto flag = [&](const char* name, const std::optional<bool>& b) {
    if (b) set(name, Value::Boolean(*b));
  };
  TextFormatValues::EachField(
      [&](const char* name, const auto& in) {
        using Field = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<Field, std::optional<std::string>>) text(name, in);
        else if constexpr (std::is_same_v<Field, std::optional<double>>) number(name, in);
        else if constexpr (std::is_same_v<Field, std::optional<bool>>) flag(name, in);
        else if (in) set(name, Value::Number(*in));  // color
      },
      v);
  return format;
}

// ---- the field's content ----

TextFieldState::TextFieldState(std::shared_ptr<const EditText> original, const Font* font)
    : original_(std::move(original)) {
  if (original_) {
    field_ = *original_;
    // The tag's text is formatted against its own font and replaces the default runs.
    Load(FormatFieldText(field_, FieldBaseFormat(field_, font)));
  } else {
    // createTextField: 100 x 100 pixels of 12-pixel black Times New Roman.
    field_.fontClass = "Times New Roman";
    field_.fontHeight = 240;
    field_.bounds = {0, 2000, 0, 2000};
    field_.utf8 = true;
    CharFormat base;
    base.face = field_.fontClass;
    TextParagraph paragraph;
    // One run ending at 0 keeps runs_ non-empty for an empty field.
    runs_.push_back({0, FromFormats(base, paragraph)});
  }
  // Both branches leave at least one run, so front() is valid. New text starts in the format of
  // the field's first character.
  newFormat_ = runs_.front().format;
}

// Paragraphs "ab" and "c" give text "ab\rc" with runs ending at 2, 3 and 4. The \r between them
// carries the paragraph's line format as its own run.
void TextFieldState::Load(const std::vector<TextParagraph>& paragraphs) {
  text_.clear();
  runs_.clear();
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    const TextParagraph& paragraph = paragraphs[p];
    for (const TextSpan& span : paragraph.spans) {
      text_ += span.text;
      runs_.push_back({text_.size(), FromFormats(span.format, paragraph)});
    }
    if (p + 1 < paragraphs.size()) {
      text_ += U'\r';
      runs_.push_back({text_.size(), FromFormats(paragraph.lineFormat, paragraph)});
    }
  }
  // No spans at all (no paragraphs, or only empty ones) still leaves one run, built from the first
  // paragraph's line format.
  if (runs_.empty()) {
    const TextParagraph empty = paragraphs.empty() ? TextParagraph() : paragraphs.front();
    runs_.push_back({0, FromFormats(empty.lineFormat, empty)});
  }
}

// Walks the runs for the first one ending past index. An index at or past the end, as in an empty
// field, gets the last run's format.
TextFormatValues TextFieldState::At(std::size_t index) const {
  for (const Run& run : runs_)
    if (index < run.end) return run.format;
  return runs_.back().format;
}

std::string TextFieldState::Text() const { return Encode(text_, false); }

std::string TextFieldState::HtmlText() const { return Html(); }

void TextFieldState::SetText(std::string_view utf8) {
  text_ = Decode(utf8);
  // All earlier formats are dropped: the whole text takes newFormat_ as one run.
  runs_.assign(1, Run{text_.size(), newFormat_});
  Changed();
}

void TextFieldState::SetHtmlText(std::string_view html) {
  // Parses with a copy of the field's settings forced to HTML and UTF-8. Tags that don't say
  // otherwise fall back to newFormat_, or to 12-pixel black Times New Roman when it has no value.
  EditText parsed = field_;
  parsed.html = true;
  parsed.utf8 = true;
  parsed.initialText = std::string(html);
  CharFormat base;
  base.face = newFormat_.font.value_or("Times New Roman");
  base.size = newFormat_.size.value_or(12) * kTwipsPerPixel;
  const std::uint32_t color = newFormat_.color.value_or(0);
  base.color = {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                static_cast<std::uint8_t>(color), 255};
  Load(FormatFieldText(parsed, base));
  Changed();
}

void TextFieldState::SetFormat(const TextFormatValues& format, std::size_t begin, std::size_t end) {
  end = std::min(end, text_.size());
  // An empty range changes a format only when the field has no characters, and then it changes the
  // single run's. It still counts as a change, so the next Build redraws.
  if (begin >= end) {
    if (text_.empty()) runs_.front().format.Merge(format);
    Changed();
    return;
  }
  std::vector<Run> out;
  std::size_t start = 0;
  for (const Run& run : runs_) {
    // The run's parts before, inside and after [begin, end).
    const std::size_t a = std::clamp(begin, start, run.end), b = std::clamp(end, start, run.end);
    if (start < a) out.push_back({a, run.format});
    if (a < b) {
      TextFormatValues merged = run.format;
      merged.Merge(format);
      out.push_back({b, merged});
    }
    if (b < run.end) out.push_back({run.end, run.format});
    start = run.end;
  }
  // Neighbours with one format become one run.
  runs_.clear();
  for (const Run& run : out) {
    // Pieces whose formats end up equal, such as a merge that changed nothing, fold together so
    // runs_ doesn't grow with each call.
    if (!runs_.empty() && runs_.back().format == run.format) runs_.back().end = run.end;
    else runs_.push_back(run);
  }
  Changed();
}

TextFormatValues TextFieldState::Format(std::size_t begin, std::size_t end) const {
  end = std::min(end, text_.size());
  // An empty range reports the format at begin, which an insertion there would see.
  if (begin >= end) return At(begin);
  std::optional<TextFormatValues> common;
  std::size_t start = 0;
  for (const Run& run : runs_) {
    // Intersects every run overlapping [begin, end). Bold set on [0, 3) and unset on [3, 5) makes
    // Format(2, 4) leave bold null.
    if (run.end > begin && start < end) {
      if (!common) common = run.format;
      else common->Intersect(run.format);
    }
    start = run.end;
  }
  return common.value_or(At(begin));
}

// The content as the HTML subset fields read and htmlText returns: a <P>
// per paragraph, a <FONT> per run, style tags inside.
std::string TextFieldState::Html() const {
  std::string out;
  auto font = [&](const TextFormatValues& f, std::u32string_view text) {
    char color[16];
    // Color is written as six uppercase hex digits, 0x123456 giving "#123456", and black when
    // unset.
    std::snprintf(color, sizeof color, "#%06X", f.color.value_or(0));
    out += "<FONT FACE=\"" + Encode(Decode(f.font.value_or("Times New Roman")), true) + "\" SIZE=\"" +
           Number(f.size.value_or(12)) + "\" COLOR=\"" + color + "\" LETTERSPACING=\"" +
           Number(f.letterSpacing.value_or(0)) + "\" KERNING=\"" + (f.kerning.value_or(false) ? "1" : "0") + "\">";
    // Style tags open as B, I, U and close in the reverse order, so they nest.
    if (f.bold.value_or(false)) out += "<B>";
    if (f.italic.value_or(false)) out += "<I>";
    if (f.underline.value_or(false)) out += "<U>";
    out += Encode(text, true);
    if (f.underline.value_or(false)) out += "</U>";
    if (f.italic.value_or(false)) out += "</I>";
    if (f.bold.value_or(false)) out += "</B>";
    out += "</FONT>";
  };
  std::size_t index = 0;
  for (;;) {
    // end stops at the \r, so the separator itself is never written. A trailing \r leaves one last
    // empty paragraph.
    std::size_t end = text_.find(U'\r', index);
    if (end == std::u32string::npos) end = text_.size();
    // Alignment and margins come from the format of the paragraph's first character.
    const TextFormatValues paragraph = At(index);
    out += "<P ALIGN=\"" + paragraph.align.value_or("left") + "\">";
    const bool margins = paragraph.leftMargin.value_or(0) != 0 || paragraph.rightMargin.value_or(0) != 0 ||
                         paragraph.indent.value_or(0) != 0 || paragraph.leading.value_or(0) != 0;
    if (margins)
      out += "<TEXTFORMAT LEFTMARGIN=\"" + Number(paragraph.leftMargin.value_or(0)) + "\" RIGHTMARGIN=\"" +
             Number(paragraph.rightMargin.value_or(0)) + "\" INDENT=\"" + Number(paragraph.indent.value_or(0)) +
             "\" LEADING=\"" + Number(paragraph.leading.value_or(0)) + "\">";
    bool any = false;
    std::size_t start = 0;
    for (const Run& run : runs_) {
      // Each run is clipped to this paragraph, and runs outside it come out empty and are skipped.
      const std::size_t a = std::max(start, index), b = std::min(run.end, end);
      start = run.end;
      if (a >= b) continue;
      font(run.format, std::u32string_view(text_).substr(a, b - a));
      any = true;
    }
    // An empty paragraph keeps its format (the height of its line).
    if (!any) font(paragraph, U"");
    if (margins) out += "</TEXTFORMAT>";
    out += "</P>";
    // Stops after the paragraph that reaches the end of the text. An empty field still writes one
    // <P>.
    if (end >= text_.size()) break;
    index = end + 1;
  }
  return out;
}

std::shared_ptr<const EditText> TextFieldState::Build() {
  // Until a script changes content or flags, the tag's own EditText is drawn unchanged.
  if (!touched_ && original_) return original_;
  // built_ is cached until Changed or Edit clears it, so repeated Build calls render Html() once
  // per change.
  if (!built_) {
    auto field = std::make_shared<EditText>(field_);
    field->html = true;
    field->utf8 = true;
    field->initialText = Html();
    built_ = std::move(field);
  }
  return built_;
}

void BindVariable(Vm& vm, DisplayInstance& owner, DisplayInstance& field) {
  DisplayObject* node = field.Node();
  // Only display objects whose character has edit-text data can be bound. Others are left
  // untouched.
  if (!node || !node->character || !node->character->editText) return;
  const std::string& variable = node->character->editText->variableName;
  // "name", "path.name" or "path:name", read from the field's timeline.
  Value value;
  const std::size_t colon = variable.rfind(':');
  const std::size_t dot = variable.rfind('.');
  // A colon wins over a dot: "a.b:c" reads c from a.b, and "a:b.c" reads "b.c" from a.
  const std::size_t split = colon != std::string::npos ? colon : dot;
  if (split == std::string::npos) {
    value = vm.GetMember(Value::Obj(&owner), variable);
  } else {
    Object* scope = vm.ResolveTarget(&owner, std::string_view(variable).substr(0, split));
    if (!scope) return;
    value = vm.GetMember(Value::Obj(scope), std::string_view(variable).substr(split + 1));
  }
  // An unresolvable path or an undefined value leaves the field as it is.
  if (value.IsUndefined()) return;
  TextFieldState& text = field.Text();
  const std::string shown = vm.ToStdString(value);
  // Comparing in the field's own mode keeps an unchanged value from resetting the runs and forcing
  // a rebuild on every call.
  if (text.HtmlMode() ? text.HtmlText() == shown : text.Text() == shown) return;
  if (text.HtmlMode()) text.SetHtmlText(shown);
  else text.SetText(shown);
  // The freshly built EditText is what the display node draws from now on.
  node->scripted.text = text.Build();
}

}  // namespace engine::avm1
