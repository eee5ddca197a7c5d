#pragma once

// Deleting the online account in a fixed order, so that a failure either
// deletes nothing or says plainly that part of the account is gone.

#include "state/online/auth_gateway.h"
#include "state/online/web_api.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin::state {

enum class DeletionStop { identity, server, account };

struct AccountDeletionResult {
    std::optional<DeletionStop> stop;
    std::optional<AuthFailure> failure;

    bool succeeded() const { return !stop; }
    QString message() const;
};

struct AccountDeletion {
    static Task<AccountDeletionResult> run(std::function<Task<void>()> afterDeletion, std::shared_ptr<TavrinApi> api,
                                           std::shared_ptr<AuthGateway> gateway,
                                           std::function<Task<void>()> beforeDeletion, QString secret);
};

} // namespace tavrin::state
