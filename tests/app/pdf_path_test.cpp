/*
 * Parameterized tests of app::PdfPathFor, which turns a movie path into its PDF path by replacing
 * the last extension of the file name with ".pdf", or appending ".pdf" when the name has none.
 * Each PathCase pairs an input with its expected output, and the cases are grouped by path style.
 */
#include "app/pdf_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A movie path and the PDF path expected for it.
struct PathCase {
  const char* movie;
  const char* pdf;
};

class PdfPathRule : public testing::TestWithParam<PathCase> {};

TEST_P(PdfPathRule, ReplacesOrAppendsTheExtension) {
  EXPECT_EQ(app::PdfPathFor(GetParam().movie), GetParam().pdf);
}

// Backslashes and the drive colon end the directory part, so the dot in "old.files" is no
// extension, while "C:.files" has the name ".files" and keeps only "C:". Any extension is
// replaced, ".SWF" included.
INSTANTIATE_TEST_SUITE_P(
    DriveLetterNames, PdfPathRule,
    testing::Values(PathCase{R"(C:\films\intro.swf)", R"(C:\films\intro.pdf)"},
                    PathCase{R"(C:\films\intro)", R"(C:\films\intro.pdf)"},
                    PathCase{R"(C:\old.files\intro)", R"(C:\old.files\intro.pdf)"},
                    PathCase{R"(C:\old.files\intro.swf)", R"(C:\old.files\intro.pdf)"},
                    PathCase{R"(C:intro.swf)", R"(C:intro.pdf)"},
                    PathCase{R"(C:.files)", R"(C:.pdf)"},
                    PathCase{R"(C:\films\intro.SWF)", R"(C:\films\intro.pdf)"}));

// An empty path yields just ".pdf".
INSTANTIATE_TEST_SUITE_P(
    PosixNames, PdfPathRule,
    testing::Values(PathCase{"/films/intro.swf", "/films/intro.pdf"},
                    PathCase{"/films/intro", "/films/intro.pdf"},
                    PathCase{"/old.files/intro", "/old.files/intro.pdf"},
                    PathCase{"/old.files/intro.swf", "/old.files/intro.pdf"},
                    // Only the last extension goes.
                    PathCase{"/films/intro.v2.swf", "/films/intro.v2.pdf"},
                    // A trailing dot is an empty extension.
                    PathCase{"/films/intro.", "/films/intro.pdf"},
                    // A leading dot starts the extension too.
                    PathCase{"/films/.swf", "/films/.pdf"},
                    PathCase{"intro.swf", "intro.pdf"},
                    PathCase{"intro", "intro.pdf"},
                    PathCase{"", ".pdf"},
                    // Names are UTF-8; multi-byte characters are left whole.
                    PathCase{"/影片/动画.swf", "/影片/动画.pdf"},
                    PathCase{"/影片.集/动画", "/影片.集/动画.pdf"}));

}  // namespace
