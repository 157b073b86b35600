// The image import folders depend one way: codecs/ on pdf/base only,
// metafile/ on codecs/ and pdf/objects, the importers on everything below.
// The libraries' link order holds this for symbols; this test holds it for
// the headers, which a back-include could otherwise reach unnoticed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every quoted include of the sources in `folder` that no allowed prefix
// covers, as "file: include".
std::vector<std::string> ForeignIncludes(const fs::path& folder, const std::vector<std::string>& allowed) {
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> foreign;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    std::ifstream file(entry.path());
    std::string line;
    while (std::getline(file, line)) {
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const std::string target = match[1];
      bool ok = false;
      for (const std::string& prefix : allowed) ok = ok || target.rfind(prefix, 0) == 0;
      if (!ok) foreign.push_back(entry.path().filename().string() + ": " + target);
    }
  }
  return foreign;
}

TEST(ImageLayersTest, LowerFoldersIncludeNothingAboveThem) {
  const fs::path images = fs::path(SWF2PDF_SOURCE_DIR) / "src/pdf/images";
  EXPECT_EQ(ForeignIncludes(images / "codecs", {"pdf/base/", "pdf/images/codecs/"}), std::vector<std::string>{});
  EXPECT_EQ(ForeignIncludes(images / "metafile",
                            {"pdf/base/", "pdf/objects/", "platform/", "pdf/images/codecs/", "pdf/images/metafile/"}),
            std::vector<std::string>{});
}

}  // namespace
