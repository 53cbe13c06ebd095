// Where the player keeps its files on Linux: the Documents folder and the
// product-data folder inside it, the caches folder (which the core deletes
// whole when its build changed, so it is always a folder of the player's own,
// never the one the user named), the resources the build lays beside the
// program, and the configuration folder holding the value-cipher key.
// Defaults follow the XDG base-directory rules.
#pragma once

#include <optional>
#include <string>

#include "linux/host_options.h"

namespace ovix::mp::host {

// What the folder rules read from the process, gathered once so that the rules
// can be tried on any values.
struct SHostEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> xdg_cache_home;
    std::optional<std::string> xdg_config_home;
    std::string cwd;          // relative options are taken from here
    std::string program_dir;  // the folder of the running program
};

// HOME (else the password database's home), the three XDG variables, the
// working folder and the program's folder.
SHostEnvironment ReadHostEnvironment();

// Every path absolute and lexically normal, without a trailing '/'.
struct SHostFolders {
    std::string documents;     // (--base or $XDG_DATA_HOME/kestrovpx) + "/Documents"
    std::string product_data;  // documents + "/KestrovPX"
    std::string caches;        // --caches + "/kestrovpx", or $XDG_CACHE_HOME/kestrovpx
    std::string temp;          // caches + "/tmp"
    std::string resources;     // --resources, or ProgramResources
    std::string config;        // $XDG_CONFIG_HOME/kestrovpx
    std::string cipher_key;    // config + "/value-cipher.key"
};

// The resources of a program without --resources: its own folder when that
// holds "media" (the build tree), else the installed tree's shared data
// ("share/kestrov" beside the "bin" folder) when that holds it, else its own
// folder.
std::string ProgramResources(const std::string& program_dir);

// Makes the folder and whichever of its parents are missing, each the
// user's alone (0700, as the XDG rules ask of a base folder made for a
// program): the data folder holds what the user played, their lists and their
// servers' logins, which the user's umask would leave open to every account
// of the machine. A folder already there keeps the mode its owner gave it.
// False with the folder and the system's reason in `error`.
bool MakePrivateFolders(const std::string& path, std::string& error);

// False, with `error` set, when a folder has no base: no usable home for an
// XDG default, or no program folder for the resources.
bool ResolveHostFolders(const SHostOptions& options, const SHostEnvironment& env,
                        SHostFolders& folders, std::string& error);

}  // namespace ovix::mp::host
