// AtomicOutFile: an output file that appears under its name only when it has
// been written completely.  The text goes to a temporary file beside the
// target (same directory, so the final rename stays on one file system);
// commit() closes it, checks that every byte was written and renames it over
// the target.  Until then an existing file of the target's name is left
// untouched, and an object destroyed without commit() (an error during the
// job) removes its temporary file, so a failed job never leaves a truncated
// or half-written result in place of the old one.  Creating the object also
// proves that the target can be written, which lets a job refuse an
// unwritable result name before any long computation.  The object is owned
// by the routine that writes the file; it must not be given the name of a
// directory, and it is not copyable.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "foundation/OutputNames.h"

class AtomicOutFile {
public:
    // Opens the temporary file for target.  Throws "Can not open file
    // \"<target>\"!" when the target is a directory, an existing target is
    // not writable, or the temporary file cannot be created (for instance
    // because the directory does not exist).
    explicit AtomicOutFile(const std::string& target);
    // Removes the temporary file unless commit() succeeded.
    ~AtomicOutFile();

    AtomicOutFile(const AtomicOutFile&) = delete;
    AtomicOutFile& operator=(const AtomicOutFile&) = delete;

    // The stream to write the file's text to.
    std::ostream& stream() { return _out; }
    const std::string& target() const { return _target; }
    const std::string& temp_name() const { return _temp; }

    // Closes the temporary file and renames it to the target, replacing an
    // existing file.  Throws "Can not write file \"<target>\"!" (with the
    // reason) when writing or renaming failed; the temporary file is then
    // removed and the old target stays as it was.
    void commit();

private:
    friend void CommitAll(const std::vector<AtomicOutFile*>& files);
    // Closes the temporary file; false when any byte could not be written.
    bool close_checked();
    // Renames the closed temporary file over the target; on failure removes
    // it and throws the commit's message.
    void publish(bool written);

    std::string _target;
    std::string _temp;
    std::ofstream _out;
    bool _done = false;
};

// Commits the files of one job together: every file is closed and checked
// first, and the temporaries are renamed only when all of them were written
// completely, so a failed write of any leaves every old target as it was.
// Throws the commit message of the first file that failed.
void CommitAll(const std::vector<AtomicOutFile*>& files);
