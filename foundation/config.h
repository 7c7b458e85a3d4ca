// Reading and writing the settings file "tessellan.conf".
//
// read_config loads the file into the process-wide settings of GlobVarb once
// at start-up, checking every value against its range; when the file does not
// exist it writes one with the built-in defaults instead.  A rejected or
// unreadable value throws and leaves its setting unchanged.  Nothing else
// writes the file.  The namespace holds no state of its own.
#pragma once

#include <string>

namespace config {

// useDir nonzero: the file is dir + "tessellan.conf" (dir ends in the path
// separator, or is empty); useDir zero: "tessellan.conf" in the working
// directory.  Keys match without regard to case, the last occurrence wins,
// and a word beginning with "#" comments out the rest of its line.
// Throws the fixed text "Invalid option after \"<key>\" in the config file!"
// for a value out of range, and a composed text naming the key, the value and
// the file for a value that is missing or not a number, and for a file that
// exists but cannot be read.
void read_config(long useDir, const std::string& dir);

// Writes the current settings, with their comment lines, to path (the flag
// plays no part).  Throws a text naming path when the file cannot be created
// or written; a partly written file is removed.
void write_config(long useDir, const std::string& path);

}  // namespace config
