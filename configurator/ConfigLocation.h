#pragma once
// Which Config.xml the configuration program edits: the folder named on the
// command line; else the working folder when it holds one; else the folder
// the installed service uses; else the program's own folder (the service's
// default). The file name is matched without regard to case.

#include <optional>
#include <string>

namespace qv {

struct ConfigPlaces {
    std::optional<std::string> commandLine; // --config-dir
    std::string workingFolder;
    std::optional<std::string> serviceFolder; // --config-dir of the installed service
    std::string programFolder;
};

struct ConfigChoice {
    // The folder the program works in (help and saving are looked up there).
    std::string folder;
    // The file found there; empty when there is none.
    std::string file;
};

// The file "Config.xml" in `folder`, its name compared without regard to
// case (the exact name wins); nothing when there is none.
std::optional<std::string> FindConfigFile(const std::string& folder);

// The folder and file to use. With a folder on the command line only that
// one is looked at; otherwise the first place that holds a Config.xml, or the
// working folder when none does.
ConfigChoice ChooseConfig(const ConfigPlaces& places);

} // namespace qv
