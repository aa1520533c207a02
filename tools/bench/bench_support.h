#pragma once

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "large_module.h"

// What the in-process benchmarks share: a console that types the answers
// it is given, and a file written whole.
namespace smpsforge::bench {

// Types the answers it is given, one per question, and shows nothing.
class AnsweringConsole : public Console {
public:
    AnsweringConsole() = default;
    explicit AnsweringConsole(const std::vector<std::string>& answers) { give(answers); }
    void give(const std::vector<std::string>& answers) {
        answers_.insert(answers_.end(), answers.begin(), answers.end());
    }
    void discardAnswers() { answers_.clear(); }
    void setColour(int, int) override {}
    void clearScreen() override {}
    void write(std::string_view) override {}
    std::optional<std::string> readLine() override {
        if (answers_.empty()) return std::nullopt;
        std::string answer = std::move(answers_.front());
        answers_.pop_front();
        return answer;
    }
    bool waitForEnter() override { return readLine().has_value(); }

private:
    std::deque<std::string> answers_;
};

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace smpsforge::bench
