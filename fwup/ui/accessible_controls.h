#pragma once

namespace fwup {

// Lets assistive technology meet the window's labels that act as controls as what they do: a `LabelButton`
// as a button with a Press action, a `LinkLabel` as a link named by its text. Idempotent; each such label
// calls it as it is made, before anything can ask for its accessible interface.
void install_accessible_controls();

} // namespace fwup
