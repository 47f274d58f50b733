/*
 * Checks startup at two levels. read_startup_documents reads quor.json first, then the shell
 * document, then requires at least one window, and it stops at the first fault with one message.
 * The built test variants are also run as separate processes, and each must exit with status 101
 * and print that same message on standard error.
 */
#include "app/startup/run.hpp"
#include "unit/config/document_builder.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quor {
namespace {

// Holds only the required identifier plus a product name, so any fault in a case comes from the
// other document.
const std::string k_shell_document = R"({"identifier": "com.example.test", "productName": "t"})";

TEST(ReadStartupDocuments, ReadsBothDocuments) {
    auto documents = read_startup_documents(testing::minimal_config().json(), k_shell_document);
    ASSERT_TRUE(documents) << documents.error();
    EXPECT_EQ(documents->config.windows.size(), 1u);
    EXPECT_EQ(documents->shell_config.identifier, "com.example.test");
}

TEST(ReadStartupDocuments, StopsWithTheMessageOfTheFirstFault) {
    // This document is valid quor.json with an empty window list, so the only thing left to fail
    // is the window check or the shell document.
    const std::string no_windows = testing::minimal_config().with("windows", "[]").json();
    // Each case gives both documents and the whole message. In the second case the text is 21
    // characters long and the escaped quote does not end the string, so the missing windows field
    // is reported at column 21, the closing brace. In the third case find gives the zero-based
    // index of the colon. Adding 2 reaches the digit 7, and adding 1 more makes the column
    // one-based.
    const struct {
        std::string quor_json;
        std::string shell_conf_json;
        std::string message;
    } cases[] = {
        {"{\"windows\": [], \"windows\": []}", k_shell_document,
         R"(Failed to parse quor config: Error("duplicate field `windows`", line: 1, column: 17))"},
        {"{\"proxy_url\": \"a\\\"b\"}", k_shell_document,
         R"(Failed to parse quor config: Error("missing field `windows`", line: 1, column: 21))"},
        {testing::minimal_config().with("proxy_url", "7").json(), k_shell_document,
         "Failed to parse quor config: Error(\"invalid type: integer `7`, expected a string\", "
         "line: 1, column: " +
             std::to_string(testing::minimal_config().with("proxy_url", "7").json().find(": 7") +
                            3) +
             ")"},
        // A broken quor.json is reported before a broken shell document, and both before an
        // empty window list.
        {"[", "{",
         "Failed to parse quor config: Error(\"EOF while parsing a value\", line: 1, "
         "column: 2)"},
        {no_windows, R"({"identifier": "a", "x": 1})",
         "Failed to parse the shell configuration: unknown field `x` in the shell configuration"},
        {no_windows, k_shell_document, "quor.json must define at least one window configuration"},
    };
    // ASSERT stops the loop at the first accepted case, because error() may only be read when the
    // read failed.
    for (const auto& c : cases) {
        auto documents = read_startup_documents(c.quor_json, c.shell_conf_json);
        ASSERT_FALSE(documents) << c.quor_json;
        EXPECT_EQ(documents.error(), c.message);
    }
}

// The status stays -1 unless the process ran and exited normally.
struct Outcome {
    int status = -1;
    std::string standard_error;
};

// Runs one of the application variants built from tests/documents/<variant>, as a user would
// start it, and collects what it says on standard error.
Outcome run_variant(const std::string& variant) {
    // QUOR_BINARY_DIR comes from the build, and each variant binary is named quor-test-<variant>.
    const std::filesystem::path binary =
        std::filesystem::path(QUOR_BINARY_DIR) / ("quor-test-" + variant);
    const std::filesystem::path stderr_file =
        std::filesystem::path(::testing::TempDir()) / ("quor-test-" + variant + ".stderr");
    Outcome outcome;
    if (!std::filesystem::exists(binary)) {
        ADD_FAILURE() << binary << " is missing: build every target before running this test";
        return outcome;
    }
    // The paths are wrapped in single quotes so that spaces survive the shell. Standard input is
    // empty, standard output is dropped, and only standard error is kept in the file.
    const std::string command =
        "'" + binary.string() + "' </dev/null >/dev/null 2>'" + stderr_file.string() + "'";
    int raw = std::system(command.c_str());
    // A process ended by a signal has no exit status, so the status stays -1 and the 101 check
    // fails.
    if (WIFEXITED(raw)) outcome.status = WEXITSTATUS(raw);
    std::ifstream in(stderr_file);
    std::stringstream text;
    text << in.rdbuf();
    outcome.standard_error = text.str();
    return outcome;
}

// The expected text must match exactly, including the single trailing newline. The duplicate-key
// position refers to that variant's own quor.json.
TEST(StartUp, StopsWithStatus101AndTheReasonOnStandardError) {
    const struct {
        std::string variant;
        std::string standard_error;
    } cases[] = {
        {"quor-json-duplicate-key",
         "Failed to parse quor config: Error(\"duplicate field `proxy_url`\", line: 47, column: "
         "5)\n"},
        {"shell-conf-unknown-key",
         "Failed to parse the shell configuration: unknown field `homepage` in the shell "
         "configuration\n"},
        {"no-windows", "quor.json must define at least one window configuration\n"},
    };
    for (const auto& c : cases) {
        Outcome outcome = run_variant(c.variant);
        EXPECT_EQ(outcome.status, 101) << c.variant;
        EXPECT_EQ(outcome.standard_error, c.standard_error) << c.variant;
    }
}

}  // namespace
}  // namespace quor
