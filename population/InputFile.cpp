#include "population/InputFile.h"

#include <sstream>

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

}  // namespace InputFile
