// The conversion with the real collaborators: the PDF library facade, the
// Flash player component and the working-set trimming worker.
#include "app/clear_memory.h"
#include "app/conversion_driver.h"
#include "app/convert.h"
#include "app/flash_player_adapter.h"
#include "app/pdf_facade_adapter.h"

namespace app {

ConversionResult ConvertMovieToPdf(const std::string& swfPath, const std::string& pdfPath,
                                   const ConversionOptions& options, ConversionObserver* observer) {
  ConversionCollaborators collaborators;
  collaborators.createFacade = CreatePdfFacade;
  collaborators.createPlayer = CreateFlashPlayer;
  collaborators.startClearMemory = [] { TClearMemory::Create(false); };
  collaborators.trimWorthwhile = TrimWorthwhile;
  return RunConversion(swfPath, pdfPath, collaborators, observer, options);
}

}  // namespace app
