/*
 * Checks TTolvarPDFLibraryXMP, ForwardInfoEntry and XmpDateFromPdfDate by saving packets to text
 * and comparing either whole strings or the element order that pugixml reads back. A new packet
 * saves exactly kFreshPacket. Each setter caches its value, and when the new value differs from
 * the cache it puts its element last in its description block, so the order of calls decides the
 * order of the block. FromText reloads saved text, filling only some caches, and drops or ignores
 * what it cannot use. A disabled packet ignores every call. The two helpers reparse the saved
 * text, so most assertions hold however the packet is indented.
 */
#include "pdf/document/xmp_packet.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

namespace pdf {
namespace {

// 1023 spaces and a newline, 1024 bytes in all. A saved packet carries them between its root's
// closing tag and the end instruction; loaded text with no end instruction, or with one before the
// root, gets none.
const std::string kPadding = std::string(1023, ' ') + "\n";

// The whole text of a new packet: the begin instruction, three description blocks (dc, xmp, pdf)
// of empty properties indented by tabs, the padding, then the end instruction. Comparing with it
// shows that an ignored call or a removed element leaves no trace.
const std::string kFreshPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "\t\t<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "\t\t\t<dc:format>application/pdf</dc:format>\n"
    "\t\t\t<dc:creator>\n"
    "\t\t\t\t<rdf:Seq>\n"
    "\t\t\t\t\t<rdf:li />\n"
    "\t\t\t\t</rdf:Seq>\n"
    "\t\t\t</dc:creator>\n"
    "\t\t\t<dc:description>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\" />\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</dc:description>\n"
    "\t\t\t<dc:title>\n"
    "\t\t\t\t<rdf:Alt>\n"
    "\t\t\t\t\t<rdf:li xml:lang=\"x-default\" />\n"
    "\t\t\t\t</rdf:Alt>\n"
    "\t\t\t</dc:title>\n"
    "\t\t</rdf:Description>\n"
    "\t\t<rdf:Description xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
    "\t\t\t<xmp:CreatorTool />\n"
    "\t\t\t<xmp:CreateDate />\n"
    "\t\t\t<xmp:ModifyDate />\n"
    "\t\t</rdf:Description>\n"
    "\t\t<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
    "\t\t\t<pdf:Keywords />\n"
    "\t\t\t<pdf:Producer />\n"
    "\t\t</rdf:Description>\n"
    "\t</rdf:RDF>\n"
    "</x:xmpmeta>\n" +
    kPadding + "<?xpacket end=\"w\"?>\n";

// The property names of each description block, block by block, read from
// the packet text.
std::vector<std::vector<std::string>> Blocks(const std::string& text) {
  pugi::xml_document dom;
  // A parse failure fails the calling test through EXPECT_TRUE but still returns, with no blocks.
  EXPECT_TRUE(dom.load_string(text.c_str()));
  std::vector<std::vector<std::string>> blocks;
  // Names keep the prefix as written in the text, not the namespace that prefix stands for.
  for (pugi::xml_node block : dom.child("x:xmpmeta").child("rdf:RDF").children("rdf:Description")) {
    blocks.emplace_back();
    for (pugi::xml_node property : block.children()) blocks.back().push_back(property.name());
  }
  return blocks;
}

// The text of the packet's property, through its rdf:li where it has one.
std::string PropertyText(const std::string& text, const char* name) {
  pugi::xml_document dom;
  // The parse result is not checked, so text that fails to parse gives "<absent>".
  dom.load_string(text.c_str());
  for (pugi::xml_node block : dom.child("x:xmpmeta").child("rdf:RDF").children("rdf:Description")) {
    // The first block holding the element wins. Only the first rdf:li of its first child (a Seq,
    // Bag or Alt) is read; a property without such an item gives its own text, as the dates do.
    if (pugi::xml_node property = block.child(name)) {
      const pugi::xml_node item = property.first_child().child("rdf:li");
      return item ? item.text().get() : property.text().get();
    }
  }
  return "<absent>";
}

// A new packet is enabled and saves exactly the fixed text, padding included.
TEST(TTolvarPDFLibraryXMP, FreshPacketText) {
  TTolvarPDFLibraryXMP packet;
  EXPECT_FALSE(packet.Disabled());
  EXPECT_EQ(kFreshPacket, packet.SaveToText());
}

// Each forwarded entry moves its element last, and this order of calls restores the fresh order.
// In the xmp block, Creator gives CreateDate, ModifyDate, CreatorTool; CreationDate gives
// ModifyDate, CreatorTool, CreateDate; ModDate gives CreatorTool, CreateDate, ModifyDate. Producer
// is already last in the pdf block.
TEST(TTolvarPDFLibraryXMP, FacadeCreationSequenceLeavesTheBlocksInOrder) {
  TTolvarPDFLibraryXMP packet;
  EXPECT_TRUE(ForwardInfoEntry(packet, "Producer", u"Vexlo PDF 1.0"));
  EXPECT_TRUE(ForwardInfoEntry(packet, "Creator", u"Vexlo PDF 1.0"));
  EXPECT_TRUE(ForwardInfoEntry(packet, "CreationDate", u"D:20240131235959+08'00'"));
  EXPECT_TRUE(ForwardInfoEntry(packet, "ModDate", u"D:20240131235959+08'00'"));
  const std::string text = packet.SaveToText();
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"dc:format", "dc:creator", "dc:description", "dc:title"},
                {"xmp:CreatorTool", "xmp:CreateDate", "xmp:ModifyDate"},
                {"pdf:Keywords", "pdf:Producer"},
            }),
            Blocks(text));
  // The date is stored converted: the zone's hours and minutes are joined by one colon and the
  // apostrophes are dropped.
  EXPECT_EQ("2024-01-31T23:59:59+08:00", PropertyText(text, "xmp:ModifyDate"));
  EXPECT_EQ("Vexlo PDF 1.0", PropertyText(text, "pdf:Producer"));
  EXPECT_EQ("Vexlo PDF 1.0", PropertyText(text, "xmp:CreatorTool"));
  // The date is the element's own text on one line, not an rdf:li inside a container.
  EXPECT_NE(std::string::npos, text.find("<xmp:CreateDate>2024-01-31T23:59:59+08:00</xmp:CreateDate>\n"));
}

TEST(TTolvarPDFLibraryXMP, InformationEntriesReachTheirProperties) {
  struct Case {
    const char* entry;
    const char* property;
  };
  // Each information entry and the property it feeds; "dc:subject" passes under its own name.
  const Case cases[] = {
      {"Title", "dc:title"},           {"Author", "dc:creator"},        {"Subject", "dc:description"},
      {"Keywords", "pdf:Keywords"},    {"Creator", "xmp:CreatorTool"},  {"Producer", "pdf:Producer"},
      {"CreationDate", "xmp:CreateDate"}, {"ModDate", "xmp:ModifyDate"}, {"dc:subject", "dc:subject"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    TTolvarPDFLibraryXMP packet;
    EXPECT_TRUE(ForwardInfoEntry(packet, c.entry, u"value"));
    EXPECT_EQ("value", PropertyText(packet.SaveToText(), c.property));
  }
  TTolvarPDFLibraryXMP packet;
  // An entry outside the table, or one that differs only in case, is refused with false and
  // changes nothing, so the text stays the fresh packet.
  EXPECT_FALSE(ForwardInfoEntry(packet, "Trapped", u"True"));
  EXPECT_FALSE(ForwardInfoEntry(packet, "title", u"lower case is another name"));
  EXPECT_EQ(kFreshPacket, packet.SaveToText());
}

// Authors go into an ordered rdf:Seq, the title into an rdf:Alt whose item carries xml:lang
// x-default, and the subject list into an unordered rdf:Bag. dc:subject, absent from a new packet,
// is created with the same indentation as the others.
TEST(TTolvarPDFLibraryXMP, ListAndAlternativeShapes) {
  TTolvarPDFLibraryXMP packet;
  packet.SetAuthor(u"Ann");
  packet.SetTitle(u"Movie");
  packet.SetDcSubject(u"frames");
  const std::string text = packet.SaveToText();
  EXPECT_NE(std::string::npos, text.find("<dc:creator>\n\t\t\t\t<rdf:Seq>\n\t\t\t\t\t<rdf:li>Ann</rdf:li>"));
  EXPECT_NE(std::string::npos,
            text.find("<dc:title>\n\t\t\t\t<rdf:Alt>\n\t\t\t\t\t<rdf:li xml:lang=\"x-default\">Movie</rdf:li>"));
  EXPECT_NE(std::string::npos, text.find("<dc:subject>\n\t\t\t\t<rdf:Bag>\n\t\t\t\t\t<rdf:li>frames</rdf:li>"));
}

// After SetTitle("A") the title is last (format, creator, description, title). SetAuthor("B") then
// moves creator last, giving the expected order.
TEST(TTolvarPDFLibraryXMP, EqualValueDoesNotMoveItsElement) {
  TTolvarPDFLibraryXMP packet;
  packet.SetTitle(u"A");
  packet.SetAuthor(u"B");
  EXPECT_EQ((std::vector<std::string>{"dc:format", "dc:description", "dc:title", "dc:creator"}),
            Blocks(packet.SaveToText())[0]);
  // The same value again matches the cache, so the title stays where it is.
  packet.SetTitle(u"A");
  EXPECT_EQ((std::vector<std::string>{"dc:format", "dc:description", "dc:title", "dc:creator"}),
            Blocks(packet.SaveToText())[0]);
  // A different value moves the title last again.
  packet.SetTitle(u"C");
  EXPECT_EQ((std::vector<std::string>{"dc:format", "dc:description", "dc:creator", "dc:title"}),
            Blocks(packet.SaveToText())[0]);
  // An empty value equals the empty cache of a new packet: nothing moves.
  packet.SetKeywords(u"");
  EXPECT_EQ((std::vector<std::string>{"pdf:Keywords", "pdf:Producer"}), Blocks(packet.SaveToText())[2]);
}

// The cache holds the converted date. Setting the already converted form of the same date is
// therefore no change, and CreateDate stays before ModifyDate, which the second call put last.
TEST(TTolvarPDFLibraryXMP, DatesCompareInTheirConvertedForm) {
  TTolvarPDFLibraryXMP packet;
  packet.SetCreateDate(u"D:20240131235959Z");
  packet.SetModifyDate(u"D:20240201000000Z");
  packet.SetCreateDate(u"2024-01-31T23:59:59Z");  // the same date, already converted
  EXPECT_EQ(u"2024-01-31T23:59:59Z", packet.CreateDate());
  EXPECT_EQ((std::vector<std::string>{"xmp:CreatorTool", "xmp:CreateDate", "xmp:ModifyDate"}),
            Blocks(packet.SaveToText())[1]);
}

TEST(TTolvarPDFLibraryXMP, DcSubjectEmptyValueRemovesTheElement) {
  TTolvarPDFLibraryXMP packet;
  packet.SetDcSubject(u"frames");
  EXPECT_EQ("frames", PropertyText(packet.SaveToText(), "dc:subject"));
  // An empty dc:subject removes the element altogether and leaves the text byte for byte as a new
  // packet saves it.
  packet.SetDcSubject(u"");
  EXPECT_EQ("<absent>", PropertyText(packet.SaveToText(), "dc:subject"));
  EXPECT_EQ(kFreshPacket, packet.SaveToText());
}

TEST(XmpDateFromPdfDate, Conversions) {
  struct Case {
    std::u16string pdf;
    std::u16string xmp;
  };
  // Only text starting with "D:" is converted, by copying fields from fixed places between the
  // separators. "D:20240131235959+08'00'" gives year 2024, month 01, day 31, time 23:59:59 and
  // zone +08:00. A short input such as "D:2024" keeps every separator with empty fields.
  const Case cases[] = {
      {u"D:20240131235959+08'00'", u"2024-01-31T23:59:59+08:00"},
      {u"D:20240131235959-05'30'", u"2024-01-31T23:59:59-05:30"},
      {u"D:20240131235959Z", u"2024-01-31T23:59:59Z"},
      {u"2024-01-31T23:59:59Z", u"2024-01-31T23:59:59Z"},  // no "D:": unchanged
      {u"20240131", u"20240131"},
      {u"", u""},
      {u"D:2024", u"2024--T:::"},  // copies past the end give nothing
      {u"D:", u"--T:::"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.xmp, XmpDateFromPdfDate(c.pdf));
  }
}

TEST(TTolvarPDFLibraryXMP, PaddingSitsBeforeTheClosingInstruction) {
  const std::string text = TTolvarPDFLibraryXMP().SaveToText();
  const std::size_t end = text.rfind("<?xpacket end=");
  ASSERT_NE(std::string::npos, end);
  // The 13 characters of the root's closing tag and its newline, then the 1024 padding bytes, end
  // just where the end instruction starts.
  EXPECT_EQ("</x:xmpmeta>\n" + kPadding, text.substr(end - 13 - 1024, 13 + 1024));
}

// A packet reloaded from its own text saves that same text again, twice over, so loading and
// saving are stable.
TEST(TTolvarPDFLibraryXMP, LoadingWhatWasSavedGivesTheSameText) {
  TTolvarPDFLibraryXMP packet;
  packet.SetAuthor(u"Ann");
  packet.SetTitle(u"Movie");
  packet.SetDcSubject(u"frames");
  packet.SetProducer(u"Vexlo");
  const std::string text = packet.SaveToText();
  const auto reloaded = TTolvarPDFLibraryXMP::FromText(text);
  // The padding is white space between nodes: it is not doubled.
  EXPECT_EQ(text, reloaded->SaveToText());
  const auto again = TTolvarPDFLibraryXMP::FromText(reloaded->SaveToText());
  EXPECT_EQ(text, again->SaveToText());
  // Author and subject list are read back; the other caches start empty.
  EXPECT_EQ(u"Ann", reloaded->Author());
  EXPECT_EQ(u"frames", reloaded->DcSubject());
  EXPECT_EQ(u"", reloaded->Title());
  EXPECT_EQ(u"", reloaded->Producer());
}

// Two blocks both hold dc:creator, a Bag in the first and a Seq in the second. Author() takes the
// Seq's item whichever block holds it, and DcSubject() takes the first item of the subject Bag.
TEST(TTolvarPDFLibraryXMP, ReadBackPrefersTheOrderedAuthorList) {
  const std::string text =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:creator><rdf:Bag><rdf:li>From bag</rdf:li></rdf:Bag></dc:creator>"
      "<dc:subject><rdf:Bag><rdf:li>first</rdf:li><rdf:li>second</rdf:li></rdf:Bag></dc:subject>"
      "</rdf:Description>"
      "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:creator><rdf:Seq><rdf:li>From seq</rdf:li></rdf:Seq></dc:creator>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  EXPECT_EQ(u"From seq", TTolvarPDFLibraryXMP::FromText(text)->Author());
  EXPECT_EQ(u"first", TTolvarPDFLibraryXMP::FromText(text)->DcSubject());
  // Only a bag: the bag's first author.
  const std::string bagOnly = text.substr(0, text.find("<rdf:Description xmlns:dc", 200)) + "</rdf:RDF></x:xmpmeta>";
  EXPECT_EQ(u"From bag", TTolvarPDFLibraryXMP::FromText(bagOnly)->Author());
}

// Two blocks bind the pdf namespace, the second under the prefix p2 and empty. A new producer
// value adds an element named pdf:Producer to the last of them, and the first block keeps its own.
TEST(TTolvarPDFLibraryXMP, NewPropertiesGoToTheLastMatchingBlock) {
  const std::string text =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"><pdf:Producer>old</pdf:Producer></rdf:Description>"
      "<rdf:Description xmlns:p2=\"http://ns.adobe.com/pdf/1.3/\"/>"
      "</rdf:RDF></x:xmpmeta>";
  const auto packet = TTolvarPDFLibraryXMP::FromText(text);
  packet->SetProducer(u"new");
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"pdf:Producer"}, {"pdf:Producer"}}), Blocks(packet->SaveToText()));
}

// A root with no rdf:RDF gets one, with a dc block for the title. The loaded text had no
// instructions, so the saved text has no padding and starts at the root.
TEST(TTolvarPDFLibraryXMP, LoadedTextWithoutRdfOrEndInstruction) {
  const auto packet = TTolvarPDFLibraryXMP::FromText("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  packet->SetTitle(u"T");
  const std::string text = packet->SaveToText();
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"dc:title"}}), Blocks(text));
  EXPECT_EQ(std::string::npos, text.find(kPadding));  // no end instruction: no padding
  EXPECT_EQ(0u, text.find("<x:xmpmeta"));
}

// An end instruction before the root is kept in front and gets no padding; loading alone adds the
// empty rdf:RDF seen in the saved text.
TEST(TTolvarPDFLibraryXMP, EndInstructionAtTheVeryStartGetsNoPadding) {
  const auto packet = TTolvarPDFLibraryXMP::FromText("<?xpacket end=\"w\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
  EXPECT_EQ("<?xpacket end=\"w\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n\t<rdf:RDF xmlns:rdf=\"" +
                std::string(kXmpNamespaceRdf) + "\" />\n</x:xmpmeta>\n",
            packet->SaveToText());
}

// A processing instruction ahead of the packet is lost on loading, and the result is the fresh
// text again.
TEST(TTolvarPDFLibraryXMP, TextBeforeThePacketIsDropped) {
  const std::string saved = TTolvarPDFLibraryXMP().SaveToText();
  const auto packet = TTolvarPDFLibraryXMP::FromText("<?xml-stylesheet href=\"a.css\"?>\n" + saved);
  EXPECT_EQ(kFreshPacket, packet->SaveToText());
}

TEST(TTolvarPDFLibraryXMP, UnreadableTextLeavesAnEmptyPacket) {
  // Empty text, text that is not XML, mismatched tags and an invalid byte each leave a packet that
  // saves nothing and ignores setters.
  const char* inputs[] = {"", "not xml", "<x:xmpmeta><rdf:RDF></x:xmpmeta>", "<a>\xFF</b>"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    const auto packet = TTolvarPDFLibraryXMP::FromText(input);
    EXPECT_EQ("", packet->SaveToText());
    packet->SetTitle(u"ignored");
    packet->SetDcSubject(u"ignored");
    EXPECT_EQ("", packet->SaveToText());
  }
}

// A root other than x:xmpmeta is saved again with tab indentation, and setters add nothing to it.
TEST(TTolvarPDFLibraryXMP, ForeignRootKeepsItsTreeAndTakesNoProperties) {
  const auto packet = TTolvarPDFLibraryXMP::FromText("<root><child/></root>");
  packet->SetTitle(u"T");
  EXPECT_EQ("<root>\n\t<child />\n</root>\n", packet->SaveToText());
}

TEST(TTolvarPDFLibraryXMP, TextIsEscapedAndCleanedUtf8) {
  struct Case {
    const char* name;
    std::u16string value;
    std::string stored;
  };
  // UTF-16 values are stored as UTF-8, and a surrogate pair becomes one four-byte character. A
  // lone surrogate, a noncharacter such as U+FFFF, U+FDD0 or U+1FFFE, or a control character XML
  // cannot hold becomes U+FFFD. U+FDCF and U+FDF0, on either side of the noncharacters starting at
  // U+FDD0, pass unchanged, as does U+FFFD itself.
  const Case cases[] = {
      {"markup characters", u"a < b & \"c\" > d", "a < b & \"c\" > d"},
      {"non-ASCII", u"K\u00e4se \u6587", "K\xC3\xA4se \xE6\x96\x87"},
      {"astral plane", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone surrogate", std::u16string{u'x', char16_t(0xD83D), u'y'}, "x\xEF\xBF\xBDy"},
      {"noncharacter", u"x\uFFFFy", "x\xEF\xBF\xBDy"},
      {"noncharacter of the U+FDD0 range", u"x\uFDD0y", "x\xEF\xBF\xBDy"},
      {"noncharacter beyond the basic plane", u"x\U0001FFFEy", "x\xEF\xBF\xBDy"},
      {"ordinary character next to the noncharacters", u"\uFFFD\uFDCF\uFDF0", "\xEF\xBF\xBD\xEF\xB7\x8F\xEF\xB7\xB0"},
      {"control character XML cannot hold", std::u16string{u'x', char16_t(1), u'y'}, "x\xEF\xBF\xBDy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTolvarPDFLibraryXMP packet;
    packet.SetTitle(c.value);
    const std::string text = packet.SaveToText();
    // PropertyText reads the parsed value, so markup characters come back unescaped; the raw
    // escaping is checked below.
    EXPECT_EQ(c.stored, PropertyText(text, "dc:title"));
    // Each stored value reloads and saves to the same text.
    EXPECT_EQ(text, TTolvarPDFLibraryXMP::FromText(text)->SaveToText());
  }
  TTolvarPDFLibraryXMP packet;
  packet.SetTitle(u"a<b&c");
  // In the raw text, < and & appear as entity references.
  EXPECT_NE(std::string::npos, packet.SaveToText().find(">a&lt;b&amp;c</rdf:li>"));
}

// A disabled packet still accepts a known entry with true, but stores nothing, ignores loaded text
// and saves an empty string.
TEST(TTolvarPDFLibraryXMP, DisabledPacketIgnoresEverything) {
  const auto packet = TTolvarPDFLibraryXMP::CreateDisabled();
  EXPECT_TRUE(packet->Disabled());
  EXPECT_EQ("", packet->SaveToText());
  EXPECT_TRUE(ForwardInfoEntry(*packet, "Title", u"T"));
  packet->SetAuthor(u"A");
  packet->LoadFromText(kFreshPacket);
  EXPECT_EQ(u"", packet->Title());
  EXPECT_EQ(u"", packet->Author());
  EXPECT_EQ("", packet->SaveToText());
}

}  // namespace
}  // namespace pdf
