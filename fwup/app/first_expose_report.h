#pragma once

class QWidget;

namespace fwup {

// When the environment sets CVU_REPORT_FIRST_EXPOSE, writes "first expose <ns>" to standard error the
// first time the window is exposed, <ns> being the steady clock's time in nanoseconds: a start-up
// benchmark sees from outside when the window reached the screen. Call before the window is shown.
void report_first_expose_when_asked(QWidget& window);

} // namespace fwup
