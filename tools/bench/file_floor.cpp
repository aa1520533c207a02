// The file work of a conversion and nothing else: reads the module once, in
// pieces of the converter's buffer size, then creates and writes, in the
// current directory, every file a conversion writes, with the same names,
// sizes and order, each in one write (the song under a temporary name,
// renamed over its own once written, as the converter does), and then
// removes the temporary ones in the order they were created, as the
// converter's exit routine does.
//   file_floor <manifest> <module>
// Each manifest line is "<name> <size> temporary" or "<name> <size> kept".
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Entry {
    std::string name;
    std::size_t size = 0;
    bool temporary = true;
};

// Parsed by hand from one read of the file, so that the floor spends on it
// next to nothing beside the file work it stands for.
std::vector<Entry> readManifest(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    std::vector<Entry> entries;
    std::size_t at = 0;
    const auto word = [&] {
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
        if (end == text.size()) throw std::runtime_error("a manifest line cut short");
        const std::string_view found(text.data() + at, end - at);
        at = end + 1;
        return found;
    };
    while (at < text.size()) {
        Entry entry;
        entry.name = word();
        const std::string_view size = word();
        if (std::from_chars(size.data(), size.data() + size.size(), entry.size).ec != std::errc{}) {
            throw std::runtime_error("a manifest size that is no number");
        }
        entry.temporary = word() == "temporary";
        entries.push_back(std::move(entry));
    }
    return entries;
}

[[noreturn]] void fail(const std::string& what, const std::string& name) {
    throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

void writeFile(const Entry& entry, const std::vector<char>& content) {
    const std::string written = entry.temporary ? entry.name : entry.name + ".new";
    const int fd = ::open(written.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail("cannot create", written);
    std::size_t done = 0;
    while (done < entry.size) {
        const ssize_t put = ::write(fd, content.data() + done, entry.size - done);
        if (put <= 0) fail("cannot write", entry.name);
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0) fail("cannot close", entry.name);
    if (written != entry.name && ::rename(written.c_str(), entry.name.c_str()) != 0) {
        fail("cannot rename", written);
    }
}

// The converter reads the module once, through a buffer of 64 KiB.
void readModule(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", path);
    std::vector<char> buffer(64 * 1024);
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
    }
    if (got < 0) fail("cannot read", path);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: file_floor <manifest> <module>\n");
        return 2;
    }
    try {
        const std::vector<Entry> entries = readManifest(argv[1]);
        readModule(argv[2]);
        std::size_t largest = 0;
        for (const Entry& entry : entries) largest = std::max(largest, entry.size);
        const std::vector<char> content(largest, '\x5A');

        for (const Entry& entry : entries) writeFile(entry, content);
        for (const Entry& entry : entries) {
            if (entry.temporary) ::unlink(entry.name.c_str());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "file_floor: %s\n", failure.what());
        return 1;
    }
    return 0;
}
