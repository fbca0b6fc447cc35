// Process-level services of the platform: start-up, the command line, the
// executable's name, the file existence test and the end of the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// Takes the command line and prepares the process. Where the system gives
// the command line as one string (Windows), SplitCommandLine cuts it and argv
// is not used. On POSIX, broken pipes and exceeded file-size limits become
// I/O errors instead of signals, and closed standard descriptors are held so
// that no card file can take their place.
void InitProcess(int argc, char** argv);

// The arguments after the program's own name, numbered from 1.
int ParamCount();
const std::string& ParamStr(int i);
// Replaces the arguments; InitProcess sets them from the command line.
void SetArguments(std::vector<std::string> arguments);

// The executable's file name without its directory, at most 63 characters.
const char* ModuleName();

// An offset into the program's code for a code address, the same on every
// run of the same executable.
uint32_t CodeLocation(const void* address);

// True when the name designates an existing file that is not a directory.
bool FileExists(const std::string& name);

// Ends the process at once with the given status; nothing else runs.
[[noreturn]] void ExitProcess(int status);

// Lets the bytes written to standard output through the C and C++ streams
// reach it unchanged: Windows would otherwise write every LF as CR LF, and
// a CR LF as CR CR LF. Nothing to do on POSIX.
void SetBinaryStandardOutput();

// For programs that write UTF-8 text through std::cout and std::cerr (every
// program but orn2ansi): where such a stream is a Windows console, its text
// goes through the console's wide-character interface, so that every letter
// shows whatever the console's code page, which stays as it is. Through a
// pipe or into a file the bytes stay UTF-8. Nothing to do on POSIX, whose
// terminals take UTF-8 as it is.
void WriteTextToConsolesAsCharacters();

// True when standard output is a pipe whose reader has gone, as when the
// reader of `ornview F | head` has taken its lines: whatever is written
// there is lost, and a tool may end without a word, as cat does. False for
// anything else, a full disk included.
bool StandardOutputReaderGone();

// Sends standard output to the file name, made or emptied, from now on:
// the web page takes a large output as one file rather than byte by byte.
// False when the file cannot be made.
[[nodiscard]] bool RedirectStandardOutput(const std::string& name);

}  // namespace rt
