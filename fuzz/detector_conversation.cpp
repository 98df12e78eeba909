#include "fuzz/detector_conversation.h"

#include "cvsw/vorlat/control_centre.h"
#include "fwup/connection/hid_connection_mechanism_factory.h"
#include "fwup/connection/vorlat_connection.h"
#include "fwup/core/nested_wait.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/install/file_putter.h"
#include "fwup/install/rxa_bootloader_file_putter.h"
#include "tests/support/registered_password_generators.h"

#include <algorithm>
#include <memory>

namespace cvu::fuzz {

namespace {

// Three chunks and the closing one.
constexpr int FILE_BYTES = 2 * fwup::RxaBootloaderFilePutter::CHUNK_SIZE + 552;
// Far beyond what the putter's own time-outs allow a transfer that stops.
constexpr int PUT_LIMIT_MS = 600000;
// After its outcome, long enough for every time-out of the putter to pass.
constexpr int AFTER_THE_OUTCOME_MS = 1000;

} // namespace

AnswerRecords::AnswerRecords(std::uint8_t const* data, std::size_t size)
    : data_(data)
    , size_(size)
{
}

std::optional<AnswerRecord> AnswerRecords::next()
{
    if (position_ + 2 > size_)
        return std::nullopt;
    std::uint8_t const what = data_[position_];
    std::size_t const length = std::min<std::size_t>(data_[position_ + 1], size_ - position_ - 2);
    std::uint8_t const* const bytes = data_ + position_ + 2;
    position_ += 2 + length;
    return AnswerRecord{static_cast<Answer>((what & ~MORE_ANSWERS) % ANSWER_KINDS),
                        (what & MORE_ANSWERS) != 0,
                        {bytes, bytes + length}};
}

QByteArray write_answer_records(std::vector<AnswerRecord> const& records)
{
    QByteArray written;
    for (auto const& record : records) {
        written.append(char(std::uint8_t(record.answer) | (record.more ? MORE_ANSWERS : 0)));
        written.append(char(record.bytes.size()));
        written.append(reinterpret_cast<char const*>(record.bytes.data()), qsizetype(record.bytes.size()));
    }
    return written;
}

QByteArray conversation_file()
{
    QByteArray file(FILE_BYTES, Qt::Uninitialized);
    for (int i = 0; i < FILE_BYTES; ++i)
        file[i] = char(i * 7 + i / 256);
    return file;
}

void register_conversation_support()
{
    fwup::vorlat_connection_mechanism_factory_registry().append(
        QSharedPointer<fwup::HidConnectionMechanismFactory>::create());
    static cvu::test::RegisteredPasswordGenerators const generators;
}

ConversationEnd run_conversation(QString const& location, QString const& filePath)
{
    {
        fwup::PellamDetectorIdentifier identifier(std::nullopt);
        identifier.identifyDetector(location);
    }
    ConversationEnd end;
    auto const connection = fwup::VorlatConnection::establishConnection(location);
    if (!connection)
        return end;
    auto const centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    connection->addControlCentre(centre);
    using Bootloader = fwup::RxaBootloaderFilePutter;
    fwup::FilePutter putter(centre, Bootloader::CHUNK_SIZE, Bootloader::CHUNK_ATTEMPTS,
                            Bootloader::CHUNK_RESEND_TIMEOUT_MS, Bootloader::CHUNK_RESEND_TIMEOUT_MS);
    putter.start(
        [&end] {
            ++end.putOutcomes;
            end.putSucceeded = true;
        },
        [](fwup::Percent) {}, [&end] { ++end.putOutcomes; }, filePath, CONVERSATION_FILE_ID);
    auto const pump = [&connection] {
        connection->process();
    };
    end.putEnded = fwup::wait_in_slices([&end] { return end.putOutcomes > 0; }, PUT_LIMIT_MS, pump);
    // Time for a second outcome, which must not come.
    fwup::wait_in_slices([] { return false; }, AFTER_THE_OUTCOME_MS, pump);
    connection->removeControlCentre(centre);
    return end;
}

} // namespace cvu::fuzz
