// Costs of the PDF object layer on the conversion's path. The page builds
// and releases are run for growing page counts: their time per page must
// stay flat (linear total cost).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdf/objects/pdf_structure.h"
#include "pdf/objects/pdf_text.h"

namespace {

using namespace pdf;

// The objects a document gets for each page: a page dictionary from a
// resources template, boxes, and a marked content stream, as the page tree
// builds them.
std::vector<TPDFDictionary*> BuildPages(TPDFStructure& s, int pages) {
  std::vector<TPDFDictionary*> result;
  s.ReserveSlots(26 * pages);
  TPDFIndRef* root = s.MakeReference(1, 0);
  for (int i = 0; i < pages; ++i) {
    TPDFDictionary* page = s.MakeDictionary();
    TPDFObject* resources = s.ParseObject("<< /ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ] >>");
    page->SetValue("Type", s.InternName("Page"));
    page->SetValue("Parent", root);
    page->SetValue("MediaBox", s.MakeRealArray({0, 0, 1100, 800}));
    page->SetValue("CropBox", s.MakeRealArray({0, 0, 1100, 800}));
    page->SetValue("Rotate", s.MakeNumber(0));
    page->SetValue("Resources", resources);
    TPDFStream* content = s.MakeStream("q 1100 0 0 800 0 0 cm /VexloIm0123abcd Do Q\n", false);
    content->Dictionary()->SetValue("LC", s.InternName("Harn"));
    page->SetValue("Contents", s.MakeArrayOf({s.MakeReference(2 * i + 3, 0)}));
    result.push_back(page);
  }
  return result;
}

void BM_BuildAndWritePages(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TPDFStructure s;
    std::size_t bytes = 0;
    std::int32_t number = 1;
    for (TPDFDictionary* page : BuildPages(s, pages)) bytes += FormatIndirectObject(number++, 0, *page).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.SetComplexityN(pages);
}
BENCHMARK(BM_BuildAndWritePages)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

// Resizing every page: the old boxes are offered for release while the
// registry holds tens of thousands of objects.
void BM_ReplaceBoxesOfEveryPage(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    TPDFStructure s;
    std::vector<TPDFDictionary*> all = BuildPages(s, pages);
    state.ResumeTiming();
    for (TPDFDictionary* page : all) {
      page->DeleteKey("MediaBox");
      page->DeleteKey("CropBox");
      page->SetValue("MediaBox", s.MakeRealArray({0, 0, 550, 400}));
      page->SetValue("CropBox", s.MakeRealArray({0, 0, 550, 400}));
    }
  }
  state.SetItemsProcessed(state.iterations() * pages);
  state.SetComplexityN(pages);
}
BENCHMARK(BM_ReplaceBoxesOfEveryPage)->RangeMultiplier(4)->Range(64, 4096)->Complexity(benchmark::oN);

void BM_ParseImageDictionary(benchmark::State& state) {
  const std::string text =
      "<< /Type /XObject /Subtype /Image /Width 1100 /Height 800 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Filter /DCTDecode /Decode [ 1 0 1 0 1 0 1 0 ] /Name (VexloIm0123abcd) >>";
  TPDFStructure s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.ParseObject(text));
    if (s.UsedSlots() > 1000000) {
      state.PauseTiming();
      s.ResetStructure();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseImageDictionary);

void BM_ParseReferenceArray(benchmark::State& state) {
  std::string text = "[";
  for (int i = 0; i < state.range(0); ++i) {
    text += ' ';
    text += std::to_string(2 * i + 2);
    text += " 0 R";
  }
  text += " ]";
  for (auto _ : state) {
    TPDFStructure s;
    benchmark::DoNotOptimize(s.ParseObject(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseReferenceArray)->RangeMultiplier(8)->Range(64, 32768)->Complexity(benchmark::oN);

void BM_FormatPdfNumber(benchmark::State& state) {
  double v = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FormatPdfNumber(v, 4));
    v += 1.0 / 3;
  }
}
BENCHMARK(BM_FormatPdfNumber);

// A frame-sized stream written into its object text: one copy of the data.
void BM_WriteImageStream(benchmark::State& state) {
  TPDFStructure s;
  TPDFStream* stream = s.MakeStream(std::string(static_cast<std::size_t>(state.range(0)), 'j'), false);
  for (auto _ : state) benchmark::DoNotOptimize(FormatIndirectObject(9, 0, *stream));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteImageStream)->Arg(256 << 10)->Arg(4 << 20);

}  // namespace

BENCHMARK_MAIN();
