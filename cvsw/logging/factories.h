#pragma once

#include "cvsw/logging/formatter.h"
#include "cvsw/logging/sink.h"

#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace cvsw::logging {

// One named setting handed to a factory.
struct SetupOption {
    std::string name;
    std::string value;
};

using SetupOptions = std::initializer_list<SetupOption>;

class UnknownFormatterException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class UnknownSinkException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace detail {

// A factory registers itself under its name while it lives; a later one of the same name replaces it.
template <typename Product> class ManagedFactory {
public:
    virtual std::unique_ptr<Product> create(SetupOptions const& options) = 0;
    ManagedFactory(ManagedFactory const&) = delete;
    ManagedFactory& operator=(ManagedFactory const&) = delete;
    virtual ~ManagedFactory()
    {
        auto& factories = registry();
        if (auto const found = factories.find(name_); found != factories.end() && found->second == this)
            factories.erase(found);
    }

    static std::map<std::string, ManagedFactory*>& registry()
    {
        static std::map<std::string, ManagedFactory*> factories;
        return factories;
    }

protected:
    explicit ManagedFactory(std::string name)
        : name_(std::move(name))
    {
        registry()[name_] = this;
    }

private:
    std::string name_;
};

using ManagedFormatterFactory = ManagedFactory<Formatter>;
using ManagedSinkFactory = ManagedFactory<Sink>;

} // namespace detail

std::map<std::string, detail::ManagedFormatterFactory*>& formatter_factories();
std::map<std::string, detail::ManagedSinkFactory*>& sink_factories();

// Creates the named formatter and sink, gives the sink to the formatter and installs the formatter; both
// live until the process ends.
void setup_combo(std::string const& formatterName, SetupOptions const& formatterOptions,
                 std::string const& sinkName, SetupOptions const& sinkOptions);

} // namespace cvsw::logging
