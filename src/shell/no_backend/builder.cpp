// The backend of a build without a toolkit (QUOR_BACKEND=none): it builds nothing, so `run` ends
// with the build failure instead of pretending to run an application.

#include "shell/builder.hpp"

namespace quor::shell {

namespace {

class UnsupportedBuilder final : public Builder {
  public:
    // Nothing is kept: build() fails before any of it could be used.
    void plugin(PluginSpec) override {}
    void on_page_load(PageLoadHook) override {}
    void invoke_handler(CommandHandler) override {}
    void exit_commands(std::vector<std::string>) override {}
    void setup(SetupHook) override {}
    void on_window_event(WindowEventHook) override {}

    Result<std::unique_ptr<BuiltApp>> build(Context) override {
        return unexpected(
            "The application shell is not supported on this platform (built without a backend)");
    }
};

}  // namespace

std::unique_ptr<Builder> make_builder(int, char**) {
    return std::make_unique<UnsupportedBuilder>();
}

}  // namespace quor::shell
