// What the global services make and delete, in order, for the tests of the
// areas whose services they are.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "services/global_services.h"

namespace ovix::mp::test_support {

// "+name" for each service made and "-name" for each deleted while a
// GlobalServicesTest runs.
inline std::vector<std::string>& ServiceEvents() {
    static std::vector<std::string> events;
    return events;
}

// SetUp starts an empty log, installs an area's factories with `Install` and
// makes the services; TearDown deletes them and removes every factory, so
// the next test starts from none.
template <void (*Install)()>
class GlobalServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ServiceEvents().clear();
        util::SetGlobalServiceObserver(&Record);
        Install();
        util::MakeGlobalServices();
    }
    void TearDown() override {
        util::DeleteGlobalServices();
        util::SetGlobalServiceObserver(nullptr);
        for (uint32_t s = 0; s < util::kGlobalServiceCount; ++s) {
            util::SetGlobalServiceFactory(static_cast<util::EGlobalService>(s), nullptr);
        }
    }
    static std::vector<std::string>& events() { return ServiceEvents(); }

private:
    static void Record(const char* name, bool created) {
        ServiceEvents().push_back((created ? "+" : "-") + std::string(name));
    }
};

}  // namespace ovix::mp::test_support
