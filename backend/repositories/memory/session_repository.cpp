#include "repositories/memory/session_repository.h"

#include <mutex>

namespace nubo::memory {

// The records hold only values (strings, vectors, maps), so a copy of a session is a deep copy.

Error SessionRepository::create(const Context &, const session::Session &session)
{
    // The copy and its map node are made before the lock, which then covers only the linking.
    std::unordered_map<session::Uuid, session::Session> staged;
    staged.emplace(session.id, session);
    auto node = staged.extract(staged.begin());
    std::unique_lock lock(mu_);
    auto placed = sessions_.insert(std::move(node));
    if (!placed.inserted)
        placed.position->second = std::move(placed.node.mapped());
    return {};
}

Result<session::Session> SessionRepository::get(const Context &, const session::Uuid &id) const
{
    std::shared_lock lock(mu_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end())
        return ErrSessionNotFound;
    return it->second;
}

Error SessionRepository::appendExchange(
    const Context &, const session::Uuid &id, session::Exchange exchange, std::int64_t limit)
{
    std::unique_lock lock(mu_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end())
        return ErrSessionNotFound;
    auto &history = it->second.history;
    history.push_back(std::move(exchange));
    if (limit > 0 && history.size() > static_cast<std::size_t>(limit))
        history.erase(history.begin(), history.end() - limit);
    return {};
}

Error SessionRepository::updateMemory(
    const Context &, const session::Uuid &id, const std::function<void(session::Memory &)> &change)
{
    std::unique_lock lock(mu_);
    const auto it = sessions_.find(id);
    if (it == sessions_.end())
        return ErrSessionNotFound;
    change(it->second.memory);
    return {};
}

} // namespace nubo::memory
