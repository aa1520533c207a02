#pragma once

#include <exception>
#include <memory>

namespace smpsforge {

// The user interrupted the run (Ctrl-C, the quit key, SIGTERM, a closed
// terminal or a closed output pipe). The run removes its temporary files and
// then ends as an interrupted program does.
class Interrupted : public std::exception {
public:
    explicit Interrupted(int signal) : signal_(signal) {}
    int signal() const noexcept { return signal_; }
    const char* what() const noexcept override { return "interrupted"; }

private:
    int signal_;
};

// Catches SIGINT, SIGQUIT, SIGTERM, SIGHUP and SIGPIPE: the handler only puts
// the terminal back (its settings and its text colour) and notes the signal;
// blocked reads return, and the next console or file operation throws
// Interrupted.
void installInterruptionHandlers();

// The same handlers for the life of the object, the earlier ones of those
// signals put back after it: for a run inside a program of other handlers.
class InterruptionHandlers {
public:
    InterruptionHandlers();
    InterruptionHandlers(const InterruptionHandlers&) = delete;
    InterruptionHandlers& operator=(const InterruptionHandlers&) = delete;
    ~InterruptionHandlers();

private:
    struct Earlier;
    std::unique_ptr<Earlier> earlier_;
};

// Throws Interrupted when a signal has been noted.
void throwIfInterrupted();

// Ends the program by the signal's default action.
[[noreturn]] void endAsInterrupted(int signal);

}  // namespace smpsforge
