/*
 * Runs three kinds of inquirer against emulated devices and checks what they read, how they end
 * and which requests they sent. An inquirer works on a control centre added to a connection, and
 * nothing moves until that connection is processed, so a test calls start() and then pumps until a
 * handler has run or a time limit passes. Handlers count outcomes in the fixture, and the emulator
 * keeps the commands it received, which lets a test show that something was not asked. The tests
 * also fix which inquirers can be started again and which are spent after one use.
 */
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/readiness_commands.h"
#include "fwup/identification/tamber_component_identifier.h"
#include "fwup/identification/vorlat_application_inquirers.h"
#include "tests/fwup/identification/identification_fixture.h"
#include "tests/support/message_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace fwup {
namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::MessageCapture;
using namespace cvsw::vorlat::control;

// An inquirer on a centre subscribed to the emulated pod, with its outcomes counted.
class ApplicationInquirerTest : public cvu::test::IdentificationTest {
protected:
    ApplicationInquirerTest() { connection->addControlCentre(centre); }

    // Turns the connection until the condition holds or the limit passes.
    bool pumpUntil(std::function<bool()> const& condition, int limitMs = 30000)
    {
        // Processing the connection between checks is what moves requests and replies along, so
        // waiting without it would only use up the limit.
        return wait_in_slices(condition, limitMs, [this] { connection->process(); });
    }
    // Counts over everything the pod has received, so repeated polls for one command are included.
    std::size_t requests(std::uint16_t id)
    {
        auto const& received = detector.pod().received();
        return std::size_t(std::count_if(received.begin(), received.end(),
                                         [id](auto const& command) { return command.id == id; }));
    }
    // Drops the details and counts the call, for tests that care only whether and how often
    // success was reported.
    template <typename Details> std::function<void(Details const&)> keep()
    {
        return [this](Details const&) {
            ++successes;
        };
    }
    std::function<void()> fail()
    {
        return [this] {
            ++failures;
        };
    }
    // True after either handler, so a pump on it stops at a failure at once instead of running to
    // its limit.
    bool ended() const { return successes + failures > 0; }

    std::shared_ptr<VorlatConnection> connection = VorlatConnection::establishConnection(detector.location());
    std::shared_ptr<cvsw::vorlat::ControlCentre> centre = std::make_shared<cvsw::vorlat::ControlCentre>();
    int successes = 0;
    int failures = 0;
    MessageCapture capture;
};

using ApplicationDetails = StatusReportingVorlatApplicationInquirer::ApplicationDetails;

TEST_F(ApplicationInquirerTest, TheStatusReportingInquirerReadsTheWholeChainAndLogsIn)
{
    detector.pod().identity().validFlags = 0b01;
    // The first validity reply is incomplete, so validityComplete below can become true only if
    // the inquirer asks again.
    detector.pod().setValidityIncompleteFor(1);
    StatusReportingVorlatApplicationInquirer inquirer(centre);
    std::optional<ApplicationDetails> details;

    inquirer.start(
        115, [&](ApplicationDetails const& d) { details = d; }, fail());
    ASSERT_TRUE(pumpUntil([&] { return details || failures; }));

    ASSERT_TRUE(details);
    EXPECT_EQ(details->softwareVersion, (Version{6, 1, 2}));
    EXPECT_EQ(details->hardwareRevision, 3);
    EXPECT_EQ(details->userVerificationCode, 4242u);
    EXPECT_EQ(details->serialNumber, cvu::test::POD_SERIAL);
    EXPECT_EQ(details->productModel, 1);
    EXPECT_TRUE(details->validityComplete);
    EXPECT_EQ(details->validFlags, 0b01u);
    EXPECT_EQ(details->validMask, 0b111u);
    EXPECT_TRUE(detector.pod().operatorLoggedIn());
    EXPECT_EQ(inquirer.state(), InquiryState::FINISHED);
}

TEST_F(ApplicationInquirerTest, AnEmptyHandlerThrowsAndLeavesTheInquirerIdle)
{
    StatusReportingVorlatApplicationInquirer inquirer(centre);

    // An empty std::function stands for the missing failure handler. The check has to come before
    // any change of state, as the same object is started successfully below.
    EXPECT_THROW(inquirer.start(115, keep<ApplicationDetails>(), {}), std::invalid_argument);
    EXPECT_EQ(inquirer.state(), InquiryState::IDLE);

    inquirer.start(115, keep<ApplicationDetails>(), fail());
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(successes, 1);
}

TEST_F(ApplicationInquirerTest, AStartWhileBusyOrAfterTheEndFailsAtOnce)
{
    StatusReportingVorlatApplicationInquirer inquirer(centre);
    inquirer.start(115, keep<ApplicationDetails>(), fail());

    int refused = 0;
    // The refused start calls its own failure handler before any pumping. It must not disturb the
    // inquiry already running, which still ends with one success and no failure.
    inquirer.start(115, keep<ApplicationDetails>(), [&] { ++refused; });
    EXPECT_EQ(refused, 1);
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(failures, 0);

    // The finished inquirer refuses as well, so another round needs a new object.
    inquirer.start(115, keep<ApplicationDetails>(), [&] { ++refused; });
    EXPECT_EQ(refused, 2);
    EXPECT_TRUE(capture.contains("Attempt to start inquiring whilst busy."));
}

TEST_F(ApplicationInquirerTest, AProductModelNeverKnownFailsTheInquiry)
{
    // The pod holds back the model for exactly as many polls as the inquirer makes, so even the
    // last one brings no answer. The request count below shows that it stops there.
    detector.pod().setProductModelNotReadyFor(PRODUCT_MODEL_POLLS);
    StatusReportingVorlatApplicationInquirer inquirer(centre);

    inquirer.start(115, keep<ApplicationDetails>(), fail());
    ASSERT_TRUE(pumpUntil([&] { return ended(); }));

    EXPECT_EQ(failures, 1);
    EXPECT_EQ(requests(ProductModelCommand::ID), PRODUCT_MODEL_POLLS);
}

TEST_F(ApplicationInquirerTest, ACancelledInquiryCallsNoHandlerEvenWhenTheReplyComes)
{
    // The delay leaves a gap between the request and its reply, into which cancel() can fall.
    detector.pod().setReplyDelayMs(50);
    StatusReportingVorlatApplicationInquirer inquirer(centre);
    inquirer.start(115, keep<ApplicationDetails>(), fail());
    ASSERT_TRUE(pumpUntil([&] { return requests(SoftwareVersionCommand::ID) > 0; }));

    inquirer.cancel();
    // The condition is never true, so this pumps for the whole 200 ms, four times the reply delay,
    // and gives the late reply time to arrive.
    pumpUntil([] { return false; }, 200);

    EXPECT_FALSE(ended());
    // An inquiry that still acted on the late reply would go on to ask for the hardware version.
    EXPECT_EQ(requests(HardwareVersionCommand::ID), 0u);

    StatusReportingVorlatApplicationInquirer neverStarted(centre);
    // Cancelling spends even an inquirer that never ran: the next start calls its failure handler
    // at once, with no pumping.
    neverStarted.cancel();
    neverStarted.start(115, keep<ApplicationDetails>(), fail());
    EXPECT_EQ(failures, 1);
}

TEST_F(ApplicationInquirerTest, TheBootloaderInquirerLogsInWithTheTypeItReadsAndKeepsTheBootloaderVersion)
{
    using Details = RxaBootloaderVorlatApplicationInquirer::RxaBootloaderDetails;
    detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER);
    detector.pod().identity().productModel = 2; // would have no operator password if it were asked
    RxaBootloaderVorlatApplicationInquirer inquirer(centre);
    std::optional<Details> details;

    // No product type is passed in, unlike the application inquirer's start(); this one reads it
    // from the device.
    inquirer.start([&](Details const& d) { details = d; }, fail());
    ASSERT_TRUE(pumpUntil([&] { return details || failures; }));

    ASSERT_TRUE(details);
    EXPECT_EQ(details->softwareVersion, (Version{6, 1, 2}));
    EXPECT_EQ(details->serialNumber, cvu::test::POD_SERIAL);
    EXPECT_EQ(details->userVerificationCode, 4242u);
    EXPECT_TRUE(detector.pod().operatorLoggedIn());
    // The model was never requested, so the login cannot have depended on the model 2 set above.
    EXPECT_EQ(requests(ProductModelCommand::ID), 0u);
    EXPECT_EQ(requests(UpgradeableComponentValidityCommand::ID), 0u);
}

TEST_F(ApplicationInquirerTest, TheTamberInquirerEndsIdleAndRunsAgainAfterACancel)
{
    using Details = TamberVorlatApplicationInquirer::ApplicationDetails;
    // The Tamber module is reached through a prefixed location and needs its own connection and
    // centre. The fixture's pumpUntil() turns only the pod's connection, hence the separate pump
    // below.
    auto const tunnel = VorlatConnection::establishConnection(cvu::test::TUNNEL_PREFIX + detector.location());
    auto const tamberCentre = std::make_shared<cvsw::vorlat::ControlCentre>();
    tunnel->addControlCentre(tamberCentre);
    TamberVorlatApplicationInquirer inquirer(tamberCentre);
    std::optional<Details> details;
    auto const pumpTunnel = [&](std::function<bool()> const& done, int limitMs) {
        return wait_in_slices(done, limitMs, [&] { tunnel->process(); });
    };

    inquirer.start(161, keep<Details>(), fail());
    // Cancelled before anything is pumped. This inquirer returns to IDLE and can start again,
    // whereas the status-reporting one is spent after a cancel.
    inquirer.cancel();
    EXPECT_EQ(inquirer.state(), InquiryState::IDLE);
    inquirer.start(
        161, [&](Details const& d) { details = d; }, fail());
    ASSERT_TRUE(pumpTunnel([&] { return details || failures; }, 30000));

    // Zero here means that the cancelled start called neither handler and that the second one did
    // not fail, since both share the failure counter.
    EXPECT_EQ(successes + failures, 0);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->serialNumber, cvu::test::TAMBER_SERIAL);
    EXPECT_EQ(details->productModel, 3);
    EXPECT_TRUE(details->validityComplete);
    EXPECT_TRUE(detector.tamber().operatorLoggedIn());
    EXPECT_EQ(inquirer.state(), InquiryState::IDLE);
}

} // namespace
} // namespace fwup
