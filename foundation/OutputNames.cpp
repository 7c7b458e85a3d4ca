#include "foundation/OutputNames.h"

#include <filesystem>
#include <sstream>
#include <system_error>

namespace OutputNames {

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

void RefuseInput(const std::string& output, const char* what,
                 const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs) {
        if (!SameFile(output, input)) continue;
        std::ostringstream os;
        os << "The " << what << " \"" << output << "\" would replace the input file \"" << input
           << "\"; choose another result name!";
        throw os.str();
    }
}

}  // namespace OutputNames
