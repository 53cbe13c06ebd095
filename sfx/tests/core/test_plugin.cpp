// A plug-in library for the loading tests, built in several forms (one per
// PLUGIN_* definition). It reaches the engine only through the start block's
// factory, as a real plug-in does, and counts what the engine asks of it.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "sfx/factory.h"
#include "sfx/library.h"

namespace engine = ::ovix::sfx64;

namespace {

class TestDriverFactory : public engine::IDriverFactory {
public:
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        const int now = --count_;
        if (now == 0) delete this;
        return static_cast<uint32_t>(now);
    }
    engine::IDriver* Create() override { return nullptr; }
    void* GetExtension() override { return nullptr; }
    uint32_t Configure(const void*, uint32_t) override { return 7; }

private:
    std::atomic<int> count_{1};
};

engine::IFactory* g_factory = nullptr;

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) int plugin_test_inits = 0;
__attribute__((visibility("default"))) int plugin_test_closes = 0;
__attribute__((visibility("default"))) int plugin_test_saw_good_block = 0;
__attribute__((visibility("default"))) int plugin_test_close_found_tables_empty = 0;
}

#if defined(PLUGIN_UNDERSCORE)
#define INIT_NAME _oVixSFXPlugin_Init
#define CLOSE_NAME _oVixSFXPlugin_Close
#else
#define INIT_NAME oVixSFXPlugin_Init
#define CLOSE_NAME oVixSFXPlugin_Close
#endif

EXPORT uint32_t INIT_NAME(const engine::SPluginInit* init, uint32_t size) {
    ++plugin_test_inits;
#if defined(PLUGIN_FAIL)
    return 1;
#elif defined(PLUGIN_THROW)
    throw std::runtime_error("start refused");
#else
    if (init == nullptr || size != 80 || init->factory == nullptr) return 3;
    g_factory = init->factory;
    plugin_test_saw_good_block = init->description.build == 7224 && init->setup.widths[1] == 64 &&
                                 init->setup.plugin_folders != nullptr;
    // Log through the system back-end, as format plug-ins do.
    const ovix::SIdRecord id{engine::kIdSystemBackend, 1, engine::kEngineFamily};
    void* out = nullptr;
    if (g_factory->QueryInterface(&id, &out) == 0) {
        auto* backend = static_cast<engine::ISystemBackend*>(out);
        backend->Log(3, "  ++ audio format: TEST (plug-in)");
        backend->Log(0, "test plug-in started");
        backend->Destroy();
    }
    return g_factory->RegisterDriver("DRV<plugintest>", new TestDriverFactory(),
                                     engine::kDriverOutput);
#endif
}

#if !defined(PLUGIN_NOCLOSE)
EXPORT void CLOSE_NAME() {
    ++plugin_test_closes;
    // The engine empties its tables before any close entry runs.
    if (g_factory != nullptr)
        plugin_test_close_found_tables_empty =
            g_factory->FindDriver("DRV<plugintest>", engine::kDriverOutput) == nullptr;
}
#endif
