#pragma once

#include <string>

namespace cvsw::logging {

// Where formatted text ends up.
class Sink {
public:
    virtual ~Sink() = default;
    virtual std::string name() const = 0;
    virtual void write(std::string const& text) = 0;
};

} // namespace cvsw::logging
