#pragma once

// Text fields as scripts change them: the characters with their formats
// (runs), the field's flags and box, and the EditText the renderer draws,
// rebuilt (as the HTML subset fields accept) after a change. A field no
// script changed keeps drawing its tag's own EditText.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/parse/edit_text.h"
#include "engine/parse/edit_text_html.h"
#include "engine/avm1/value.h"

namespace engine {
struct Font;
}

namespace engine::avm1 {

class Vm;
class Object;
class DisplayInstance;

// What a TextFormat holds; an unset value is null to scripts.
struct TextFormatValues {
  std::optional<std::string> font;
  std::optional<double> size;  // pixels
  std::optional<std::uint32_t> color;
  std::optional<bool> bold, italic, underline, bullet, kerning;
  std::optional<std::string> url, target, align;
  std::optional<double> leftMargin, rightMargin, indent, leading, blockIndent, letterSpacing;

  // Calls f(name, values.field...) for every field, by its script name.
  template <class F, class... Values>
  static void EachField(F&& f, Values&... values) {
    f("font", values.font...);
    f("size", values.size...);
    f("color", values.color...);
    f("bold", values.bold...);
    f("italic", values.italic...);
    f("underline", values.underline...);
    f("bullet", values.bullet...);
    f("kerning", values.kerning...);
    f("url", values.url...);
    f("target", values.target...);
    f("align", values.align...);
    f("leftMargin", values.leftMargin...);
    f("rightMargin", values.rightMargin...);
    f("indent", values.indent...);
    f("leading", values.leading...);
    f("blockIndent", values.blockIndent...);
    f("letterSpacing", values.letterSpacing...);
  }

  // The values set in `over` replace these.
  void Merge(const TextFormatValues& over);
  // Keeps the values equal in both (the format of a range).
  void Intersect(const TextFormatValues& other);
  bool operator==(const TextFormatValues&) const = default;
};

// A TextFormat object's values, and a new TextFormat with them.
TextFormatValues ReadTextFormat(Vm& vm, const Value& format);
Value MakeTextFormat(Vm& vm, const TextFormatValues& values);

// Characters at most in one field (each character carries a run entry at
// worst).
inline constexpr std::size_t kMaxScriptFieldCharacters = kMaxFieldCharacters;

class TextFieldState {
 public:
  // `original`: the field's tag (null for a field a script created);
  // `font`: the font it names.
  TextFieldState(std::shared_ptr<const EditText> original, const Font* font = nullptr);

  // The characters; paragraphs end with "\r".
  std::string Text() const;
  std::string HtmlText() const;
  std::size_t Length() const { return text_.size(); }
  void SetText(std::string_view utf8);
  void SetHtmlText(std::string_view html);
  // The format of characters [begin, end) (all of them: begin 0, end npos).
  void SetFormat(const TextFormatValues& format, std::size_t begin, std::size_t end);
  TextFormatValues Format(std::size_t begin, std::size_t end) const;
  // The format new text takes (setNewTextFormat).
  TextFormatValues& NewTextFormat() { return newFormat_; }

  // The field's flags and box: change them through Edit(), which makes
  // the field draw from this state from then on.
  const EditText& Field() const { return field_; }
  EditText& Edit() {
    touched_ = true;
    built_.reset();
    return field_;
  }
  bool HtmlMode() const { return field_.html; }
  // The EditText to draw.
  std::shared_ptr<const EditText> Build();

 private:
  struct Run {
    std::size_t end;  // exclusive, into text_
    TextFormatValues format;
  };
  void Changed() {
    touched_ = true;
    built_.reset();
  }
  void Load(const std::vector<TextParagraph>& paragraphs);
  TextFormatValues At(std::size_t index) const;
  std::string Html() const;

  std::shared_ptr<const EditText> original_;
  EditText field_;
  std::u32string text_;
  std::vector<Run> runs_;  // cover text_ in order; never empty
  TextFormatValues newFormat_;
  bool touched_ = false;
  std::shared_ptr<const EditText> built_;
};

// Text fields bound to a variable show its value: the variable is looked
// up from `owner` (the field's timeline) and the field updated when it
// changed.
void BindVariable(Vm& vm, DisplayInstance& owner, DisplayInstance& field);

}  // namespace engine::avm1
