#include "player/driver_data_files.h"

#include <filesystem>

#include "cli/program.h"

namespace smpsforge::player {
namespace {

namespace fs = std::filesystem;

struct Folders {
    fs::path dac;
    fs::path psg;
};

Folders findFolders(const fs::path& directory) {
    const char* firstFile = sound_driver::dacSampleFileNames[0];
    std::error_code ignored;
    if (fs::exists(directory / firstFile, ignored)) return {directory, directory};
    const fs::path sound = directory / "sound";
    if (fs::exists(sound / "dac" / firstFile, ignored)) return {sound / "dac", sound / "psg"};
    throw cli::InputError(directory.string() + " holds neither " + firstFile + " nor sound/dac/" + firstFile);
}

std::vector<fs::path> filesIn(const Folders& folders) {
    std::vector<fs::path> files;
    for (const char* name : sound_driver::dacSampleFileNames) files.push_back(folders.dac / name);
    for (int e = 1; e <= sound_driver::envelopeFileCount; ++e) {
        files.push_back(folders.psg / sound_driver::envelopeFileName(e));
    }
    return files;
}

}  // namespace

std::vector<std::string> driverDataFiles(const std::string& directory) {
    std::vector<std::string> paths;
    for (const fs::path& file : filesIn(findFolders(directory))) paths.push_back(file.string());
    return paths;
}

sound_driver::DriverData loadDriverData(const std::string& directory) {
    const Folders folders = findFolders(directory);
    sound_driver::DriverData data;
    for (std::size_t s = 0; s < data.samples.size(); ++s) {
        data.samples[s] = sound_driver::decodeDpcm(
            cli::readWholeFile((folders.dac / sound_driver::dacSampleFileNames[s]).string()));
    }
    for (int e = 1; e <= sound_driver::envelopeFileCount; ++e) {
        const fs::path path = folders.psg / sound_driver::envelopeFileName(e);
        auto envelope = cli::readWholeFile(path.string());
        if (envelope.empty()) throw cli::InputError(path.string() + " is empty");
        data.envelopes.push_back(std::move(envelope));
    }
    data.description = "the driver's files in " + folders.dac.string() +
                       (folders.psg == folders.dac ? "" : " and " + folders.psg.string());
    return data;
}

}  // namespace smpsforge::player
