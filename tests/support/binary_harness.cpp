#include "support/binary_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/xm_writer.h"

#ifndef SMPSFORGE_BINARY
#error "SMPSFORGE_BINARY must name the binary under test"
#endif

namespace smpsforge::testing {

std::string lines(const std::vector<std::string>& answers) {
    std::string text;
    for (const std::string& answer : answers) text += answer + "\n";
    return text;
}

BinaryResult BinaryHarness::run(const std::vector<std::string>& answers, int timeoutSeconds) const {
    return runWithInput(lines(answers), timeoutSeconds);
}

BinaryResult BinaryHarness::runWithInput(const std::string& input, int timeoutSeconds) const {
    const std::string inputPath = ioDir_.file("input.txt");
    const std::string outputPath = ioDir_.file("transcript.txt");
    writeFile(inputPath, Bytes(input.begin(), input.end()));

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = open(inputPath.c_str(), O_RDONLY);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || chdir(runDir_.path().c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execl(SMPSFORGE_BINARY, "smpsforge", static_cast<char*>(nullptr));
        _exit(127);
    }

    BinaryResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    const Bytes transcript = readFile(outputPath);
    result.transcript.assign(transcript.begin(), transcript.end());
    return result;
}

}  // namespace smpsforge::testing
