/*
 * Judges the replies of two polled reads; the base class passes each INF reply here while its read
 * runs. A reply ends the read through succeed or fail, or leads to pollAgain, which arms the next
 * request. When pollAgain returns false, nothing is armed and the handler itself has to end the
 * read.
 */
#include "fwup/conversation/polling_getters.h"

#include <QDebug>
#include <QString>

namespace fwup {

namespace {

// Base 2 without padding: flags 5 and mask 7 come out as 101 and 111.
QString flags_text(char const* format, std::uint32_t flags, std::uint32_t mask) {
    return QString(format).arg(flags, 0, 2).arg(mask, 0, 2);
}

} // namespace

void ProductModelGetter::handleReply(cvsw::vorlat::control::ProductModelCommand const& reply) {
    using cvsw::vorlat::control::ProductModelCommand;
    std::uint8_t const model = reply.productModel;
    if (model == ProductModelCommand::NO_VALID_MODEL) {
        qDebug() << "Received invalid product model";
        fail();
    } else if (model != ProductModelCommand::NOT_YET_KNOWN) {
        qDebug() << "Received product model" << static_cast<unsigned>(model);
        succeed(model);
    } else if (!pollAgain()) {
        qDebug() << "Gave up waiting product model to become valid";
        fail();
    }
}

void UpgradeableComponentValidityGetter::handleReply(
    cvsw::vorlat::control::UpgradeableComponentValidityCommand const& reply) {
    if (reply.complete) {
        qDebug() << flags_text("Received valid flags 0b%1 (valid mask: 0b%2)", reply.validFlags,
                               reply.validMask);
        succeed(true, reply.validFlags, reply.validMask);
    } else if (!pollAgain()) {
        qDebug() << "Gave up waiting component validity check to complete";
        qDebug() << flags_text("Using incomplete received valid flags 0b%1 (valid mask: 0b%2)",
                               reply.validFlags, reply.validMask);
        // Running out of polls is still a result here: with maxPolls 3, the third incomplete
        // answer is delivered with false in front.
        succeed(false, reply.validFlags, reply.validMask);
    }
}

} // namespace fwup
