#include "info/answers_console.h"

#include <stdexcept>

namespace smpsforge::info {

AnswersConsole::AnswersConsole(const std::string& answers) : answers_(answers) {
    // A memory stream of no bytes cannot be opened: no answers read as an
    // empty file does.
    if (answers_.empty()) answers_.push_back('\0');
    in_ = fmemopen(answers_.data(), answers.empty() ? 0 : answers_.size(), "r");
    if (in_ == nullptr && answers.empty()) in_ = std::fopen("/dev/null", "r");
    out_ = std::fopen("/dev/null", "w");
    if (in_ == nullptr || out_ == nullptr) {
        if (in_ != nullptr) std::fclose(in_);
        if (out_ != nullptr) std::fclose(out_);
        throw std::runtime_error("cannot make a console for the answers");
    }
    console_ = std::make_unique<TerminalConsole>(in_, out_, false, false);
}

AnswersConsole::~AnswersConsole() {
    console_.reset();
    std::fclose(in_);
    std::fclose(out_);
}

}  // namespace smpsforge::info
