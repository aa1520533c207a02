#include "support/file_size_limit.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <stdexcept>

namespace smpsforge::testing {

std::string inChildWithFileSizeLimit(long long limit, const std::function<std::string()>& work) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(channel[0]);
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit bounds = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        std::string answer;
        if (setrlimit(RLIMIT_FSIZE, &bounds) != 0) {
            answer = "the limit could not be set";
        } else {
            try {
                answer = work();
            } catch (const std::exception& error) {
                answer = std::string("an exception: ") + error.what();
            }
        }
        const ssize_t written = write(channel[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char buffer[256];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child ended abnormally";
    return answer;
}

}  // namespace smpsforge::testing
