/*
 * Gives each status code a fixed English text when it is one of the known codes, and a hexadecimal
 * form otherwise.
 */
#include "platform/status.h"

#include <cstdio>

namespace platform {

std::string StatusText(HRESULT status) {
  switch (status) {
    case S_OK: return "The operation completed successfully";
    case S_FALSE: return "The operation completed with a false result";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation";
    case E_INVALIDARG: return "The parameter is incorrect";
    case DISP_E_MEMBERNOTFOUND: return "Member not found";
    case DISP_E_TYPEMISMATCH: return "Type mismatch";
    default: break;
  }
  char text[48];
  // The cast prints the code's 32-bit pattern, so an unknown 0x80070002 gives "Error 0x80070002",
  // well within the 48 bytes.
  std::snprintf(text, sizeof text, "Error 0x%08X", static_cast<unsigned>(status));
  return text;
}

}  // namespace platform
