#include "platform/terminal_console.h"

#include <cerrno>

#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/interruption.h"

namespace smpsforge {
namespace {

// The next character of a stream; EOF at its end. A read that a signal
// interrupted is tried again, unless the signal ends the run.
int nextCharacter(std::FILE* in) {
    for (;;) {
        const int c = std::fgetc(in);
        if (c != EOF || !std::ferror(in) || errno != EINTR) return c;
        std::clearerr(in);
        throwIfInterrupted();
    }
}

// Palette numbers follow the PC text console (1 blue, 4 red); ANSI numbers
// its colours the other way round (1 red, 4 blue).
constexpr std::array<int, 8> ansiColourOf = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal settings a key wait replaced, for restoreTerminal.
struct termios savedSettings;
volatile std::sig_atomic_t settingsSaved = 0;

// The descriptor a console shows colours on, for resetTerminalColour; -1
// while none does.
volatile std::sig_atomic_t colouredOutput = -1;
constexpr char colourReset[] = "\x1b[0m";

bool colourWanted(std::FILE* out) {
    const char* noColour = std::getenv("NO_COLOR");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    return isatty(fileno(out)) != 0;
}

}  // namespace

void restoreTerminal() noexcept {
    if (settingsSaved != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        settingsSaved = 0;
    }
}

void resetTerminalColour() noexcept {
    if (const int fd = colouredOutput; fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, colourReset, sizeof colourReset - 1);
    }
}

TerminalConsole::TerminalConsole()
    : TerminalConsole(stdin, stdout, colourWanted(stdout), isatty(STDIN_FILENO) == 0) {}

TerminalConsole::TerminalConsole(std::FILE* in, std::FILE* out, bool colours, bool echoAnswers)
    : in_(in), out_(out), colours_(colours), echoAnswers_(echoAnswers),
      inputIsTerminal_(isatty(fileno(in)) != 0) {
    if (colours_) colouredOutput = fileno(out_);
}

TerminalConsole::~TerminalConsole() {
    if (colours_) writeRaw(colourReset);
    std::fflush(out_);
    if (colours_) colouredOutput = -1;
}

void TerminalConsole::setColour(int foreground, int background) {
    background_ = background & 7;
    if (!colours_) return;
    const int fg = foreground & 15;
    const int fgCode = fg < 8 ? 30 + ansiColourOf[fg] : 90 + ansiColourOf[fg - 8];
    const int bgCode = 40 + ansiColourOf[background_];
    writeRaw("\x1b[" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m");
}

void TerminalConsole::clearScreen() {
    if (colours_) writeRaw("\x1b[2J\x1b[H");
}

void TerminalConsole::write(std::string_view text) {
    // A coloured background covers only the characters printed: the line end
    // itself is written on black, so a scrolled line is not painted.
    const bool paintedBackground = colours_ && background_ != 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            writeRaw(text.substr(start));
            return;
        }
        writeRaw(text.substr(start, end - start));
        if (paintedBackground) writeRaw("\x1b[40m");
        writeRaw("\n");
        if (paintedBackground) {
            writeRaw("\x1b[" + std::to_string(40 + ansiColourOf[background_]) + "m");
        }
        start = end + 1;
    }
}

void TerminalConsole::writeRaw(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), out_);
}

std::optional<std::string> TerminalConsole::readLine() {
    std::fflush(out_);
    std::string line;
    int c;
    bool readAnything = false;
    bool cut = false;
    while ((c = nextCharacter(in_)) != EOF) {
        readAnything = true;
        if (c == '\n') break;
        if (line.size() > longestLine) {
            cut = true;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!readAnything) return std::nullopt;
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    if (echoAnswers_) {
        writeRaw(line);
        writeRaw("\n");
    }
    return line;
}

bool TerminalConsole::waitForEnter() {
    std::fflush(out_);
    return inputIsTerminal_ ? waitForEnterOnTerminal() : waitForLineEnd();
}

bool TerminalConsole::waitForEnterOnTerminal() {
    const int fd = fileno(in_);
    struct termios original;
    if (tcgetattr(fd, &original) != 0) return waitForLineEnd();
    struct termios raw = original;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    savedSettings = original;
    settingsSaved = 1;
    tcsetattr(fd, TCSANOW, &raw);
    bool enter = false;
    unsigned char key = 0;
    for (;;) {
        const ssize_t got = read(fd, &key, 1);
        if (got < 0 && errno == EINTR) {
            restoreTerminal();
            throwIfInterrupted();
            continue;
        }
        if (got != 1) break;
        if (key == '\r' || key == '\n') {
            enter = true;
            break;
        }
    }
    restoreTerminal();
    return enter;
}

bool TerminalConsole::waitForLineEnd() {
    int c;
    while ((c = nextCharacter(in_)) != EOF) {
        if (c == '\n') return true;
    }
    return false;
}

}  // namespace smpsforge
