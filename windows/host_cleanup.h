#pragma once
#include <mutex>

#include "platform/termination.h"

namespace windows {

// Ctrl-C and the console's close: the program ends with the status a shell gives an interrupt (130), after the
// termination has closed its files and put the console back. Installed once, for the termination given.
void end_at_interrupt(platform::Termination& termination);

// While held, Ctrl-C and Ctrl-Break are only noted, so that the work under way can stop its device and keep what
// it has; releasing then ends the program as the interrupt would have. A second one ends it at once, and so does
// the console's close, which Windows does not wait for.
void hold_interrupts();
bool interrupt_held();
void release_interrupts();
// What must be done before an interrupt ends the program (a board's line reset, which stops its drive); a ticket
// for forget_at_interrupt, or -1 when too many are registered.
int at_interrupt(void (*action)(void*), void* subject);
void forget_at_interrupt(int ticket);
// While the lock is held, an interrupt waits to end the program: what is made and registered meanwhile (a file
// being written) is registered before the end can come. Once an interrupt has begun the end, it waits for that.
std::unique_lock<std::recursive_mutex> interrupts_held_off();

}  // namespace windows
