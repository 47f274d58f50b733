#pragma once

// Where a navigation goes by its URL's scheme. The web view loads the schemes it knows; mail and
// phone addresses belong to the desktop's handlers, as a browser hands them over; any other
// scheme is refused, and the page stays where it is rather than turning into an error page.
//
// Threading: pure; any thread.

#include <string_view>

namespace quor::shell::gtk {

enum class SchemeRoute { load, system_handler, refuse };

SchemeRoute route_of_url(std::string_view url);

}  // namespace quor::shell::gtk
