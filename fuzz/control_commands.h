#pragma once

#include "cvsw/vorlat/control/device_information_commands.h"
#include "cvsw/vorlat/control/feature_unlocks_command.h"
#include "cvsw/vorlat/control/file_transfer_commands.h"
#include "cvsw/vorlat/control/installation_commands.h"
#include "cvsw/vorlat/control/login_commands.h"
#include "cvsw/vorlat/control/product_type_command.h"
#include "cvsw/vorlat/control/readiness_commands.h"

namespace cvu::fuzz {

// Calls visit.operator()<Cmd>(hasBools) for every command of the control library. A command whose bodies
// carry a bool reads any byte but 0 as true and writes 1, so its record encodes to other bytes than came.
template <typename Visit> void for_each_control_command(Visit&& visit)
{
    using namespace cvsw::vorlat::control;
    visit.template operator()<SoftwareVersionCommand>(false);
    visit.template operator()<SoftwareResetCommand>(false);
    visit.template operator()<SerialNumberCommand>(false);
    visit.template operator()<SoftwareResetToBootloaderCommand>(false);
    visit.template operator()<ProductTypeCommand>(false);
    visit.template operator()<HardwareVersionCommand>(false);
    visit.template operator()<UserVerificationCodeCommand>(false);
    visit.template operator()<FeatureUnlocksCommand>(false);
    visit.template operator()<FilePutLpdChunkCommand>(false);
    visit.template operator()<ByteLoginCommand>(false);
    visit.template operator()<ByteLoginSessionCommand>(false);
    visit.template operator()<UserLoginStatusCommand>(false);
    visit.template operator()<UserLogoutCommand>(false);
    visit.template operator()<StoreUserSettingsRecordCommand>(true);
    visit.template operator()<ProductModelCommand>(false);
    visit.template operator()<UpgradeableComponentValidityCommand>(true);
    visit.template operator()<IndicateFirmwareUpgradeCommand>(true);
}

} // namespace cvu::fuzz
