#include "population/InputFile.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace InputFile {

std::ifstream Open(const std::string& path, const char* what)
{
    // A directory opens as a stream on some systems but reads as nothing.
    std::error_code ec;
    const bool directory = std::filesystem::is_directory(path, ec);
    std::ifstream in;
    if (!directory) in.open(path.c_str());
    if (directory || !in) {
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
