#pragma once
#include <stdexcept>
#include <string>

namespace mirvex {

// Ends the run: its text is the one line that says why.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Quotes a path for messages.
inline std::string Quoted(const std::string &path) { return "\"" + path + "\""; }

} // namespace mirvex
