/*
 * Holds the download display's texts and the list of downloads it shows. DownloadList hands out
 * ids from a counter starting at 1 and changes an entry only while it runs, so its first end is
 * final. It drops ended entries on request. DownloadEntry turns its state into a status line and a
 * progress fraction, and readable_size formats its byte counts in 1000-based units.
 */
#include "platform/download_list.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::platform {

const DownloadTexts& download_texts(TextLanguage language) {
    // Three translations, each in the field order of DownloadTexts; texts.in picks the one for the
    // language.
    static constexpr Translations<DownloadTexts> texts{
        {"Downloads", "Close", "Close downloads", "Show in folder", "{} of {}", "Saved, {}",
         "Failed", "Failed: {}", "Cancelled", "Cancel {}", "the file arrived incomplete", "1 byte",
         "{} bytes"},
        {"下载", "关闭", "关闭下载列表", "在文件夹中显示", "{} / {}", "已保存，{}", "失败",
         "失败：{}", "已取消", "取消下载 {}", "文件不完整", "1 字节", "{} 字节"},
        {"下載", "關閉", "關閉下載清單", "在資料夾中顯示", "{} / {}", "已儲存，{}", "失敗",
         "失敗：{}", "已取消", "取消下載 {}", "檔案不完整", "1 位元組", "{} 位元組"},
    };
    return texts.in(language);
}

std::string readable_size(std::uint64_t bytes, const DownloadTexts& texts) {
    if (bytes == 1) return std::string(texts.byte);
    // Below 1000 the exact count goes through the translated "{} bytes" template.
    if (bytes < 1000) return fmt::format(fmt::runtime(texts.bytes), bytes);
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // The 999.95 limit moves a value that would print as 1000.0 into the next unit. Example:
    // 999,960 bytes is 999.96 KB, so it becomes 0.99996 MB and prints "1.0 MB". The loop stops at
    // TB, so larger counts print more than 1000 TB.
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    // The unit names are the same in every language.
    return fmt::format("{:.1f} {}", value, units[unit]);
}

std::string DownloadEntry::file_name() const {
    return path.filename().string();
}

std::string DownloadEntry::status_text(const DownloadTexts& texts) const {
    switch (state) {
        case DownloadState::in_progress:
            // Without a known total only the received size is shown.
            if (total) {
                return fmt::format(fmt::runtime(texts.progress), readable_size(received, texts),
                                   readable_size(*total, texts));
            }
            return readable_size(received, texts);
        case DownloadState::saved:
            return fmt::format(fmt::runtime(texts.saved), readable_size(received, texts));
        case DownloadState::failed:
            return failure.empty() ? std::string(texts.failed)
                                   : fmt::format(fmt::runtime(texts.failed_because), failure);
        case DownloadState::cancelled:
            return std::string(texts.cancelled);
    }
    // Reached only for a state value outside the enum.
    return {};
}

std::optional<double> DownloadEntry::fraction() const {
    // A zero total would divide by zero, so it also gives no fraction.
    if (state != DownloadState::in_progress || !total || *total == 0) return std::nullopt;
    // min caps the fraction at 1, although progress already drops a total that is below the
    // received count.
    return std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
}

std::uint64_t DownloadList::add(std::filesystem::path path) {
    DownloadEntry entry;
    // Ids start at 1 and are never reused, even after forget_ended removes entries.
    entry.id = m_next_id++;
    entry.path = std::move(path);
    m_entries.push_back(std::move(entry));
    return m_entries.back().id;
}

// Linear search. An unknown id or an ended download gives null, so the update calls below ignore
// late events for it.
DownloadEntry* DownloadList::running(std::uint64_t id) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [id](const DownloadEntry& entry) { return entry.id == id; });
    if (it == m_entries.end() || it->state != DownloadState::in_progress) return nullptr;
    return &*it;
}

const DownloadEntry* DownloadList::find(std::uint64_t id) const {
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [id](const DownloadEntry& entry) { return entry.id == id; });
    return it == m_entries.end() ? nullptr : &*it;
}

void DownloadList::progress(std::uint64_t id, std::uint64_t received,
                            std::optional<std::uint64_t> total) {
    if (auto* entry = running(id)) {
        entry->received = received;
        // A length the body outgrew was wrong: the size is unknown after all.
        entry->total = total && *total >= received ? total : std::nullopt;
    }
}

void DownloadList::saved(std::uint64_t id) {
    if (auto* entry = running(id)) entry->state = DownloadState::saved;
}

void DownloadList::failed(std::uint64_t id, std::string reason) {
    if (auto* entry = running(id)) {
        entry->state = DownloadState::failed;
        entry->failure = std::move(reason);
    }
}

void DownloadList::cancelled(std::uint64_t id) {
    if (auto* entry = running(id)) entry->state = DownloadState::cancelled;
}

// Running entries keep their order and their ids.
void DownloadList::forget_ended() {
    std::erase_if(m_entries, [](const DownloadEntry& entry) {
        return entry.state != DownloadState::in_progress;
    });
}

bool DownloadList::any_in_progress() const {
    return std::any_of(m_entries.begin(), m_entries.end(), [](const DownloadEntry& entry) {
        return entry.state == DownloadState::in_progress;
    });
}

}  // namespace quor::platform
