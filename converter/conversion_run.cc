/*
 * Runs one conversion per process: Main scans the switches, then ReadArguments takes the source,
 * "/v" and the target, and any other command line gets the usage text. RunConversion may stop at
 * the overwrite question, at a source that will not open, or at one whose info block carries the
 * ANSI signature, printing a line each time. Otherwise CopyToTarget does the copy, and each of
 * these ends returns kExitOk.
 */
#include "converter/conversion_run.h"

#include <memory>

#include "cardfile/fichier.h"
#include "converter/overwrite.h"
#include "converter/switches.h"
#include "converter/target_stage.h"
#include "runtime/console.h"
#include "runtime/io_error.h"
#include "runtime/system.h"

namespace orn2ansi {
namespace {

void WriteUsage() {
  rt::WriteLine("--- ORN2ANSI --- Utility for ORNAVEL (version 3.3)");
  rt::WriteLine("Translates an ORNAVEL file from OEM to ANSI character set.");
  rt::WriteLine("");
  rt::WriteLine("Syntax : \"Orn2Ansi <source_file> /v <target_file> [/y]\"");
  rt::WriteLine(" parameter \"/y\" : doesn't confirm overwriting file");
}

}  // namespace

std::optional<RunArguments> ReadArguments() {
  // Argument 2 must equal "/v" exactly, and a fourth argument such as "/y" is read only through
  // HasSwitch.
  if (rt::ParamCount() < 3 || rt::ParamStr(2) != "/v") return std::nullopt;
  return RunArguments{rt::ParamStr(1), rt::ParamStr(3), HasSwitch('y')};
}

int RunConversion(const RunArguments& arguments) {
  if (!MayOverwriteTarget(arguments.target, arguments.yes)) return kExitOk;

  std::unique_ptr<cardfile::TFichier> source = cardfile::TFichier::Open(arguments.source, 0);
  if (!source->IsOpen()) {
    rt::WriteLine("Could not open source file !");
    return kExitOk;
  }
  cardfile::TInfoBlock info;
  source->GetInfo(info);
  if (info.Word(cardfile::TInfoBlock::Signature) == cardfile::kAnsiSignature) {
    rt::WriteLine("The source file is already in ANSI format !");
    return kExitOk;
  }
  CopyToTarget(*source, arguments.target);
  return kExitOk;
}

int Main() {
  ScanSwitches();
  const std::optional<RunArguments> arguments = ReadArguments();
  if (!arguments) {
    WriteUsage();
    return kExitOk;
  }
  return RunConversion(*arguments);
}

}  // namespace orn2ansi
