// Ctrl+C (SIGINT) and SIGTERM end a run as Escape does, so that its report
// and screenshot are still written; a second such signal ends the process at
// once, as it would without these handlers.
//
// The handler only sets a flag that the frame loop reads, and then runs the
// handler it replaced, so that one installed earlier (the console's restores
// the terminal) still does its work. A signal that was ignored when the
// program started (nohup, background jobs) stays ignored.
#pragma once

#include <signal.h>

#include <csignal>
#include <cstddef>

namespace app {

namespace stop_signals_detail {

inline constexpr int kSignals[] = {SIGINT, SIGTERM};
inline volatile std::sig_atomic_t g_requested = 0;
inline struct sigaction g_replaced[sizeof kSignals / sizeof kSignals[0]];

inline const struct sigaction* replaced_for(int number) {
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (kSignals[i] == number) return &g_replaced[i];
    }
    return nullptr;
}

inline void run_replaced(int number, siginfo_t* info, void* context) {
    const struct sigaction* replaced = replaced_for(number);
    if (replaced == nullptr) return;
    if (replaced->sa_flags & SA_SIGINFO) {
        if (replaced->sa_sigaction) replaced->sa_sigaction(number, info, context);
    } else if (replaced->sa_handler != SIG_DFL && replaced->sa_handler != SIG_IGN) {
        replaced->sa_handler(number);
    }
}

inline void on_stop_signal(int number, siginfo_t* info, void* context) {
    if (g_requested) {
        // Blocked while this handler runs, the raised signal arrives as it
        // returns, with the default action: the process ends.
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    g_requested = 1;
    run_replaced(number, info, context);
}

}  // namespace stop_signals_detail

// Installs the handlers; call once, before the frame loop.
inline void install_stop_signals() {
    using namespace stop_signals_detail;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction current {};
        if (sigaction(kSignals[i], nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        g_replaced[i] = current;
        struct sigaction handler {};
        handler.sa_sigaction = on_stop_signal;
        // Restarted calls keep a report that is being written when the
        // signal comes from failing with EINTR.
        handler.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&handler.sa_mask);
        sigaction(kSignals[i], &handler, nullptr);
    }
}

// True once a stop signal has come.
inline bool stop_requested() { return stop_signals_detail::g_requested != 0; }

}  // namespace app
