#include "platform/file.h"
#include "platform/interruption.h"
#include "platform/terminal_console.h"
#include "run/run_converter.h"

int main() {
    smpsforge::openClosedStandardDescriptors();
    smpsforge::installInterruptionHandlers();
    smpsforge::TerminalConsole console;
    return smpsforge::runConverter(console);
}
