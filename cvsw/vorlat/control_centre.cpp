/*
 * Holds outgoing control messages until the link asks for one, and routes received ones to the
 * functions registered for them. Sending takes one message per call from three queues. Receiving
 * splits the header into mode, group and id, then offers the message to the intercept, the decoder
 * table and finally the fallback. Registrations draw their tokens from one running counter.
 */
#include "cvsw/vorlat/control_centre.h"

#include "cvsw/v2/byte_order.h"
#include "cvsw/vorlat/frame_portal.h"

namespace cvsw::vorlat {

void ControlCentre::queueMessage(Message message, Priority priority) {
    switch (priority) {
    case Priority::LOW:
        lowPriorityQueue_.push_back(std::move(message));
        break;
    case Priority::NORMAL:
        normalPriorityQueue_.push_back(std::move(message));
        break;
    case Priority::HIGH:
        highPriorityQueue_.push_back(std::move(message));
        break;
    }
}

bool ControlCentre::takeOutboundFrame(Notifier& notifier, std::uint8_t& frameType, Buffer& output) {
    // The order is strict: a low message waits as long as either other queue holds anything. False
    // means that all three queues are empty or that the append failed; frameType is written only
    // on success.
    for (auto* queue : {&highPriorityQueue_, &normalPriorityQueue_, &lowPriorityQueue_}) {
        if (queue->empty())
            continue;
        Message const message = std::move(queue->front());
        queue->pop_front();
        if (!append_bytes(notifier, output, message.data(), message.size()))
            return false;
        frameType = frame_type::CONTROL;
        return true;
    }
    return false;
}

void ControlCentre::dispatch(std::uint8_t const* message, std::size_t length) {
    if (length < control::HEADER_SIZE) {
        reportMalformed();
        return;
    }
    control::Group const group = control::group_of_header(message[0]);
    if (group >= control::GROUP_COUNT) {
        if (listener_ != nullptr)
            listener_->groupOutOfRange(group);
        return;
    }
    control::Mode const mode = control::mode_of_header(message[0]);
    // The id follows the first byte, high byte first: 0x01 0x2C is id 300.
    auto const id = v2::load_big_endian<std::uint16_t>(message + 1);
    std::uint8_t const* const body = message + control::HEADER_SIZE;
    std::size_t const bodyLength = length - control::HEADER_SIZE;

    // Nothing of the centre is touched once a user function has been called: it may be gone by then.
    if (intercept_) {
        // The copy keeps the callable alive even if it replaces intercept_ while running. True
        // ends the dispatch, false passes the message on to the table.
        InterceptFunction const intercept = intercept_;
        if (intercept(mode, group, id, body, bodyLength))
            return;
    }
    auto const& table = handlers_[group];
    if (auto const entry = table.find(id); entry != table.end()) {
        std::shared_ptr<Decoder const> const decoder = entry->second.decoder;
        BigEndianByteExtractor extractor(body, bodyLength);
        (*decoder)(extractor, mode);
        return;
    }
    if (fallback_) {
        FallbackFunction const fallback = fallback_;
        fallback(mode, group, id, body, bodyLength);
    } else if (listener_ != nullptr)
        listener_->unhandledMessage(group, id);
}

void ControlCentre::removeHandler(control::Group group, std::uint16_t id) {
    if (group < control::GROUP_COUNT)
        handlers_[group].erase(id);
}

void ControlCentre::removeHandler(control::Group group, std::uint16_t id, HandlerToken token) {
    if (group >= control::GROUP_COUNT)
        return;
    auto& table = handlers_[group];
    // If handler A got token 1 and B then replaced it with token 2, a late removal by A finds 2
    // and leaves B in place.
    if (auto const entry = table.find(id); entry != table.end() && entry->second.token == token)
        table.erase(entry);
}

ControlCentre::HandlerToken ControlCentre::installDecoder(control::Group group, std::uint16_t id,
                                                          Decoder decoder) {
    auto& table = handlers_[group];
    if (auto const entry = table.find(id); entry != table.end()) {
        if (listener_ != nullptr)
            listener_->handlerReplaced(group, id);
        table.erase(entry);
    }
    // emplace would keep an existing entry, so the old one has to be erased first. Tokens start at
    // 1, as the counter is raised before use.
    table.emplace(id, Entry{std::make_shared<Decoder const>(std::move(decoder)), ++lastToken_});
    return lastToken_;
}

void ControlCentre::reportMalformed() {
    if (listener_ != nullptr)
        listener_->malformedMessage();
}

} // namespace cvsw::vorlat
