/*
 * Follows the way from a device's replies to a detector type, first through the customisation
 * tables and then through the identifiers for the pod and for the Tamber module. The identifier
 * tests prepare the emulated device, run one identification to its end and inspect state, identity
 * and messages. An application gets its type from product type and model. A bootloader is looked
 * up in a JSON record of known systems; if it is not there, it gets the type supplied to the
 * identifier, is marked speculative and is recorded when a path was given.
 */
#include "cvsw/vorlat/control/device_information_commands.h"
#include "fwup/identification/detector_record_file.h"
#include "fwup/identification/pellam_detector_identifier.h"
#include "fwup/identification/rxa_component_identifier.h"
#include "fwup/identification/tamber_component_identifier.h"
#include "tests/fwup/identification/identification_fixture.h"
#include "tests/support/message_capture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fwup {
namespace {

using cvu::test::EmulatedControlPod;
using cvu::test::MessageCapture;
using State = ComponentIdentifierState;

TEST(PellamCustomisationTest, ValidityTables)
{
    // Component one is valid when bit 1 is set in both flags and mask: 0b10 with 0b11 passes, but
    // 0b111 with 0b101 does not, as the mask lacks that bit. All components are valid when every
    // mask bit is also set in the flags: 0b111 with 0b101 passes and 0b10 with 0b01 fails. A mask
    // of zero asks for nothing, so it passes.
    struct Case {
        std::uint32_t flags;
        std::uint32_t mask;
        bool componentOne;
        bool all;
    } const cases[] = {
        {0b11, 0b11, true, true},  {0b01, 0b11, false, false}, {0b10, 0b11, true, false},
        {0b00, 0b00, false, true}, {0b10, 0b01, false, false}, {0b111, 0b101, false, true},
    };
    auto const& rxa = pellam_rxa_customisation();
    auto const& tamber = pellam_tamber_customisation();
    for (auto const& c : cases) {
        EXPECT_EQ(rxa.isComponentOneValid(c.flags, c.mask), c.componentOne) << c.flags << "/" << c.mask;
        EXPECT_EQ(rxa.areAllComponentsValid(c.flags, c.mask), c.all) << c.flags << "/" << c.mask;
        EXPECT_EQ(tamber.areAllComponentsValid(c.flags, c.mask), c.all) << c.flags << "/" << c.mask;
    }
}

TEST(PellamCustomisationTest, TypesAndNames)
{
    auto const& rxa = pellam_rxa_customisation();
    auto const& tamber = pellam_tamber_customisation();
    // Product type and model must both fit; changing either one gives no type.
    EXPECT_EQ(rxa.detectorTypeFromProduct(115, 1), DetectorType::PELLAM_MODEL_1);
    EXPECT_FALSE(rxa.detectorTypeFromProduct(115, 2));
    EXPECT_FALSE(rxa.detectorTypeFromProduct(114, 1));
    EXPECT_EQ(tamber.detectorTypeFromProduct(161, 3), DetectorType::PELLAM_OSTREL);
    EXPECT_FALSE(tamber.detectorTypeFromProduct(161, 2));
    EXPECT_FALSE(tamber.detectorTypeFromProduct(115, 3));

    EXPECT_EQ(rxa.detectorTypeFromName("ombrel"), DetectorType::PELLAM_MODEL_1);
    EXPECT_EQ(tamber.detectorTypeFromName("ombrel_bluetooth"), DetectorType::PELLAM_OSTREL);
    // Names match with their case, and neither customisation accepts the other's name.
    for (auto const* name : {"OMBREL", "ombrel_bluetooth", "speculative_ombrel", ""})
        EXPECT_FALSE(rxa.detectorTypeFromName(name)) << name;
    for (auto const* name : {"OMBREL_BLUETOOTH", "ombrel", ""})
        EXPECT_FALSE(tamber.detectorTypeFromName(name)) << name;

    EXPECT_EQ(rxa.nameForDetectorType(DetectorType::PELLAM_MODEL_1), QStringLiteral("ombrel"));
    // The speculated name equals the plain one, so a type recorded as a guess reads back later
    // like a known one.
    EXPECT_EQ(rxa.speculatedNameForDetectorType(DetectorType::PELLAM_MODEL_1), QStringLiteral("ombrel"));
    EXPECT_FALSE(rxa.nameForDetectorType(DetectorType::PELLAM_OSTREL));
    EXPECT_EQ(tamber.nameForDetectorType(DetectorType::PELLAM_OSTREL), QStringLiteral("ombrel_bluetooth"));
    EXPECT_FALSE(tamber.nameForDetectorType(DetectorType::PELLAM_MODEL_1));
}

class RxaComponentIdentifierTest : public cvu::test::IdentificationTest {
protected:
    // Each call builds a new identifier in place of the last, so one test can identify repeatedly
    // with other lists. A reference returned by an earlier call must not be used after that. By
    // default 114 counts as a bootloader and 115 as an application.
    RxaComponentIdentifier& identify(std::optional<QString> const& path,
                                     QList<cvsw::vorlat::ProductTypeId> bootloader = {114},
                                     QList<cvsw::vorlat::ProductTypeId> application = {115})
    {
        rxa.emplace(bootloader, application, path, DetectorType::PELLAM_MODEL_1, pellam_rxa_customisation());
        run(*rxa, *connection);
        return *rxa;
    }
    // Has to be called before identify(), which runs the identification to its end.
    void bootloader() { detector.pod().setFirmware(EmulatedControlPod::Firmware::BOOTLOADER); }

    QTemporaryDir folder;
    // Only a path at first: no file exists until a test or an identifier writes the record. folder
    // must be declared above it, as the initialiser uses it.
    QString const recordPath = folder.filePath(DETECTOR_RECORD_FILE_NAME);
    std::shared_ptr<VorlatConnection> connection = VorlatConnection::establishConnection(detector.location());
    std::optional<RxaComponentIdentifier> rxa;
    MessageCapture capture;
};

TEST_F(RxaComponentIdentifierTest, AnApplicationTakesItsTypeFromProductAndModelAndWritesNoRecord)
{
    // Bit 1 is in the mask but not in the flags, so both validity results come out false.
    detector.pod().identity().validFlags = 0b01;
    detector.pod().identity().validMask = 0b11;

    auto const& identifier = identify(recordPath);

    ASSERT_EQ(identifier.state, State::IDENTIFIED);
    auto const& identity = identifier.identity;
    EXPECT_EQ(identity.softwareVersion, (Version{6, 1, 2}));
    EXPECT_EQ(identity.serialNumber, cvu::test::POD_SERIAL);
    EXPECT_EQ(identity.productType, 115);
    EXPECT_EQ(identity.detectorType, DetectorType::PELLAM_MODEL_1);
    EXPECT_FALSE(identity.isSpeculative);
    // Comparing an optional with false needs a value to be present; an absent one would fail here.
    // That sets a check that found a fault apart from one that never completed.
    EXPECT_EQ(identity.componentOneValid, false);
    EXPECT_EQ(identity.allComponentsValid, false);
    EXPECT_FALSE(QFile::exists(recordPath));
}

TEST_F(RxaComponentIdentifierTest, AnIncompleteValidityCheckLeavesBothValidityFieldsAbsent)
{
    // Incomplete for as many polls as the inquirer makes, so no final answer comes. Identification
    // succeeds all the same.
    detector.pod().setValidityIncompleteFor(StatusReportingVorlatApplicationInquirer::VALIDITY_POLLS);

    auto const& identifier = identify(std::nullopt);

    ASSERT_EQ(identifier.state, State::IDENTIFIED);
    // Tests for absence, not for a stored false.
    EXPECT_FALSE(identifier.identity.componentOneValid);
    EXPECT_FALSE(identifier.identity.allComponentsValid);
}

TEST_F(RxaComponentIdentifierTest, AnUnknownModelOrProductTypeFails)
{
    // The pod's operator password exists for model 1 only, so another model already fails at the login.
    detector.pod().identity().productModel = 2;
    EXPECT_EQ(identify(std::nullopt).state, State::FAILED);

    // The pod reports 115, which is now in neither list, so it is refused for its product type.
    EXPECT_EQ(identify(std::nullopt, {114}, {116}).state, State::FAILED);
    EXPECT_TRUE(capture.contains("Received unsupported device product type PELLAM_CONTROL_POD"));
}

TEST_F(RxaComponentIdentifierTest, ATypeInBothListsCountsAsAnApplication)
{
    auto const& identifier = identify(std::nullopt, {115}, {115});

    ASSERT_EQ(identifier.state, State::IDENTIFIED);
    EXPECT_TRUE(identifier.identity.softwareVersion);
    // Which inquirer exists shows the branch that was taken.
    EXPECT_TRUE(identifier.applicationInquirer);
    EXPECT_FALSE(identifier.bootloaderInquirer);
}

TEST_F(RxaComponentIdentifierTest, ABootloaderNotInTheRecordIsSpeculatedAndRecorded)
{
    bootloader();

    auto const& identifier = identify(recordPath);

    ASSERT_EQ(identifier.state, State::IDENTIFIED);
    EXPECT_EQ(identifier.identity.detectorType, DetectorType::PELLAM_MODEL_1);
    EXPECT_TRUE(identifier.identity.isSpeculative);
    // Stays absent although the bootloader inquirer does read a version, so a bootloader's version
    // is not taken for that of an application.
    EXPECT_FALSE(identifier.identity.softwareVersion);
    EXPECT_FALSE(identifier.identity.allComponentsValid);
    // The record holds the type's name, not the speculative mark, and the verification code as
    // text.
    EXPECT_EQ(loadJsonArrayOfSystems(recordPath),
              (QJsonArray{QJsonObject{{"detectorType", "ombrel"},
                                      {"serialNumber", cvu::test::POD_SERIAL},
                                      {"userVerificationCode", "4242"}}}));
}

TEST_F(RxaComponentIdentifierTest, ABootloaderWithoutARecordPathIsSpeculatedWithoutWriting)
{
    bootloader();

    auto const& identifier = identify(std::nullopt);

    ASSERT_EQ(identifier.state, State::IDENTIFIED);
    EXPECT_TRUE(identifier.identity.isSpeculative);
    // Without a path the guess is still made, but nothing may appear in the folder.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST_F(RxaComponentIdentifierTest, ABootloaderTakesItsTypeFromTheRecordedName)
{
    bootloader();
    struct Case {
        char const* name;
        State state;
        bool speculative;
    } const cases[] = {
        {"ombrel", State::IDENTIFIED, false},
        {"korva_pro", State::FAILED, false},
    };
    for (auto const& c : cases) {
        // The entry has the pod's serial number but the code 17 where the pod reports 4242. It is
        // still found, so the code takes no part in the match.
        update_detector_serial_number_and_name(recordPath, cvu::test::POD_SERIAL, "17", c.name);
        auto const before = loadJsonArrayOfSystems(recordPath);

        auto const& identifier = identify(recordPath);

        EXPECT_EQ(identifier.state, c.state) << c.name;
        EXPECT_EQ(identifier.identity.isSpeculative, c.speculative) << c.name;
        // An existing entry is left as it was, including the differing code.
        EXPECT_EQ(loadJsonArrayOfSystems(recordPath), before) << c.name;
    }
    EXPECT_TRUE(capture.contains("Cannot determine system type from name  \"korva_pro\""));
}

TEST_F(RxaComponentIdentifierTest, AFailedReadFails)
{
    bootloader();
    // A single refused read is enough to fail the whole identification, even though a default type
    // was supplied.
    detector.pod().answerError(cvsw::vorlat::control::SerialNumberCommand::ID,
                               cvsw::vorlat::control::ErrorCode::FAILED);

    EXPECT_EQ(identify(std::nullopt).state, State::FAILED);
    EXPECT_TRUE(capture.contains("Identification Failed"));
}

class TamberComponentIdentifierTest : public cvu::test::IdentificationTest {
protected:
    // Runs the one identifier built with the fixture, whereas the pod's fixture builds a new one
    // for each call.
    TamberComponentIdentifier& identify()
    {
        run(tamber, *connection);
        return tamber;
    }

    // The identifier below receives the same prefix, so both refer to the tunnelled module and not
    // to the pod.
    std::shared_ptr<VorlatConnection> connection =
        VorlatConnection::establishConnection(cvu::test::TUNNEL_PREFIX + detector.location());
    TamberComponentIdentifier tamber{161, std::nullopt, pellam_tamber_customisation(),
                                     cvu::test::TUNNEL_PREFIX};
    MessageCapture capture;
};

TEST_F(TamberComponentIdentifierTest, ModelThreeIsThePellamOstrelModule)
{
    // Bit 1 of the mask is missing from the flags, so 0b101 & 0b111 falls short of the mask and
    // not all components are valid.
    detector.tamber().identity().validFlags = 0b101;
    detector.tamber().identity().validMask = 0b111;
    // Two incomplete replies come first, so the identifier has to keep polling to reach a final
    // answer.
    detector.tamber().setValidityIncompleteFor(2);

    auto const& identifier = identify();

    ASSERT_EQ(identifier.state, State::IDENTIFIED);
    EXPECT_EQ(identifier.identity, (TamberComponentIdentity{Version{2, 4, 9}, 3, cvu::test::TAMBER_SERIAL,
                                                            DetectorType::PELLAM_OSTREL, false}));
}

TEST_F(TamberComponentIdentifierTest, AnotherModelFailsWithTheDetailsKept)
{
    detector.tamber().identity().productModel = 2;

    auto const& identifier = identify();

    EXPECT_EQ(identifier.state, State::FAILED);
    // What was read before the failure is kept, while the type stays NONE, so state must be
    // checked before the identity is relied on.
    EXPECT_EQ(identifier.identity.serialNumber, cvu::test::TAMBER_SERIAL);
    EXPECT_EQ(identifier.identity.detectorType, DetectorType::NONE);
    EXPECT_TRUE(capture.contains("do not represent a known product type  NORDIC_BLUETOOTH_LE_GATEWAY 2"));
}

TEST_F(TamberComponentIdentifierTest, AnotherProductTypeFailsBeforeAnyInquiry)
{
    detector.tamber().reportProductType(115);

    EXPECT_EQ(identify().state, State::FAILED);
    EXPECT_TRUE(capture.contains("Received unsupported device product type PELLAM_CONTROL_POD"));
    // One command is all the module received, so the refusal came before any version, serial
    // number or login request.
    EXPECT_EQ(detector.tamber().received().size(), 1u);
}

} // namespace
} // namespace fwup
