#pragma once

// Which downloads a window's pages may start. A document of an origin the application trusts (the
// configured site, the application's own pages) may download when its user presses, and a few
// times without: a site that saves an export once its server has made it has lost the press by
// then. Any other document (a frame of another origin, an advertisement, a page the user followed
// a link to) downloads only on the user's press in that very document, one download per press.
// Without this, any frame could fill the download folder with files of its choosing, unasked.
//
// Threading: one thread (the main thread in the GTK backend).

#include "shell/user_gestures.hpp"

#include <chrono>
#include <cstddef>
#include <deque>

namespace quor::shell {

struct DownloadAsk {
    // The asking document is of an origin the application trusts with its commands.
    bool trusted_document = false;
    // The engine says the navigation that became the download ran on the user's gesture in the
    // asking document.
    bool on_user_gesture = false;
    // The window's top document asked, through the application's own page scripts. The user's
    // presses in the window are presses in that document; the engine forgets its gesture across
    // the command the scripts try first, so it cannot tell.
    bool from_top_document = false;
};

enum class DownloadVerdict { allowed, refused_without_press, refused_burst };

class DownloadAdmission {
  public:
    using Clock = std::chrono::steady_clock;

    // How many downloads a trusted document may start without a press within k_burst_period; a
    // press gives the full number back.
    static constexpr std::size_t k_unpressed_burst = 10;
    static constexpr std::chrono::seconds k_burst_period{60};

    // Decides on one download; `gestures` are the presses of the window the download belongs to.
    DownloadVerdict admit(const DownloadAsk& ask, UserGestures& gestures, Clock::time_point now);

  private:
    std::deque<Clock::time_point> m_unpressed;  // trusted downloads without a press, oldest first
};

}  // namespace quor::shell
