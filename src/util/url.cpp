/*
 * Parses URL text with GLib's GUri and copies its components into a Url through
 * UrlParser::from_uri, where both parse and join end: hosts are checked and normalised, default
 * ports dropped and an empty http(s) path made "/". join tries the reference as an absolute URL
 * first and otherwise resolves it against this URL, parsed again from to_string() because a Url
 * holds no GUri. origin and to_string rebuild text from the stored components, putting brackets
 * around any host that holds a colon.
 */
#include "util/url.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace quor {

namespace {

// Shared by every parse so that parse and join produce the same form; G_URI_FLAGS_ENCODED keeps
// the percent escapes in the components.
constexpr auto k_parse_flags =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);

constexpr std::string_view k_holds_nul = "the URL holds a NUL character";

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriHandle = std::unique_ptr<GUri, UriDeleter>;

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
using GCharHandle = std::unique_ptr<char, GFreeDeleter>;

struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

// GError to the error text of a Result, freeing the GError.
std::string take_error_message(GError* error) {
    // A null error gives "unknown error"; the message is copied before g_clear_error frees the
    // GError.
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

// A scheme needs a host exactly when it has a default port here: http, https, ws, wss and ftp.
bool needs_host(std::string_view scheme) {
    return default_port(scheme).has_value();
}

// Characters no host name may hold, once its percent escapes are decoded.
bool is_forbidden_in_host(unsigned char c) {
    if (c <= 0x20 || c == 0x7f) return true;
    return std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

Result<std::string> normalise_ipv6(const std::string& host) {
    std::unique_ptr<GInetAddress, ObjectDeleter> address(
        g_inet_address_new_from_string(host.c_str()));
    // Refuses text that GLib cannot read as an address, and text it reads as an IPv4 address.
    if (!address || g_inet_address_get_family(address.get()) != G_SOCKET_FAMILY_IPV6) {
        return unexpected(fmt::format("Invalid IPv6 address in URL: {}", host));
    }
    GCharHandle text(g_inet_address_to_string(address.get()));
    return std::string(text.get());
}

Result<std::string> normalise_host(const char* raw) {
    std::string host = raw;
    // A zone id ("fe80::1%eth0") only means something on this machine: no page address has one.
    if (host.find(':') != std::string::npos && host.find('%') == std::string::npos) {
        // A host with both ':' and '%' falls through to the loop below, which refuses both
        // characters, so a zone id never passes.
        return normalise_ipv6(host);
    }
    // The parser has decoded the host's percent escapes already: a "%" left now was written as
    // "%25", and decoding again would turn "a%2541.com" into another host.
    for (const char c : host) {
        if (is_forbidden_in_host(static_cast<unsigned char>(c))) {
            return unexpected(fmt::format("Invalid character in the host of a URL: {}", host));
        }
    }
    // A non-ASCII host is replaced by its ASCII form before lower-casing; a null answer from GLib
    // means the name could not be converted.
    if (g_hostname_is_non_ascii(host.c_str())) {
        GCharHandle ascii(g_hostname_to_ascii(host.c_str()));
        if (!ascii) return unexpected(fmt::format("Invalid international host in URL: {}", host));
        host = ascii.get();
    }
    return ascii_lower(std::move(host));
}

std::optional<std::string> optional_text(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace

class UrlParser {
  public:
    static Result<Url> from_uri(GUri* uri) {
        Url url;
        url.m_scheme = ascii_lower(g_uri_get_scheme(uri));
        url.m_user_info = optional_text(g_uri_get_userinfo(uri));
        if (const char* host = g_uri_get_host(uri)) {
            url.m_has_authority = true;
            if (*host != '\0') {
                QUOR_TRY(normalised, normalise_host(host));
                url.m_host = std::move(*normalised);
            }
        }
        if (url.m_host.empty() && needs_host(url.m_scheme)) {
            return unexpected(fmt::format("A {} URL needs a host", url.m_scheme));
        }
        int port = g_uri_get_port(uri);
        if (port >= 0 && port != default_port(url.m_scheme)) {
            url.m_port = static_cast<std::uint16_t>(port);
        }
        url.m_path = g_uri_get_path(uri);
        if (url.m_path.empty() && (url.m_scheme == "http" || url.m_scheme == "https")) {
            url.m_path = "/";
        }
        url.m_query = optional_text(g_uri_get_query(uri));
        url.m_fragment = optional_text(g_uri_get_fragment(uri));
        return url;
    }
};

Result<Url> Url::parse(std::string_view text) {
    std::string terminated(text);
    // c_str() would end the text at an embedded NUL, so such input is refused rather than parsed
    // short.
    if (terminated.find('\0') != std::string::npos) return unexpected(std::string(k_holds_nul));
    GError* error = nullptr;
    UriHandle uri(g_uri_parse(terminated.c_str(), k_parse_flags, &error));
    if (!uri) return unexpected(take_error_message(error));
    return UrlParser::from_uri(uri.get());
}

Result<Url> Url::join(std::string_view reference) const {
    std::string terminated(reference);
    if (terminated.find('\0') != std::string::npos) return unexpected(std::string(k_holds_nul));
    GError* error = nullptr;
    // A reference that parses as absolute stands alone and ignores this base; its parse error is
    // not kept because the relative attempt follows.
    UriHandle absolute(g_uri_parse(terminated.c_str(), k_parse_flags, nullptr));
    if (absolute) return UrlParser::from_uri(absolute.get());
    if (!m_has_authority) {
        return unexpected(fmt::format("Cannot resolve {} against {}", reference, to_string()));
    }
    UriHandle base(g_uri_parse(to_string().c_str(), k_parse_flags, &error));
    if (!base) return unexpected(take_error_message(error));
    UriHandle resolved(g_uri_parse_relative(base.get(), terminated.c_str(), k_parse_flags, &error));
    if (!resolved) return unexpected(take_error_message(error));
    return UrlParser::from_uri(resolved.get());
}

std::string Url::origin() const {
    // A port shows only when it is not the scheme's default, since parsing has already dropped
    // default ports.
    if (m_host.empty()) return "null";
    std::string origin =
        m_scheme + "://" + (m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host);
    if (m_port) origin += fmt::format(":{}", *m_port);
    return origin;
}

std::string Url::to_string() const {
    std::string text = m_scheme + ":";
    if (m_has_authority) {
        text += "//";
        if (m_user_info) text += *m_user_info + "@";
        // Only an IPv6 literal puts a colon in the host, and it needs its brackets back to read as
        // one.
        text += m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
        if (m_port) text += fmt::format(":{}", *m_port);
    } else if (m_path.starts_with("//")) {
        // Written bare, the path's first segment would read back as a host.
        text += "/.";
    }
    text += m_path;
    if (m_query) text += "?" + *m_query;
    if (m_fragment) text += "#" + *m_fragment;
    return text;
}

}  // namespace quor
