// The internet-radio directories' fake (app/mp/tests/linux/
// radio_directory_fake.py) on 127.0.0.1 for one test: started in a scratch
// folder of its own with the directory document radio_yp.xml, stopped by
// pid when the object goes. Its "/slow/yp.xml" sends a whole document a byte
// a second.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "kestrov/testing.h"

namespace ovix::mp::fakes {

class CDirectoryFake {
public:
    CDirectoryFake() : folder_("directory-fake"), served_(folder_.File("fake")) {
        std::filesystem::create_directories(served_);
        std::filesystem::copy_file(
            std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/radio_yp.xml",
            served_ + "/yp.xml");
        server_ = ::fork();
        if (server_ == 0) {
            const std::string script =
                std::string(KESTROV_SOURCE_DIR) + "/app/mp/tests/linux/radio_directory_fake.py";
            ::execl("/usr/bin/python3", "python3", script.c_str(), served_.c_str(), "KEY", nullptr);
            ::_exit(127);
        }
        for (int i = 0; i < 200 && server_ > 0 && !std::filesystem::exists(served_ + "/port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream(served_ + "/port") >> port_;
    }
    ~CDirectoryFake() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    CDirectoryFake(const CDirectoryFake&) = delete;
    CDirectoryFake& operator=(const CDirectoryFake&) = delete;

    bool Started() const { return !port_.empty(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }
    // How many requests asked for a path beginning with `path`, so far.
    size_t Requests(const std::string& path) const {
        std::ifstream in(served_ + "/requests.log");
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        size_t count = 0;
        for (size_t at = log.find(" " + path); at != std::string::npos;
             at = log.find(" " + path, at + 1))
            ++count;
        return count;
    }
    // Whether a "/slow/" document was sent whole, to any request so far.
    bool SlowDocumentSent() const {
        std::ifstream in(served_ + "/requests.log");
        const std::string log{std::istreambuf_iterator<char>(in), {}};
        return log.find("whole:/slow/") != std::string::npos;
    }
    // Waits up to 10 s until `count` requests asked for `path`.
    bool WaitForRequests(const std::string& path, size_t count) const {
        for (int i = 0; i < 400 && Requests(path) < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return Requests(path) >= count;
    }

private:
    kestrov::testing::TempDir folder_;
    std::string served_;
    pid_t server_ = -1;
    std::string port_;
};

}  // namespace ovix::mp::fakes
