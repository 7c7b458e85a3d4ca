// Reading and writing the settings file "tessellan.conf".
//
// read_config loads the file into the process-wide settings of GlobVarb once
// at start-up, checking every value against its range; when the file does not
// exist it writes one with the built-in defaults instead.  A rejected or
// unreadable value throws and leaves its setting unchanged.  Once read or
// written, the file is protected from every output of the program
// (OutputNames::Protect).  Nothing else writes the file.  The namespace holds
// no state of its own.
#pragma once

#include <string>

namespace config {

// useDir nonzero: the file is dir + "tessellan.conf" (dir ends in the path
// separator, or is empty); useDir zero: "tessellan.conf" in the working
// directory.  Keys match without regard to case, the last occurrence wins,
// a word beginning with "#" comments out the rest of its line, lines may
// end in LF, CR LF or CR alone, and a UTF-8 byte-order mark at the start is
// skipped.  A word that begins with '_' but is no key
// (a misspelt key) is reported on standard error with its line and skipped.
// Throws "Invalid option after \"<key>\" in the config file!" followed by
// the file, the line, the value and the values allowed for a value out of
// range; a composed text naming the key, the value and the file for a value
// that is missing, and also the line and the values allowed for one that is
// not a number; and a text naming the file for a file
// that exists but cannot be read (also one that is not a regular file) and
// for a file of words none of which is a key (an empty file, or one of
// comments only, keeps the defaults).
void read_config(long useDir, const std::string& dir);

// Writes the current settings, with their comment lines, to path (the flag
// plays no part).  Throws a text naming path when the file cannot be created
// or written; a partly written file is removed.
void write_config(long useDir, const std::string& path);

}  // namespace config
