#pragma once

#include "cvsw/v2/endian_extractor.h"
#include "cvsw/vorlat/buffer.h"
#include "cvsw/vorlat/control/control_message.h"
#include "cvsw/vorlat/control/control_types.h"
#include "cvsw/vorlat/control_listener.h"
#include "cvsw/vorlat/notifier.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace cvsw::vorlat {

// Where the conversations on one link meet the link: outbound control messages wait in three queues,
// and received ones are dispatched by group and command id to the registered decoders. Dispatch is
// safe to re-enter, and a handler may replace or remove any entry, or drop the last owner of the
// centre, while it runs.
class ControlCentre {
public:
    using Message = std::vector<std::uint8_t>;
    enum class Priority { LOW, NORMAL, HIGH };

    // Receive the mode, group, id, body and body length of a message.
    using InterceptFunction =
        std::function<bool(control::Mode, control::Group, std::uint16_t, std::uint8_t const*, std::size_t)>;
    using FallbackFunction =
        std::function<void(control::Mode, control::Group, std::uint16_t, std::uint8_t const*, std::size_t)>;
    using Decoder = std::function<void(BigEndianByteExtractor&, control::Mode)>;
    // Names one registration, so that a user withdraws its own handler and not one that replaced it.
    using HandlerToken = std::uint64_t;

    ControlCentre() = default;
    // Its decoders refer to it: it is shared, never copied.
    ControlCentre(ControlCentre const&) = delete;
    ControlCentre& operator=(ControlCentre const&) = delete;

    // Every sender of this system uses the normal queue.
    void queueMessage(Message message, Priority priority = Priority::NORMAL);

    // Moves the next message, highest queue first, into the output as a control frame. A message the
    // output has no room for is lost.
    bool takeOutboundFrame(Notifier& notifier, std::uint8_t& frameType, Buffer& output);

    void dispatch(std::uint8_t const* message, std::size_t length);

    // Registers the reply handler of a command class, replacing the one its id had.
    template <typename Cmd>
    HandlerToken setHandler(std::function<void(std::unique_ptr<Cmd>&&)> const& handler);
    void removeHandler(control::Group group, std::uint16_t id);
    // Removes the entry only while it is still the registration the token names.
    void removeHandler(control::Group group, std::uint16_t id, HandlerToken token);

    void setInterceptFunction(InterceptFunction intercept) { intercept_ = std::move(intercept); }
    void setFallbackFunction(FallbackFunction fallback) { fallback_ = std::move(fallback); }
    void setListener(ControlListener* listener) { listener_ = listener; }

private:
    struct Entry {
        // Shared so that a running decoder outlives its entry being replaced or removed.
        std::shared_ptr<Decoder const> decoder;
        HandlerToken token;
    };

    HandlerToken installDecoder(control::Group group, std::uint16_t id, Decoder decoder);
    void reportMalformed();

    std::deque<Message> lowPriorityQueue_;
    std::deque<Message> normalPriorityQueue_;
    std::deque<Message> highPriorityQueue_;
    InterceptFunction intercept_;
    FallbackFunction fallback_;
    std::array<std::map<std::uint16_t, Entry>, control::GROUP_COUNT> handlers_;
    HandlerToken lastToken_ = 0;
    ControlListener* listener_ = nullptr;
};

template <typename Cmd>
ControlCentre::HandlerToken
ControlCentre::setHandler(std::function<void(std::unique_ptr<Cmd>&&)> const& handler) {
    if (!handler)
        throw std::invalid_argument("Handler functor can not be null");
    return installDecoder(Cmd::GROUP, Cmd::ID,
                          [this, handler](BigEndianByteExtractor& body, control::Mode mode) {
                              auto command = control::decode_command<Cmd>(body, mode);
                              if (!command) {
                                  reportMalformed();
                                  return;
                              }
                              handler(std::move(command));
                          });
}

} // namespace cvsw::vorlat
