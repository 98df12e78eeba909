/*
 * Logs one fixed user role in or out by preparing the inner agent and starting it at the state
 * that fits the job. A login first looks up the product's password and hands it over; a logout
 * only names the user. The success and failure callbacks are folded into the agent's single
 * completion callback before it starts.
 */
#include "fwup/conversation/operator_user_login_agent.h"

#include "fwup/conversation/vorlat_device_info_getter.h"
#include "fwup/conversation/vorlat_password_generator.h"

#include <utility>

namespace fwup {

OperatorUserLoginAgent::OperatorUserLoginAgent(cvsw::vorlat::ControlCentre& controlCentre,
                                               UserLoginTiming timing)
    : agent(controlCentre, timing) {}

void OperatorUserLoginAgent::start(cvsw::vorlat::ProductTypeId productType, unsigned char productModel,
                                   Callback const& onSuccess, Callback const& onFailure) {
    startLogin(productType, productModel, onSuccess, onFailure);
}

void OperatorUserLoginAgent::start(cvsw::vorlat::ProductTypeId productType, Callback const& onSuccess,
                                   Callback const& onFailure) {
    // Without a known model the lookup gets an empty optional, not a model number such as 0.
    startLogin(productType, std::nullopt, onSuccess, onFailure);
}

void OperatorUserLoginAgent::startLogin(cvsw::vorlat::ProductTypeId productType,
                                        std::optional<unsigned char> productModel, Callback const& onSuccess,
                                        Callback const& onFailure) {
    require_handler_functors(onSuccess, onFailure);
    std::vector<unsigned char> password;
    bool const found = get_operator_password_for_product(productType, password, productModel);
    // Returns before the agent is touched, so a handshake already running keeps its own password
    // and callbacks.
    if (!found) {
        onFailure();
        return;
    }
    agent.password = std::move(password);
    setCompletion(onSuccess, onFailure);
    agent.start(UserLoginAgent::ISSUE_GET_USER_STATUS);
}

void OperatorUserLoginAgent::startLogout(Callback const& onSuccess, Callback const& onFailure) {
    setCompletion(onSuccess, onFailure);
    agent.logoutUser = cvsw::vorlat::control::UserRole::OPERATOR;
    agent.start(UserLoginAgent::ISSUE_SET_USER_LOGOUT);
}

void OperatorUserLoginAgent::setCompletion(Callback const& onSuccess, Callback const& onFailure) {
    // The closure holds copies of both handlers, because the caller's references may be gone when
    // the handshake ends. It replaces the completion of an earlier handshake.
    agent.onFinished = [onSuccess, onFailure](bool ok) {
        ok ? onSuccess() : onFailure();
    };
}

} // namespace fwup
