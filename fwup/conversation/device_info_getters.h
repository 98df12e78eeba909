/*
 * Declares getters that differ in the reply command they wait for and in how its fields become a
 * value. Each names itself as the first template argument of its base, which lets the base reach
 * the static `valueOf` without a virtual call. `valueOf` sees nothing but the reply, and an empty
 * optional from it means that the reply holds no acceptable value. The constructors are inherited,
 * so the exchange settings go straight to the base.
 */
#pragma once

#include "cvsw/v2/ranged_integer.h"
#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "fwup/conversation/one_shot_device_info_getter.h"
#include "fwup/core/version.h"

#include <QString>
#include <cstdint>
#include <optional>

// The one-shot getters of a unit's identity, each built on the control centre with the settings of its
// exchange (attempts, first and resend time-out).
namespace fwup {

using UserVerificationCode = cvsw::v2::RangedInteger<std::uint32_t, 0, 99999>;

// The 16 bytes of a Serial Number reply as 32 lower-case hexadecimal digits, first byte first.
QString serial_number_text(cvsw::vorlat::control::SerialNumberCommand const& reply);

class ProductTypeGetter final
    : public OneShotDeviceInfoGetter<ProductTypeGetter, cvsw::vorlat::control::ProductTypeCommand,
                                     cvsw::vorlat::ProductTypeId const&> {
public:
    using OneShotDeviceInfoGetter::OneShotDeviceInfoGetter;
    // Defined in the .cpp, so the destructor is compiled there and not in every file that includes
    // this header.
    virtual ~ProductTypeGetter();

    static std::optional<cvsw::vorlat::ProductTypeId>
    valueOf(cvsw::vorlat::control::ProductTypeCommand const& reply);
};

// Reports major, minor and patch together as one Version, so callers can compare or print it as a
// whole.
class SoftwareVersionGetter final
    : public OneShotDeviceInfoGetter<SoftwareVersionGetter, cvsw::vorlat::control::SoftwareVersionCommand,
                                     Version> {
public:
    using OneShotDeviceInfoGetter::OneShotDeviceInfoGetter;

    static std::optional<Version> valueOf(cvsw::vorlat::control::SoftwareVersionCommand const& reply);
};

class HardwareRevisionGetter final
    : public OneShotDeviceInfoGetter<HardwareRevisionGetter, cvsw::vorlat::control::HardwareVersionCommand,
                                     unsigned char> {
public:
    using OneShotDeviceInfoGetter::OneShotDeviceInfoGetter;

    // Passes the revision byte on unchanged; no value of it is refused.
    static std::optional<unsigned char> valueOf(cvsw::vorlat::control::HardwareVersionCommand const& reply);
};

// A code above 99999 is refused: onFailure, no result.
class UserVerificationCodeGetter final
    : public OneShotDeviceInfoGetter<UserVerificationCodeGetter,
                                     cvsw::vorlat::control::UserVerificationCodeCommand,
                                     UserVerificationCode const&> {
public:
    using OneShotDeviceInfoGetter::OneShotDeviceInfoGetter;

    // Checks the range before building the result, because the reply carries a plain 32-bit number
    // that can exceed what UserVerificationCode admits.
    static std::optional<UserVerificationCode>
    valueOf(cvsw::vorlat::control::UserVerificationCodeCommand const& reply);
};

class SerialNumberGetter final
    : public OneShotDeviceInfoGetter<SerialNumberGetter, cvsw::vorlat::control::SerialNumberCommand,
                                     QString const&> {
public:
    using OneShotDeviceInfoGetter::OneShotDeviceInfoGetter;

    // Gives the text form made by `serial_number_text`, so serial numbers taken through either
    // route compare equal. The string owns its characters and stays valid after the reply is gone.
    static std::optional<QString> valueOf(cvsw::vorlat::control::SerialNumberCommand const& reply);
};

} // namespace fwup
