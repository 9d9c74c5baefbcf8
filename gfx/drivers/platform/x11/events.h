// The x11 backend's event pump: X events turned into what Windows would send
// (through the core's services, which make the messages).
#pragma once

namespace platform::x11 {

// Reads every event pending now, without blocking, and reports each to the
// core. One thread pumps at a time; a thread that finds another pumping
// returns at once (the other delivers everything in order). After the
// connection was lost, the first pump asks every window to close.
void pump_events();

}  // namespace platform::x11
