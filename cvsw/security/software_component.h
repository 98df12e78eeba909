#pragma once

namespace cvsw::qem {

// A component of the maker's component framework: started, stopped and asked whether it works.
class SoftwareComponent {
public:
    virtual void initialise() = 0;
    virtual void shutdown() = 0;
    virtual bool isOperational() const = 0;

protected:
    ~SoftwareComponent() = default;
};

} // namespace cvsw::qem
