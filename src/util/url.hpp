#pragma once

// quor::Url: one parsed absolute URL as a plain value, in a normalised form so that two spellings
// of the same address compare equal: scheme and host in lower case, IDN hosts in punycode, IPv6
// hosts canonical, default ports dropped, "/" for an empty http(s) path. Components stay
// percent-encoded as they were written.

#include "util/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quor {

class Url {
  public:
    // Strict: an absolute URL; http(s), ws(s) and ftp need a host; a host holding a space or
    // another character no host may hold is refused. The error is the parser's description of
    // the fault alone; callers put it in their own message.
    static Result<Url> parse(std::string_view text);

    const std::string& scheme() const { return m_scheme; }
    // Empty for a URL without an authority ("about:blank", "mailto:...").
    const std::string& host() const { return m_host; }
    // Absent when the URL has none or has its scheme's default port.
    std::optional<std::uint16_t> port() const { return m_port; }
    const std::string& path() const { return m_path; }
    // Absent without "?"; an empty text for a bare "?". Likewise the fragment and "#".
    const std::optional<std::string>& query() const { return m_query; }
    const std::optional<std::string>& fragment() const { return m_fragment; }

    // "scheme://host[:port]"; the opaque origin "null" for a URL without a host.
    std::string origin() const;

    // Resolves a reference (relative or absolute) against this URL, as a link or a redirect's
    // Location would be. A relative reference needs a base with a host.
    Result<Url> join(std::string_view reference) const;

    std::string to_string() const;

    bool operator==(const Url&) const = default;

  private:
    friend class UrlParser;  // fills a Url from the parser's components (url.cpp)
    Url() = default;

    std::string m_scheme;
    std::optional<std::string> m_user_info;
    bool m_has_authority = false;
    std::string m_host;
    std::optional<std::uint16_t> m_port;
    std::string m_path;
    std::optional<std::string> m_query;
    std::optional<std::string> m_fragment;
};

}  // namespace quor
