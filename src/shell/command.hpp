#pragma once

// One command call from a page, as the shell hands it to the program's command handler after the
// capabilities allowed it.
//
// Threading: the handler is called on the main thread, one call at a time. The call, with its
// reply, may be moved to a task and answered from a worker; the reply is thread-safe and is carried
// back to the page by the backend.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quor::shell {

class Window;

// The answer to one call: a JSON value, or an error text the page's promise rejects with.
// Answered once; later answers are dropped. A reply that is destroyed unanswered rejects with a
// text naming the command, so no page waits forever for a lost call.
class CommandReply {
  public:
    using Sink = std::function<void(bool ok, nlohmann::json value)>;

    CommandReply() = default;
    CommandReply(std::string command, Sink sink)
        : m_state(std::make_shared<State>(std::move(command), std::move(sink))) {}

    void resolve(nlohmann::json value) const { answer(true, std::move(value)); }
    void reject(const std::string& error) const { answer(false, error); }
    bool answered() const {
        if (!m_state) return true;
        std::lock_guard lock(m_state->mutex);
        return !m_state->sink;
    }

  private:
    struct State {
        State(std::string command_name, Sink reply_sink)
            : command(std::move(command_name)), sink(std::move(reply_sink)) {}
        ~State() {
            if (sink) sink(false, "Command " + command + " ended without a reply");
        }
        std::mutex mutex;
        std::string command;
        Sink sink;
    };

    void answer(bool ok, nlohmann::json value) const {
        if (!m_state) return;
        Sink sink;
        {
            std::lock_guard lock(m_state->mutex);
            sink = std::exchange(m_state->sink, nullptr);
        }
        if (sink) sink(ok, std::move(value));
    }

    std::shared_ptr<State> m_state;
};

struct CommandCall {
    std::string name;     // as the page sent it: "download_file", "plugin:shell|open"
    nlohmann::json args;  // as a rule an object of named arguments; null when none was sent
    std::shared_ptr<Window> window;  // the calling web view's window; null when it has none
    std::string origin;  // the calling document's origin, as the page's transport reported it
    CommandReply reply;
    std::string label;  // the calling web view's label
    // The calling document had the user's transient activation (a key press or click just now).
    bool user_activation = false;
};

// The program's command handler: true when it took the call (it has answered, or a task it
// started will); false leaves the call unanswered and the shell answers "Command {} not found".
using CommandHandler = std::function<bool(CommandCall& call)>;

}  // namespace quor::shell
