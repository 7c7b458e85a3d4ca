#include "population/InputFile.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace InputFile {

std::ifstream Open(const std::string& path, const char* what)
{
    std::ifstream in(path.c_str());
    if (!in) {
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
