/*
 * Picks the WMF or the EMF reader by the format detected in at most the file's first 128 bytes;
 * any other format returns false.
 */
#include "pdf/images/metafile/reader.h"

#include <string>

#include "pdf/base/byte_stream.h"
#include "pdf/images/codecs/image_format.h"

namespace pdf {

bool ReadMetafile(std::string_view file, TMetafilePicture& picture) {
  TMemoryStream stream{std::string(file.substr(0, 128))};
  switch (DetectImageFormat(stream)) {
    case ifWMF: return ReadWmf(file, picture);
    case ifEMF: return ReadEmf(file, picture);
    default: return false;
  }
}

}  // namespace pdf
