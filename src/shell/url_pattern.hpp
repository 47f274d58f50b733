#pragma once

// Remote URL patterns of capabilities, in the URL Pattern syntax, limited to the literal form
// "scheme://host[:port]/*": any path, query and fragment of one origin. A colon inside the host
// (an IPv6 address) is written escaped, "\:", since a bare colon starts a named group. Every other
// pattern feature (named groups, wildcards or regular expressions outside the path, a fixed path)
// is refused: the shell never grants more than it can read exactly.

#include "util/result.hpp"

#include <string>
#include <string_view>

namespace quor::shell {

// The three parts of a serialised web origin ("https://example.com", "http://[::1]:8080").
struct Origin {
    std::string scheme;
    std::string host;  // an IPv6 address keeps its brackets
    std::string port;  // empty for the scheme's default port
};

// Splits an origin as a web view serialises it (lower-case, default port left out). An opaque
// origin ("null") and anything that is not scheme://host[:port] give an error.
Result<Origin> split_origin(std::string_view origin);
// The origin as a web view serialises it: the inverse of split_origin.
std::string join_origin(const Origin& origin);

class RemoteUrlPattern {
  public:
    static Result<RemoteUrlPattern> parse(std::string_view pattern);

    // Whether a document of this origin matches.
    bool matches(const Origin& origin) const;
    const std::string& text() const { return m_text; }
    // The one origin whose documents match.
    const Origin& origin() const { return m_origin; }

  private:
    RemoteUrlPattern() = default;
    std::string m_text;
    Origin m_origin;
};

}  // namespace quor::shell
