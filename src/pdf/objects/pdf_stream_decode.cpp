// Undoing a stream's /Filter chain.

#include <algorithm>
#include <vector>

#include "pdf/base/filters.h"
#include "pdf/objects/pdf_object.h"
#include "pdf/objects/pdf_structure.h"

namespace pdf {

namespace {

// Reads a stream dictionary's /Filter and its decode parameters, resolving indirect references on
// the way, so that GetDecodedData can run the filters in order.
class TFilterChainReader {
 public:
  explicit TFilterChainReader(const TPDFReferenceResolver& resolver) : FResolver(resolver) {}

  // The object itself, or what it refers to when it is a reference.
  TPDFObject* Resolved(TPDFObject* object) const {
    auto* reference = PdfAs<TPDFIndRef>(object);
    if (reference == nullptr) return object;
    // When FResolver tests false, the reference resolves itself instead.
    return FResolver ? FResolver(*reference) : reference->Resolve();
  }

  // /Filter may be a single name or an array; array elements that do not resolve to names are
  // dropped, and any other value yields an empty list.
  std::vector<std::string> FilterNames(const TPDFDictionary& dictionary) const {
    std::vector<std::string> names;
    TPDFObject* filter = Resolved(dictionary.GetValue("Filter"));
    if (const auto* name = PdfAs<TPDFName>(filter)) {
      names.push_back(name->Text());
    } else if (const auto* array = PdfAs<TPDFArray>(filter)) {
      for (std::int32_t i = 0; i < array->Count(); ++i) {
        if (const auto* element = PdfAs<TPDFName>(Resolved(array->ItemAt(i)))) {
          names.push_back(element->Text());
        }
      }
    }
    return names;
  }

  // One parameter dictionary (or nullptr) per filter position.
  std::vector<const TPDFDictionary*> Parameters(const TPDFDictionary& dictionary,
                                                std::size_t filterCount) const {
    std::vector<const TPDFDictionary*> parameters(filterCount, nullptr);
    // Presence of the key alone decides, so a DecodeParms entry that is not a dictionary or array
    // still hides DP and leaves every slot nullptr.
    TPDFObject* entry = dictionary.IndexOfKey("DecodeParms") >= 0 ? dictionary.GetValue("DecodeParms")
                                                                  : dictionary.GetValue("DP");
    entry = Resolved(entry);
    if (const auto* single = PdfAs<TPDFDictionary>(entry)) {
      // A lone dictionary belongs only to the first filter.
      if (filterCount > 0) parameters[0] = single;
    } else if (const auto* array = PdfAs<TPDFArray>(entry)) {
      // A shorter array leaves the trailing filters with nullptr; extra entries are ignored, and
      // elements that are not dictionaries also give nullptr.
      const std::size_t n = std::min(filterCount, static_cast<std::size_t>(array->Count()));
      for (std::size_t i = 0; i < n; ++i) {
        parameters[i] = PdfAs<TPDFDictionary>(Resolved(array->ItemAt(static_cast<std::int32_t>(i))));
      }
    }
    return parameters;
  }

  // Missing, non-numeric or absent keys keep the DecodeParams defaults.
  DecodeParams ReadParams(const TPDFDictionary* dictionary) const {
    DecodeParams params;
    if (dictionary == nullptr) return params;
    params.Predictor = Integer(*dictionary, "Predictor", params.Predictor);
    params.Colors = Integer(*dictionary, "Colors", params.Colors);
    params.BitsPerComponent = Integer(*dictionary, "BitsPerComponent", params.BitsPerComponent);
    params.Columns = Integer(*dictionary, "Columns", params.Columns);
    params.EarlyChange = Integer(*dictionary, "EarlyChange", params.EarlyChange);
    return params;
  }

 private:
  int Integer(const TPDFDictionary& dictionary, std::string_view key, int defaultValue) const {
    const auto* number = PdfAs<TPDFNumeric>(Resolved(dictionary.GetValue(key)));
    return number != nullptr ? number->AsInteger() : defaultValue;
  }

  // Only a reference is held, so the reader must not outlive the resolver passed to it.
  const TPDFReferenceResolver& FResolver;
};

}  // namespace

// Runs the filters in their listed order, each on the previous one's output, passing `limit` to
// every decoder; with no filters the raw bytes come back as they are.
std::string TPDFStream::GetDecodedData(const TPDFReferenceResolver& resolver, std::size_t limit) const {
  const TFilterChainReader reader(resolver);
  const std::vector<std::string> filters = reader.FilterNames(*FStreamDict);
  if (filters.empty()) return GetRawData();
  const std::vector<const TPDFDictionary*> parameters = reader.Parameters(*FStreamDict, filters.size());

  std::string data = GetRawData();
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const std::string& filter = filters[i];
    const DecodeParams params = reader.ReadParams(parameters[i]);
    if (filter == "FlateDecode" || filter == "Fl") {
      data = FlateDecodeData(data, limit);
      // The predictor step needs an actual parameter dictionary for Flate, not just a default
      // Predictor of 2 or more.
      if (parameters[i] != nullptr && params.Predictor >= 2) data = UndoPredictor(data, params, limit);
    } else if (filter == "RunLengthDecode" || filter == "RL") {
      data = RunLengthDecodeData(data, limit);
    } else if (filter == "ASCII85Decode" || filter == "A85") {
      data = ASCII85DecodeData(data, limit);
    } else if (filter == "ASCIIHexDecode") {
      data = ASCIIHexDecodeData(data, limit);
    } else if (filter == "LZWDecode") {
      // EarlyChange comes from the filter's own parameters, or the default when it has none.
      data = LZWDecodeData(data, params.EarlyChange, limit);
      // Without a predictor there is nothing to undo (and no row padding to
      // add to the data).
      if (params.Predictor >= 2) data = UndoPredictor(data, params, limit);
    }
    // Any other filter (image codecs, Crypt) passes its data on unchanged.
  }
  return data;
}

}  // namespace pdf
