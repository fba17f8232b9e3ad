#pragma once
// Sessions kept in the process's memory for as long as it runs; never written to disk.

#include "session/session.h"

#include <shared_mutex>
#include <unordered_map>

namespace nubo::memory {

class SessionRepository final : public session::Repository
{
public:
    Error create(const Context &ctx, const session::Session &session) override;
    Result<session::Session> get(const Context &ctx, const session::Uuid &id) const override;
    Error appendExchange(
        const Context &ctx, const session::Uuid &id, session::Exchange exchange, std::int64_t limit) override;
    Error updateMemory(const Context &ctx, const session::Uuid &id,
        const std::function<void(session::Memory &)> &change) override;

private:
    mutable std::shared_mutex mu_;
    std::unordered_map<session::Uuid, session::Session> sessions_;
};

} // namespace nubo::memory
