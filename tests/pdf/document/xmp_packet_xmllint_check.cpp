// The packet as a namespace-aware XML parser sees it: xmllint must accept it
// and find every property in its proper namespace.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pdf/document/xmp_packet.h"
#include "tests/support/process.h"

namespace pdf {
namespace {

// Writes a saved packet to a temporary file and asks xmllint, run as a separate process, about it.
// Each test is skipped where xmllint is not installed.
class XmllintCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed: outside XML check skipped";
  }

  std::string Save(const TTolvarPDFLibraryXMP& packet) {
    const std::string path = dir_.File("packet.xml");
    // Binary mode keeps the bytes as saved. The temporary stream closes at the end of this
    // statement, so the file is complete before xmllint reads it.
    std::ofstream(path, std::ios::binary) << packet.SaveToText();
    return path;
  }

  // The number xmllint's XPath gives for `expression` over the file.
  std::string XPath(const std::string& path, const std::string& expression) {
    const auto result = testsupport::RunProcess("xmllint", {"--xpath", expression, path});
    // A failure becomes a message that can equal no expected value, so the comparison fails and
    // shows xmllint's error.
    if (result.exitCode != 0) return "<xmllint failed: " + result.err + ">";
    std::string out = result.out;
    // A trailing newline, if any, is trimmed so answers compare as bare values.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  testsupport::TempDir dir_;
};

// Forwarded entries fill every property, and the title carries characters that must be escaped.
// xmllint must parse the file silently and find each property exactly once under its namespace
// URI. It must also find three description blocks, read the title back unescaped, and see the
// begin and end instructions in order.
TEST_F(XmllintCheck, PacketIsWellFormedWithItsNamespaces) {
  TTolvarPDFLibraryXMP packet;
  ForwardInfoEntry(packet, "Producer", u"Vexlo");
  ForwardInfoEntry(packet, "Creator", u"Vexlo");
  ForwardInfoEntry(packet, "CreationDate", u"D:20240131235959+08'00'");
  ForwardInfoEntry(packet, "ModDate", u"D:20240131235959+08'00'");
  ForwardInfoEntry(packet, "Title", u"K\u00e4se & <Brot>");
  ForwardInfoEntry(packet, "dc:subject", u"frames");
  const std::string path = Save(packet);

  const auto check = testsupport::RunProcess("xmllint", {"--noout", path});
  EXPECT_EQ(0, check.exitCode) << check.err;
  EXPECT_EQ("", check.err);

  struct Case {
    const char* ns;
    const char* local;
  };
  const Case cases[] = {
      {kXmpNamespaceX, "xmpmeta"},        {kXmpNamespaceRdf, "RDF"},
      {kXmpNamespaceDc, "format"},        {kXmpNamespaceDc, "creator"},
      {kXmpNamespaceDc, "description"},   {kXmpNamespaceDc, "title"},
      {kXmpNamespaceDc, "subject"},       {kXmpNamespaceXmp, "CreatorTool"},
      {kXmpNamespaceXmp, "CreateDate"},   {kXmpNamespaceXmp, "ModifyDate"},
      {kXmpNamespacePdf, "Keywords"},     {kXmpNamespacePdf, "Producer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    EXPECT_EQ("1", XPath(path, std::string("count(//*[namespace-uri()='") + c.ns + "' and local-name()='" + c.local +
                                   "'])"));
  }
  EXPECT_EQ("3", XPath(path, std::string("count(//*[namespace-uri()='") + kXmpNamespaceRdf +
                                 "' and local-name()='Description'])"));
  EXPECT_EQ("K\xC3\xA4se & <Brot>",
            XPath(path, std::string("string(//*[local-name()='title']/*/*[namespace-uri()='") + kXmpNamespaceRdf +
                            "' and local-name()='li'])"));
  EXPECT_EQ("x-default", XPath(path, "string(//*[local-name()='title']/*/*/@xml:lang)"));
  EXPECT_EQ("2024-01-31T23:59:59+08:00", XPath(path, "string(//*[local-name()='ModifyDate'])"));
  EXPECT_EQ("begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"",
            XPath(path, "string(/processing-instruction('xpacket')[1])"));
  EXPECT_EQ("end=\"w\"", XPath(path, "string(/processing-instruction('xpacket')[2])"));
}

}  // namespace
}  // namespace pdf
