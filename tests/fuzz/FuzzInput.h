#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace ridor::fuzz {

// What every libFuzzer target of this folder shares. A target runs millions
// of inputs in one process, so its outputs are silenced once and the files it
// needs live in one private folder of the process, removed when it ends.

// Sends the debugger output and standard output to nowhere (the parsers
// print every record they read). Call at the start of every input; only the
// first call does anything.
void QuietOutputs();

// The process's private scratch folder (made on first use), without a
// trailing "/".
QString ScratchFolder();

// Writes the input to the file name in the scratch folder, replacing what the
// previous input left there, and gives the file's full path. Aborts when the
// file cannot be written: a target that silently tests nothing is worse than
// one that stops.
QString WriteInputFile(const QString& name, const std::uint8_t* data, std::size_t size);

// Aborts (the fuzzer reports it as a crash, with the input) when condition
// does not hold: the targets use it for the properties a parser promises.
void Require(bool condition, const char* what);

}  // namespace ridor::fuzz
