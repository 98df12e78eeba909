#pragma once

namespace fwup {

// The whole run: start-up, the event loop and shutdown. Returns the event loop's exit code.
int run_application(int argc, char** argv);

} // namespace fwup
