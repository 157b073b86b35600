/*
 * Keeps an XMP metadata packet as a pugixml tree, with a UTF-16 cache of each property beside it,
 * and turns the packet to and from UTF-8 text. Each setter goes through Update, which compares the
 * value with its cache. Only on a change does it call WriteProperty, which gets the
 * rdf:Description block for the prefix's namespace from DescriptionBlock and replaces the property
 * element there. Property values and whole loaded packets both pass through XmlText, so
 * noncharacters and the control characters XML forbids reach the tree as U+FFFD. BuildSkeleton
 * must run before any property is written, and LoadFromText replaces that tree together with the
 * nodes stored from it. A disabled packet keeps an empty tree, and its setters, loading and saving
 * return at once.
 */
#include "pdf/document/xmp_packet.h"

#include <utility>

#include "platform/utf16.h"

namespace pdf {

const char* const kXmpNamespaceX = "adobe:ns:meta/";
const char* const kXmpNamespaceRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
const char* const kXmpNamespaceDc = "http://purl.org/dc/elements/1.1/";
const char* const kXmpNamespaceXmp = "http://ns.adobe.com/xap/1.0/";
const char* const kXmpNamespacePdf = "http://ns.adobe.com/pdf/1.3/";
const char* const kXmpNamespacePdfaid = "http://www.aiim.org/pdfa/ns/id/";

namespace {

// The packet's opening instruction carries U+FEFF, written in UTF-8.
constexpr const char* kPacketBegin = "begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"";
// Both instruction bodies are set on nodes named xpacket, so the saved text carries <?xpacket
// begin=... ?> and <?xpacket end="w"?>; kPacketEndMarker matches the start of the latter.
constexpr const char* kPacketEnd = "end=\"w\"";
constexpr const char* kPacketEndMarker = "<?xpacket end=";
// Room for in-place edits of the packet: 1023 spaces and a line feed.
constexpr std::size_t kPaddingSpaces = 1023;

// Any prefix other than dc and xmp, pdf included, maps to the PDF namespace. DescriptionBlock
// matches blocks by this namespace name, not by the prefix text.
const char* NamespaceOf(std::string_view prefix) {
  if (prefix == "dc") return kXmpNamespaceDc;
  if (prefix == "xmp") return kXmpNamespaceXmp;
  return kXmpNamespacePdf;
}

// Covers U+FDD0..U+FDEF and the last two code points of every plane: for U+1FFFF, 0x1FFFF & 0xFFFE
// gives 0xFFFE.
bool IsNoncharacter(char32_t c) { return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE; }

// Noncharacters, including those beyond the basic plane, become U+FFFD;
// everything else, lone surrogates included, is left to the UTF-8 encoder.
std::u16string WithoutNoncharacters(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A high surrogate counts as paired only when a low surrogate follows it; decoding the pair
    // lets noncharacters beyond the basic plane be caught.
    const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                      text[i + 1] <= 0xDFFF;
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    const char32_t c = pair ? 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00) : unit;
    // A replaced pair becomes a single U+FFFD, so the output can be shorter than the input.
    if (IsNoncharacter(c)) {
      out.push_back(u'\uFFFD');
    } else {
      out.push_back(unit);
      if (pair) out.push_back(text[i + 1]);
    }
    // Skips the low surrogate already handled with its high one.
    if (pair) ++i;
  }
  return out;
}

// C0 control characters other than tab, line feed and carriage return
// cannot appear in XML at all, not even escaped.
std::string WithoutXmlForbiddenControls(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Works on UTF-8 bytes: every byte of a multi-byte sequence is 0x80 or above, so only
    // single-byte C0 controls fall below 0x20 and multi-byte characters pass untouched.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\xEF\xBF\xBD";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// UTF-8 for the tree: lone surrogates and noncharacters become U+FFFD, and
// so do the control characters XML forbids.
std::string XmlText(std::u16string_view value) {
  // Noncharacters are checked on UTF-16 code points, controls on the UTF-8 bytes the conversion
  // produces.
  return WithoutXmlForbiddenControls(platform::Utf16ToUtf8(WithoutNoncharacters(value)));
}

// Collects everything pugixml's save emits, in whatever chunks it passes them, into one string for
// SaveToText.
class StringWriter : public pugi::xml_writer {
 public:
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
  std::string text;
};

// Characters `index`.. (1-based) of `value`, at most `count`; fewer or none
// past the end.
std::u16string_view Copy(std::u16string_view value, std::size_t index, std::size_t count) {
  // Any index beyond size() gives empty, and substr clamps the count: for the 17-character
  // "D:YYYYMMDDHHmmSSZ", Copy(value, 15, 5) is "SSZ" and Copy(value, 21, 2) is empty.
  if (index - 1 >= value.size()) return {};
  return value.substr(index - 1, count);
}

// The first rdf:li of `container` (rdf:Bag or rdf:Seq) under `property` in
// any description block, in document order.
pugi::xml_node FirstListItem(pugi::xml_node meta, const char* property, const char* container) {
  // A null meta node has no children, so the result is then a null node.
  for (pugi::xml_node rdf : meta.children("rdf:RDF")) {
    for (pugi::xml_node description : rdf.children("rdf:Description")) {
      for (pugi::xml_node element : description.children(property)) {
        for (pugi::xml_node list : element.children(container)) {
          if (pugi::xml_node item = list.child("rdf:li")) return item;
        }
      }
    }
  }
  return {};
}

// The text of the item's first child; false when it has none.
bool ItemText(pugi::xml_node item, std::u16string& out) {
  const pugi::xml_node first = item.first_child();
  if (!first) return false;
  // An element child contributes its own text and a text node its value. A null item has no first
  // child, so out keeps its previous value.
  out = platform::Utf8ToUtf16(first.type() == pugi::node_element ? first.text().get() : first.value());
  return true;
}

}  // namespace

// Works by fixed 1-based positions: 3..6 year, 7..8 month, 9..10 day, 11..12 hour, 13..14 minute,
// 15..19 seconds with zone sign and hours, then 21..22 zone minutes, skipping the apostrophe at
// 20. Missing fields leave empty pieces between the separators.
std::u16string XmpDateFromPdfDate(std::u16string_view value) {
  // A value shorter than two units compares unequal and is returned as it is.
  if (value.substr(0, 2) != u"D:") return std::u16string(value);
  std::u16string result;
  result += Copy(value, 3, 4);
  result += u'-';
  result += Copy(value, 7, 2);
  result += u'-';
  result += Copy(value, 9, 2);
  result += u'T';
  result += Copy(value, 11, 2);
  result += u':';
  result += Copy(value, 13, 2);
  result += u':';
  result += Copy(value, 15, 5);
  result += u':';
  result += Copy(value, 21, 2);
  // With a "Z" zone, 15..19 holds only "SSZ" and 21..22 is empty, which leaves "...SSZ:"; dropping
  // the final colon gives "...SSZ".
  if (result.size() >= 2 && result.compare(result.size() - 2, 2, u"Z:") == 0) result.pop_back();
  return result;
}

// BuildSkeleton must come first, because new description blocks are appended under the rdf:RDF
// node it stores. The caches are still empty, so every property but dc:format gets an element with
// no text, one block each is made for dc, xmp and pdf, and dc:subject is not written.
TTolvarPDFLibraryXMP::TTolvarPDFLibraryXMP() {
  BuildSkeleton();
  WriteProperty("dc", "format", u"application/pdf");
  WriteProperty("dc", "creator", FAuthor);
  WriteProperty("dc", "description", FSubject);
  WriteProperty("dc", "title", FTitle);
  WriteProperty("xmp", "CreatorTool", FCreator);
  WriteProperty("xmp", "CreateDate", FCreateDate);
  WriteProperty("xmp", "ModifyDate", FModifyDate);
  WriteProperty("pdf", "Keywords", FKeywords);
  WriteProperty("pdf", "Producer", FProducer);
}

// The loaded tree replaces the constructor's skeleton, but only the author and dc:subject caches
// are read back. The other caches stay empty, so setting one of them to empty text leaves the
// loaded property untouched.
std::unique_ptr<TTolvarPDFLibraryXMP> TTolvarPDFLibraryXMP::FromText(std::string_view utf8) {
  auto packet = std::make_unique<TTolvarPDFLibraryXMP>();
  packet->LoadFromText(utf8);
  return packet;
}

// The private constructor skips BuildSkeleton, so the tree stays empty and FDisabled stops every
// change.
std::unique_ptr<TTolvarPDFLibraryXMP> TTolvarPDFLibraryXMP::CreateDisabled() {
  return std::unique_ptr<TTolvarPDFLibraryXMP>(new TTolvarPDFLibraryXMP(DisabledTag{}));
}

void TTolvarPDFLibraryXMP::BuildSkeleton() {
  // Clears any previous tree, which invalidates nodes taken from it.
  FDom.reset();
  pugi::xml_node begin = FDom.append_child(pugi::node_pi);
  begin.set_name("xpacket");
  begin.set_value(kPacketBegin);
  FMetaNode = FDom.append_child("x:xmpmeta");
  FMetaNode.append_attribute("xmlns:x") = kXmpNamespaceX;
  FRdfNode = FMetaNode.append_child("rdf:RDF");
  FRdfNode.append_attribute("xmlns:rdf") = kXmpNamespaceRdf;
  pugi::xml_node end = FDom.append_child(pugi::node_pi);
  end.set_name("xpacket");
  end.set_value(kPacketEnd);
}

void TTolvarPDFLibraryXMP::LoadFromText(std::string_view utf8) {
  if (FDisabled) return;
  try {
    // The nodes belong to the tree that loading replaces.
    FMetaNode = pugi::xml_node();
    FRdfNode = pugi::xml_node();
    // Cleaned as values are: damaged UTF-8 and noncharacters become U+FFFD.
    const std::string text = XmlText(platform::Utf8ToUtf16(utf8));
    const pugi::xml_parse_result parsed =
        FDom.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_pi, pugi::encoding_utf8);
    if (!parsed) {
      // Emptying the tree makes SaveToText return empty text.
      FDom.reset();
      return;
    }
    FMetaNode = FDom.child("x:xmpmeta");
    // Without x:xmpmeta the parsed tree is kept and no cache is read.
    if (!FMetaNode) return;
    FRdfNode = FMetaNode.child("rdf:RDF");
    // A packet lacking rdf:RDF gets an empty one that declares the rdf namespace, so new
    // description blocks have a parent.
    if (!FRdfNode) {
      FRdfNode = FMetaNode.append_child("rdf:RDF");
      FRdfNode.append_attribute("xmlns:rdf") = kXmpNamespaceRdf;
    }
    ItemText(FirstListItem(FMetaNode, "dc:creator", "rdf:Bag"), FAuthor);
    // Read after the bag, so when both exist the first rdf:Seq item sets the author.
    ItemText(FirstListItem(FMetaNode, "dc:creator", "rdf:Seq"), FAuthor);
    ItemText(FirstListItem(FMetaNode, "dc:subject", "rdf:Bag"), FDcSubject);
  } catch (...) {
    // Loading is best effort: a packet that cannot be read is left empty.
  }
}

std::string TTolvarPDFLibraryXMP::SaveToText() const {
  if (FDisabled || !FDom.first_child()) return {};
  StringWriter writer;
  // format_no_declaration keeps pugixml from writing an <?xml ...?> line of its own.
  FDom.save(writer, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
  std::string text = std::move(writer.text);
  // Whatever precedes the packet's opening instruction is not part of it.
  if (text.compare(0, 5, "<?xml") == 0) {
    const std::size_t begin = text.find("<?xpacket");
    // When no <?xpacket instruction follows, the whole text is dropped.
    text.erase(0, begin == std::string::npos ? text.size() : begin);
  }
  const std::size_t end = text.rfind(kPacketEndMarker);
  // The last end instruction gets 1023 spaces and a line feed, 1024 bytes, just before it. Tab
  // indentation starts that instruction on its own line, so the padding follows the previous line
  // break. Nothing is inserted when the marker is missing or opens the text.
  if (end != std::string::npos && end > 0) text.insert(end, std::string(kPaddingSpaces, ' ') + "\n");
  return text;
}

// A block matches when any xmlns: attribute holds the namespace name. The break only leaves the
// attribute loop, so the last matching block in document order is returned.
pugi::xml_node TTolvarPDFLibraryXMP::DescriptionBlock(std::string_view prefix) {
  const char* ns = NamespaceOf(prefix);
  pugi::xml_node found;
  // Walks the tree rather than FRdfNode, so blocks under every rdf:RDF count.
  for (pugi::xml_node rdf : FDom.child("x:xmpmeta").children("rdf:RDF")) {
    for (pugi::xml_node description : rdf.children("rdf:Description")) {
      for (pugi::xml_attribute attribute : description.attributes()) {
        if (std::string_view(attribute.name()).substr(0, 6) == "xmlns:" && std::string_view(attribute.value()) == ns) {
          found = description;
          break;
        }
      }
    }
  }
  if (found) return found;
  // Otherwise a new block declaring xmlns:<prefix> is appended after the existing blocks under
  // FRdfNode.
  pugi::xml_node block = FRdfNode.append_child("rdf:Description");
  block.append_attribute(("xmlns:" + std::string(prefix)).c_str()) = ns;
  return block;
}

void TTolvarPDFLibraryXMP::WriteProperty(std::string_view prefix, std::string_view name, std::u16string_view value) {
  pugi::xml_node block = DescriptionBlock(prefix);
  const std::string qualified = std::string(prefix) + ":" + std::string(name);
  // child() returns only the first match, so a second copy of the property in the same block
  // stays.
  if (pugi::xml_node existing = block.child(qualified.c_str())) block.remove_child(existing);

  const std::string text = XmlText(value);
  const char* container = nullptr;
  bool languageAlternative = false;
  // dc:creator becomes an ordered list and dc:title or dc:description a language alternative with
  // one x-default item. dc:subject becomes an unordered list, and any other property is plain
  // element text.
  if (qualified == "dc:creator") {
    container = "rdf:Seq";
  } else if (qualified == "dc:title" || qualified == "dc:description") {
    container = "rdf:Alt";
    languageAlternative = true;
  } else if (qualified == "dc:subject") {
    // The old element is already removed, so an empty value leaves no dc:subject at all; the raw
    // value is tested, not the cleaned text.
    if (value.empty()) return;
    container = "rdf:Bag";
  }

  pugi::xml_node element = block.append_child(qualified.c_str());
  pugi::xml_node textHolder = element;
  if (container != nullptr) {
    textHolder = element.append_child(container).append_child("rdf:li");
    if (languageAlternative) textHolder.append_attribute("xml:lang") = "x-default";
  }
  // Empty text adds no text node, so the element or its rdf:li stays empty.
  if (!text.empty()) textHolder.text().set(text.c_str());
}

// Const although it writes the cache, because the cache is passed in by reference. Returning false
// stops the setter before WriteProperty.
bool TTolvarPDFLibraryXMP::Update(std::u16string& cache, std::u16string_view value) const {
  if (FDisabled || cache == value) return false;
  cache.assign(value);
  return true;
}

void TTolvarPDFLibraryXMP::SetTitle(std::u16string_view value) {
  if (Update(FTitle, value)) WriteProperty("dc", "title", value);
}

void TTolvarPDFLibraryXMP::SetAuthor(std::u16string_view value) {
  if (Update(FAuthor, value)) WriteProperty("dc", "creator", value);
}

void TTolvarPDFLibraryXMP::SetSubject(std::u16string_view value) {
  if (Update(FSubject, value)) WriteProperty("dc", "description", value);
}

void TTolvarPDFLibraryXMP::SetKeywords(std::u16string_view value) {
  if (Update(FKeywords, value)) WriteProperty("pdf", "Keywords", value);
}

void TTolvarPDFLibraryXMP::SetCreatorTool(std::u16string_view value) {
  if (Update(FCreator, value)) WriteProperty("xmp", "CreatorTool", value);
}

void TTolvarPDFLibraryXMP::SetProducer(std::u16string_view value) {
  if (Update(FProducer, value)) WriteProperty("pdf", "Producer", value);
}

void TTolvarPDFLibraryXMP::SetCreateDate(std::u16string_view value) {
  // The cache holds the converted form, so setting the same PDF date again does nothing; a value
  // without "D:" is stored as given.
  const std::u16string date = XmpDateFromPdfDate(value);
  if (Update(FCreateDate, date)) WriteProperty("xmp", "CreateDate", date);
}

void TTolvarPDFLibraryXMP::SetModifyDate(std::u16string_view value) {
  const std::u16string date = XmpDateFromPdfDate(value);
  if (Update(FModifyDate, date)) WriteProperty("xmp", "ModifyDate", date);
}

void TTolvarPDFLibraryXMP::SetDcSubject(std::u16string_view value) {
  if (Update(FDcSubject, value)) WriteProperty("dc", "subject", value);
}

bool ForwardInfoEntry(TTolvarPDFLibraryXMP& packet, std::string_view name, std::u16string_view value) {
  using Setter = void (TTolvarPDFLibraryXMP::*)(std::u16string_view);
  // Names match exactly and case-sensitively. "Creator" sets the creator tool, while dc:creator
  // comes from "Author".
  static const std::pair<std::string_view, Setter> kSetters[] = {
      {"Title", &TTolvarPDFLibraryXMP::SetTitle},
      {"Author", &TTolvarPDFLibraryXMP::SetAuthor},
      {"Subject", &TTolvarPDFLibraryXMP::SetSubject},
      {"Keywords", &TTolvarPDFLibraryXMP::SetKeywords},
      {"Creator", &TTolvarPDFLibraryXMP::SetCreatorTool},
      {"Producer", &TTolvarPDFLibraryXMP::SetProducer},
      {"CreationDate", &TTolvarPDFLibraryXMP::SetCreateDate},
      {"ModDate", &TTolvarPDFLibraryXMP::SetModifyDate},
      {"dc:subject", &TTolvarPDFLibraryXMP::SetDcSubject},
  };
  for (const auto& [entry, setter] : kSetters) {
    if (entry == name) {
      (packet.*setter)(value);
      return true;
    }
  }
  return false;
}

}  // namespace pdf
