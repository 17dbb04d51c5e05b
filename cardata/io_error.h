#pragma once

#include <stdexcept>

namespace cardata {

// The one failure of every file operation; what() is the message the user sees.
class IoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace cardata
