// The plot-free copy of a mapping result file: after a job the mapping
// console writes, beside the result file, a copy of it without its blocks of
// plotting data ("_plot_interval", "_plot_interval_interaction", "_plot_QTL",
// "_plot_epistasis", "_F_plot_for_R"), under the result's name with the
// extension "pre".  Free functions without state; the files belong to the
// caller.  They must be given the name of a complete result file, never that
// of a file whose extension is already "pre" (the copy would replace it).
#pragma once

#include <iosfwd>
#include <string>

// The copy's name: the result name with the extension of its file name (the
// text after the last '.' of the part behind the last '/' or '\\', a leading
// '.' of the file name not counting) replaced by "pre", or with ".pre"
// appended when the file name has no extension.  A '.' in a directory part
// never counts: "v1.0/run" gives "v1.0/run.pre".  Throws when the copy would
// carry the result's own name (an extension "pre" in any case).
std::string PreFileName(const std::string& result);

// Writes the plot-free copy of the result text read from result to copy:
// a line without tokens (cut at blank, comma, tab, semicolon and newline) is
// written as an empty line; a line whose first token is one of the five plot
// block names starts a block that is dropped up to and including the next
// line without tokens (or to the end of the text); every other line is
// copied as it stands.  The mapping job writes its copy so, from its own
// text, beside the result.
void WritePreCopy(std::istream& result, std::ostream& copy);

// Writes the copy of the result file.  A line without tokens (cut at blank,
// comma, tab, semicolon and newline) is written as an empty line; a line whose
// first token is one of the five plot block names starts a block that is
// dropped up to and including the next line without tokens (or to the end of
// the file); every other line is copied as it stands.  The result is opened
// before the copy is created, and the copy is written under a temporary name
// and renamed when complete, so a failure leaves no partial copy.  Throws
// "Can not open file \"<name>\"!" for a result that cannot be read or a copy
// that cannot be created.
void OutputPreFile(const std::string& result);
