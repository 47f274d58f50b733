#include "shell/download_admission.hpp"

namespace quor::shell {

DownloadVerdict DownloadAdmission::admit(const DownloadAsk& ask, UserGestures& gestures,
                                         Clock::time_point now) {
    // A press since the last download: the user is at the page, whatever has run before.
    const bool fresh_press = gestures.take(GestureUse::download, now);
    if (fresh_press) m_unpressed.clear();
    if (!ask.trusted_document) {
        return (ask.on_user_gesture || ask.from_top_document) && fresh_press
                   ? DownloadVerdict::allowed
                   : DownloadVerdict::refused_without_press;
    }
    if (ask.on_user_gesture) return DownloadVerdict::allowed;
    while (!m_unpressed.empty() && now - m_unpressed.front() >= k_burst_period) {
        m_unpressed.pop_front();
    }
    if (m_unpressed.size() >= k_unpressed_burst) return DownloadVerdict::refused_burst;
    m_unpressed.push_back(now);
    return DownloadVerdict::allowed;
}

}  // namespace quor::shell
