#include "foundation/AtomicOutFile.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_cannot_open(const std::string& name)
{
    std::ostringstream os;
    os << "Can not open file \"" << name << "\"!";
    throw os.str();
}

// True when something (a file, a directory, a dangling link) has this name.
bool name_taken(const std::string& name)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(name, ec);
    return fs::exists(st) || (ec && ec != std::errc::no_such_file_or_directory);
}

// The first of target.tmp, target.tmp1, target.tmp2, ... that names nothing,
// so that no file of the user's is truncated for the temporary copy.
std::string free_temp_name(const std::string& target)
{
    const std::string stem = target + ".tmp";
    if (!name_taken(stem)) return stem;
    for (int i = 1; i < 1000; ++i) {
        const std::string name = stem + std::to_string(i);
        if (!name_taken(name)) return name;
    }
    throw_cannot_open(target);
}

}  // namespace

AtomicOutFile::AtomicOutFile(const std::string& target) : _target(target)
{
    if (target.empty()) throw "No output file name given! AtomicOutFile";
    std::error_code ec;
    if (fs::is_directory(target, ec)) throw_cannot_open(target);
    if (fs::exists(target, ec)) {
        // Opening for appending changes nothing in the file but fails when
        // it may not be written.
        std::ofstream probe(target, std::ios::out | std::ios::app);
        if (!probe) throw_cannot_open(target);
    }
    _temp = free_temp_name(target);
    _out.open(_temp, std::ios::out | std::ios::trunc);
    if (!_out) throw_cannot_open(target);
}

AtomicOutFile::~AtomicOutFile()
{
    if (_done) return;
    if (_out.is_open()) _out.close();
    std::error_code ec;
    fs::remove(_temp, ec);
}

bool AtomicOutFile::close_checked()
{
    _out.flush();
    const bool written = static_cast<bool>(_out);
    _out.close();
    return written && !_out.fail();
}

void AtomicOutFile::publish(bool written)
{
    std::error_code rename_ec;
    if (written) fs::rename(_temp, _target, rename_ec);
    if (!written || rename_ec) {
        std::error_code ec;
        fs::remove(_temp, ec);
        _done = true;
        std::ostringstream os;
        os << "Can not write file \"" << _target << "\"";
        if (rename_ec) os << " (" << rename_ec.message() << ")";
        os << "!";
        throw os.str();
    }
    _done = true;
}

void AtomicOutFile::commit()
{
    if (_done) return;
    publish(close_checked());
}

void CommitAll(const std::vector<AtomicOutFile*>& files)
{
    std::vector<bool> written;
    for (AtomicOutFile* f : files) written.push_back(f->_done || f->close_checked());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i]->_done && !written[i]) files[i]->publish(false);
    for (AtomicOutFile* f : files)
        if (!f->_done) f->publish(true);
}
