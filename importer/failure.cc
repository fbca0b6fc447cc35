/*
 * Formats parts of import messages: a name in double quotes, and an I/O error code as its system
 * text followed by its number.
 */
#include "importer/failure.h"

#include "runtime/exceptions.h"

namespace ornimport {

std::string Quoted(std::string_view name) {
  std::string quoted = "\"";
  quoted += name;
  return quoted + "\"";
}

std::string IoMessage(uint32_t code) {
  char message[128];
  rt::InOutErrorMessage(code, message, sizeof message);
  return std::string(message) + " (I/O error " + std::to_string(code) + ")";
}

}  // namespace ornimport
