// Test support of the resampling and pitch tests: private temporary folders,
// running the Python reference script and Debian tools.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace resample_test {

// A private mkdtemp folder under the build's test folder, removed with its
// files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs argv[0] (an absolute path) with the arguments; true when it exited 0.
// Standard output goes to /dev/null; standard error stays, to explain a failure.
bool RunProgram(const std::vector<std::string>& argv);

// Runs `resample_reference.py MODE in out` under /usr/bin/python3; true with
// `output` filled.
bool RunReference(const std::string& mode, const std::vector<uint8_t>& input,
                  std::vector<uint8_t>& output);

bool ReadFile(const std::string& path, std::vector<uint8_t>& data);
bool WriteFile(const std::string& path, const std::vector<uint8_t>& data);

template <class T>
void Put(std::vector<uint8_t>& out, const T* v, size_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(v);
    out.insert(out.end(), p, p + sizeof(T) * count);
}
template <class T>
void Put(std::vector<uint8_t>& out, const T& v) {
    Put(out, &v, 1);
}
template <class T>
std::vector<T> AsVector(const std::vector<uint8_t>& in) {
    std::vector<T> v(in.size() / sizeof(T));
    if (!v.empty()) std::memcpy(v.data(), in.data(), v.size() * sizeof(T));
    return v;
}

}  // namespace resample_test
