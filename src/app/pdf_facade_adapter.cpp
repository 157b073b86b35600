#include "app/pdf_facade_adapter.h"

#include "pdf/base/byte_stream.h"
#include "pdf/facade/vexlo.h"

namespace app {

namespace {

class PdfFacadeAdapter : public PdfFacade {
 public:
  std::int32_t SetPageSize(double width, double height) override { return library_.SetPageSize(width, height); }
  std::int32_t SetOriginCorner(std::int32_t corner) override { return library_.SetOriginCorner(corner); }
  std::int32_t SetImageImportMode(std::int32_t mode) override { return library_.SetImageImportMode(mode); }
  std::int32_t SetSpillTarget(const std::u16string& path) override { return library_.SetSpillTarget(path); }
  std::int32_t AddPages(std::int32_t count) override { return library_.AddPages(count); }
  std::int32_t SetCurrentPage(std::int32_t pageNumber) override { return library_.SetCurrentPage(pageNumber); }
  std::int32_t ImportImage(ByteStream&& stream, std::int32_t options) override {
    // The library reads the picture from a stream of its own kind,
    // positioned at the picture's first byte; the bytes move into it, and
    // on into the image, since nobody reads them here again.
    pdf::TMemoryStream picture = pdf::TMemoryStream::GivenUp(std::move(stream));
    stream.clear();
    return library_.ImportImage(picture, options);
  }
  std::int32_t SetCurrentImage(std::int32_t handle) override { return library_.SetCurrentImage(handle); }
  std::int32_t PlaceImage(double left, double top, double width, double height) override {
    return library_.PlaceImage(left, top, width, height);
  }
  std::int32_t PlaceInvisibleText(const FrameText& text) override { return library_.PlaceInvisibleText(text); }
  std::int32_t WriteToFile(const std::u16string& path) override { return library_.WriteToFile(path); }
  void SetInfoEntry(const std::string& key, const std::u16string& value) override {
    library_.CurrentDocument()->SetInfoEntry(key, value);
  }

 private:
  pdf::TTolvarPDFLibrary library_;
};

}  // namespace

std::unique_ptr<PdfFacade> CreatePdfFacade() { return std::make_unique<PdfFacadeAdapter>(); }

}  // namespace app
