#include "driver/driver.h"
#include "platform/terminal_console.h"

int main() {
    smpsforge::TerminalConsole console;
    return smpsforge::runConverter(console);
}
