/*
 * Gives each test a known environment and puts the old one back afterwards. SetUp records the
 * listed variables before changing them, and TearDown writes them back by position. Run turns its
 * fixed options into program words for RunWords, which calls the host's entry directly, so Log can
 * read the file once the call returns.
 */
#include "host_fixture.h"

#include <cstdlib>

#include "linux/host_app.h"

namespace ovix::mp::host::testing {

void HostFixture::SetUp() {
    ASSERT_TRUE(dir_.ok());
    saved_.clear();
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        // An unset variable is kept as nullopt, apart from one set to "", so that TearDown can
        // unset it again.
        saved_.push_back(value == nullptr ? std::nullopt : std::optional<std::string>(value));
    }
    ResetFakeCore();
    SetEnv("HOME", dir_.File("home"));
    SetEnv("XDG_CONFIG_HOME", Config());
    SetEnv("XDG_DATA_HOME", std::nullopt);
    SetEnv("XDG_CACHE_HOME", std::nullopt);
    SetEnv("LC_ALL", std::nullopt);
    SetEnv("LC_MESSAGES", std::nullopt);
    SetEnv("LANG", "en_GB.UTF-8");
}

void HostFixture::TearDown() {
    // Counts saved_, not kVariables: if SetUp stopped at its first assertion, nothing was saved
    // and nothing is touched.
    for (size_t i = 0; i < saved_.size(); ++i) SetEnv(kVariables[i], saved_[i]);
    ResetFakeCore();
}

void HostFixture::SetEnv(const char* name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

int HostFixture::Run(const std::vector<std::string>& extra) {
    std::vector<std::string> words = {
        "--no-gui",           "--run-ms",     "0",           "--base",    Base(),
        "--caches",           CachesParent(), "--resources", Resources(), "--log",
        dir_.File("host.log")};
    words.insert(words.end(), extra.begin(), extra.end());
    return RunWords(words);
}

int HostFixture::RunWords(const std::vector<std::string>& words) {
    std::vector<const char*> argv = {"kestrovpx"};
    // The pointers borrow from words, which must stay unchanged until RunHost returns.
    for (const std::string& word : words) argv.push_back(word.c_str());
    return RunHost(static_cast<int>(argv.size()), argv.data());
}

std::string HostFixture::Log() const {
    const kestrov::testing::Bytes bytes = kestrov::testing::ReadFile(dir_.File("host.log"));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace ovix::mp::host::testing
