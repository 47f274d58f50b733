#include "app/startup/run.hpp"
#include "util/embedded_resources.hpp"

int main() {
    return quor::run(quor::embedded::quor_json(), quor::embedded::shell_conf_json());
}
