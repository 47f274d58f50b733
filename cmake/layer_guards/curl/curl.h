// Found before the system's curl/curl.h by every library but the HTTP client.
#error "libcurl is used by the platform layer's HTTP client alone (src/platform/http)"
