/*
 * Runs a job inside one try block whose handlers turn each kind of exception into a line of text
 * and status 1.
 */
#include "frontend/EntryGuard.h"

#include <exception>
#include <new>
#include <ostream>
#include <string>

namespace EntryGuard {

int Run(const std::function<void()>& job, std::ostream& err)
{
    try {
        job();
        return 0;
    } catch (const std::string& msg) {
        err << msg << std::endl;
    } catch (const char* msg) {
        err << msg << std::endl;
    } catch (const std::bad_alloc&) {
        // Must stand before std::exception, its base class, whose handler would otherwise take it.
        err << "Out of memory!" << std::endl;
    } catch (const std::exception& e) {
        err << e.what() << std::endl;
    } catch (...) {
        err << "Unknown error!" << std::endl;
    }
    return 1;
}

}  // namespace EntryGuard
