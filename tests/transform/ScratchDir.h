// Shared pieces of the converter's tests: a fixture that runs each test in
// a fresh directory of its own (so a directory listing shows exactly the
// files a conversion left), and small file and error helpers.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tessellan-convert-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::filesystem::path home;
};

inline void write_text(const std::string& name, const std::string& text)
{
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string slurp(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// The text of the exception f throws ("(no error)" when it throws none).
inline std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s;
    }
    return "(no error)";
}
