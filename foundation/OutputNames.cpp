/*
 * Compares a proposed output name with the inputs, then with the protected list, and throws a
 * std::string at the first match. Protect changes that list without a lock, so call it before
 * threads start checking.
 */
#include "foundation/OutputNames.h"

#include <filesystem>
#include <sstream>
#include <system_error>
#include <utility>

namespace OutputNames {

namespace {

// The protected files and their descriptions.
std::vector<std::pair<std::string, std::string>>& protected_files()
{
    // Built on first use, so Protect also works during another file's static initialisation.
    static std::vector<std::pair<std::string, std::string>> files;
    return files;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    std::error_code ec;
    // A missing path gives false or an error, so an output not yet created matches by text alone.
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
    RefuseProtected(output, what);
}

void Protect(const std::string& path, const std::string& description)
{
    // Only identical text counts as listed; the first description stands.
    for (const auto& file : protected_files())
        if (file.first == path) return;
    protected_files().emplace_back(path, description);
}

void RefuseProtected(const std::string& output, const char* what)
{
    for (const auto& file : protected_files()) {
        if (!SameFile(output, file.first)) continue;
        std::ostringstream os;
        os << "The " << what << " \"" << output << "\" would replace the " << file.second << " \""
           << file.first << "\"; choose another name!";
        throw os.str();
    }
}

}  // namespace OutputNames
