// Program entry: finds the program's directory from the start path, loads the
// settings file from there and runs the mapping console, which runs one
// mapping job.  Every failure, whatever its kind, is reported on standard
// error and ends the process with a non-zero status.
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include "foundation/config.h"
#include "frontend/MCIM_console.h"

namespace {

// The start path up to and including its last '/' or '\\'; empty when it has
// neither, so the settings file is then looked up in the working directory.
std::string program_directory(const char* start_path) {
    const std::string path = start_path ? start_path : "";
    const std::string::size_type pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        const std::string dir = program_directory(argc > 0 ? argv[0] : nullptr);
        config::read_config(1, dir);
        MCIM_console();
        return 0;
    } catch (const std::string& msg) {
        std::cerr << msg << std::endl;
    } catch (const char* msg) {
        std::cerr << msg << std::endl;
    } catch (const std::bad_alloc&) {
        std::cerr << "Out of memory!" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    } catch (...) {
        std::cerr << "Unknown error!" << std::endl;
    }
    return 1;
}
