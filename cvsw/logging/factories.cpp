#include "cvsw/logging/factories.h"

#include "cvsw/logging/console_sink.h"

#include <vector>

namespace cvsw::logging {

namespace {

class ConsoleSinkFactory : public detail::ManagedSinkFactory {
public:
    ConsoleSinkFactory()
        : detail::ManagedSinkFactory("console")
    {
    }
    std::unique_ptr<Sink> create(SetupOptions const&) override { return std::make_unique<ConsoleSink>(); }
};

// Registered at static initialisation, so "console" is there for whoever looks up a sink.
ConsoleSinkFactory const consoleSinkFactory;

template <typename Exception, typename Factories>
auto& factory_named(Factories const& factories, std::string const& name)
{
    auto const found = factories.find(name);
    if (found == factories.end())
        throw Exception(name);
    return *found->second;
}

// Members are destroyed in reverse: the formatter uninstalls itself before its sink goes.
struct Combo {
    std::unique_ptr<Sink> sink;
    std::unique_ptr<Formatter> formatter;
};

std::vector<Combo>& combos()
{
    static std::vector<Combo> combos;
    return combos;
}

} // namespace

std::map<std::string, detail::ManagedFormatterFactory*>& formatter_factories()
{
    return detail::ManagedFormatterFactory::registry();
}

std::map<std::string, detail::ManagedSinkFactory*>& sink_factories()
{
    return detail::ManagedSinkFactory::registry();
}

void setup_combo(std::string const& formatterName, SetupOptions const& formatterOptions,
                 std::string const& sinkName, SetupOptions const& sinkOptions)
{
    auto& formatterFactory = factory_named<UnknownFormatterException>(formatter_factories(), formatterName);
    auto& sinkFactory = factory_named<UnknownSinkException>(sink_factories(), sinkName);
    Combo combo{sinkFactory.create(sinkOptions), formatterFactory.create(formatterOptions)};
    combo.formatter->installSink(combo.sink.get());
    install_formatter(combo.formatter.get());
    // Created after the installed list, so destroyed before it at exit.
    combos().push_back(std::move(combo));
}

} // namespace cvsw::logging
