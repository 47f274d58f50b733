#include "platform/download_list.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quor::platform {

std::string readable_size(std::uint64_t bytes) {
    if (bytes < 1000) return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    static constexpr const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, units[unit]);
}

std::string DownloadEntry::file_name() const {
    return path.filename().string();
}

std::string DownloadEntry::status_text() const {
    switch (state) {
        case DownloadState::in_progress:
            if (total) {
                return fmt::format("{} of {}", readable_size(received), readable_size(*total));
            }
            return readable_size(received);
        case DownloadState::saved:
            return fmt::format("Saved, {}", readable_size(received));
        case DownloadState::failed:
            return failure.empty() ? "Failed" : fmt::format("Failed: {}", failure);
        case DownloadState::cancelled:
            return "Cancelled";
    }
    return {};
}

std::optional<double> DownloadEntry::fraction() const {
    if (state != DownloadState::in_progress || !total || *total == 0) return std::nullopt;
    return std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
}

std::uint64_t DownloadList::add(std::filesystem::path path) {
    DownloadEntry entry;
    entry.id = m_next_id++;
    entry.path = std::move(path);
    m_entries.push_back(std::move(entry));
    return m_entries.back().id;
}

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
