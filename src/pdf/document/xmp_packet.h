#pragma once

// The document's XMP metadata packet: an XML tree that mirrors the
// information entries (title, author, dates, producer, ...) and is stored as
// the catalog's /Metadata stream when the document is written.
//
// The tree is a DOM of its own; the document holds one packet, forwards
// each information entry to it (ForwardInfoEntry) and, when writing, stores
// SaveToText() as the stream data and replaces the packet with a fresh one
// loaded from that text (FromText). Values come in as UTF-16, the form in
// which information values travel through the library; the packet text is
// UTF-8.

#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace pdf {

// Namespace names of the packet's prefixes.
extern const char* const kXmpNamespaceX;
extern const char* const kXmpNamespaceRdf;
extern const char* const kXmpNamespaceDc;
extern const char* const kXmpNamespaceXmp;
extern const char* const kXmpNamespacePdf;
extern const char* const kXmpNamespacePdfaid;

class TTolvarPDFLibraryXMP {
 public:
  // A packet with the skeleton and the initial, empty, properties.
  TTolvarPDFLibraryXMP();
  TTolvarPDFLibraryXMP(const TTolvarPDFLibraryXMP&) = delete;
  TTolvarPDFLibraryXMP& operator=(const TTolvarPDFLibraryXMP&) = delete;

  // A new packet loaded from packet text.
  static std::unique_ptr<TTolvarPDFLibraryXMP> FromText(std::string_view utf8);
  // The packet as it is without an XML service: it ignores every change and
  // serialises to empty text.
  static std::unique_ptr<TTolvarPDFLibraryXMP> CreateDisabled();

  // Replaces the tree with the parsed text and reads the author and the
  // subject list back from it. Text that does not parse leaves an empty
  // tree, which serialises to empty text. Never throws.
  void LoadFromText(std::string_view utf8);
  // The serialised packet, one element per line, indented, padded with 1024
  // bytes before the closing processing instruction. Empty when disabled.
  std::string SaveToText() const;

  // Each setter does nothing when the value equals the cached one;
  // otherwise it replaces the property, which moves to the end of its block.
  void SetTitle(std::u16string_view value);
  void SetAuthor(std::u16string_view value);
  void SetSubject(std::u16string_view value);
  void SetKeywords(std::u16string_view value);
  void SetCreatorTool(std::u16string_view value);
  void SetProducer(std::u16string_view value);
  // PDF dates ("D:YYYYMMDDHHmmSS+HH'mm'") are stored in XMP form.
  void SetCreateDate(std::u16string_view value);
  void SetModifyDate(std::u16string_view value);
  // An empty value removes dc:subject.
  void SetDcSubject(std::u16string_view value);

  bool Disabled() const { return FDisabled; }
  const std::u16string& Title() const { return FTitle; }
  const std::u16string& Author() const { return FAuthor; }
  const std::u16string& Subject() const { return FSubject; }
  const std::u16string& Keywords() const { return FKeywords; }
  const std::u16string& CreatorTool() const { return FCreator; }
  const std::u16string& Producer() const { return FProducer; }
  const std::u16string& CreateDate() const { return FCreateDate; }
  const std::u16string& ModifyDate() const { return FModifyDate; }
  const std::u16string& DcSubject() const { return FDcSubject; }

 private:
  struct DisabledTag {};
  explicit TTolvarPDFLibraryXMP(DisabledTag) : FDisabled(true) {}

  void BuildSkeleton();
  void WriteProperty(std::string_view prefix, std::string_view name, std::u16string_view value);
  pugi::xml_node DescriptionBlock(std::string_view prefix);
  // Updates a cache; false when the value was already there.
  bool Update(std::u16string& cache, std::u16string_view value) const;

  bool FDisabled = false;
  pugi::xml_document FDom;
  pugi::xml_node FMetaNode;
  pugi::xml_node FRdfNode;
  std::u16string FTitle;
  std::u16string FAuthor;
  std::u16string FSubject;
  std::u16string FKeywords;
  std::u16string FCreator;
  std::u16string FProducer;
  std::u16string FCreateDate;
  std::u16string FModifyDate;
  std::u16string FDcSubject;
};

// A PDF date in XMP form: "D:YYYYMMDDHHmmSS+HH'mm'" becomes
// "YYYY-MM-DDTHH:mm:SS+HH:mm" and "D:YYYYMMDDHHmmSSZ" "YYYY-MM-DDTHH:mm:SSZ".
// A value without "D:" is returned unchanged.
std::u16string XmpDateFromPdfDate(std::u16string_view value);

// Forwards an information entry to the packet by its name: Title, Author,
// Subject, Keywords, Creator (creator tool), Producer, CreationDate, ModDate
// and "dc:subject". False, and nothing changed, for any other name.
bool ForwardInfoEntry(TTolvarPDFLibraryXMP& packet, std::string_view name, std::u16string_view value);

}  // namespace pdf
