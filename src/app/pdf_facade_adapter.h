#pragma once

// The driver's PDF operations over the real PDF library facade.

#include <memory>

#include "app/collaborators.h"

namespace app {

// A new PDF library facade holding one document of one page, page 1
// selected, behind the driver's facade interface.
std::unique_ptr<PdfFacade> CreatePdfFacade();

}  // namespace app
