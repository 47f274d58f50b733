// The command check is the one boundary between the wrapped site and native code: these tables
// are the cases that decide who may call what.

#include "app/context/command_permissions.hpp"
#include "shell/command_router.hpp"
#include "shell/context.hpp"
#include "shell/fake/app.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <numeric>

namespace quor::shell {
namespace {

// Builds the authority from the compiled capabilities; a failure is reported with its error text.
std::shared_ptr<CommandAuthority> authority() {
    auto made = make_command_authority();
    EXPECT_TRUE(made) << (made ? "" : made.error());
    return *made;
}

// What the set-up hook adds for configured web windows.
CapabilityDocument configured_origins(std::vector<std::string> urls) {
    auto capability = read_capability(capability_template());
    EXPECT_TRUE(capability);
    // A new identifier and local set to false make this copy of the template apply to the listed
    // remote URLs.
    capability->identifier = "quor-configured-origins";
    capability->local = false;
    capability->remote_urls = std::move(urls);
    return *capability;
}

// The origin of pages the application serves itself, used as the local caller in the tables.
const std::string local(k_local_origin);

struct CheckCase {
    const char* label;
    std::string origin;
    const char* command;
    bool allowed;
    // Prints a row as command, origin and label, so a failing case can be found in the table.
    friend void PrintTo(const CheckCase& c, std::ostream* os) {
        *os << c.command << " from " << c.origin << " in " << c.label;
    }
};

class CommandCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(CommandCheck, AllowsExactlyWhatTheCapabilitiesGrantToThatLabelAndOrigin) {
    auto acl = authority();
    ASSERT_TRUE(acl->add_capability(configured_origins(
        {"https://app.example.com/*", "http://127.0.0.1:8080/*", "http://[\\:\\:1]:3000/*"})));
    const auto& c = GetParam();
    auto result = acl->check(c.command, Caller{c.label, c.origin});
    if (c.allowed) {
        EXPECT_TRUE(result) << result.error();
    } else {
        ASSERT_FALSE(result);
        // Every refusal in the table carries this exact message, whatever caused it.
        EXPECT_EQ(result.error(), fmt::format("Command {} not allowed by ACL", c.command));
    }
}

// The labels quor and quor-7 pass while quorx does not, so a shared prefix alone grants nothing. A
// remote origin must match the scheme, host and port of a configured pattern. A subdomain, another
// port, an absent port and the opaque origin null are all refused. Command names compare byte for
// byte, case and trailing space included. Plugin commands pass only when granted one by one.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandCheck,
    testing::Values(
        // labels
        CheckCase{"quor", local, "download_file", true},
        CheckCase{"quor-7", local, "download_file", true},
        CheckCase{"other", local, "download_file", false},
        CheckCase{"quorx", local, "download_file", false},
        // remote pages: scheme, host and port of a configured window only
        CheckCase{"quor", "https://app.example.com", "download_file", true},
        CheckCase{"quor-7", "https://app.example.com", "set_zoom", true},
        CheckCase{"other", "https://app.example.com", "download_file", false},
        CheckCase{"quor", "https://app.example.com:8443", "download_file", false},
        CheckCase{"quor", "http://app.example.com", "download_file", false},
        CheckCase{"quor", "https://login.example.org", "download_file", false},
        CheckCase{"quor", "https://evil.app.example.com", "download_file", false},
        CheckCase{"quor", "http://127.0.0.1:8080", "set_zoom", true},
        CheckCase{"quor", "http://127.0.0.1:8081", "set_zoom", false},
        CheckCase{"quor", "http://127.0.0.1", "set_zoom", false},
        CheckCase{"quor", "http://[::1]:3000", "quit_app", true},
        CheckCase{"quor", "http://[::2]:3000", "quit_app", false},
        CheckCase{"quor", "null", "download_file", false},
        // command names: exact bytes only
        CheckCase{"quor", local, "Download_File", false},
        CheckCase{"quor", local, "download_file ", false},
        CheckCase{"quor", local, "eval_script", false},
        // plugin commands: granted ones pass, the rest of every plugin is refused
        CheckCase{"quor", local, "plugin:shell|open", true},
        CheckCase{"quor", "https://app.example.com", "plugin:notification|notify", true},
        CheckCase{"quor", local, "plugin:window|set_fullscreen", true},
        CheckCase{"quor", local, "plugin:path|join", true},
        CheckCase{"quor", local, "plugin:window|show", false},
        CheckCase{"quor", local, "plugin:window-state|save_window_state", false},
        CheckCase{"quor", local, "plugin:http|fetch", false},
        CheckCase{"quor", local, "plugin:oauth|start", false},
        CheckCase{"quor", local, "plugin:opener|open_url", false},
        CheckCase{"quor", local, "plugin:global-shortcut|register", false}));

TEST(CommandCheck, RefusesRemotePagesUntilTheirOriginsAreAdded) {
    auto acl = authority();
    // The compiled capabilities alone grant nothing to remote pages.
    EXPECT_FALSE(acl->check("download_file", Caller{"quor", "https://app.example.com"}));
    ASSERT_TRUE(acl->add_capability(configured_origins({"https://app.example.com/*"})));
    EXPECT_TRUE(acl->check("download_file", Caller{"quor", "https://app.example.com"}));
    // The copy is for remote pages only; local pages keep their rights from the compiled one.
    EXPECT_TRUE(acl->check("download_file", Caller{"quor", local}));
}

TEST(CommandCheck, NamesTheOriginsACommandIsGrantedToForALabelWithoutThoseADenialTakesBack) {
    auto acl = authority();
    // Before anything is added, only the local origin holds this command.
    EXPECT_EQ(acl->origins_allowed("send_notification", "quor"), std::vector<std::string>{local});
    ASSERT_TRUE(acl->add_capability(
        configured_origins({"https://app.example.com/*", "http://[\\:\\:1]:8080/*"})));
    // This capability keeps the template's permissions, so by itself it grants ads.example.net the
    // same commands as the other remote origin.
    auto denies = configured_origins({"https://ads.example.net/*"});
    denies.identifier = "ads";
    ASSERT_TRUE(acl->add_capability(denies));
    auto takes_back = configured_origins({"https://ads.example.net/*"});
    takes_back.identifier = "no-notifications";
    takes_back.permissions = {"deny-send-notification"};
    // A second capability for the same URL, with only the deny permission, takes that grant back.
    // ads.example.net is therefore missing from the list below.
    ASSERT_TRUE(acl->add_capability(takes_back));
    EXPECT_EQ(acl->origins_allowed("send_notification", "quor"),
              (std::vector<std::string>{local, "https://app.example.com", "http://[::1]:8080"}));
    // A label no capability names gets an empty list.
    EXPECT_EQ(acl->origins_allowed("send_notification", "elsewhere"), std::vector<std::string>{});
}

TEST(CommandCheck, LetsAUserCloseTheirWindowFromADocumentNoCapabilityGrants) {
    auto acl = authority();
    struct Case {
        const char* command;
        bool user_activation;
        bool allowed;
    };
    // A sandboxed page: opaque origin, granted nothing.
    for (const auto& c :
         {Case{"plugin:window|close", true, true}, Case{"plugin:window|close", false, false},
          Case{"plugin:window|hide", true, false}, Case{"quit_app", true, false}}) {
        // The third field of Caller is user activation. From the opaque origin null, closing the
        // window passes only when the user acted, and hide and quit are refused either way.
        EXPECT_EQ(acl->check(c.command, Caller{"quor-1", "null", c.user_activation}).has_value(),
                  c.allowed)
            << c.command << " activation " << c.user_activation;
    }
    // A capability that denies closing still holds.
    auto denies = configured_origins({"https://app.example.com/*"});
    denies.identifier = "no-close";
    // A capability that denies close outweighs the activation rule, even for a configured origin
    // whose user acted.
    denies.permissions = {"core:window:deny-close"};
    ASSERT_TRUE(acl->add_capability(denies));
    EXPECT_FALSE(
        acl->check("plugin:window|close", Caller{"quor", "https://app.example.com", true}));
}

TEST(CommandCheck, RefusesACapabilityThatDoesNotResolve) {
    auto acl = authority();
    auto unknown = configured_origins({"https://app.example.com/*"});
    // An unresolvable permission makes the whole capability refused.
    unknown.permissions.push_back("window-state:allow-save-window-state");
    EXPECT_FALSE(acl->add_capability(unknown));
    // A wildcard in the host is rejected, and the error names the unsupported pattern.
    auto bad_pattern = configured_origins({"https://*.example.com/*"});
    auto added = acl->add_capability(bad_pattern);
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().find("Unsupported URL pattern"), std::string::npos);
    // Both refusals left nothing behind, so the origin stays refused.
    EXPECT_FALSE(acl->check("download_file", Caller{"quor", "https://app.example.com"}))
        << "a refused capability adds nothing";
}

TEST(ResolvedCapability, HasTheCommandsAndEntriesOfTheDocument) {
    const auto text = capability_template();
    // Pins the template's byte size and line count, so any edit to the template must update these
    // numbers.
    EXPECT_EQ(text.size(), 1277u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 40);

    auto manifests = permission_manifests();
    // The application's own manifest has 26 permissions and no default set.
    EXPECT_EQ(manifests.at("__app-acl__").permissions.size(), 26u);
    EXPECT_EQ(
        manifests.at("__app-acl__").permissions.at("allow-set-dock-badge-label").commands_allow,
        std::vector<std::string>{"set_dock_badge_label"});
    EXPECT_FALSE(manifests.at("__app-acl__").default_set);

    const auto resolved = authority()->resolved();
    // 49 commands are allowed with 54 entries in all. The five notification commands checked
    // below, with two entries each, make up the five entries beyond one per command.
    EXPECT_EQ(resolved.allowed.size(), 49u);
    const auto entries =
        std::accumulate(resolved.allowed.begin(), resolved.allowed.end(), std::size_t{0},
                        [](std::size_t sum, const auto& item) { return sum + item.second.size(); });
    EXPECT_EQ(entries, 54u);
    // The compiled capabilities deny nothing.
    EXPECT_TRUE(resolved.denied.empty());
    for (const auto* twice : {"get_active", "is_permission_granted", "notify",
                              "register_action_types", "register_listener"}) {
        EXPECT_EQ(resolved.allowed.at(std::string("plugin:notification|") + twice).size(), 2u)
            << twice;
    }
    EXPECT_EQ(resolved.allowed.at("download_file").size(), 1u);
}

TEST(CommandRouter, AnswersNotFoundForAGrantedNameNobodyHandlesAndKeepsRefusedCallsFromTheHandler) {
    std::vector<std::string> handled;
    fake::Hooks hooks;
    // The handler records each name it is given, answers only set_zoom, and returns false for
    // everything else.
    hooks.command_handler = [&](CommandCall& call) {
        handled.push_back(call.name);
        if (call.name != "set_zoom") return false;
        call.reply.resolve(nullptr);
        return true;
    };
    // This app adds no plugins, unlike the one built by app_with_shell_open_window.
    auto app = fake::App::make({}, hooks);
    app->set_authority(authority());
    WindowOptions options;
    options.label = "quor";
    ASSERT_TRUE(app->create_window(options));

    EXPECT_TRUE(app->invoke("quor", local, "set_zoom", {{"percent", 150}})->ok);
    // quit_app is granted and reaches the handler, but the handler's false is answered as not
    // found.
    EXPECT_EQ(app->invoke("quor", local, "quit_app")->error(), "Command quit_app not found");
    // This plugin command is granted, yet it never reaches the app's handler. With no plugin to
    // take it, it is answered as not found.
    EXPECT_EQ(app->invoke("quor", local, "plugin:path|join")->error(),
              "Command plugin:path|join not found");
    // A refused call is answered before any handler sees it.
    EXPECT_EQ(app->invoke("quor", "https://elsewhere.example", "set_zoom")->error(),
              "Command set_zoom not allowed by ACL");
    // The list holds only the two granted non-plugin calls, in the order they were made.
    EXPECT_EQ(handled, (std::vector<std::string>{"set_zoom", "quit_app"}));
}

// An application with the capabilities, the shell-open plugin and the window "quor".
std::shared_ptr<fake::App> app_with_shell_open_window() {
    auto app = fake::App::make();
    app->set_authority(authority());
    // Supplies the handler behind plugin:shell|open, whose accepted addresses the fake records.
    app->add_plugin(ShellOpenPluginSpec{});
    WindowOptions options;
    options.label = "quor";
    EXPECT_TRUE(app->create_window(options));
    return app;
}

TEST(PluginCommands, OpenOnlyWebMailAndPhoneAddressesAndDriveTheCallingWindow) {
    auto app = app_with_shell_open_window();

    for (const auto* url :
         {"https://example.com/a?b", "http://x.test", "mailto:a@b.test", "tel:+123"}) {
        // These calls carry no user activation. Advancing a second after each keeps them under the
        // three unprompted links a second allowed.
        EXPECT_TRUE(app->invoke("quor", local, "plugin:shell|open", {{"path", url}})->ok) << url;
        app->fake_runtime().advance(std::chrono::seconds(1));  // within the unpressed rate
    }
    for (const auto* url :
         {"file:///etc/passwd", "javascript:alert(1)", "ftp://x.test", "https://a b"}) {
        auto outcome = app->invoke("quor", local, "plugin:shell|open", {{"path", url}});
        // Each refused address is answered with an error rather than left waiting, and none
        // reaches the fake shell.
        EXPECT_TRUE(outcome->answered && !outcome->ok) << url;
    }
    // Only the four accepted addresses were handed on.
    EXPECT_EQ(app->fake_shell_open()->opened().size(), 4u);

    EXPECT_TRUE(app->invoke("quor", local, "plugin:window|set_fullscreen", {{"value", true}})->ok);
    auto fullscreen = app->invoke("quor", local, "plugin:window|is_fullscreen");
    EXPECT_EQ(fullscreen->value, true);
    // A value that is not a boolean is refused.
    EXPECT_FALSE(
        app->invoke("quor", local, "plugin:window|set_fullscreen", {{"value", "yes"}})->ok);
    EXPECT_TRUE(app->invoke("quor", local, "plugin:window|close")->ok);
    // The page's close request removes the window.
    EXPECT_TRUE(app->window("quor") == nullptr) << "close from the page is a close request";
}

TEST(PluginCommands, OpenOneLinkPerPressOfTheUserWhileTheUserActsAndAnyNumberOtherwise) {
    auto app = app_with_shell_open_window();
    auto open = [&](const std::string& url, bool user_activation) {
        return app->invoke("quor", local, "plugin:shell|open", {{"path", url}}, user_activation);
    };
    const std::string refused =
        "Refused to open https://a.test/2: the user's click or key press opened a link already";

    // A call that claims user activation is refused when no press is pending.
    EXPECT_FALSE(open("https://a.test/0", true)->ok) << "no press yet";
    app->window("quor")->raise_user_press();
    EXPECT_TRUE(open("https://a.test/1", true)->ok);
    // One press covers one link; a second flagged call after it is refused.
    EXPECT_EQ(open("https://a.test/2", true)->error(), refused);
    // The site's own calls, made without its user, are not counted.
    EXPECT_TRUE(open("https://a.test/3", false)->ok);
    EXPECT_TRUE(open("https://a.test/4", false)->ok);
    // Two presses the page got before it acts are one link, as a browser's activation is.
    app->window("quor")->raise_user_press();
    app->window("quor")->raise_user_press();
    // Two presses before the call merge into one, so the second flagged call is refused.
    EXPECT_TRUE(open("https://a.test/5", true)->ok);
    EXPECT_FALSE(open("https://a.test/6", true)->ok);
    // Only the accepted calls reached the shell, in order.
    EXPECT_EQ(app->fake_shell_open()->opened(),
              (std::vector<std::string>{"https://a.test/1", "https://a.test/3", "https://a.test/4",
                                        "https://a.test/5"}));
}

TEST(PluginCommands, OpenHandsAMailProgramNoParameterThatAttachesAFile) {
    auto app = app_with_shell_open_window();
    struct Case {
        const char* given;
        const char* opened;
    };
    for (const Case& c : {
             // Parameters named attach or attachment, in any letter case and also when the name is
             // percent-encoded, are removed with their values. The rest keep their order, and the
             // question mark goes when none remain. The word inside a value, and any address that
             // is not mailto, pass unchanged.
             Case{"mailto:x@y.test?attach=/home/u/.ssh/id_rsa", "mailto:x@y.test"},
             Case{"mailto:x@y.test?subject=Hi&Attachment=%2Fetc%2Fpasswd&body=b",
                  "mailto:x@y.test?subject=Hi&body=b"},
             Case{"mailto:x@y.test?%61ttach=a&attach=b&cc=z@y.test", "mailto:x@y.test?cc=z@y.test"},
             Case{"mailto:x@y.test?subject=attach&body=attachment", nullptr},
             Case{"https://a.test/?attach=x", nullptr},
         }) {
        EXPECT_TRUE(app->invoke("quor", local, "plugin:shell|open", {{"path", c.given}})->ok)
            << c.given;
        // A null expected value means the address was opened exactly as given.
        EXPECT_EQ(app->fake_shell_open()->opened().back(), c.opened ? c.opened : c.given);
        app->fake_runtime().advance(std::chrono::seconds(1));
    }
}

TEST(PluginCommands, OpenTakesAFewLinksASecondThatNoPressAskedFor) {
    auto app = app_with_shell_open_window();
    auto open = [&](int n) {
        return app->invoke("quor", local, "plugin:shell|open",
                           {{"path", "https://a.test/" + std::to_string(n)}});
    };
    // Three unprompted links in one second pass; the fourth is refused with the count in its
    // message.
    for (int n = 0; n < 3; ++n) EXPECT_TRUE(open(n)->ok) << n;
    EXPECT_EQ(open(3)->error(),
              "Refused to open https://a.test/3: the page opened 3 links this second without its "
              "user");
    // The user's own clicks are counted apart.
    app->window("quor")->raise_user_press();
    // A link backed by a press passes in the same second, because it is not counted with the
    // unprompted ones.
    EXPECT_TRUE(
        app->invoke("quor", local, "plugin:shell|open", {{"path", "https://a.test/p"}}, true)->ok);
    // A new second clears the unprompted count.
    app->fake_runtime().advance(std::chrono::seconds(1));
    EXPECT_TRUE(open(4)->ok);
    // Three unprompted, one pressed and one after the second passed make five.
    EXPECT_EQ(app->fake_shell_open()->opened().size(), 5u);
}

}  // namespace
}  // namespace quor::shell
