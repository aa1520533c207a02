#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

// What the fuzz entry points share: a private work directory per input and
// the split of an input into a module and the answers after it.
namespace smpsforge::fuzzing {

// The name the module is given in the work directory and in the answers.
inline constexpr const char* moduleName = "fuzz.xm";

// Every input runs in a private directory of its own, removed afterwards. The
// fuzzer's own current directory (where it keeps its corpus) is restored.
class InWorkDirectory {
public:
    InWorkDirectory();
    ~InWorkDirectory();
    InWorkDirectory(const InWorkDirectory&) = delete;
    InWorkDirectory& operator=(const InWorkDirectory&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path work_;
};

// Writes the module into the current directory as moduleName.
void writeModule(const std::vector<std::uint8_t>& bytes);

// A file left in the work directory under any other name is a fault (the
// program aborts, naming it); those named are removed.
void checkOnlyLeft(std::initializer_list<const char*> allowed);

// An input of a module and its answers: the first four bytes give the
// module's length (little-endian, clipped to what there is), the module's
// bytes follow, the rest is the answers after the module's name.
struct ModuleAndAnswers {
    std::vector<std::uint8_t> module;
    std::string answers;
};
ModuleAndAnswers splitModuleAndAnswers(const std::uint8_t* data, std::size_t size);

// Aborts the fuzzer with what went wrong: a fault no exception stands for.
[[noreturn]] void fault(const std::string& what);

}  // namespace smpsforge::fuzzing
