/*
 * Builds further windows in two ways: a runtime task that builds a hidden window from the
 * configuration and reveals it after the fallback delay, and a handler that answers a page's
 * request with a visible, focused window or a refusal. Both draw their label from
 * next_window_label, so if the app holds no MultiWindowState, either path stops before anything is
 * built. The handler factory captures the app weakly along with copies of both configurations, so
 * a handler that outlives the app simply denies.
 */
#include "app/window/new_windows.hpp"

#include "app/window/visibility.hpp"
#include "app/window/window_builder.hpp"
#include "app/window/window_icon.hpp"
#include "util/log.hpp"
#include "util/url.hpp"

namespace quor {

namespace {

bool is_blank_popup(const Url& url) {
    // True only when the parsed address has the scheme "about" and the path "blank", as in
    // "about:blank".
    return url.scheme() == "about" && url.path() == "blank";
}

}  // namespace

std::string next_window_label(MultiWindowState& state) {
    // fetch_add returns the counter as it was before the increment, hence the + 1: with the
    // counter at 0 this yields "quor-1", and each later call yields the next number.
    return "quor-" + std::to_string(state.window_counter.fetch_add(1) + 1);
}

void open_new_window(shell::App& app) {
    // shared_from_this keeps the app alive until the task has run.
    app.runtime().spawn([app = app.shared_from_this()] { build_further_window(app); });
}

void build_further_window(const std::shared_ptr<shell::App>& app) {
    auto state = app->state().find<MultiWindowState>();
    if (!state) return;
    const std::string label = next_window_label(*state);
    auto window = build_configured_window(*app, state->quor_config, state->app_config, label);
    if (!window) return;
    fallback_show_window(std::move(*window));
}

shell::NewWindowResponse handle_new_window_request(const NewWindowRequestContext& context,
                                                   const std::string& url,
                                                   const shell::NewWindowFeatures& features) {
    auto parsed = Url::parse(url);
    if (!context.new_window && !(parsed && is_blank_popup(*parsed))) return shell::NewWindowDeny{};
    auto app = context.app.lock();
    // The context holds the app only weakly, so it may already be gone.
    if (!app) return shell::NewWindowDeny{};
    auto state = app->state().find<MultiWindowState>();
    if (!state) return shell::NewWindowDeny{};
    const std::string label = next_window_label(*state);
    // Unlike a configured window, this one is visible from the start (the last field). The page's
    // features pass through, so build_window lets the engine do the loading when they carry an
    // opener.
    auto built = build_window(*app, context.config, context.shell_config,
                              WindowRequest{shell::ExternalUrl{url}, features, label, true});
    if (!built) {
        log_line("Failed to open requested window: {}", built.error());
        return shell::NewWindowDeny{};
    }
    std::shared_ptr<shell::Window> window = *built;
    const bool has_host = parsed && !parsed->host().empty();
    (void)window->set_title(has_host ? parsed->host() : url);
    reapply_window_icon(*window);
    (void)window->set_focus();
    return shell::NewWindowCreate{window};
}

shell::NewWindowHandler new_window_handler(shell::App& app, QuorConfig config,
                                           ShellConfig shell_config, bool new_window) {
    // The context is shared, read-only, by every copy of the handler. A strong app pointer would
    // let the app's own window keep the app alive.
    auto context = std::make_shared<const NewWindowRequestContext>(NewWindowRequestContext{
        app.weak_from_this(), std::move(config), std::move(shell_config), new_window});
    return [context](const std::string& url, const shell::NewWindowFeatures& features) {
        return handle_new_window_request(*context, url, features);
    };
}

}  // namespace quor
