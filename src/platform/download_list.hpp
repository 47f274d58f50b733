#pragma once

// What the window's download display shows: the web view's own downloads, each with its file,
// progress and end. Portable: the GTK layer draws it (platform/gtk/download_display), tests read
// it.
//
// Threading: one thread (the main thread in the application).

#include "platform/ui_language.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quor::platform {

// What the download display says, in one text language. "{}" stands for a size or a reason.
struct DownloadTexts {
    std::string_view title;            // "Downloads", also the display's accessible name
    std::string_view close;            // the close button's tooltip
    std::string_view close_downloads;  // and its accessible name
    std::string_view show_in_folder;   // a saved file's tooltip
    std::string_view progress;         // "{} of {}": received, total
    std::string_view saved;            // "Saved, {}": size
    std::string_view failed;           // without a reason
    std::string_view failed_because;   // "Failed: {}": reason
    std::string_view cancelled;
    std::string_view cancel;      // "Cancel {}": a running download's cancel button, file name
    std::string_view incomplete;  // the reason of a download whose body ended early
    std::string_view byte;        // "1 byte"
    std::string_view bytes;       // "{} bytes"
};

const DownloadTexts& download_texts(TextLanguage language);

enum class DownloadState { in_progress, saved, failed, cancelled };

struct DownloadEntry {
    std::uint64_t id = 0;
    std::filesystem::path path;  // where the file is written
    DownloadState state = DownloadState::in_progress;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;  // none while the server has not said
    std::string failure;                 // why it failed (failed only)

    std::string file_name() const;
    // "1.2 MB of 3.4 MB", "Saved, 3.4 MB", "Failed: No space left on device", "Cancelled"...
    std::string status_text(const DownloadTexts& texts) const;
    // Between 0 and 1 while the size is known and the download runs.
    std::optional<double> fraction() const;
};

class DownloadList {
  public:
    // A download that has started writing to `path`; answers its id.
    std::uint64_t add(std::filesystem::path path);
    void progress(std::uint64_t id, std::uint64_t received, std::optional<std::uint64_t> total);
    void saved(std::uint64_t id);
    void failed(std::uint64_t id, std::string reason);
    void cancelled(std::uint64_t id);
    // Drops the downloads that have ended (when the display hides).
    void forget_ended();

    const std::vector<DownloadEntry>& entries() const { return m_entries; }
    const DownloadEntry* find(std::uint64_t id) const;
    bool any_in_progress() const;

  private:
    // The entry while it still runs: an ended download's state is final.
    DownloadEntry* running(std::uint64_t id);

    std::vector<DownloadEntry> m_entries;
    std::uint64_t m_next_id = 1;
};

// A byte count as people read it: "512 bytes", "1.5 KB", "3.4 MB", "1.2 GB" (1000-based).
std::string readable_size(std::uint64_t bytes, const DownloadTexts& texts);

}  // namespace quor::platform
