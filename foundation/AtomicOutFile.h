// AtomicOutFile: an output file that appears under its name only when it has
// been written completely.  The text goes to a temporary file beside the
// target (same directory, so the final rename stays on one file system);
// commit() closes it, checks that every byte was written and renames it over
// the target.  Until then an existing file of the target's name is left
// untouched, and an object destroyed without commit() (an error during the
// job) removes its temporary file, so a failed job never leaves a truncated
// or half-written result in place of the old one.  Creating the object also
// proves that the target can be written, which lets a job refuse an
// unwritable result name before any long computation.
//
// The temporary file is created exclusively, under a name that holds the
// process id and a random part that no other process can foresee or take,
// so jobs of several processes writing the same target at once never share
// one; the files of one job are committed together (CommitAll), under a
// lock of their directory that the commits of other processes wait for, so
// the files on disk are always those of one job.  With InstallSignalCleanup
// (called once by the program entry) an interrupt, quit, hang-up or
// termination signal, a closed pipe and an exceeded file-size limit remove
// the temporaries of every object alive and end the process with the
// signal's conventional status; the old targets stay as they were.
//
// The object is owned by the routine that writes the file; it must not be
// given the name of a directory, of a device or pipe, or of one of the files
// the program protects (OutputNames::Protect), and it is not copyable.
#pragma once

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/OutputNames.h"

class AtomicOutFile {
public:
    // Opens the temporary file for target.  Throws "Can not open file
    // \"<target>\"!" when the target is a directory or another file that is
    // not a regular file, an existing target is not writable, or the
    // temporary file cannot be created (for instance because the directory
    // does not exist); throws the refusal of OutputNames::RefuseProtected
    // when the target is a protected file of the program.
    explicit AtomicOutFile(const std::string& target);
    // The text a target that cannot be opened is refused with, made from its
    // name (a tool whose result files have a fixed refusal of their own).
    using OpenRefusal = std::string (*)(const std::string& target);
    // The same, except that a target that cannot be opened, an empty name
    // included, throws cannot_open(target) in place of the text above; the
    // refusal of a protected file stays as it is.
    AtomicOutFile(const std::string& target, OpenRefusal cannot_open);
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
    class Buffer;  // the file's stream buffer on the exclusively created file
    friend void CommitAll(const std::vector<AtomicOutFile*>& files);
    // Closes the temporary file; false when any byte could not be written.
    bool close_checked();
    // Removes the temporary file and forgets it.
    void discard();

    std::string _target;
    std::string _temp;
    std::unique_ptr<Buffer> _buf;
    std::ostream _out{nullptr};
    int _slot = -1;       // entry of the list of temporaries the signals remove
    bool _done = false;
};

// Commits the files of one job together: every file is closed and checked
// first, and the temporaries are renamed only when all of them were written
// completely, so a failed write of any leaves every old target as it was.
// The renames run under an exclusive lock of each target directory (taken
// in one order by every process) and with the cleanup signals held back, so
// commits of jobs of other processes never interleave with them and no
// signal stops the job between two of its renames.  Throws the commit
// message of the first file that failed.
void CommitAll(const std::vector<AtomicOutFile*>& files);

// Installs the handlers of SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and
// SIGXFSZ that remove the temporary files of every AtomicOutFile alive and
// then end the process by the same signal (status 128 + signal number in a
// shell).  A signal that
// the process was started with ignored stays ignored.  Called once, by the
// program entry, before any tool runs; calling it again changes nothing.
void InstallSignalCleanup();
