#pragma once
#include "Console.h"

#include <new>
#include <stdexcept>
#include <string>

namespace mirvex {

// Ends the run: its text is the one line that says why.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs a program's work: a Failure, or memory running out, becomes its one
// message line and exit status 1.
template <class Work>
int ReportFailures(Work &&work)
{
    try {
        return work();
    } catch (const Failure &failure) {
        ReportLine(failure.what());
    } catch (const std::bad_alloc &) {
        ReportLine("out of memory");
    }
    return 1;
}

// Quotes a path for messages.
inline std::string Quoted(const std::string &path)
{
    return "\"" + path + "\"";
}

} // namespace mirvex
