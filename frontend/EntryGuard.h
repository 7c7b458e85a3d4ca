// The one error guard of the program's entries: runs a tool and turns every
// failure that leaves it into a report on the error stream and a non-zero
// status.  Failures travel as exceptions: a std::string for texts that name a
// file or value, a constant character string for fixed texts; memory
// exhaustion and other standard exceptions are reported too, and anything
// else as an unknown error.  A namespace of free functions without state.
#pragma once

#include <functional>
#include <iosfwd>

namespace EntryGuard {

// Runs job; returns 0 when it completed, otherwise writes the failure's text
// and a line end to err and returns 1.
int Run(const std::function<void()>& job, std::ostream& err);

}  // namespace EntryGuard
