#pragma once

#include <exception>
#include <string>

namespace smpsforge {

// The codes the general error handler shows. Only the number is ever shown.
namespace error_code {
inline constexpr int illegalFunctionCall = 5;  // a value an operation cannot take
inline constexpr int overflow = 6;
inline constexpr int outOfMemory = 7;
inline constexpr int subscriptOutOfRange = 9;  // a table with no entries
inline constexpr int outOfStringSpace = 14;
inline constexpr int internalError = 51;  // a platform failure that fits no other code
inline constexpr int badFileNameOrNumber = 52;
inline constexpr int fileNotFound = 53;
inline constexpr int deviceIoError = 57;
inline constexpr int diskFull = 61;
inline constexpr int inputPastEnd = 62;
inline constexpr int badFileName = 64;
inline constexpr int tooManyFiles = 67;
inline constexpr int deviceUnavailable = 68;
inline constexpr int permissionDenied = 70;
inline constexpr int diskNotReady = 71;
inline constexpr int diskMediaError = 72;
inline constexpr int pathFileAccessError = 75;
inline constexpr int pathNotFound = 76;
}  // namespace error_code

// A failed file or value operation, shown by the general error handler as its
// code and the location of the step; the detail is for developers and tests,
// never shown to users.
class Failure : public std::exception {
public:
    explicit Failure(int code, std::string detail = {})
        : code_(code), detail_(std::move(detail)) {}
    int code() const noexcept { return code_; }
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    int code_;
    std::string detail_;
};

// A refusal the program foresees: shown as a red message, then the run ends.
class Refusal : public std::exception {
public:
    explicit Refusal(std::string message) : message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Standard input has ended: nothing more can be answered, so the run ends.
class InputEnded : public std::exception {
public:
    const char* what() const noexcept override { return "standard input ended"; }
};

}  // namespace smpsforge
