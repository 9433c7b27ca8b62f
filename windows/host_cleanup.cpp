#include "windows/host_cleanup.h"

#include <windows.h>

#include <atomic>
#include <iterator>

namespace windows {

namespace {

platform::Termination* interrupted_termination = nullptr;  // the one the console's handler ends, set once by main
std::atomic<bool> holding_interrupts{false};
std::atomic<bool> interrupt_noted{false};

// What runs before an interrupt ends the program; the console's handler runs on a thread of its own.
struct InterruptAction {
  void (*action)(void*) = nullptr;
  void* subject = nullptr;
};
// Recursive: the end an interrupt begins drops what is being written, on the same thread.
std::recursive_mutex interrupt_actions_lock;
InterruptAction interrupt_actions[64];  // a board's line, and the files being written

// Held to the program's end: nothing the program makes from now on outlives it unregistered.
[[noreturn]] void end_interrupted() {
  const std::lock_guard<std::recursive_mutex> held(interrupt_actions_lock);
  for (const InterruptAction& entry : interrupt_actions)
    if (entry.action != nullptr) entry.action(entry.subject);
  interrupted_termination->end_program(130);
}

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (interrupted_termination == nullptr) return FALSE;
  // Held: noted for the work under way to stop at; a second one, or the console's close, ends the program now.
  if (event != CTRL_CLOSE_EVENT && holding_interrupts && !interrupt_noted.exchange(true)) return TRUE;
  end_interrupted();
}

}  // namespace

void hold_interrupts() { holding_interrupts = true; }

bool interrupt_held() { return interrupt_noted; }

void release_interrupts() {
  holding_interrupts = false;
  if (interrupt_noted && interrupted_termination != nullptr) end_interrupted();
}

int at_interrupt(void (*action)(void*), void* subject) {
  const std::lock_guard<std::recursive_mutex> held(interrupt_actions_lock);
  for (int ticket = 0; ticket < static_cast<int>(std::size(interrupt_actions)); ++ticket) {
    if (interrupt_actions[ticket].action != nullptr) continue;
    interrupt_actions[ticket] = {action, subject};
    return ticket;
  }
  return -1;
}

std::unique_lock<std::recursive_mutex> interrupts_held_off() {
  return std::unique_lock<std::recursive_mutex>(interrupt_actions_lock);
}

void forget_at_interrupt(int ticket) {
  const std::lock_guard<std::recursive_mutex> held(interrupt_actions_lock);
  if (ticket >= 0 && ticket < static_cast<int>(std::size(interrupt_actions))) interrupt_actions[ticket] = {};
}

void end_at_interrupt(platform::Termination& termination) {
  interrupted_termination = &termination;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace windows
