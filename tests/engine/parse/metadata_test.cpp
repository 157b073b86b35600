// The title of a movie's metadata packet: the forms XMP writers give it,
// packets that give none, and bytes that are no packet at all.

#include "engine/parse/metadata.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/player.h"
#include "tests/support/swf_movie.h"

namespace {

std::string TitleOf(const std::string& packet) {
  // Passing the size along lets bytes after an embedded zero reach the parser, which the zero-byte
  // case relies on.
  return engine::MetadataTitle(reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size());
}

// An RDF packet whose description holds `inner`, dc and rdf declared as
// XMP writers declare them.
std::string Packet(const std::string& inner) {
  // The dc and rdf prefixes are bound on the enclosing elements, so an inner dc:title resolves to
  // Dublin Core only through these declarations.
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>" +
         inner + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='r'?>";
}

TEST(MetadataTitle, ReadsTheTitleInTheFormsWritersGiveIt) {
  struct Case {
    const char* name;
    std::string packet;
    std::string title;
  };
  // An x-default alternative is preferred wherever it stands; otherwise the first alternative
  // wins. Prefixes count only through the namespace they are bound to. Malformed XML, bytes that
  // are not UTF-8, or a title that is only spaces all give an empty title.
  const Case cases[] = {
      {"language alternatives", Packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Annual report</rdf:li>"
                                       "</rdf:Alt></dc:title>"),
       "Annual report"},
      {"the default language before the first",
       Packet("<dc:title><rdf:Alt><rdf:li xml:lang='de'>Jahresbericht</rdf:li>"
              "<rdf:li xml:lang='x-default'>Annual report</rdf:li></rdf:Alt></dc:title>"),
       "Annual report"},
      {"the first without a default", Packet("<dc:title><rdf:Alt><rdf:li xml:lang='de'>Jahresbericht</rdf:li>"
                                             "<rdf:li xml:lang='fr'>Rapport</rdf:li></rdf:Alt></dc:title>"),
       "Jahresbericht"},
      {"a plain element, spaces trimmed", Packet("<dc:title>\n  Slides  \n</dc:title>"), "Slides"},
      {"other prefixes, entities, UTF-8",
       "<r:RDF xmlns:r='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><r:Description xmlns:t='http://purl.org/dc/"
       "elements/1.1/'><t:title><r:Alt><r:li xml:lang='x-default'>Caf\xC3\xA9 &amp; B&#xE4;r</r:li></r:Alt>"
       "</t:title></r:Description></r:RDF>",
       "Caf\xC3\xA9 & B\xC3\xA4r"},
      {"a default namespace", "<title xmlns='http://purl.org/dc/elements/1.1/'>Plain</title>", "Plain"},
      {"the string ends at its zero byte", Packet("<dc:title>Zero</dc:title>") + std::string(1, '\0') + "<junk",
       "Zero"},
      {"a title outside Dublin Core is none", Packet("<x:title xmlns:x='urn:other'>Other</x:title>"), ""},
      {"an undeclared prefix is none", "<dc:title>Nobody's</dc:title>", ""},
      {"other entries only", Packet("<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li></rdf:Seq></dc:creator>"), ""},
      {"an empty title", Packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'> </rdf:li></rdf:Alt></dc:title>"),
       ""},
      {"not well formed", Packet("<dc:title>Broken</dc:titel>"), ""},
      {"not UTF-8", Packet("<dc:title>Caf\xE9</dc:title>"), ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TitleOf(c.packet), c.title) << c.name;
}

TEST(MetadataTitle, LongTitlesAreCutBetweenCharactersAndHostileBytesGiveNoneOrAText) {
  std::string long_title;
  while (long_title.size() < 3 * engine::kMaxMetadataTitleBytes) long_title += "\xC3\xA9";  // é, two bytes each
  // A leading one-byte 'x' puts the two-byte characters at odd offsets. The expected length, one
  // below the limit, shows that a character split by the limit is dropped whole rather than left
  // half.
  const std::string cut = TitleOf(Packet("<dc:title>x" + long_title + "</dc:title>"));
  EXPECT_EQ(cut.size(), engine::kMaxMetadataTitleBytes - 1);
  EXPECT_EQ(cut.substr(0, 3), "x\xC3\xA9");
  EXPECT_EQ(cut.substr(cut.size() - 2), "\xC3\xA9");

  // Deep nesting must not exhaust the stack, found or not.
  std::string open, close;
  // The 200000 levels are checked both with the title nested at the bottom and with no title at
  // all.
  for (int i = 0; i < 200000; ++i) open += "<a>", close += "</a>";
  EXPECT_EQ(TitleOf(Packet(open + "<dc:title>Deep</dc:title>" + close)), "Deep");
  EXPECT_EQ(TitleOf(Packet(open + close)), "");

  // The fixed seed makes any failing round repeat exactly. Each round changes four random bytes,
  // and any title or none is accepted as long as it stays within the byte limit.
  std::mt19937 random(77);
  const std::string base = Packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>");
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = base;
    for (int flips = 0; flips < 4; ++flips) bytes[random() % bytes.size()] = static_cast<char>(random());
    const std::string title = TitleOf(bytes);
    EXPECT_LE(title.size(), engine::kMaxMetadataTitleBytes);
  }
  // A null pointer with a nonzero size must give an empty title rather than a read.
  EXPECT_EQ(engine::MetadataTitle(nullptr, 10), "");
}

// The movie's first Metadata tag that names a title names the movie.
TEST(MetadataTitle, TheMovieTakesTheFirstTitleItsMetadataTagsGive) {
  const auto tag = [](const std::string& packet) {
    testsupport::Bytes body(packet.begin(), packet.end());
    // The zero byte ends the packet string, as the zero-byte case above shows.
    body.push_back(0);
    return body;
  };
  struct Case {
    const char* name;
    std::vector<std::string> packets;
    std::string title;
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"one", {Packet("<dc:title>One</dc:title>")}, "One"},
      {"a broken one, then one", {"<broken", Packet("<dc:title>Second</dc:title>")}, "Second"},
      {"two", {Packet("<dc:title>First</dc:title>"), Packet("<dc:title>Second</dc:title>")}, "First"},
  };
  for (const Case& c : cases) {
    testsupport::SwfWriter swf;
    // Tag code 77 carries the metadata packet. Tags are added in order, so the first title found
    // belongs to the earliest tag.
    for (const std::string& packet : c.packets) swf.AddTag(77, tag(packet));
    swf.ShowFrame();
    swf.End();
    const auto movie = engine::Movie::Parse(swf.Build());
    EXPECT_EQ(movie->Title(), c.title) << c.name;
    // An unreadable packet is passed over without a warning, and the next tag still supplies the
    // title.
    EXPECT_TRUE(movie->Warnings().empty()) << c.name;
  }
}

}  // namespace
