/*
 * Checks create_app_context, which builds the application context from the embedded asset table
 * and the embedded shell document. The test also checks to_shell_context, which derives the
 * shell's view from that context. A shell document whose version is not a full semantic version
 * must end the process with status 101.
 */
#include "app/context/app_context.hpp"

#include "unit/config/document_builder.hpp"

#include <gtest/gtest.h>

namespace quor {
namespace {

// Uses EXPECT rather than ASSERT because a gtest ASSERT cannot be used in a function that returns
// a value.
ShellConfig embedded_shell_config() {
    auto config = load_shell_config(testing::read_source_file("config/shell.conf.json"));
    EXPECT_TRUE(config) << config.error();
    return *config;
}

TEST(CreateAppContext, BuildsTheContextOfTheEmbeddedShellDocumentOnItsThread) {
    const auto context = create_app_context(embedded_asset_table(), embedded_shell_config());
    EXPECT_EQ(context.config.identifier, "com.quor.aaddf63");
    EXPECT_EQ(context.config.product_name, "tolvine");
    EXPECT_EQ(context.config.bundle.icon, std::vector<std::string>{"png/tolvine_256.ico"});
    // The bundle icon list is kept while bundle resources are not, even though the shell document
    // lists one.
    EXPECT_TRUE(context.config.bundle.resources.empty()) << "packaging settings are not carried";
    EXPECT_EQ(context.package_info.version, (SemanticVersion{1, 1, 0, "", ""}));
    EXPECT_EQ(context.tray_icon_config.id, "quor-tray");
    ASSERT_TRUE(context.default_window_icon && context.tray_icon);
    // rgba() holds four bytes per pixel, so 262144 bytes is 65536 pixels and 1048576 bytes is
    // 262144 pixels.
    EXPECT_EQ(context.default_window_icon->rgba().size(), 262144u);
    EXPECT_EQ(context.tray_icon->rgba().size(), 1048576u);
    EXPECT_EQ(context.assets.entries.size(), 1u);
    EXPECT_TRUE(context.assets.entries.contains("/cli.js"));
    ASSERT_EQ(context.assets.script_hashes.size(), 1u);
    EXPECT_EQ(context.assets.script_hashes[0].size(), 53u);
    ASSERT_TRUE(context.authority);
    EXPECT_TRUE(context.authority->has_app_manifest());
    EXPECT_EQ(context.authority->resolved().allowed.size(), 49u);
    ASSERT_EQ(context.page_api_scripts.size(), 1u);
    EXPECT_NE(context.page_api_scripts[0].find("quorShell"), std::string_view::npos);

    const auto shell_context = to_shell_context(context);
    ASSERT_TRUE(shell_context.tray_icon);
    EXPECT_EQ(shell_context.tray_icon->id, "quor-tray");
    EXPECT_EQ(shell_context.identifier, "com.quor.aaddf63");
    EXPECT_TRUE(shell_context.with_global_page_api);
}

// The version "1.1" has no patch number. The expected standard error is a regular expression
// covering the panic line and then the context's own line, so brackets are escaped.
TEST(CreateAppContextDeathTest, EndsTheProcessWith101WhenTheVersionIsNoSemanticVersion) {
    auto config = embedded_shell_config();
    config.version = "1.1";
    EXPECT_EXIT(create_app_context(embedded_asset_table(), config), ::testing::ExitedWithCode(101),
                "panicked: `1.1` is no semantic version.*\n"
                "\\[Quor\\] The generated application context panicked during creation");
}

}  // namespace
}  // namespace quor
