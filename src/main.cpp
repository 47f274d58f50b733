/*
 * Builds the shell from the command line and runs the app with the two embedded configuration
 * texts.
 */
#include "app/startup/run.hpp"
#include "shell/builder.hpp"
#include "util/embedded_resources.hpp"

int main(int argc, char** argv) {
    auto builder = quor::shell::make_builder(argc, argv);
    return quor::run(quor::embedded::quor_json(), quor::embedded::shell_conf_json(), *builder);
}
