#include "linux/host_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "linux/environment.h"

namespace ovix::mp::host {
namespace {

namespace fs = std::filesystem;

std::string Normal(const fs::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// A path the user gave, relative ones taken from the working folder.
std::string Absolute(const std::string& path, const std::string& cwd) {
    fs::path p(path);
    return Normal(p.is_absolute() ? p : fs::path(cwd) / p);
}

// Whether a base folder cannot hold the player's files: empty, or the root
// itself. A vanished or unset scratch home in a script comes out this way,
// and the program would otherwise scatter its folders over "/".
bool NoPlace(const std::string& folder) { return folder.empty() || folder == "/"; }

// The --base option: empty or naming the root is refused.
bool OptionFolder(const std::string& value, const std::string& cwd, const char* option,
                  std::string& out, std::string& error) {
    if (!value.empty()) out = Absolute(value, cwd);
    if (value.empty() || NoPlace(out)) {
        error = std::string(option) + " names " + (value.empty() ? "no folder" : "the root") +
                ": give a folder of the player's own";
        return false;
    }
    return true;
}

// An XDG base folder: the variable when set to an absolute path (the rules
// ignore relative ones), else `fallback` below the home folder.
// With `root_refused` (the data and config folders, which hold the user's
// library and keys) a variable naming the root, or a root home, is an error.
bool XdgFolder(const std::optional<std::string>& variable, const std::optional<std::string>& home,
               const char* fallback, const char* name, bool root_refused, std::string& out,
               std::string& error) {
    if (variable && !variable->empty() && (*variable)[0] == '/') {
        out = Normal(*variable);
        if (!root_refused || !NoPlace(out)) return true;
        error = std::string(name) + " is the root: set it to a folder of the player's own";
        return false;
    }
    if (home && !home->empty() && (*home)[0] == '/') {
        if (root_refused && NoPlace(Normal(*home))) {
            error = std::string("HOME is the root, no folder for ") + name + ": set " + name +
                    " or HOME to a folder of the player's own";
            return false;
        }
        out = Normal(fs::path(*home) / fallback);
        return true;
    }
    error = std::string("no folder for ") + name + ": set " + name + " or HOME to an absolute path";
    return false;
}

// The installed tree's shared data below its prefix ("<prefix>/bin" holds the
// programs): the build's KESTROV_INSTALL_DATADIR.
constexpr const char* kInstalledDataDir = "share/kestrov";

}  // namespace

std::string ProgramResources(const std::string& program_dir) {
    const fs::path own(Normal(program_dir));
    std::error_code ec;
    if (fs::is_directory(own / "media", ec)) return Normal(own);
    const fs::path installed = own.parent_path() / kInstalledDataDir;
    if (fs::is_directory(installed / "media", ec)) return Normal(installed);
    return Normal(own);
}

bool MakePrivateFolders(const std::string& path, std::string& error) {
    fs::path made;
    for (const fs::path& part : fs::path(path).lexically_normal()) {
        made /= part;
        if (part.empty() || made == made.root_path()) continue;
        if (::mkdir(made.c_str(), 0700) == 0 || errno == EEXIST) continue;
        error = "cannot create the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

SHostEnvironment ReadHostEnvironment() {
    SHostEnvironment env;
    env.home = EnvironmentValue("HOME");
    if (!env.home || env.home->empty()) {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
            found != nullptr && found->pw_dir != nullptr) {
            env.home = std::string(found->pw_dir);
        }
    }
    env.xdg_data_home = EnvironmentValue("XDG_DATA_HOME");
    env.xdg_cache_home = EnvironmentValue("XDG_CACHE_HOME");
    env.xdg_config_home = EnvironmentValue("XDG_CONFIG_HOME");
    std::error_code ec;
    env.cwd = fs::current_path(ec).string();
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) env.program_dir = program.parent_path().string();
    return env;
}

bool ResolveHostFolders(const SHostOptions& options, const SHostEnvironment& env,
                        SHostFolders& folders, std::string& error) {
    folders = SHostFolders{};
    std::string base;
    if (options.base) {
        if (!OptionFolder(*options.base, env.cwd, "--base", base, error)) return false;
    } else {
        if (!XdgFolder(env.xdg_data_home, env.home, ".local/share", "XDG_DATA_HOME", true, base,
                       error))
            return false;
        base = Normal(fs::path(base) / "kestrovpx");
    }
    folders.documents = Normal(fs::path(base) / "Documents");
    folders.product_data = Normal(fs::path(folders.documents) / "KestrovPX");

    std::string caches_base;
    if (options.caches) {
        // Always a folder of the player's own below it, so even the root will do.
        caches_base = Absolute(*options.caches, env.cwd);
    } else if (!XdgFolder(env.xdg_cache_home, env.home, ".cache", "XDG_CACHE_HOME", false,
                          caches_base, error)) {
        return false;
    }
    folders.caches = Normal(fs::path(caches_base) / "kestrovpx");
    folders.temp = Normal(fs::path(folders.caches) / "tmp");

    if (options.resources) {
        folders.resources = Absolute(*options.resources, env.cwd);
    } else if (!env.program_dir.empty() && env.program_dir[0] == '/') {
        folders.resources = ProgramResources(env.program_dir);
    } else {
        error = "the program's folder is unknown: give --resources";
        return false;
    }

    std::string config;
    if (!XdgFolder(env.xdg_config_home, env.home, ".config", "XDG_CONFIG_HOME", true, config,
                   error))
        return false;
    folders.config = Normal(fs::path(config) / "kestrovpx");
    folders.cipher_key = folders.config + "/value-cipher.key";
    return true;
}

}  // namespace ovix::mp::host
