#include "population/InputFile.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace InputFile {

std::ifstream Open(const std::string& path, const char* what)
{
    // A directory opens as a stream on some systems but reads as nothing; a
    // named pipe or device may block on opening and cannot be read the
    // several times a population's files are read.  Both are refused before
    // anything is opened.
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st) && !fs::is_directory(st)) {
        std::ostringstream os;
        os << "The " << what << " \"" << path
           << "\" is not a regular file (a named pipe, device or socket); give the name of a file!";
        throw os.str();
    }
    std::ifstream in;
    if (fs::is_regular_file(st)) in.open(path.c_str());
    if (!in.is_open() || !in) {
        std::ostringstream os;
        os << "Can not open the " << what << " \"" << path << "\" !";
        throw os.str();
    }
    return in;
}

void CheckCount(long count, const std::string& path, const std::string& kind, const char* what)
{
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec || count < 0 || static_cast<std::uintmax_t>(count) <= bytes) return;
    std::ostringstream os;
    os << kind << " \"" << path << "\": " << what << " " << count
       << ", more than the file can hold!";
    throw os.str();
}

}  // namespace InputFile
