#include "platform/interruption.h"

#include <csignal>
#include <cstdlib>

#include "platform/terminal_console.h"

namespace smpsforge {
namespace {

volatile std::sig_atomic_t noted = 0;
constexpr int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void noteSignal(int signal) {
    noted = signal;
    restoreTerminal();
}

}  // namespace

void installInterruptionHandlers() {
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read blocked at a question must return to notice it.
    action.sa_flags = 0;
    for (const int signal : handledSignals) sigaction(signal, &action, nullptr);
}

void throwIfInterrupted() {
    if (noted != 0) throw Interrupted(noted);
}

void endAsInterrupted(int signal) {
    restoreTerminal();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace smpsforge
