/*
 * Keeps `files` and `order` in step as a text is stored: its path goes to the end of `order`, and
 * evictions start from the front.
 */
#include "session/session.h"

#include <algorithm>

namespace nubo::session {

void Memory::rememberFile(const std::string &path, std::string text)
{
    if (text.size() > kMemoryBudgetBytes)
        return;
    // Removes the earlier entry so that a path is listed once and counts as newest.
    if (auto it = std::find(order.begin(), order.end(), path); it != order.end())
        order.erase(it);
    files[path] = std::move(text);
    order.push_back(path);

    std::size_t total = 0;
    for (const auto &[_, content] : files)
        total += content.size();
    // The file just stored is the last of `order` and is never evicted.
    std::size_t evicted = 0;
    // Sizes 60000, 70000 and a new 50000 total 180000; evicting the first leaves 120000, within
    // the budget.
    while (total > kMemoryBudgetBytes && order.size() - evicted >= 2) {
        if (auto oldest = files.find(order[evicted]); oldest != files.end()) {
            total -= oldest->second.size();
            files.erase(oldest);
        }
        ++evicted;
    }
    order.erase(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(evicted));
}

} // namespace nubo::session
