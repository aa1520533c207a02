#include "driver/driver.h"
#include "platform/files.h"
#include "platform/interruption.h"
#include "platform/terminal_console.h"

int main() {
    smpsforge::openClosedStandardDescriptors();
    smpsforge::installInterruptionHandlers();
    smpsforge::TerminalConsole console;
    return smpsforge::runConverter(console);
}
