/*
 * Hands the request bytes and mode to the shared Python runner and reduces its outcome to a bool
 * and one fixed message.
 */
#include "python_reference.h"

#include "kestrov/testing.h"

namespace filter_test {

bool RunFilterReference(const std::string& mode, const std::vector<uint8_t>& input,
                        std::vector<uint8_t>& output, std::string& error) {
    if (kestrov::testing::RunPythonReference("sfx/tests/filter/filter_reference.py", mode, input,
                                             {}, output))
        return true;
    // Any failure gives this same text, whatever its cause; on success the caller's string is left
    // untouched.
    error = "the python reference failed (numpy and scipy are needed)";
    return false;
}

}  // namespace filter_test
