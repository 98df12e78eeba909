/*
 * Compares two system identities field by field and puts the first difference into words; an empty
 * string means that none was found. The table pairs each label with a reader that returns nothing
 * for a field the identity did not report, and its order decides which of several differences is
 * named.
 */
#include "fwup/install/installation_identity.h"

#include "fwup/core/detector_type.h"
#include "fwup/identification/rxa_and_tamber_system_identity.h"

#include <optional>

namespace fwup {

// A module entry with an empty serial number counts as not reported, which also leaves its
// hardware version out of the comparison.
bool module_reported(RxaAndTamberSystemIdentity const& identity)
{
    return identity.tamberIdentity() && !identity.tamberIdentity()->serialNumber.isEmpty();
}

namespace {

struct IdentifyingField {
    char const* name;
    // Nothing when the identity does not report the field.
    std::optional<QString> (*value)(RxaAndTamberSystemIdentity const&);
};

IdentifyingField const IDENTIFYING_FIELDS[] = {
    {"control pod's serial number",
     [](RxaAndTamberSystemIdentity const& identity) -> std::optional<QString> {
         return identity.rxaIdentity().serialNumber;
     }},
    {"user verification code",
     [](RxaAndTamberSystemIdentity const& identity) -> std::optional<QString> {
         // Numbers become text so that all fields share one type for the comparison and the
         // message.
         return QString::number(identity.rxaIdentity().userVerificationCode);
     }},
    {"control pod's hardware version",
     [](RxaAndTamberSystemIdentity const& identity) -> std::optional<QString> {
         return QString::number(identity.rxaIdentity().hardwareRevision);
     }},
    {"wireless module's serial number",
     [](RxaAndTamberSystemIdentity const& identity) -> std::optional<QString> {
         if (!module_reported(identity))
             return std::nullopt;
         return identity.tamberIdentity()->serialNumber;
     }},
    {"wireless module's hardware version",
     [](RxaAndTamberSystemIdentity const& identity) -> std::optional<QString> {
         if (!module_reported(identity))
             return std::nullopt;
         return QString::number(identity.tamberIdentity()->hardwareRevision);
     }},
    // An assumed type was not reported.
    {"detector type",
     [](RxaAndTamberSystemIdentity const& identity) -> std::optional<QString> {
         if (identity.rxaIdentity().isSpeculative)
             return std::nullopt;
         return QString::fromLatin1(detector_type_to_cstr(identity.detectorType()));
     }},
};

} // namespace

QString installation_identity_mismatch(ISystemIdentity const& expected, ISystemIdentity const& found)
{
    auto const* before = dynamic_cast<RxaAndTamberSystemIdentity const*>(&expected);
    auto const* now = dynamic_cast<RxaAndTamberSystemIdentity const*>(&found);
    // The fields can be read only when both identities are of this type. Otherwise the found
    // identity judges the match itself, and the message cannot name a field.
    if (!before || !now)
        return found.isSameSystem(expected) ? QString() : QStringLiteral("it is another physical system");
    for (auto const& field : IDENTIFYING_FIELDS) {
        auto const wanted = field.value(*before);
        auto const reported = field.value(*now);
        // A field counts only when both sides report it: a module serial of A1 against no module
        // is passed over, while A1 expected and B2 found gives: its wireless module's serial
        // number is "B2", not "A1". One arg call fills in all three values, so a percent sign in a
        // serial number is not taken for a placeholder.
        if (wanted && reported && *wanted != *reported)
            return QStringLiteral("its %1 is \"%2\", not \"%3\"")
                .arg(QLatin1String(field.name), *reported, *wanted);
    }
    // Empty means that no field reported by both sides differs, not that every field was compared.
    return {};
}

} // namespace fwup
