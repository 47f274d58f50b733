/*
 * Checks load_shell_config, which reads a shell document from text and returns either the typed
 * settings or an error string. It fills every member from the embedded shell.conf.json, gives
 * defaults to absent members, and refuses unknown members, a missing identifier, values of the
 * wrong JSON kind and malformed JSON. Each test hands text straight to the reader and checks the
 * expected-like result.
 */
#include "app/config/shell_config.hpp"

#include "unit/config/document_builder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace quor {
namespace {

// The exact values expected here tie this test to the shipped shell.conf.json, so editing that
// file means editing these lines.
TEST(LoadShellConfig, ReadsTheEmbeddedDocument) {
    auto config = load_shell_config(testing::read_source_file("config/shell.conf.json"));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->product_name, "tolvine");
    EXPECT_EQ(config->identifier, "com.quor.aaddf63");
    EXPECT_EQ(config->version, "1.1.0");
    EXPECT_TRUE(config->app.global_page_api);
    EXPECT_TRUE(config->app.security.headers.empty());
    EXPECT_FALSE(config->app.security.csp);
    EXPECT_EQ(config->build.frontend_dist, "../dist");
    EXPECT_EQ(config->bundle.icon, std::vector<std::string>{"png/tolvine_256.ico"});
    EXPECT_EQ(config->bundle.resources, std::vector<std::string>{"png/tolvine_256.ico"});
    EXPECT_EQ(config->bundle.targets, std::vector<std::string>{"msi"});
    EXPECT_TRUE(config->bundle.active);
    EXPECT_EQ(config->bundle.windows.digest_algorithm, "sha256");
    EXPECT_EQ(config->bundle.windows.wix.language, std::vector<std::string>{"en-US"});
    EXPECT_EQ(config->bundle.windows.wix.template_path, "assets/main.wxs");
    EXPECT_EQ(config->main_binary_name, "quor-tolvine");
}

TEST(LoadShellConfig, ReadsAMinimalDocumentWithDefaults) {
    // A null productName leaves the optional product name unset, just as if the key were absent.
    // The identifier is the only member this document must give; the missing-field case below
    // refuses a document without it.
    auto config = load_shell_config(R"({"identifier": "a.b", "productName": null})");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->identifier, "a.b");
    EXPECT_FALSE(config->product_name);
    EXPECT_FALSE(config->app.global_page_api);
    EXPECT_TRUE(config->bundle.icon.empty());
}

// Member names must match exactly, so the camelCase productName is accepted while product_name is
// refused. Errors inside nested objects name the dotted path, such as app.security, and errors
// about a value name the JSON kind that was found.
TEST(LoadShellConfig, RefusesMembersItDoesNotDefineAndValuesOfTheWrongKind) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"identifier": "a", "homepage": "x"})",
         "unknown field `homepage` in the shell configuration"},
        {R"({"identifier": "a", "product_name": "x"})",
         "unknown field `product_name` in the shell configuration"},
        {R"({"identifier": "a", "app": {"security": {"csp": null, "freeze": true}}})",
         "unknown field `freeze` in `app.security`"},
        {R"({"identifier": "a", "bundle": {"windows": {"wix": {"lang": []}}}})",
         "unknown field `lang` in `bundle.windows.wix`"},
        {R"({"productName": "x"})", "missing field `identifier` in the shell configuration"},
        {R"({"identifier": 5})", "invalid type: number, expected a string for `identifier`"},
        {R"({"identifier": "a", "app": {"globalPageApi": "yes"}})",
         "invalid type: string, expected a boolean for `app.globalPageApi`"},
        {R"({"identifier": "a", "bundle": {"icon": ["a", 1]}})",
         "invalid type: number, expected an array of strings for `bundle.icon`"},
        {R"({"identifier": "a", "build": []})",
         "invalid type: array, expected an object for `build`"},
        {R"([])", "invalid type: array, expected an object for the shell configuration"},
    };
    for (const auto& [text, message] : cases) {
        auto config = load_shell_config(text);
        // ASSERT stops at the first accepted text, because reading error() from a result that
        // holds a config would be invalid.
        ASSERT_FALSE(config) << text;
        EXPECT_EQ(config.error(), message) << text;
    }
}

TEST(LoadShellConfig, SaysWhereMalformedJsonBreaks) {
    auto config = load_shell_config("{\n  \"identifier\": \"a\",\n}");
    ASSERT_FALSE(config);
    EXPECT_NE(config.error().find("line 3"), std::string::npos) << config.error();
}

}  // namespace
}  // namespace quor
